// RIFF files, AVI video, WAVE audio and WebP pictures: the form type names
// the format, and the RIFF header states the size.

#include "signatures/catalogue_internal.h"
#include "platform/endian.h"

namespace pellmoor::catalogue {

// An AVI needs "RIFF" at 0, the form type "AVI " at 8 and a "LIST" chunk id at 12, so 16 bytes
// must be present.
int DetectAvi(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 16 && AtText(b, n, 0, "RIFF") && AtText(b, n, 8, "AVI ") &&
                 AtText(b, n, 12, "LIST")
             ? kTypeAvi
             : kNoFileType;
}

int DetectWav(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 16 && AtText(b, n, 0, "RIFF") && AtText(b, n, 8, "WAVE") &&
                 AtText(b, n, 12, "fmt ")
             ? kTypeWav
             : kNoFileType;
}

// "WEBPVP8" at 8 covers the form type and the start of the first chunk's id.
int DetectWebp(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 16 && AtText(b, n, 0, "RIFF") && AtText(b, n, 8, "WEBPVP8") ? kTypeWebp
                                                                              : kNoFileType;
}

// The little-endian size at 4 counts the bytes after the 8-byte RIFF header, so 8 is added: a
// stated 1000 gives 1008. With fewer than 8 bytes, one sector.
uint64_t SizeRiff(CarveSource& source, const uint8_t* b, uint32_t n) {
  return n >= 8 ? uint64_t{Le32(b + 4)} + 8 : source.sectorSize;
}

namespace {
constexpr DetectorGate kAviGates[] = {{0, 'R'}};
constexpr DetectorGate kWavGates[] = {{0, 'R'}};
constexpr DetectorGate kWebpGates[] = {{0, 'R'}};
}  // namespace

// The limit admits any 32-bit stated size plus the 8 header bytes.
extern const CatalogueFormat kAviFormat{DetectAvi, SizeRiff, k4GiB + 8, kAviGates};
extern const CatalogueFormat kWavFormat{DetectWav, SizeRiff, k4GiB + 8, kWavGates};
extern const CatalogueFormat kWebpFormat{DetectWebp, SizeRiff, k4GiB + 8, kWebpGates};

}  // namespace pellmoor::catalogue
