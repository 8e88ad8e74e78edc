// Detectors of the archive formats: gzip, 7-Zip, zip, RAR and cabinets.

#include "signatures/catalogue_internal.h"

namespace pellmoor::catalogue {

namespace {
constexpr uint8_t kGzip[] = {0x1F, 0x8B, 0x08};
constexpr uint8_t k7z[] = {0x37, 0x7A, 0xBC, 0xAF, 0x27};
constexpr uint8_t kZipLocal[] = {0x50, 0x4B, 0x03, 0x04};
constexpr uint8_t kRar[] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
}  // namespace

int DetectGzip(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (!b || n < 16 || !At(b, n, 0, kGzip, 3)) return kNoFileType;
  // No reserved flag bits; extra flags: default, best or fastest compression.
  if (b[3] & 0xE0) return kNoFileType;
  if (b[8] != 0 && b[8] != 2 && b[8] != 4) return kNoFileType;
  return b[9] <= 13 || b[9] == 0xFF ? kTypeGz : kNoFileType;
}

int Detect7z(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 6 && At(b, n, 0, k7z, 5) ? kType7z : kNoFileType;
}

int DetectZip(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 48 && At(b, n, 0, kZipLocal, 4) ? kTypeZip : kNoFileType;
}

int DetectRar(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 7 && At(b, n, 0, kRar, 7) ? kTypeRar : kNoFileType;
}

int DetectCabinet(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 36 && AtText(b, n, 0, "MSCF") ? kTypeCab : kNoFileType;
}

}  // namespace pellmoor::catalogue
