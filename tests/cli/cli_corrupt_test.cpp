#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "support/test_support.h"

namespace pellmoor {
namespace {

using test::TempDir;

// Writes random bytes over random places of [start, start + length).
void Corrupt(const std::filesystem::path& image, uint64_t start, uint64_t length, int bytes,
             unsigned seed) {
  std::mt19937_64 random(seed);
  std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
  for (int i = 0; i < bytes; ++i) {
    file.seekp(static_cast<std::streamoff>(start + random() % length));
    file.put(static_cast<char>(random() & 0xFF));
  }
}

struct Damage {
  const char* fileSystem;
  const char* region;
  uint64_t start, length;  // bytes of the disk image
  int bytes;
};

// The file-system structures of the samples, damaged at random: every scan and
// recovery ends (no crash, no hang) with an exit status of 0 or 1.
TEST(CliCorruptedSamples, DamagedStructuresNeverCrashOrHang) {
  const Damage damages[] = {
      {"ntfs", "boot sector", 2048 * 512, 512, 40},
      {"ntfs", "MFT", 1064960, 100 * 1024, 400},
      {"vfat", "boot sector", 2048 * 512, 512, 40},
      {"vfat", "FAT and folders", 1064960, 839680, 500},
  };
  TempDir dir;
  for (const auto& damage : damages) {
    const auto sample = test::ForensicsSample(damage.fileSystem, dir.path());
    if (sample.empty()) GTEST_SKIP() << "forensics-samples-" << damage.fileSystem << " is not installed";
    const auto copy = dir / "damaged.img";
    for (unsigned seed = 1; seed <= 6; ++seed) {
      SCOPED_TRACE(std::string(damage.fileSystem) + " " + damage.region + " seed " + std::to_string(seed));
      std::filesystem::copy_file(sample, copy, std::filesystem::copy_options::overwrite_existing);
      Corrupt(copy, damage.start, damage.length, damage.bytes, seed);
      std::filesystem::remove_all(dir / "out");
      std::string output;
      const int status = test::RunCommand("timeout 120 '" + test::CliPath().string() + "' recover '" +
                                              copy.string() + "' --partition 1 --tree --out '" +
                                              (dir / "out").string() + "'",
                                          &output);
      EXPECT_TRUE(status == 0 || status == 1) << "exit status " << status << "\n" << output;
    }
  }
}

}  // namespace
}  // namespace pellmoor
