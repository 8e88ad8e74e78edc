// Flash movies: an uncompressed one states its length; a compressed one
// states the inflated length, which says nothing of the carved bytes.

#include "signatures/catalogue_internal.h"
#include "platform/endian.h"

namespace pellmoor::catalogue {

int DetectSwf(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (!b || n < 8) return kNoFileType;
  if (AtText(b, n, 0, "CWS") && b[3] >= 6 && b[3] <= 15) return kTypeSwf;
  if (AtText(b, n, 0, "FWS") && b[3] < 6) return kTypeSwf;
  return kNoFileType;
}

uint64_t SizeSwf(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (n >= 8 && AtText(b, n, 0, "FWS")) return std::min<uint64_t>(Le32(b + 4), source.maxSize);
  return source.sectorSize;  // compressed: the length counts the inflated data
}

namespace {
constexpr DetectorGate kSwfGates[] = {{0, 'C'}, {0, 'F'}};
}  // namespace

extern const CatalogueFormat kSwfFormat{DetectSwf, SizeSwf, k256MiB, kSwfGates};

}  // namespace pellmoor::catalogue
