// ZIP archives and the office packages built on them (docx, xlsx, pptx,
// named by their first members): the end-of-central-directory record whose
// central directory ends right before it closes the archive.

#include <algorithm>

#include "signatures/catalogue_internal.h"
#include "signatures/trailer_rules.h"
#include "signatures/size_scan.h"
#include "engine/text_format.h"
#include <cstring>
#include "signatures/structure_walk.h"
#include "platform/endian.h"

namespace pellmoor::catalogue {

namespace {

constexpr uint8_t kEndSignature[] = {'P', 'K', 0x05, 0x06};
constexpr uint32_t kSignatureBytes = sizeof kEndSignature;
constexpr uint32_t kEndRecordBytes = 22;
constexpr uint32_t kDiskOffset = 4;
constexpr uint32_t kDirectoryDiskOffset = 6;
constexpr uint32_t kEntriesHereOffset = 8;
constexpr uint32_t kEntriesOffset = 10;
constexpr uint32_t kDirectorySizeOffset = 12;
constexpr uint32_t kDirectoryStartOffset = 16;
constexpr uint32_t kCommentLengthOffset = 20;

// A record of a one-disk archive whose directory, counted from the file
// start, ends where the record begins.
bool ClosesArchiveAt(const uint8_t* r, uint64_t recordOffset) {
  return Le16(r + kDiskOffset) == 0 && Le16(r + kDirectoryDiskOffset) == 0 &&
         Le16(r + kEntriesHereOffset) == Le16(r + kEntriesOffset) &&
         uint64_t{Le32(r + kDirectoryStartOffset)} + Le32(r + kDirectorySizeOffset) == recordOffset;
}

}  // namespace

StructureWalk::Verdict ZipEndWalk::Step() {
  if (end_) return end_ <= DataEnd() ? EndAt(end_) : Verdict::kWalking;
  awaiting_ = false;
  for (;;) {
    uint64_t at = 0;
    if (!FindByte(pos_, kEndSignature[0], &at)) {
      pos_ = DataEnd();
      return Verdict::kWalking;
    }
    uint8_t r[kEndRecordBytes];
    pos_ = at;
    if (!Peek(at, kSignatureBytes, r)) return Verdict::kWalking;
    if (std::equal(r, r + kSignatureBytes, kEndSignature)) {
      if (!Peek(at, kEndRecordBytes, r)) {
        awaiting_ = true;
        return Verdict::kWalking;
      }
      if (ClosesArchiveAt(r, at)) {
        end_ = at + kEndRecordBytes + Le16(r + kCommentLengthOffset);
        awaiting_ = end_ > DataEnd();
        return awaiting_ ? Verdict::kWalking : EndAt(end_);
      }
    }
    pos_ = at + 1;
  }
}

namespace {

constexpr uint8_t kZipLocal[] = {0x50, 0x4B, 0x03, 0x04};
constexpr uint8_t kZipCentral[] = {0x50, 0x4B, 0x01, 0x02};
constexpr uint8_t kZipEnd[] = {0x50, 0x4B, 0x05, 0x06};
constexpr uint32_t kZipWindowSectors = 4;
constexpr int kZipWindows = 5;
constexpr uint32_t kZipCarry = 4;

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

// ZIP whose end record the walk could not take: the last end record, as
// LastOccurrenceTrailer finds it, except that when another ZIP archive starts
// in the chunk and no end record precedes it, the records after it are that
// archive's: this one ends where that one starts, its own end missing.
class ZipFallbackTrailer final : public TrailerRule {
 public:
  ZipFallbackTrailer(CarveSource& source, uint64_t cap)
      : source_(source), last_(kZipEnd, sizeof kZipEnd, 22), cap_(cap) {}
  bool OnChunk(const ChunkView& c, uint64_t* endSize) override {
    static constexpr uint8_t kLocalHeader[] = {0x50, 0x4B, 0x03, 0x04};
    const bool zipFollows = c.boundaryFound && c.bytesBeforeBoundary + 4 <= c.bytes &&
                            std::memcmp(c.data + c.bytesBeforeBoundary, kLocalHeader, 4) == 0;
    if (zipFollows && !FindBackward(c.bytesBeforeBoundary, c.data, kZipEnd, sizeof kZipEnd)) {
      *endSize = std::min(cap_, c.bytesBeforeChunk + c.bytesBeforeBoundary);
      source_.structureBroken = true;
      return true;
    }
    return last_.OnChunk(c, endSize);
  }

 private:
  CarveSource& source_;
  LastOccurrenceTrailer last_;
  uint64_t cap_;
};

// The office kind of a package, from the member names in the first windows
// of the file.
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

}  // namespace

int DetectZip(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 48 && At(b, n, 0, kZipLocal, 4) ? kTypeZip : kNoFileType;
}

int DetectZipPackage(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (!b || n < 31) return kNoFileType;
  if (At(b, n, 0, kZipLocal, 4)) return ZipOfficeKind(source);
  // A package whose first sector was cut after its first member's header.
  if (AtText(b, n, 31, "[Content_Types].xml")) return ZipOfficeKind(source);
  return kNoFileType;
}

uint64_t SizeZipPackage(CarveSource& source, const uint8_t* b, uint32_t n) {
  ZipEndWalk walk;
  ZipFallbackTrailer fallback(source, source.maxSize);
  return MarkBrokenUnlessEnded(source, walk,
                               SizeByWalk(source, b, n, walk, &fallback, source.maxSize));
}

uint64_t SizeZip(CarveSource& source, const uint8_t* b, uint32_t n) {
  ZipEndWalk walk;
  ZipFallbackTrailer fallback(source, source.maxSize);
  return MarkBrokenUnlessEnded(source, walk,
                               SizeByWalk(source, b, n, walk, &fallback, source.maxSize));
}

namespace {
constexpr DetectorGate kZipPackageGates[] = {{0, 'P'}, {31, '['}};
constexpr DetectorGate kZipGates[] = {{0, 'P'}};
}  // namespace

extern const CatalogueFormat kZipPackageFormat{DetectZipPackage, SizeZipPackage, kJustUnder128MiB,
                                               kZipPackageGates};
extern const CatalogueFormat kZipFormat{DetectZip, SizeZip, k4GiB, kZipGates};

}  // namespace pellmoor::catalogue
