#pragma once
// Internal parts of the signature catalogue shared by its source files: the
// detectors and size rules of the rows, and small byte helpers.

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
inline constexpr uint64_t k64GiB = 0x1000000000;

// Detectors (buffer, length) -> code or 49. Video family.
int DetectMpeg(const uint8_t* b, uint32_t n);
int DetectMp4(const uint8_t* b, uint32_t n);
int DetectRealMedia(const uint8_t* b, uint32_t n);
int DetectAsf(const uint8_t* b, uint32_t n);
int DetectSwf(const uint8_t* b, uint32_t n);
int DetectAvi(const uint8_t* b, uint32_t n);
int DetectFlv(const uint8_t* b, uint32_t n);
int Detect3gp(const uint8_t* b, uint32_t n);
int DetectMkv(const uint8_t* b, uint32_t n);
int DetectTransportStream(const uint8_t* b, uint32_t n);
int DetectM2ts(const uint8_t* b, uint32_t n);
int DetectMxf(const uint8_t* b, uint32_t n);
int DetectMov(const uint8_t* b, uint32_t n);
int DetectFla(const uint8_t* b, uint32_t n);
// Audio family.
int DetectMp3(const uint8_t* b, uint32_t n);
int DetectMidi(const uint8_t* b, uint32_t n);
int DetectApe(const uint8_t* b, uint32_t n);
int DetectWav(const uint8_t* b, uint32_t n);
int DetectMp2(const uint8_t* b, uint32_t n);
int DetectMmf(const uint8_t* b, uint32_t n);
// Pictures.
int DetectGif(const uint8_t* b, uint32_t n);
int DetectBmp(const uint8_t* b, uint32_t n);
int DetectJpeg(const uint8_t* b, uint32_t n);
int DetectPng(const uint8_t* b, uint32_t n);
int DetectPsd(const uint8_t* b, uint32_t n);
int DetectTiff(const uint8_t* b, uint32_t n);
int DetectIcon(const uint8_t* b, uint32_t n);
// Office documents and mail stores.
int DetectCompoundFile(const uint8_t* b, uint32_t n);
int DetectZipPackage(const uint8_t* b, uint32_t n);
int DetectPdf(const uint8_t* b, uint32_t n);
int DetectPst(const uint8_t* b, uint32_t n);
int DetectSqlite(const uint8_t* b, uint32_t n);
int DetectDbx(const uint8_t* b, uint32_t n);
// Archives.
int DetectGzip(const uint8_t* b, uint32_t n);
int Detect7z(const uint8_t* b, uint32_t n);
int DetectZip(const uint8_t* b, uint32_t n);
int DetectRar(const uint8_t* b, uint32_t n);
int DetectCabinet(const uint8_t* b, uint32_t n);
// Programs, disk images, fonts.
int DetectExecutable(const uint8_t* b, uint32_t n);
int DetectGhost(const uint8_t* b, uint32_t n);
int DetectFont(const uint8_t* b, uint32_t n);

// Formats added after the first catalogue: one source file per family.
int DetectOgg(const uint8_t* b, uint32_t n);
int DetectFlac(const uint8_t* b, uint32_t n);
int DetectXz(const uint8_t* b, uint32_t n);
int DetectBzip2(const uint8_t* b, uint32_t n);
int DetectTar(const uint8_t* b, uint32_t n);
int DetectRtf(const uint8_t* b, uint32_t n);
int DetectScript(const uint8_t* b, uint32_t n);
int DetectWebp(const uint8_t* b, uint32_t n);
int DetectHeif(const uint8_t* b, uint32_t n);
int DetectAvif(const uint8_t* b, uint32_t n);
int DetectCr3(const uint8_t* b, uint32_t n);
int DetectM4a(const uint8_t* b, uint32_t n);
int DetectXcf(const uint8_t* b, uint32_t n);

// Device-reading parts of the document detectors (read relative to the
// context's current sector).
int CompoundDocumentKind(const uint8_t* header, uint32_t length);
int ZipOfficeKind();

