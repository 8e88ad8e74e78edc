// RAR archives: the first zero-tailed end-of-archive block.

#include "signatures/catalogue_internal.h"
#include "signatures/size_scan.h"
#include "signatures/trailer_rules.h"

namespace pellmoor::catalogue {

namespace {

constexpr uint8_t kRar[] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
constexpr uint8_t kRarEnd[] = {0xC4, 0x3D, 0x7B, 0x00, 0x40, 0x07, 0x00};

}  // namespace

int DetectRar(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 7 && At(b, n, 0, kRar, 7) ? kTypeRar : kNoFileType;
}

uint64_t SizeRar(CarveSource& source, const uint8_t*, uint32_t) {
  ZeroTailedTrailer rule(kRarEnd, sizeof kRarEnd);
  return SizeScan(source, source.maxSize, &rule);
}

namespace {
constexpr DetectorGate kRarGates[] = {{0, 'R'}};
}  // namespace

extern const CatalogueFormat kRarFormat{DetectRar, SizeRar, k4GiB, kRarGates};

}  // namespace pellmoor::catalogue
