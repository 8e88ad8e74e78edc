// Windows icons: the images follow the directory without gaps; the last
// image's offset and length give the size.

#include "signatures/catalogue_internal.h"
#include "platform/endian.h"
#include "signatures/size_scan.h"

namespace pellmoor::catalogue {

namespace {

constexpr uint8_t kIcon[] = {0x00, 0x00, 0x01, 0x00};

}  // namespace

// The images of an icon follow its directory without gaps.
int DetectIcon(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (!b || n < 16 || !At(b, n, 0, kIcon, 4)) return kNoFileType;
  const uint32_t count = Le16(b + 4);
  const uint64_t directoryEnd = 6 + 16ull * count;
  if (count == 0 || directoryEnd > n) return kNoFileType;
  uint64_t expectedOffset = directoryEnd;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = b + 6 + 16 * i;
    if (entry[3] != 0 || Le32(entry + 12) != expectedOffset) return kNoFileType;
    expectedOffset += Le32(entry + 8);
  }
  return kTypeIco;
}

uint64_t SizeIcon(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (n < 6) return source.sectorSize;
  const uint32_t images = Le16(b + 4);
  if (images == 0) return source.sectorSize;
  uint32_t length = 0;
  const uint8_t* d = FileStartBytes(source, b, n, 6 + 16ull * images, &length);
  if (!d || 6 + 16ull * images > length) return source.sectorSize;
  const uint8_t* last = d + 6 + 16 * (images - 1);
  return uint64_t{Le32(last + 12)} + Le32(last + 8);
}

namespace {
constexpr DetectorGate kIconGates[] = {{2, 0x01}};
}  // namespace

extern const CatalogueFormat kIconFormat{DetectIcon, SizeIcon, k8GiB, kIconGates};

}  // namespace pellmoor::catalogue