// Size rules (buffer, length) -> bytes.
uint64_t SizeMpeg(const uint8_t* b, uint32_t n);
uint64_t SizeMp4(const uint8_t* b, uint32_t n);
// QuickTime and 3GP: the box walk, else a plain scan of 6 GiB.
uint64_t SizeIsoMedia(const uint8_t* b, uint32_t n);
uint64_t SizeRealMedia(const uint8_t* b, uint32_t n);
uint64_t SizeAsf(const uint8_t* b, uint32_t n);
uint64_t SizeSwf(const uint8_t* b, uint32_t n);
uint64_t SizeRiff(const uint8_t* b, uint32_t n);
uint64_t SizeScan6GiB(const uint8_t* b, uint32_t n);
uint64_t SizeScan64GiB(const uint8_t* b, uint32_t n);
uint64_t SizeScan4GiB(const uint8_t* b, uint32_t n);
uint64_t SizeScan2GiB(const uint8_t* b, uint32_t n);
uint64_t SizeScan256MiB(const uint8_t* b, uint32_t n);
uint64_t SizeScan128MiB(const uint8_t* b, uint32_t n);
uint64_t SizeTransportStream(const uint8_t* b, uint32_t n);
uint64_t SizeMp3(const uint8_t* b, uint32_t n);
uint64_t SizeMidi(const uint8_t* b, uint32_t n);
uint64_t SizeApe(const uint8_t* b, uint32_t n);
uint64_t SizeGif(const uint8_t* b, uint32_t n);
uint64_t SizeBmp(const uint8_t* b, uint32_t n);
uint64_t SizeJpeg(const uint8_t* b, uint32_t n);
uint64_t SizePng(const uint8_t* b, uint32_t n);
uint64_t SizeIcon(const uint8_t* b, uint32_t n);
uint64_t SizeCompoundFile(const uint8_t* b, uint32_t n);
uint64_t SizeZipPackage(const uint8_t* b, uint32_t n);
uint64_t SizePdf(const uint8_t* b, uint32_t n);
uint64_t Size7z(const uint8_t* b, uint32_t n);
uint64_t SizeZip(const uint8_t* b, uint32_t n);
uint64_t SizeRar(const uint8_t* b, uint32_t n);
uint64_t SizeCabinet(const uint8_t* b, uint32_t n);
uint64_t SizeFont(const uint8_t* b, uint32_t n);
uint64_t SizeTiff(const uint8_t* b, uint32_t n);
uint64_t SizeGzip(const uint8_t* b, uint32_t n);
uint64_t SizeSqlite(const uint8_t* b, uint32_t n);
uint64_t SizeOgg(const uint8_t* b, uint32_t n);
uint64_t SizeFlac(const uint8_t* b, uint32_t n);
uint64_t SizeXz(const uint8_t* b, uint32_t n);
uint64_t SizeFlv(const uint8_t* b, uint32_t n);
uint64_t SizeMatroska(const uint8_t* b, uint32_t n);
uint64_t SizeBzip2(const uint8_t* b, uint32_t n);
uint64_t SizeTar(const uint8_t* b, uint32_t n);
uint64_t SizeRtf(const uint8_t* b, uint32_t n);
uint64_t SizeScript(const uint8_t* b, uint32_t n);
// HEIF and AVIF: the box walk with a meta box in place of a movie box.
uint64_t SizeIsoStill(const uint8_t* b, uint32_t n);
// CR3 and M4A: the box walk alone.
uint64_t SizeIsoMovieBoxes(const uint8_t* b, uint32_t n);
uint64_t SizeXcf(const uint8_t* b, uint32_t n);

// Size of a 7-Zip archive from its start header, 0 when the header's CRC
// fails or its fields are out of range.
uint64_t SevenZipSizeFromStartHeader(const uint8_t* b, uint32_t n);
// Size of a TIFF file (first sector b) from its directories, at most limit;
// 0 when they cannot be followed.
uint64_t TiffSizeFromDirectories(const uint8_t* b, uint32_t n, uint64_t limit);

// Size of a compound file from its allocation table, 0 when it cannot be told.
uint64_t CompoundFileSizeFromFat(const uint8_t* header, uint32_t length);

// Runs the detectors of the catalogue over one sector in row order and answers
// the first result other than 49, or 49. rowIndex (may be null) receives the
// index of the matching row. ignoreMpeg treats code 15 as no match. Detectors
// that cannot match for want of their leading bytes are not run.
int RunDetectors(const uint8_t* sector, uint32_t length, bool ignoreMpeg, int* rowIndex);
// The same answer from every row's detector in turn: the plain walk that the
// one above must always agree with.
int RunAllDetectors(const uint8_t* sector, uint32_t length, bool ignoreMpeg, int* rowIndex);

}  // namespace pellmoor::catalogue
