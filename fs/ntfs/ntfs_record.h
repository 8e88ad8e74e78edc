#pragma once
// One NTFS file record: the fix-up, the header fields and the attribute walk.
// Every offset, length and count comes from disk, so each is checked against
// the record's bytes before it is used; a walk that cannot continue safely
// simply ends.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fs/ntfs/ntfs_runs.h"

namespace pellmoor {

inline constexpr uint32_t kAttrStandardInformation = 0x10;
inline constexpr uint32_t kAttrAttributeList = 0x20;
inline constexpr uint32_t kAttrFileName = 0x30;
inline constexpr uint32_t kAttrData = 0x80;
inline constexpr uint32_t kAttrIndexAllocation = 0xA0;
inline constexpr uint32_t kAttrEnd = 0xFFFFFFFF;

inline constexpr uint16_t kRecordInUse = 0x0001;
inline constexpr uint16_t kRecordDirectory = 0x0002;

inline constexpr uint32_t kRootFolderRecord = 5;
// Records 0..11 are the volume's own files ($MFT .. $Extend).
inline constexpr uint32_t kLastSystemRecord = 11;

// Name spaces of a file-name attribute.
inline constexpr uint8_t kNameSpacePosix = 0;
inline constexpr uint8_t kNameSpaceWin32 = 1;
inline constexpr uint8_t kNameSpaceDos = 2;
inline constexpr uint8_t kNameSpaceWin32AndDos = 3;

bool HasFileSignature(const uint8_t* record, std::size_t size);

// NTFS file records are two sectors long on 512-byte sectors, one otherwise.
uint32_t ExpectedFileRecordBytes(uint32_t sectorSize);

// Puts back the last word of every stride-sized piece from the update
// sequence array at offset 48 (saved words from offset 50). False, leaving
// the bytes alone, when the array or a piece does not fit in size bytes.
bool ApplyFixup(uint8_t* record, std::size_t size, int fixupCount, int fixupStride);

struct RecordHeader {
  uint16_t firstAttribute = 0;
  uint16_t flags = 0;
  uint32_t bytesInUse = 0;
  uint64_t baseRecord = 0;  // non-zero in an extension record of another file
  uint32_t recordNumber = 0;
};

// False when the record is too short to carry the header.
bool ReadRecordHeader(const uint8_t* record, std::size_t size, RecordHeader* header);

// One attribute inside a record; bytes [offset, offset + length) lie inside
// the walked limit.
struct AttributeView {
  const uint8_t* record = nullptr;
  uint32_t offset = 0;
  uint32_t length = 0;
  uint32_t type = 0;
  bool nonResident = false;
  uint8_t nameLength = 0;
  const uint8_t* bytes() const { return record + offset; }
};

// Walks the attributes from the header's first-attribute offset up to limit
// bytes. Ends at type 0, at the end marker (and any type from 0xFDFDFDFD up),
// at length 0, and at an attribute that does not fit.
class AttributeWalker {
 public:
  AttributeWalker(const uint8_t* record, std::size_t limit);
  bool Next(AttributeView* attribute);

 private:
  const uint8_t* record_;
  std::size_t limit_;
  std::size_t offset_;
};

// The value of a resident attribute; false when it is non-resident or its
// value does not fit in the attribute.
bool ResidentValue(const AttributeView& attribute, const uint8_t** value, uint32_t* length);

// The real size of a non-resident attribute; false when the header is short.
bool NonResidentRealSize(const AttributeView& attribute, uint64_t* realSize);

// The initialized size of a non-resident attribute: the bytes ever written,
// past which its clusters hold whatever lay there before they were
// allocated. False when the header is short.
bool NonResidentInitializedSize(const AttributeView& attribute, uint64_t* initializedSize);

// Decodes the runs of a non-resident attribute; false when it is resident or
// its run-list offset lies outside it.
bool NonResidentRuns(const AttributeView& attribute, std::vector<DataRun>* runs);

struct FileNameInfo {
  uint32_t parent = 0;  // low 32 bits of the parent reference
  uint64_t created = 0;
  uint64_t modified = 0;
  uint64_t accessed = 0;
  uint64_t realSize = 0;
  uint8_t nameSpace = 0;
  std::u16string name;
};

bool ParseFileName(const AttributeView& attribute, FileNameInfo* info);

// Keeps the name a user knows: a later long name replaces a DOS alias.
void MergeFileName(FileNameInfo&& next, FileNameInfo* chosen);

// What the scan needs of one record, gathered in a single walk.
struct ParsedFileRecord {
  RecordHeader header;
  bool hasName = false;
  AttributeView attributeList;  // valid when hasAttributeList
  FileNameInfo name;  // the first file name, its name replaced by a long one
  bool hasData = false;
  bool dataResident = false;
  uint64_t dataSize = 0;
  bool hasAttributeList = false;
};

// Parses a fixed-up record of recordBytes bytes. False without the "FILE"
// signature or a readable header. The walk stops at bytes in use.
bool ParseFileRecord(const uint8_t* record, std::size_t recordBytes, ParsedFileRecord* parsed);

// A name from disk as UTF-8 cut at a character boundary to fit maxBytes.
std::string NameToUtf8(const std::u16string& name, std::size_t maxBytes);

}  // namespace pellmoor
