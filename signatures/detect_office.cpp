// Detectors of office documents and mail stores: compound files (Word, Excel,
// PowerPoint), zip packages (docx, xlsx, pptx), PDF, Outlook, SQLite and
// Outlook Express stores. The document kinds read the device after the first
// bytes have matched.

#include <algorithm>
#include <cctype>

#include "engine/text_format.h"
#include "signatures/catalogue_internal.h"
#include "platform/endian.h"

namespace pellmoor::catalogue {

namespace {

constexpr uint8_t kCompoundMagic[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint8_t kZipLocal[] = {0x50, 0x4B, 0x03, 0x04};
constexpr uint8_t kZipCentral[] = {0x50, 0x4B, 0x01, 0x02};
constexpr uint8_t kZipEnd[] = {0x50, 0x4B, 0x05, 0x06};
constexpr uint8_t kDbx[] = {0xCF, 0xAD, 0x12, 0xFE};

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
constexpr uint32_t kZipWindowSectors = 4;
constexpr int kZipWindows = 5;
constexpr uint32_t kZipCarry = 4;

// A UTF-16 directory-entry name that begins with text (ASCII), ignoring case.
bool NameBegins(const uint8_t* name, const char* text, uint32_t chars) {
  for (uint32_t i = 0; i < chars; ++i) {
    const uint16_t c = Le16(name + 2 * i);
    if (c > 0x7F || LowerAscii(static_cast<char>(c)) != LowerAscii(text[i]))
      return false;
  }
  return true;
}

bool AsciiBegins(const uint8_t* p, const char* text, uint32_t chars) {
  for (uint32_t i = 0; i < chars; ++i)
    if (LowerAscii(static_cast<char>(p[i])) != text[i]) return false;
  return true;
}

// The kind that a member name at p (avail bytes from p to the window's end) tells.
int KindOfMemberName(const uint8_t* p, uint64_t avail) {
  if (avail >= 5 && AsciiBegins(p, "word", 4)) return kTypeDocx;
  if (avail >= 4 && AsciiBegins(p, "ppt", 3)) return kTypePptx;
  if (avail >= 3 && AsciiBegins(p, "xl", 2)) return kTypeXlsx;
  return kNoFileType;
}

int KindInZipWindow(const uint8_t* w, uint32_t len) {
  const uint8_t* end = FindForward(len, w, kZipEnd, 4);
  const uint32_t limit = end ? static_cast<uint32_t>(end - w) : len;
  static constexpr uint8_t kPk[] = {0x50, 0x4B};
  uint32_t pos = 0;
  while (pos + 4 <= limit) {
    const uint8_t* hit = FindForward(limit - pos, w + pos, kPk, 2);
    if (!hit) break;
    const uint32_t at = static_cast<uint32_t>(hit - w);
    if (at + 4 > limit) break;
    uint64_t nameAt = 0;
    if (std::memcmp(hit, kZipLocal, 4) == 0) {
      nameAt = at + 30ull;
    } else if (std::memcmp(hit, kZipCentral, 4) == 0 && len - at >= 48) {
      nameAt = at + 46ull;
    }
    if (nameAt && nameAt < len) {
      const int kind = KindOfMemberName(w + nameAt, len - nameAt);
      if (kind != kNoFileType) return kind;
    }
    pos = at + 1;
  }
  return kNoFileType;
}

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

int ZipOfficeKind(CarveSource& source) {
  const uint32_t ss = source.sectorSize;
  uint8_t* s = source.DetectorScratch();
  uint64_t sector = source.currentSector;
  uint32_t previousBytes = 0;
  for (int window = 0; window < kZipWindows; ++window) {
    const uint32_t count = static_cast<uint32_t>(
        std::min<uint64_t>(kZipWindowSectors, source.SectorsLeftFrom(sector)));
    if (count == 0) break;
    // The last bytes of the previous window stand before the new one so that
    // a signature across the border is still seen.
    if (window > 0) std::memmove(s, s + previousBytes, kZipCarry);
    uint32_t got = 0;
    if (source.Read(sector, count, s + kZipCarry, kDetectorScratchBytes - kZipCarry, &got) ||
        got == 0)
      return kNoFileType;
    const uint8_t* data = window > 0 ? s : s + kZipCarry;
    const uint32_t len = window > 0 ? got + kZipCarry : got;
    const int kind = KindInZipWindow(data, len);
    if (kind != kNoFileType) return kind;
    if (got < kZipWindowSectors * ss || got < kZipCarry) break;  // the source ends here
    previousBytes = got;
    sector += count;
  }
  return kNoFileType;
}

int DetectZipPackage(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (!b || n < 31) return kNoFileType;
  if (At(b, n, 0, kZipLocal, 4)) return ZipOfficeKind(source);
  // A package whose first sector was cut after its first member's header.
  if (AtText(b, n, 31, "[Content_Types].xml")) return ZipOfficeKind(source);
  return kNoFileType;
}

int DetectPdf(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 5 && AtText(b, n, 0, "%PDF-") ? kTypePdf : kNoFileType;
}

int DetectPst(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 16 && AtText(b, n, 0, "!BDN") && AtText(b, n, 8, "SM") ? kTypePst
                                                                           : kNoFileType;
}

int DetectSqlite(CarveSource& source, const uint8_t* b, uint32_t n) {
  static constexpr char kMagic[] = "SQLite format 3";  // with its terminating zero
  return b && n >= 16 && At(b, n, 0, kMagic, 16) ? kTypeDb : kNoFileType;
}

int DetectDbx(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 16 && At(b, n, 0, kDbx, 4) ? kTypeDbx : kNoFileType;
}

}  // namespace pellmoor::catalogue
