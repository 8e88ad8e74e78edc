/*
 * Reads one NTFS file record held in memory: it undoes the fix-up, takes the header fields and
 * walks the attributes with AttributeWalker, whose views ResidentValue, the non-resident size and
 * run readers and ParseFileName then decode. Each reader checks offsets and lengths from disk
 * against the attribute or the walk limit before touching bytes, and fails with false rather than
 * reading outside. ParseFileRecord ties these together in a single walk bounded by bytes in use.
 * It keeps the first attribute list, the first unnamed data attribute that yields a size, and a
 * file name merged so that a long name beats a DOS alias.
 */
#include "fs/ntfs/ntfs_record.h"

#include <cstring>

#include "platform/codepage.h"
#include "platform/endian.h"

namespace pellmoor {

namespace {
constexpr std::size_t kHeaderBytes = 48;
constexpr std::size_t kUpdateSequenceOffset = 48;
constexpr std::size_t kAttributeHeaderBytes = 16;
constexpr std::size_t kResidentHeaderBytes = 24;
constexpr std::size_t kNonResidentSizeEnd = 56;  // real size lies at 48..55
constexpr std::size_t kNonResidentInitializedEnd = 64;  // initialized size lies at 56..63
constexpr std::size_t kFileNameFixedBytes = 66;
}  // namespace

uint32_t ExpectedFileRecordBytes(uint32_t sectorSize) {
  // Example: 512-byte sectors give 1024-byte records and 4096-byte sectors give 4096-byte records;
  // any size at or below 512 is doubled.
  return sectorSize <= 512 ? 2 * sectorSize : sectorSize;
}

bool HasFileSignature(const uint8_t* record, std::size_t size) {
  return size >= 4 && std::memcmp(record, "FILE", 4) == 0;
}

bool ApplyFixup(uint8_t* record, std::size_t size, int fixupCount, int fixupStride) {
  if (fixupCount <= 0 || fixupStride < 2) return false;
  const auto count = static_cast<std::size_t>(fixupCount);
  const auto stride = static_cast<std::size_t>(fixupStride);
  // The saved words run from offset 50, two bytes each, so count 2 needs bytes up to 54. The
  // second check keeps every piece's last word, at (i + 1) * stride - 2, inside size. Example:
  // count 2 with stride 512 restores bytes 510..511 and 1022..1023 from bytes 50..53.
  if (kUpdateSequenceOffset + 2 + 2 * count > size) return false;
  if (count > size / stride) return false;
  for (std::size_t i = 0; i < count; ++i) {
    uint8_t* word = record + (i + 1) * stride - 2;
    const uint8_t* saved = record + kUpdateSequenceOffset + 2 + 2 * i;
    word[0] = saved[0];
    word[1] = saved[1];
  }
  return true;
}

bool ReadRecordHeader(const uint8_t* record, std::size_t size, RecordHeader* header) {
  if (size < kHeaderBytes) return false;
  header->firstAttribute = Le16(record + 20);
  header->flags = Le16(record + 22);
  header->bytesInUse = Le32(record + 24);
  header->baseRecord = Le64(record + 32);
  header->recordNumber = Le32(record + 44);
  return true;
}

AttributeWalker::AttributeWalker(const uint8_t* record, std::size_t limit)
    : record_(record), limit_(limit), offset_(limit >= kHeaderBytes ? Le16(record + 20) : limit) {}

bool AttributeWalker::Next(AttributeView* attribute) {
  if (offset_ >= limit_ || limit_ - offset_ < kAttributeHeaderBytes) return false;
  const uint8_t* p = record_ + offset_;
  const uint32_t type = Le32(p);
  const uint32_t length = Le32(p + 4);
  if (type == 0 || type >= 0xFDFDFDFDu) return false;
  // The length must at least cover the common header and must fit in the bytes left before the
  // limit, which is what lets the later readers trust bytes() up to length.
  if (length < kAttributeHeaderBytes || length > limit_ - offset_) return false;
  attribute->record = record_;
  attribute->offset = static_cast<uint32_t>(offset_);
  attribute->length = length;
  attribute->type = type;
  attribute->nonResident = p[8] != 0;
  attribute->nameLength = p[9];
  offset_ += length;  // length >= 16, so the walk always moves on
  return true;
}

bool ResidentValue(const AttributeView& attribute, const uint8_t** value, uint32_t* length) {
  if (attribute.nonResident || attribute.length < kResidentHeaderBytes) return false;
  const uint8_t* p = attribute.bytes();
  const uint32_t valueLength = Le32(p + 16);
  const uint16_t valueOffset = Le16(p + 20);
  // The value sits at valueOffset from the attribute start; both checks avoid adding the two
  // numbers, so a huge offset or length cannot wrap past the test.
  if (valueOffset > attribute.length || valueLength > attribute.length - valueOffset) return false;
  *value = p + valueOffset;
  *length = valueLength;
  return true;
}

bool NonResidentRealSize(const AttributeView& attribute, uint64_t* realSize) {
  if (!attribute.nonResident || attribute.length < kNonResidentSizeEnd) return false;
  *realSize = Le64(attribute.bytes() + 48);
  return true;
}

bool NonResidentInitializedSize(const AttributeView& attribute, uint64_t* initializedSize) {
  if (!attribute.nonResident || attribute.length < kNonResidentInitializedEnd) return false;
  *initializedSize = Le64(attribute.bytes() + 56);
  return true;
}

bool NonResidentRuns(const AttributeView& attribute, std::vector<DataRun>* runs) {
  // 34 bytes cover the run-list offset field at 32..33; decoding is then bounded by the
  // attribute's own length, not by the record's.
  if (!attribute.nonResident || attribute.length < 34) return false;
  const uint16_t runOffset = Le16(attribute.bytes() + 32);
  if (runOffset >= attribute.length) return false;
  DecodeRunList(attribute.bytes(), runOffset, attribute.length, runs);
  return true;
}

bool ParseFileName(const AttributeView& attribute, FileNameInfo* info) {
  const uint8_t* v = nullptr;
  uint32_t length = 0;
  if (!ResidentValue(attribute, &v, &length) || length < kFileNameFixedBytes) return false;
  // The fixed part ends with the name length in characters at 64 and the name space at 65, and the
  // UTF-16 name follows at 66, so a 5-character name needs 76 value bytes.
  const uint8_t chars = v[64];
  if (kFileNameFixedBytes + 2u * chars > length) return false;
  info->parent = Le32(v);
  info->created = Le64(v + 8);
  info->modified = Le64(v + 16);
  info->accessed = Le64(v + 32);
  info->realSize = Le64(v + 48);
  info->nameSpace = v[65];
  info->name.resize(chars);
  for (uint8_t i = 0; i < chars; ++i) info->name[i] = static_cast<char16_t>(Le16(v + 66 + 2 * i));
  return true;
}

void MergeFileName(FileNameInfo&& next, FileNameInfo* chosen) {
  // The long name is what the user knows; the DOS alias only fills in.
  if (chosen->nameSpace == kNameSpaceDos && next.nameSpace != kNameSpaceDos) {
    chosen->name = std::move(next.name);
    chosen->nameSpace = next.nameSpace;
  }
}

bool ParseFileRecord(const uint8_t* record, std::size_t recordBytes, ParsedFileRecord* parsed) {
  *parsed = ParsedFileRecord{};
  if (!HasFileSignature(record, recordBytes) ||
      !ReadRecordHeader(record, recordBytes, &parsed->header))
    return false;
  std::size_t limit = recordBytes;
  if (parsed->header.bytesInUse < limit) limit = parsed->header.bytesInUse;
  AttributeWalker walker(record, limit);
  AttributeView attribute;
  while (walker.Next(&attribute)) {
    switch (attribute.type) {
      case kAttrAttributeList:
        // Only the first list's view is kept; any later list just leaves the flag set.
        if (!parsed->hasAttributeList) parsed->attributeList = attribute;
        parsed->hasAttributeList = true;
        break;
      case kAttrFileName: {
        FileNameInfo info;
        if (!ParseFileName(attribute, &info)) break;
        if (!parsed->hasName) {
          parsed->name = std::move(info);
          parsed->hasName = true;
        } else {
          MergeFileName(std::move(info), &parsed->name);
        }
        break;
      }
      case kAttrData: {
        if (attribute.nameLength != 0 || parsed->hasData) break;  // streams other than the file's own
        if (attribute.nonResident) {
          uint64_t realSize = 0;
          // A data attribute whose size cannot be read leaves hasData clear, so a later unnamed
          // data attribute can still be taken.
          if (!NonResidentRealSize(attribute, &realSize)) break;
          parsed->dataSize = realSize;
        } else {
          const uint8_t* value = nullptr;
          uint32_t length = 0;
          if (!ResidentValue(attribute, &value, &length)) break;
          parsed->dataSize = length;
          parsed->dataResident = true;
        }
        parsed->hasData = true;
        break;
      }
      default:
        break;
    }
  }
  return true;
}

std::string NameToUtf8(const std::u16string& name, std::size_t maxBytes) {
  std::string utf8 = Utf16ToUtf8(name);
  utf8.resize(Utf8PrefixLength(utf8, maxBytes));
  return utf8;
}

}  // namespace pellmoor
