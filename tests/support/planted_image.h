#pragma once
// Images for the deep scan: random bytes with stretches of zeros, and real
// sample files planted at chosen sectors (their last sector padded with
// zeros, as a file system leaves it, or keeping the random bytes, as a
// reused sector holds them). Deterministic for a given seed.

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace pellmoor::test {

inline const std::filesystem::path kSampleOriginals = "/usr/share/forensics-samples/original-files";

struct PlantedFile {
  std::filesystem::path original;
  uint64_t sector = 0;
};

class PlantedImage {
 public:
  // sizeSectors of random bytes from the seed.
  PlantedImage(uint64_t sizeSectors, uint32_t seed) : bytes_(sizeSectors * 512) {
    std::mt19937_64 random(seed);
    for (std::size_t i = 0; i + 8 <= bytes_.size(); i += 8) {
      const uint64_t v = random();
      for (int k = 0; k < 8; ++k) bytes_[i + k] = static_cast<uint8_t>(v >> (8 * k));
    }
  }
  void Zero(uint64_t firstSector, uint64_t sectors) {
    std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(firstSector * 512), sectors * 512, 0);
  }
  enum class Tail { kZeroed, kKept };
  // Plants the file; returns the first sector after it.
  uint64_t Plant(const std::filesystem::path& original, uint64_t sector, Tail tail = Tail::kZeroed) {
    const std::vector<uint8_t> data = ReadFileBytes(original);
    const uint64_t sectors = (data.size() + 511) / 512;
    if (tail == Tail::kZeroed) Zero(sector, sectors);
    std::copy(data.begin(), data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(sector * 512));
    planted_.push_back({original, sector});
    return sector + sectors;
  }
  void Write(const std::filesystem::path& path) const { WriteFileBytes(path, bytes_); }
  const std::vector<PlantedFile>& planted() const { return planted_; }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  std::vector<PlantedFile> planted_;
};

// Sample files that carving recovers byte-exact: their size comes from a
// header or a trailer. Empty when forensics-samples-files is not installed.
inline std::vector<std::filesystem::path> ExactlyCarvableSamples() {
  std::vector<std::filesystem::path> files;
  for (const char* name : {"pic2/d-debian.jpg", "pic2/d-debian.png", "text2/d-text.pdf",
                           "audio2/deleted.wav", "text2/d-text.docx", "pic1/debian_logo.png"}) {
    if (!std::filesystem::exists(kSampleOriginals / name)) return {};
    files.push_back(kSampleOriginals / name);
  }
  return files;
}

// The usual deep-scan test image: the samples planted 4 KiB-aligned in
// random bytes, at the start of a zero stretch, and 512-aligned but not
// 4 KiB-aligned, in about 4 MiB.
inline PlantedImage MakePlantedImage(uint32_t seed = 7) {
  const auto samples = ExactlyCarvableSamples();
  PlantedImage image(8192, seed);
  image.Zero(6144, 1024);
  uint64_t at = 64;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (i == samples.size() / 2) at = 6144;  // the start of the zero stretch
    const uint64_t next = image.Plant(samples[i], at);
    at = (next + 16) / 8 * 8 + (i % 2 ? 8 : 3);  // 4 KiB-aligned, then 512-aligned
  }
  return image;
}

}  // namespace pellmoor::test
