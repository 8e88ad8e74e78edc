// PDF: the %%EOF that closes the last cross-reference section. Writers
// append incremental updates (new objects, a cross-reference section whose
// trailer points back by /Prev, startxref, %%EOF) after an earlier %%EOF,
// and linearized files hold one after their first page's section, so the
// first %%EOF is not the end. An %%EOF counts when the startxref before it
// points at a cross-reference section ("xref", or the object of a
// cross-reference stream); the file ends there unless objects or another
// section follow. Without such an %%EOF, the last "%%EOF" of the first chunk
// that holds one, or failing that its last "trailer", as before.

#include <algorithm>
#include <cstring>

#include "signatures/catalogue_internal.h"
#include "signatures/file_window.h"
#include "signatures/size_scan.h"

namespace pellmoor::catalogue {

namespace {

constexpr uint8_t kEof[] = {'%', '%', 'E', 'O', 'F'};
constexpr uint32_t kEofBytes = sizeof kEof;
constexpr char kStartXref[] = "startxref";
constexpr uint32_t kStartXrefReach = 64;  // "startxref", the offset and line ends before %%EOF
constexpr uint32_t kSectionHeadBytes = 32;

bool IsPdfSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Digits from p[*i] on, as a number; false when there are none or too many.
bool ReadNumber(const uint8_t* p, uint32_t n, uint32_t* i, uint64_t* value) {
  const uint32_t start = *i;
  *value = 0;
  while (*i < n && IsDigit(p[*i]) && *i - start < 19) *value = *value * 10 + (p[(*i)++] - '0');
  return *i > start && (*i == n || !IsDigit(p[*i]));
}

// "<number> <generation> obj" at the start of p.
bool IsObjectHeader(const uint8_t* p, uint32_t n) {
  uint32_t i = 0;
  uint64_t value = 0;
  if (!ReadNumber(p, n, &i, &value) || i >= n || !IsPdfSpace(p[i])) return false;
  while (i < n && IsPdfSpace(p[i])) ++i;
  if (!ReadNumber(p, n, &i, &value) || i >= n || !IsPdfSpace(p[i])) return false;
  while (i < n && IsPdfSpace(p[i])) ++i;
  return n - i >= 3 && std::memcmp(p + i, "obj", 3) == 0;
}

// A cross-reference section, classic or stream, or an object, begins at p.
bool IsSectionOrObject(const uint8_t* p, uint32_t n) {
  return (n >= 4 && std::memcmp(p, "xref", 4) == 0) || IsObjectHeader(p, n);
}

// The last "%%EOF" of a chunk, or failing that its last "trailer".
class PdfTrailer final : public TrailerRule {
 public:
  bool OnChunk(const ChunkView& c, uint64_t* endSize) override {
    if (c.boundaryFound && Search(c.data, c.bytesBeforeBoundary, c.bytesBeforeChunk, endSize))
      return true;
    return Search(c.data, c.bytes, c.bytesBeforeChunk, endSize);
  }

 private:
  static bool Search(const uint8_t* data, uint32_t bytes, uint64_t before, uint64_t* endSize) {
    static constexpr uint8_t kTrailer[] = {'t', 'r', 'a', 'i', 'l', 'e', 'r'};
    if (const uint8_t* hit = FindBackward(bytes, data, kEof, sizeof kEof)) {
      // Writers end the marker with a line end; it belongs to the file.
      uint32_t end = static_cast<uint32_t>(hit - data) + sizeof kEof;
      if (end < bytes && data[end] == '\r') ++end;
      if (end < bytes && data[end] == '\n') ++end;
      *endSize = before + end;
      return true;
    }
    if (const uint8_t* hit = FindBackward(bytes, data, kTrailer, sizeof kTrailer)) {
      *endSize = before + static_cast<uint64_t>(hit - data) + sizeof kTrailer;
      return true;
    }
    return false;
  }
};

class PdfEndRule final : public TrailerRule {
 public:
  explicit PdfEndRule(CarveSource& source) : source_(source), file_(source, source.maxSize) {}

  bool OnChunk(const ChunkView& c, uint64_t* endSize) override {
    const uint64_t limit = c.bytesBeforeChunk + (c.boundaryFound ? c.bytesBeforeBoundary : c.bytes);
    if (FindEnd(limit, endSize)) return true;
    if (c.boundaryFound) {
      if (closed_) {
        *endSize = closed_;
        return true;
      }
      source_.structureBroken = true;
      return old_.OnChunk(c, endSize);
    }
    if (!closed_ && !oldEnd_) old_.OnChunk(c, &oldEnd_);
    return false;
  }

  uint64_t Finish(uint64_t scannedSize) override {
    if (closed_) return closed_;
    source_.structureBroken = true;
    return oldEnd_ ? oldEnd_ : scannedSize;
  }

