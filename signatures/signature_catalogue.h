#pragma once
// The signature catalogue: which format starts at a sector, how long it is,
// and whether a file's first sector agrees with its extension.
//
// Detectors and size rules read the device only through the CarveSource they
// are handed (carve_source.h); what a carving run keeps from file to file is
// its CarvingSession.

#include <cstdint>
#include <span>

#include "signatures/carve_source.h"
#include "storage/sector_reader.h"

namespace pellmoor {

inline constexpr int kNoFileType = 49;

// The carved formats. Several catalogue rows may share one code; the first row
// with a code names the files carved under it.
enum FileTypeCode : int {
  kTypeDoc = 0,
  kTypeDocx = 1,
  kTypeOle = 2,
  kTypeXls = 3,
  kTypeXlsx = 4,
  kTypePpt = 5,
  kTypePptx = 6,
  kTypeMso07 = 7,
  kTypePdf = 8,
  kTypeGho = 9,
  kTypeJpg = 10,
  kTypeMp2 = 11,
  kTypeMp3 = 12,
  kTypeMid = 13,
  kTypeMmf = 14,
  kTypeMpeg = 15,
  kType3gp = 16,
  kTypeMov = 17,
  kTypeMp4 = 18,
  kTypeMkv = 19,
  kTypeTs = 20,
  kTypeWav = 21,
  kTypeAvi = 22,
  kTypeRm = 23,
  kTypeWmv = 24,
  kTypeApe = 25,
  kTypeSwf = 26,
  kTypeFlv = 27,
  kTypePsd = 28,
  kTypeBmp = 29,
  kTypePng = 30,
  kTypeGif = 31,
  kTypeTif = 32,
  kTypeCab = 33,
  kType7z = 34,
  kTypeZip = 35,
  kTypeGz = 36,
  kTypeRar = 37,
  kTypePst = 38,
  kTypeDb = 39,
  kTypeDbx = 40,
  kTypeExe = 41,
  kTypeDll = 42,
  kTypeSys = 43,
  kTypeFla = 44,
  kTypeTtf = 45,
  kTypeIco = 46,
  kTypeMts = 47,
  kTypeMxf = 48,
  kTypeNone = kNoFileType,
  // Formats added after the first 49 codes, which number past "none".
  kTypeOgg = 50,
  kTypeFlac = 51,
  kTypeXz = 52,
  kTypeBz2 = 53,
  kTypeTar = 54,
  kTypeRtf = 55,
  kTypeScript = 56,
  kTypeWebp = 57,
  kTypeHeic = 58,
  kTypeAvif = 59,
  kTypeCr3 = 60,
  kTypeM4a = 61,
  kTypeXcf = 62,
  kTypeXml = 63,
  kTypeHtml = 64,
  kTypeJson = 65,
  kTypeVcard = 66,
  kTypeIcalendar = 67,
  kLastFileTypeCode = kTypeIcalendar,
};

// A detector looks at one buffer (never writes to it) and answers a code or 49.
// The few that need more than the buffer read on from the source's current
// sector.
using SignatureDetector = int (*)(CarveSource& source, const uint8_t* buffer, uint32_t length);
// A size rule answers the carved size in bytes of the file starting at the
// source's start sector, whose first sector is the buffer.
using SignatureSizeRule = uint64_t (*)(CarveSource& source, const uint8_t* buffer, uint32_t length);

// A byte that a match of a detector needs at an offset. The detector walk
// runs a detector only on sectors that hold one of its gates; a detector
// without gates runs on every sector.
struct DetectorGate {
  uint8_t offset;
  uint8_t value;
};

// What the catalogue knows of one format, kept with the format's own code
// (signatures/formats/): how it is told, how its size is found, and the
// largest file carved under it.
struct CatalogueFormat {
  SignatureDetector detector;
  SignatureSizeRule sizeRule;  // null for formats that are recognised but not carved
  uint64_t maxSize;            // bytes; where a size scan gives up, and the cap of stated sizes
  std::span<const DetectorGate> gates;
};

struct SignatureEntry {
  const char* extension;  // without the dot; null in the terminator
  int code;
  const CatalogueFormat* format;  // null in the terminator
};

// The rows in the order the detectors are tried, then a terminator row
// (no extension, code 49, no format).
inline constexpr int kSignatureRowCount = 104;
extern const SignatureEntry SignatureCatalogue[kSignatureRowCount + 1];

// The first row carrying a code, or null.
const SignatureEntry* FirstRowWithCode(int code);

// Sector sizes the catalogue works with; others are refused (87, or "no
// contradiction" for MatchesExtension) so chunk arithmetic never reaches 0.
inline constexpr uint32_t kMinCatalogueSectorSize = 32;
inline constexpr uint32_t kMaxCatalogueSectorSize = 65536;

// "%lld.%s" of the start sector and the extension fits easily.
inline constexpr int kCarvedNameChars = 32;

struct CarvedFile {
  char name[kCarvedNameChars] = {};
  int code = kNoFileType;
  uint64_t size = 0;
  // The size rule found the file's own structure broken (a walk that stopped
  // short of the end its format states): recovered, but damaged.
  bool damaged = false;
};

// Identifies the file starting at startSector (buffer = that sector) and sizes
// it by the row's size rule, reading further sectors through the reader. The
// session carries the progress callbacks and what earlier files of the same
// run left behind (transport streams).
// Returns 0 when identified and sized; 87 when nothing carvable starts there
// (no format, or a format that is recognised but not carved); -9527 when the
// progress callback cancelled during sizing (out->size then holds the part
// scanned so far).
int IdentifyAndSize(CarvingSession& session, uint32_t sectorSize, const SectorReader& reader,
                    const uint8_t* buffer, uint32_t length, uint64_t startSector,
                    uint64_t progressBase, uint64_t progressTotal, int32_t secondsLeft,
                    uint64_t filesFound, CarvedFile* out);

// 1 when the first sector of a file's data agrees with its extension, or the
// extension is unknown to the catalogue; 0 when it contradicts it.
int MatchesExtension(const uint8_t* buffer, uint32_t length, const char* extension,
                     const SectorReader& reader, uint32_t sectorSize, uint64_t firstSector);

// First / last occurrence of pattern in buffer[0, length); null when absent,
// when a pointer is null or when the buffer is shorter than the pattern.
const uint8_t* FindForward(uint32_t length, const uint8_t* buffer, const uint8_t* pattern,
                           uint32_t patternLength);
const uint8_t* FindBackward(uint32_t length, const uint8_t* buffer, const uint8_t* pattern,
                            uint32_t patternLength);

// Walks the sectors of a chunk read after the current sector of the source,
// advancing it by one per sector. At the first sector where another file or a
// file-system structure begins, adds the bytes before it to *size and returns
// 1; returns 0 when the whole chunk belongs to the file.
int FindNextFileStart(CarveSource& source, uint32_t chunkLength, const uint8_t* chunk,
                      uint64_t* size);
// The same, but MPEG pack headers (code 15) are not boundaries: they recur
// throughout a program stream.
int FindNextFileStartMpeg(CarveSource& source, uint32_t chunkLength, const uint8_t* chunk,
                          uint64_t* size);

// A sector that holds NTFS or FAT structures (file or index records, log
// restart page, attribute definitions, boot sectors, FAT directory entries).
// length is the bytes available at sector.
int IsFileSystemMetadataSector(const uint8_t* sector, uint32_t length);

// The detector walk runs only the detectors whose leading bytes a sector
// holds. Off, every row's detector runs on every sector (the same answers,
// slower): for tests and measurements.
void SetDetectorPrefilter(bool enabled);

// A sector that reads wholly as plausible FAT directory slots.
int IsFatDirectorySector(const uint8_t* sector, uint32_t length);

}  // namespace pellmoor
