#pragma once
// Internal parts of the signature catalogue shared by its source files: the
// formats of the rows, and small byte helpers.

#include <cstdint>
#include <cstring>

#include "signatures/signature_catalogue.h"

namespace pellmoor::catalogue {

inline bool At(const uint8_t* b, uint32_t length, uint32_t offset, const void* bytes,
               uint32_t count) {
  return static_cast<uint64_t>(offset) + count <= length && std::memcmp(b + offset, bytes, count) == 0;
}
template <size_t N>
inline bool AtText(const uint8_t* b, uint32_t length, uint32_t offset, const char (&text)[N]) {
  return At(b, length, offset, text, N - 1);
}
inline uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
inline uint64_t Be64(const uint8_t* p) { return (uint64_t{Be32(p)} << 32) | Be32(p + 4); }

// Scan budgets in bytes.
inline constexpr uint64_t k128MiB = 0x8000000;
inline constexpr uint64_t kJustUnder128MiB = 0x7FFFFFF;
inline constexpr uint64_t k256MiB = 0x10000000;
inline constexpr uint64_t k1GiB = 0x40000000;
inline constexpr uint64_t k2GiB = 0x80000000;
inline constexpr uint64_t k4GiB = 0x100000000;
inline constexpr uint64_t k6GiB = 0x180000000;
inline constexpr uint64_t k8MiB = 0x800000;
inline constexpr uint64_t k8GiB = 0x200000000;
inline constexpr uint64_t k64GiB = 0x1000000000;

// The formats of the catalogue, one source file per family in formats/.
extern const CatalogueFormat kAsfFormat;
extern const CatalogueFormat kBitmapFormat;
extern const CatalogueFormat kCabinetFormat;
extern const CatalogueFormat kCompoundFileFormat;
extern const CatalogueFormat kFlashAuthoringFormat;
extern const CatalogueFormat kExecutableFormat;
extern const CatalogueFormat kPsdFormat;
extern const CatalogueFormat kMxfFormat;
extern const CatalogueFormat kMp2Format;
extern const CatalogueFormat kMmfFormat;
extern const CatalogueFormat kPstFormat;
extern const CatalogueFormat kDbxFormat;
extern const CatalogueFormat kGhostFormat;
extern const CatalogueFormat kFlacFormat;
extern const CatalogueFormat kFlvFormat;
extern const CatalogueFormat kMatroskaFormat;
extern const CatalogueFormat kFontFormat;
extern const CatalogueFormat kGifFormat;
extern const CatalogueFormat kGzipFormat;
extern const CatalogueFormat kIconFormat;
extern const CatalogueFormat kMp4Format;
extern const CatalogueFormat kThreeGpFormat;
extern const CatalogueFormat kMovFormat;
extern const CatalogueFormat kHeifFormat;
extern const CatalogueFormat kAvifFormat;
extern const CatalogueFormat kCr3Format;
extern const CatalogueFormat kM4aFormat;
extern const CatalogueFormat kJpegFormat;
extern const CatalogueFormat kMidiFormat;
extern const CatalogueFormat kApeFormat;
extern const CatalogueFormat kMp3Format;
extern const CatalogueFormat kMpegFormat;
extern const CatalogueFormat kOggFormat;
extern const CatalogueFormat kPdfFormat;
extern const CatalogueFormat kPngFormat;
extern const CatalogueFormat kRarFormat;
extern const CatalogueFormat kRealMediaFormat;
extern const CatalogueFormat kAviFormat;
extern const CatalogueFormat kWavFormat;
extern const CatalogueFormat kWebpFormat;
extern const CatalogueFormat kSevenZipFormat;
extern const CatalogueFormat kSqliteFormat;
extern const CatalogueFormat kSwfFormat;
extern const CatalogueFormat kTarFormat;
extern const CatalogueFormat kRtfFormat;
extern const CatalogueFormat kScriptFormat;
extern const CatalogueFormat kMarkupTextFormat;
extern const CatalogueFormat kTiffFormat;
extern const CatalogueFormat kTransportStreamFormat;
extern const CatalogueFormat kM2tsFormat;
extern const CatalogueFormat kXcfFormat;
extern const CatalogueFormat kXzFormat;
extern const CatalogueFormat kBzip2Format;
extern const CatalogueFormat kZipPackageFormat;
extern const CatalogueFormat kZipFormat;

// Parts of the formats that tests reach directly.
int DetectExecutable(CarveSource& source, const uint8_t* b, uint32_t n);
// Size of a compound file from its allocation table, 0 when it cannot be told.
uint64_t CompoundFileSizeFromFat(CarveSource& source, const uint8_t* header, uint32_t length);

// Runs the detectors of the catalogue over one sector in row order and answers
// the first result other than 49, or 49. rowIndex (may be null) receives the
// index of the matching row. ignoreMpeg treats code 15 as no match. Detectors
// that cannot match for want of their leading bytes are not run.
int RunDetectors(CarveSource& source, const uint8_t* sector, uint32_t length, bool ignoreMpeg,
                 int* rowIndex);
// The same answer from every row's detector in turn: the plain walk that the
// one above must always agree with.
int RunAllDetectors(CarveSource& source, const uint8_t* sector, uint32_t length, bool ignoreMpeg,
                    int* rowIndex);

}  // namespace pellmoor::catalogue