 private:
  // Looks at the %%EOF markers up to limit (the first sector too, and a
  // marker across a chunk's border); true with the end once one closes the file.
  bool FindEnd(uint64_t limit, uint64_t* endSize) {
    uint64_t pos = searchedTo_ >= kEofBytes - 1 ? searchedTo_ - (kEofBytes - 1) : 0;
    searchedTo_ = limit;
    while (pos + kEofBytes <= limit) {
      uint32_t count = 0;
      const uint8_t* p = file_.From(pos, &count);
      if (!p) return false;
      count = static_cast<uint32_t>(std::min<uint64_t>(count, limit - pos));
      if (count < kEofBytes) return false;
      // The window moves when a marker is checked: collect them first.
      uint64_t hits[16];
      uint32_t found = 0;
      uint32_t from = 0;
      while (found < 16 && from + kEofBytes <= count) {
        const uint8_t* hit = FindForward(count - from, p + from, kEof, kEofBytes);
        if (!hit) break;
        hits[found++] = pos + static_cast<uint64_t>(hit - p);
        from = static_cast<uint32_t>(hit - p) + 1;
      }
      const uint64_t next = found == 16 ? hits[15] + 1 : pos + count - (kEofBytes - 1);
      for (uint32_t k = 0; k < found; ++k) {
        if (!ClosesSection(hits[k])) continue;
        closed_ = LineEnd(hits[k] + kEofBytes);
        if (!MoreFollows(closed_)) {
          *endSize = closed_;
          return true;
        }
      }
      pos = next;
    }
    return false;
  }

  // The startxref right before the marker points at a section of the file.
  bool ClosesSection(uint64_t marker) {
    const uint64_t from = marker > kStartXrefReach ? marker - kStartXrefReach : 0;
    const uint32_t span = static_cast<uint32_t>(marker - from);
    const uint8_t* p = file_.At(from, span);
    if (!p) return false;
    const uint8_t* word =
        FindBackward(span, p, reinterpret_cast<const uint8_t*>(kStartXref), sizeof kStartXref - 1);
    if (!word) return false;
    uint32_t i = static_cast<uint32_t>(word - p) + sizeof kStartXref - 1;
    while (i < span && IsPdfSpace(p[i])) ++i;
    uint64_t offset = 0;
    if (!ReadNumber(p, span, &i, &offset)) return false;
    while (i < span && IsPdfSpace(p[i])) ++i;
    if (i != span || offset >= from + (word - p)) return false;
    const uint8_t* section = file_.At(offset, kSectionHeadBytes);
    return section && IsSectionOrObject(section, kSectionHeadBytes);
  }

  // Writers end the marker with a line end; it belongs to the file.
  uint64_t LineEnd(uint64_t end) {
    uint8_t c = 0;
    if (file_.Byte(end, &c) && c == '\r') ++end;
    if (file_.Byte(end, &c) && c == '\n') ++end;
    return end;
  }

  // An incremental update (objects, a section) follows the end, maybe after
  // comment lines (some writers mark their updates so). A comment that is a
  // PDF header starts the next file.
  bool MoreFollows(uint64_t end) {
    constexpr uint32_t kMaxSkipped = 1024;
    uint8_t c = 0;
    for (uint32_t skipped = 0; skipped < kMaxSkipped && file_.Byte(end, &c); ++skipped) {
      if (IsPdfSpace(c)) {
        ++end;
        continue;
      }
      if (c != '%') break;
      const uint8_t* header = file_.At(end, 5);
      if (header && std::memcmp(header, "%PDF-", 5) == 0) return false;
      while (skipped++ < kMaxSkipped && file_.Byte(end, &c) && c != '\n' && c != '\r') ++end;
    }
    const uint8_t* p = file_.At(end, kSectionHeadBytes);
    return p && IsSectionOrObject(p, kSectionHeadBytes);
  }

  CarveSource& source_;
  FileWindow file_;
  uint64_t searchedTo_ = 0;
  uint64_t closed_ = 0;  // the end after the last %%EOF that closed a section
  PdfTrailer old_;
  uint64_t oldEnd_ = 0;
};

}  // namespace

int DetectPdf(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 5 && AtText(b, n, 0, "%PDF-") ? kTypePdf : kNoFileType;
}

uint64_t SizePdf(CarveSource& source, const uint8_t*, uint32_t) {
  PdfEndRule rule(source);
  return SizeScan(source, source.maxSize, &rule);
}

namespace {
constexpr DetectorGate kPdfGates[] = {{0, '%'}};
}  // namespace

extern const CatalogueFormat kPdfFormat{DetectPdf, SizePdf, k1GiB, kPdfGates};

}  // namespace pellmoor::catalogue
