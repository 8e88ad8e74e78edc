// Detectors of the picture formats: GIF, bitmaps, JPEG (JFIF and Exif), PNG,
// Photoshop, TIFF and icons.

#include "signatures/catalogue_internal.h"
#include "platform/endian.h"

namespace pellmoor::catalogue {

namespace {
constexpr uint8_t kJfif[] = {0xFF, 0xD8, 0xFF, 0xE0};
constexpr uint8_t kExif[] = {0xFF, 0xD8, 0xFF, 0xE1};
constexpr uint8_t kPng[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint8_t kTiffBig[] = {'M', 'M', 0x00, 0x2A};
constexpr uint8_t kTiffLittle[] = {'I', 'I', 0x2A, 0x00};
constexpr uint8_t kIcon[] = {0x00, 0x00, 0x01, 0x00};

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
}  // namespace

int DetectGif(CarveSource& source, const uint8_t* b, uint32_t n) {
  // Accepts "GIF", two digits and a lowercase letter, as in GIF89a; eight bytes must be present,
  // though only six are checked.
  return b && n >= 8 && AtText(b, n, 0, "GIF") && IsDigit(b[3]) && IsDigit(b[4]) && b[5] >= 'a' &&
                 b[5] <= 'z'
             ? kTypeGif
             : kNoFileType;
}

int DetectBmp(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (!b || n < 40 || !(AtText(b, n, 0, "BM") || AtText(b, n, 0, "BA"))) return kNoFileType;
  // The information header of Windows 3 (40 bytes), with bit masks (52, 56),
  // or of versions 4 (108) and 5 (124).
  const uint32_t header = Le32(b + 14);
  const bool knownHeader =
      header == 40 || header == 52 || header == 56 || header == 108 || header == 124;
  // Besides the "BM" or "BA" tag, both reserved words at 6 and 8 must be zero and the header size
  // at 14 must be a known one.
  return Le16(b + 6) == 0 && Le16(b + 8) == 0 && knownHeader ? kTypeBmp : kNoFileType;
}

int DetectJpeg(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (!b || n < 16) return kNoFileType;
  // Only a JPEG whose first segment is APP0 with JFIF or APP1 with Exif matches, with the tag
  // right after the two length bytes at 4; files with any other first marker are not matched.
  if (At(b, n, 0, kJfif, 4) && AtText(b, n, 6, "JFIF")) return kTypeJpg;
  if (At(b, n, 0, kExif, 4) && AtText(b, n, 6, "Exif")) return kTypeJpg;
  return kNoFileType;
}

int DetectPng(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 8 && At(b, n, 0, kPng, 8) ? kTypePng : kNoFileType;
}

int DetectWebp(CarveSource& source, const uint8_t* b, uint32_t n) {
  // The seven bytes at 8 cover the VP8, VP8L and VP8X chunk tags alike.
  return b && n >= 16 && AtText(b, n, 0, "RIFF") && AtText(b, n, 8, "WEBPVP8") ? kTypeWebp
                                                                              : kNoFileType;
}

int DetectPsd(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 40 && AtText(b, n, 0, "8BPS") ? kTypePsd : kNoFileType;
}

int DetectTiff(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 4 && (At(b, n, 0, kTiffBig, 4) || At(b, n, 0, kTiffLittle, 4)) ? kTypeTif
                                                                                   : kNoFileType;
}

// The images of an icon follow its directory without gaps.
int DetectIcon(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (!b || n < 16 || !At(b, n, 0, kIcon, 4)) return kNoFileType;
  const uint32_t count = Le16(b + 4);
  const uint64_t directoryEnd = 6 + 16ull * count;
  // The whole directory must lie within the buffer: with n = 512, at most (512 - 6) / 16 = 31
  // images fit.
  if (count == 0 || directoryEnd > n) return kNoFileType;
  uint64_t expectedOffset = directoryEnd;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = b + 6 + 16 * i;
    // Each entry's reserved byte must be zero, and its image must start where the previous image
    // ended. With two entries, the first starts at 6 + 32 = 38, and if it is 1000 bytes long, the
    // second must start at 1038.
    if (entry[3] != 0 || Le32(entry + 12) != expectedOffset) return kNoFileType;
    expectedOffset += Le32(entry + 8);
  }
  return kTypeIco;
}

}  // namespace pellmoor::catalogue
