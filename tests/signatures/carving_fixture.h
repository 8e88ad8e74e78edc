#pragma once
// Image files with files planted at chosen sectors, opened through the
// ordinary read-only image reader, and the carving step run on them.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "signatures/carve_source.h"
#include "signatures/signature_catalogue.h"
#include "storage/sector_reader.h"
#include "support/test_support.h"

namespace pellmoor::test {

inline constexpr uint32_t kSector = 512;
inline const std::filesystem::path kSamples = "/usr/share/forensics-samples/original-files";

inline uint64_t SectorsFor(uint64_t bytes) { return (bytes + kSector - 1) / kSector; }

inline void PutLe16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = v & 0xFF;
  b[at + 1] = v >> 8;
}
inline void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}

// Bytes laid out sector by sector; unset bytes are zero.
class ImageBuilder {
 public:
  // Places bytes at a sector; returns the first sector after them.
  uint64_t Plant(const std::vector<uint8_t>& bytes, uint64_t sector) {
    const uint64_t at = sector * kSector;
    if (image_.size() < at + bytes.size()) image_.resize(at + bytes.size());
    std::copy(bytes.begin(), bytes.end(), image_.begin() + static_cast<std::ptrdiff_t>(at));
    return sector + SectorsFor(bytes.size());
  }
  // Grows the image (with zeros) to at least this many sectors.
  void ExtendTo(uint64_t sectors) {
    if (image_.size() < sectors * kSector) image_.resize(sectors * kSector);
  }
  std::vector<uint8_t>& bytes() { return image_; }

 private:
  std::vector<uint8_t> image_;
};

// The carving run a test stands for: what one carved file leaves behind (a
// transport stream's range, its flags) bears on the next, as in a deep scan.
inline CarvingSession& TestSession() {
  static CarvingSession session;
  return session;
}

// A fresh run: flags at their start values, no carved streams, no callbacks.
inline void ResetCarvingState() { TestSession() = CarvingSession{}; }

// Writes an image to a temporary file and keeps a reader open on it.
class OpenImage {
 public:
  explicit OpenImage(ImageBuilder& builder) {
    builder.ExtendTo(SectorsFor(builder.bytes().size()));
    path_ = dir_ / "image.img";
    WriteFileBytes(path_, builder.bytes());
    status_ = OpenImageReader(path_.string(), &reader_);
  }
  ~OpenImage() { CloseReader(&reader_.handle); }
  OpenImage(const OpenImage&) = delete;
  OpenImage& operator=(const OpenImage&) = delete;

  int status() const { return status_; }
  const SectorReader& reader() const { return reader_; }

  std::vector<uint8_t> Sector(uint64_t sector) const {
    std::vector<uint8_t> buffer(kSector);
    uint32_t got = 0;
    EXPECT_EQ(ReadSectors(1, reader_, buffer.data(), sector, kSector, &got), 0);
    return buffer;
  }

  // Identifies and sizes the file at a sector, as the carving engine does.
  int Carve(uint64_t sector, CarvedFile* out) const {
    const std::vector<uint8_t> first = Sector(sector);
    return IdentifyAndSize(TestSession(), kSector, reader_, first.data(), kSector, sector, 0,
                           reader_.totalSectors, -1, 0, out);
  }

 private:
  TempDir dir_;
  std::filesystem::path path_;
  SectorReader reader_;
  int status_ = -1;
};

}  // namespace pellmoor::test
