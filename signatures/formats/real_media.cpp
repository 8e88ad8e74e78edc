// RealMedia: the file ends at its index header.

#include "signatures/catalogue_internal.h"
#include "signatures/size_scan.h"

namespace pellmoor::catalogue {

namespace {

// The index header pattern. Its length serves as both the match length and the distance to the
// end, so the file ends right after these bytes.
constexpr uint8_t kRealMediaIndex[] = {'I', 'N', 'D', 'X', 0, 0, 0, 0x14, 0, 0,
                                       0,   0,   0,   0,   0, 2, 0, 0,    0, 0};

// The first occurrence of a pattern ends the scan at a fixed distance after it.
class FirstOccurrenceTrailer final : public TrailerRule {
 public:
  FirstOccurrenceTrailer(const uint8_t* pattern, uint32_t length, uint32_t endAfter)
      : pattern_(pattern), length_(length), endAfter_(endAfter) {}
  // Only the chunk's own bytes are searched. The end is the bytes before the chunk, plus the hit's
  // offset, plus endAfter_. For example, a hit at 100 in a chunk after 4096 bytes, with endAfter_
  // 20, gives 4216.
  bool OnChunk(const ChunkView& c, uint64_t* endSize) override {
    const uint8_t* hit = FindForward(c.bytes, c.data, pattern_, length_);
    if (!hit) return false;
    *endSize = c.bytesBeforeChunk + static_cast<uint64_t>(hit - c.data) + endAfter_;
    return true;
  }

 private:
  const uint8_t* pattern_;
  uint32_t length_;
  uint32_t endAfter_;
};

}  // namespace

int DetectRealMedia(CarveSource& source, const uint8_t* b, uint32_t n) {
  // Needs the four bytes ".RMF" at offset 0; the gate below tests only its first byte.
  return b && n >= 4 && AtText(b, n, 0, ".RMF") ? kTypeRm : kNoFileType;
}

uint64_t SizeRealMedia(CarveSource& source, const uint8_t*, uint32_t) {
  FirstOccurrenceTrailer rule(kRealMediaIndex, sizeof kRealMediaIndex, sizeof kRealMediaIndex);
  return SizeScan(source, source.maxSize, &rule);
}

namespace {
constexpr DetectorGate kRealMediaGates[] = {{0, '.'}};
}  // namespace

extern const CatalogueFormat kRealMediaFormat{DetectRealMedia, SizeRealMedia, k6GiB,
                                              kRealMediaGates};

}  // namespace pellmoor::catalogue
