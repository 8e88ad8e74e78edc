// ASF (wmv, wma): the file properties object states the file size, unless
// the file is a broadcast.

#include "signatures/catalogue_internal.h"
#include "platform/endian.h"

namespace pellmoor::catalogue {

namespace {

constexpr uint8_t kAsfHeaderGuid[] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                      0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr uint8_t kAsfFileProperties[] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                          0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};

}  // namespace

int DetectAsf(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 24 && At(b, n, 0, kAsfHeaderGuid, 16) ? kTypeWmv : kNoFileType;
}

uint64_t SizeAsf(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (n <= 30) return source.sectorSize;
  const uint8_t* object = FindForward(n - 30, b + 30, kAsfFileProperties, 16);
  if (!object) return source.sectorSize;
  const uint64_t at = static_cast<uint64_t>(object - b);
  if (at + 92 > n) return source.sectorSize;
  if (Le32(object + 88) & 1) return source.sectorSize;  // broadcast: the size is not known
  return std::min<uint64_t>(Le64(object + 40), source.maxSize);
}

namespace {
constexpr DetectorGate kAsfGates[] = {{0, 0x30}};
}  // namespace

extern const CatalogueFormat kAsfFormat{DetectAsf, SizeAsf, k256MiB, kAsfGates};

}  // namespace pellmoor::catalogue
