// Monkey's Audio: the file ends 32 bytes after its APE tag footer.

#include "signatures/catalogue_internal.h"
#include "signatures/size_scan.h"

namespace pellmoor::catalogue {

namespace {

constexpr uint8_t kApeTag[] = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X', 0xD0, 0x07};

// APE: a tag header and its footer; the scan ends 32 bytes after the footer.
class ApeTrailer final : public TrailerRule {
 public:
  bool OnChunk(const ChunkView& c, uint64_t* endSize) override {
    const uint8_t* first = FindForward(c.bytes, c.data, kApeTag, sizeof kApeTag);
    if (!first) return false;
    const uint32_t after = static_cast<uint32_t>(first - c.data) + 1;
    const uint8_t* second = FindForward(c.bytes - after, c.data + after, kApeTag, sizeof kApeTag);
    *endSize = second ? c.bytesBeforeChunk + static_cast<uint64_t>(second - c.data) + 32
                      : c.bytesBeforeChunk + c.bytes;
    return true;
  }
};

}  // namespace

int DetectApe(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 4 && AtText(b, n, 0, "MAC ") ? kTypeApe : kNoFileType;
}

uint64_t SizeApe(CarveSource& source, const uint8_t*, uint32_t) {
  ApeTrailer rule;
  return SizeScan(source, source.maxSize, &rule);
}

namespace {
constexpr DetectorGate kApeGates[] = {{0, 'M'}};
}  // namespace

extern const CatalogueFormat kApeFormat{DetectApe, SizeApe, k2GiB, kApeGates};

}  // namespace pellmoor::catalogue
