// Compound files (Word, Excel, PowerPoint before 2007, and Flash authoring
// files): the detector names the kind by what the directory holds; the size
// comes from the header and the last sector of the allocation table (every
// table sector maps 128 sectors, and the free entries at the table's end are
// not part of the file).

#include <algorithm>

#include "signatures/catalogue_internal.h"
#include "signatures/size_scan.h"
#include "engine/text_format.h"
#include <cstring>
#include "platform/endian.h"

namespace pellmoor::catalogue {

namespace {

constexpr uint32_t kHeaderBytes = 512;
constexpr uint32_t kHeaderDifatSlots = 109;
constexpr uint32_t kDifatSlotsPerSector = 127;  // the 128th points to the next DIFAT sector
constexpr uint32_t kFreeSector = 0xFFFFFFFF;
constexpr uint32_t kFirstChainMark = 0xFFFFFFFC;
constexpr uint32_t kEntriesPerTableSector = 128;

// Reads compound-file sector n (device sector current + 1 + n) into the
// scratch buffer; null when it cannot be read whole.
const uint8_t* ReadCompoundSector(CarveSource& source, uint32_t n) {
  uint32_t got = 0;
  if (source.Read(source.currentSector + 1 + n, 1, source.DetectorScratch(), kDetectorScratchBytes,
                  &got) ||
      got < kHeaderBytes)
    return nullptr;
  return source.DetectorScratch();
}

}  // namespace

uint64_t CompoundFileSizeFromFat(CarveSource& source, const uint8_t* h, uint32_t n) {
  if (!h || n < kHeaderBytes) return 0;
  const uint32_t shift = Le16(h + 30);
  if (shift != 9 && shift != 12) return 0;
  const uint32_t s = shift - 2;
  const uint32_t limit = (0xFFFFFFFAu >> s) + 1;
  const uint32_t fatCount = Le32(h + 44);
  const uint32_t difatCount = Le32(h + 72);
  if (fatCount == 0 || fatCount > limit || Le32(h + 64) > limit) return 0;
  if (difatCount > limit / ((1u << s) - 1) + 1) return 0;
  if (difatCount != 0 && fatCount <= 108) return 0;

  const uint32_t sectorSize = source.sectorSize;
  const uint64_t smallest = (uint64_t{fatCount} * kEntriesPerTableSector + 1 - 128) * sectorSize;
  // So large a table gives the cap whatever its last sector holds; following
  // a long DIFAT chain for it would only cost reads.
  if (smallest >= kJustUnder128MiB) return kJustUnder128MiB;

  uint32_t lastTableSector = 0;
  if (fatCount <= kHeaderDifatSlots) {
    lastTableSector = Le32(h + 76 + 4 * (fatCount - 1));
  } else {
    const uint32_t beyondHeader = fatCount - kHeaderDifatSlots;
    const uint32_t steps = (beyondHeader - 1) / kDifatSlotsPerSector;
    if (steps >= difatCount) return 0;
    uint32_t difat = Le32(h + 68);
    const uint8_t* d = nullptr;
    for (uint32_t i = 0; i <= steps; ++i) {
      if (difat >= kFirstChainMark || !(d = ReadCompoundSector(source, difat))) return 0;
      if (i < steps) difat = Le32(d + 4 * kDifatSlotsPerSector);
    }
    const uint32_t rest = beyondHeader % kDifatSlotsPerSector;
    lastTableSector = Le32(d + 4 * (rest == 0 ? 126 : rest - 1));
  }

  const uint8_t* table = ReadCompoundSector(source, lastTableSector);
  if (!table) return 0;
  uint32_t trailingFree = 0;
  for (uint32_t i = kEntriesPerTableSector; i-- > 0 && Le32(table + 4 * i) == kFreeSector;)
    ++trailingFree;
  const uint64_t size =
      (uint64_t{fatCount} * kEntriesPerTableSector + 1 - trailingFree) * sectorSize;
  return std::min(size, kJustUnder128MiB);
}

namespace {

constexpr uint8_t kCompoundMagic[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Class identifiers of the root entry, as stored (first three fields little-endian).
constexpr uint8_t kWordClsid[] = {0x06, 0x09, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                  0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr uint8_t kExcelClsid[] = {0x20, 0x08, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                   0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr uint8_t kExcel5Clsid[] = {0x10, 0x08, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                    0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr uint8_t kPowerPointClsid[] = {0x10, 0x8D, 0x81, 0x64, 0x9B, 0x4F, 0xCF, 0x11,
                                        0x86, 0xEA, 0x00, 0xAA, 0x00, 0xB9, 0x29, 0xE8};

constexpr uint32_t kDirEntryBytes = 128;

// A UTF-16 directory-entry name that begins with text (ASCII), ignoring case.
bool NameBegins(const uint8_t* name, const char* text, uint32_t chars) {
  for (uint32_t i = 0; i < chars; ++i) {
    const uint16_t c = Le16(name + 2 * i);
    if (c > 0x7F || LowerAscii(static_cast<char>(c)) != LowerAscii(text[i]))
      return false;
  }
  return true;
}

// Compound files whose allocation table cannot be followed: a Word document
// whose summary names its producer ends after that text, in whole sectors.
class CompoundFallbackTrailer final : public TrailerRule {
 public:
  bool OnChunk(const ChunkView& c, uint64_t* endSize) override {
    static constexpr uint8_t kPropertySet[] = {0x01, 0x00, 0xFE, 0xFF, 0x03, 0x0A};
    static constexpr uint8_t kProducer[] = {'M', 'i', 'c', 'r', 'o', 's', 'o', 'f', 't',
                                            ' ', 'O', 'f', 'f', 'i', 'c', 'e', ' ', 'W',
                                            'o', 'r', 'd', ' ', 0xCE, 0xC4, 0xB5, 0xB5};
    if (!FindForward(c.bytes, c.data, kPropertySet, sizeof kPropertySet)) return false;
    const uint8_t* hit = FindForward(c.bytes, c.data, kProducer, sizeof kProducer);
    if (!hit) return false;
    const uint64_t end = static_cast<uint64_t>(hit - c.data) + sizeof kProducer;
    *endSize = c.bytesBeforeChunk + (end + c.sectorSize - 1) / c.sectorSize * c.sectorSize;
    return true;
  }
};

}  // namespace

int CompoundDocumentKind(CarveSource& source, const uint8_t* header, uint32_t length) {
  const uint32_t ss = source.sectorSize;
  uint8_t* s = source.DetectorScratch();
  uint32_t got = 0;
  // Compound-file sectors are taken to be device sectors; sector 0 follows the header.
  if (source.Read(source.currentSector + 1, 1, s, kDetectorScratchBytes, &got) || got < 6)
    return kTypeOle;
  if (Le16(s) == 0xA5EC) return kTypeDoc;
  if (Le16(s) == 0x0809 && Le16(s + 2) == 0x0010 && Le16(s + 4) == 0x0600) return kTypeXls;

  if (length < 52) return kTypeOle;
  const uint64_t directory = source.currentSector + 1 + Le32(header + 48);
  if (source.Read(directory, 1, s, kDetectorScratchBytes, &got) || got < 96) return kTypeOle;
  const uint8_t* clsid = s + 80;
  if (std::memcmp(clsid, kWordClsid, 16) == 0) return kTypeDoc;
  if (std::memcmp(clsid, kExcelClsid, 16) == 0 || std::memcmp(clsid, kExcel5Clsid, 16) == 0)
    return kTypeXls;
  if (std::memcmp(clsid, kPowerPointClsid, 16) == 0) return kTypePpt;

  for (uint32_t e = 0; e + kDirEntryBytes <= std::min(got, ss); e += kDirEntryBytes) {
    const uint8_t* name = s + e;
    if (NameBegins(name, "WordDocument", 12)) return kTypeDoc;
    // Workbooks are named "Workbook" (or "Book" in old files); "Wordbook" is
    // accepted as well.
    if (NameBegins(name, "Wordbook", 8) || NameBegins(name, "Workbook", 8)) return kTypeXls;
    if (NameBegins(name, "PowerPoint Document", 19)) return kTypePpt;
  }
  return kTypeOle;
}

int DetectCompoundFile(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (!b || n < 8 || !At(b, n, 0, kCompoundMagic, 8)) return kNoFileType;
  return CompoundDocumentKind(source, b, n);
}

uint64_t SizeCompoundFile(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (const uint64_t size = CompoundFileSizeFromFat(source, b, n)) return size;
  CompoundFallbackTrailer rule;
  return SizeScan(source, source.maxSize, &rule);
}

// Flash authoring files are compound files too; the row serves the content
// check of their extension.
int DetectFla(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 16 && At(b, n, 0, kCompoundMagic, 4) ? kTypeFla : kNoFileType;
}

namespace {
constexpr DetectorGate kCompoundFileGates[] = {{0, 0xD0}};
constexpr DetectorGate kFlashAuthoringGates[] = {{0, 0xD0}};
}  // namespace

extern const CatalogueFormat kCompoundFileFormat{DetectCompoundFile, SizeCompoundFile,
                                                 kJustUnder128MiB, kCompoundFileGates};
extern const CatalogueFormat kFlashAuthoringFormat{DetectFla, SizeScanToMax, k256MiB,
                                                   kFlashAuthoringGates};

}  // namespace pellmoor::catalogue
