// Cabinet archives: the header states the cabinet's size.

#include "signatures/catalogue_internal.h"
#include "platform/endian.h"

namespace pellmoor::catalogue {

int DetectCabinet(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 36 && AtText(b, n, 0, "MSCF") ? kTypeCab : kNoFileType;
}

uint64_t SizeCabinet(CarveSource& source, const uint8_t* b, uint32_t n) {
  // The size is the little-endian 32-bit field at offset 8, capped at source.maxSize; below 36
  // bytes only one sector is claimed.
  return n >= 36 ? std::min<uint64_t>(Le32(b + 8), source.maxSize) : source.sectorSize;
}

namespace {
constexpr DetectorGate kCabinetGates[] = {{0, 'M'}};
}  // namespace

// The gate lets the gated walk run DetectCabinet only on sectors whose first byte is 'M'.
extern const CatalogueFormat kCabinetFormat{DetectCabinet, SizeCabinet, k1GiB, kCabinetGates};

}  // namespace pellmoor::catalogue
