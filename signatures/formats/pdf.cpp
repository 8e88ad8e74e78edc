// PDF: the last "%%EOF" before the next file, or failing that the last
// "trailer".

#include "signatures/catalogue_internal.h"
#include "signatures/size_scan.h"

namespace pellmoor::catalogue {

namespace {

// PDF: the last "%%EOF" of a chunk, or failing that its last "trailer".
class PdfTrailer final : public TrailerRule {
 public:
  bool OnChunk(const ChunkView& c, uint64_t* endSize) override {
    if (c.boundaryFound && Search(c.data, c.bytesBeforeBoundary, c.bytesBeforeChunk, endSize))
      return true;
    return Search(c.data, c.bytes, c.bytesBeforeChunk, endSize);
  }

 private:
  static bool Search(const uint8_t* data, uint32_t bytes, uint64_t before, uint64_t* endSize) {
    static constexpr uint8_t kEof[] = {'%', '%', 'E', 'O', 'F'};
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

}  // namespace

int DetectPdf(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 5 && AtText(b, n, 0, "%PDF-") ? kTypePdf : kNoFileType;
}

uint64_t SizePdf(CarveSource& source, const uint8_t*, uint32_t) {
  PdfTrailer rule;
  return SizeScan(source, source.maxSize, &rule);
}

namespace {
constexpr DetectorGate kPdfGates[] = {{0, '%'}};
}  // namespace

extern const CatalogueFormat kPdfFormat{DetectPdf, SizePdf, k1GiB, kPdfGates};

}  // namespace pellmoor::catalogue
