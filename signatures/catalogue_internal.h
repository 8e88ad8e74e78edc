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
int DetectMpeg(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectMp4(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectRealMedia(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectAsf(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectSwf(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectAvi(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectFlv(CarveSource& source, const uint8_t* b, uint32_t n);
int Detect3gp(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectMkv(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectTransportStream(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectM2ts(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectMxf(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectMov(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectFla(CarveSource& source, const uint8_t* b, uint32_t n);
// Audio family.
int DetectMp3(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectMidi(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectApe(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectWav(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectMp2(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectMmf(CarveSource& source, const uint8_t* b, uint32_t n);
// Pictures.
int DetectGif(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectBmp(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectJpeg(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectPng(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectPsd(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectTiff(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectIcon(CarveSource& source, const uint8_t* b, uint32_t n);
// Office documents and mail stores.
int DetectCompoundFile(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectZipPackage(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectPdf(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectPst(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectSqlite(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectDbx(CarveSource& source, const uint8_t* b, uint32_t n);
// Archives.
int DetectGzip(CarveSource& source, const uint8_t* b, uint32_t n);
int Detect7z(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectZip(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectRar(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectCabinet(CarveSource& source, const uint8_t* b, uint32_t n);
// Programs, disk images, fonts.
int DetectExecutable(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectGhost(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectFont(CarveSource& source, const uint8_t* b, uint32_t n);

// Formats added after the first catalogue: one source file per family.
int DetectOgg(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectFlac(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectXz(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectBzip2(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectTar(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectRtf(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectScript(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectWebp(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectHeif(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectAvif(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectCr3(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectM4a(CarveSource& source, const uint8_t* b, uint32_t n);
int DetectXcf(CarveSource& source, const uint8_t* b, uint32_t n);

// Device-reading parts of the document detectors (read relative to the
// source's current sector).
int CompoundDocumentKind(CarveSource& source, const uint8_t* header, uint32_t length);
int ZipOfficeKind(CarveSource& source);

// Size rules (buffer, length) -> bytes.
uint64_t SizeMpeg(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizeMp4(CarveSource& source, const uint8_t* b, uint32_t n);
// QuickTime and 3GP: the box walk, else a plain scan of 6 GiB.
uint64_t SizeIsoMedia(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizeRealMedia(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizeAsf(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizeSwf(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizeRiff(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizeScan6GiB(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizeScan64GiB(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizeScan4GiB(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizeScan2GiB(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizeScan256MiB(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizeScan128MiB(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizeTransportStream(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizeMp3(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizeMidi(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizeApe(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizeGif(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizeBmp(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizeJpeg(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizePng(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizeIcon(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizeCompoundFile(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizeZipPackage(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizePdf(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t Size7z(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizeZip(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizeRar(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizeCabinet(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizeFont(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizeTiff(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizeGzip(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizeSqlite(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizeOgg(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizeFlac(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizeXz(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizeFlv(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizeMatroska(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizeBzip2(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizeTar(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizeRtf(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizeScript(CarveSource& source, const uint8_t* b, uint32_t n);
// HEIF and AVIF: the box walk with a meta box in place of a movie box.
uint64_t SizeIsoStill(CarveSource& source, const uint8_t* b, uint32_t n);
// CR3 and M4A: the box walk alone.
uint64_t SizeIsoMovieBoxes(CarveSource& source, const uint8_t* b, uint32_t n);
uint64_t SizeXcf(CarveSource& source, const uint8_t* b, uint32_t n);

// Size of a 7-Zip archive from its start header, 0 when the header's CRC
// fails or its fields are out of range.
uint64_t SevenZipSizeFromStartHeader(const uint8_t* b, uint32_t n);
// Size of a TIFF file (first sector b) from its directories, at most limit;
// 0 when they cannot be followed.
uint64_t TiffSizeFromDirectories(CarveSource& source, const uint8_t* b, uint32_t n, uint64_t limit);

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
