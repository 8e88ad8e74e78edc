// Windows programs, libraries and drivers (PE): recognised for the content
// check of their extensions, not carved.

#include "signatures/catalogue_internal.h"
#include "platform/endian.h"

namespace pellmoor::catalogue {

namespace {

constexpr uint8_t kPeSignature[] = {'P', 'E', 0x00, 0x00};
constexpr uint16_t kImageExecutable = 0x0002;
constexpr uint16_t kImageSystem = 0x1000;
constexpr uint16_t kImageDll = 0x2000;
constexpr uint32_t kLastPeHeaderOffset = 488;  // the header's first 24 bytes stay in the sector

}  // namespace

int DetectExecutable(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (!b || n < 512 || !AtText(b, n, 0, "MZ")) return kNoFileType;
  const uint32_t pe = Le32(b + 60);
  if (pe > kLastPeHeaderOffset || !At(b, n, pe, kPeSignature, 4)) return kNoFileType;
  const uint16_t characteristics = Le16(b + pe + 22);
  if (!(characteristics & kImageExecutable)) return kNoFileType;
  if (characteristics & kImageSystem) return kTypeSys;
  if (characteristics & kImageDll) return kTypeDll;
  return kTypeExe;
}

namespace {
constexpr DetectorGate kExecutableGates[] = {{0, 'M'}};
}  // namespace

extern const CatalogueFormat kExecutableFormat{DetectExecutable, nullptr, 0, kExecutableGates};

}  // namespace pellmoor::catalogue
