/*
 * Checks the boot-sector and superblock predicates and ClassifyArea against images made by the
 * test helpers. Some cases patch the first 16 KiB so a volume of one kind looks like another. Each
 * case builds an image in a temporary folder, reads its head, applies its change and compares
 * every predicate and the final kind with its Verdicts row. The ext predicate sees only the 1024
 * bytes from offset 1024. A second test feeds an all-zero area and a 511-byte span.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engine/boot_sector.h"
#include "support/test_support.h"

namespace pellmoor {
namespace {

using test::TempDir;

// One expected answer per predicate, in the order the loop checks them, plus the kind ClassifyArea
// should return. The rows show that FAT12 answers true to the fat16 check as well as to the
// general fat one.
struct Verdicts {
  bool ntfs, bitLocker, fat16, fat32, fat, ext;
  FileSystemKind kind;
};

struct BootCase {
  const char* name;
  // Returns false when the image could not be built; the loop then skips the test instead of
  // failing it.
  std::function<bool(const std::filesystem::path&)> make;
  std::function<void(std::vector<uint8_t>&)> change;  // applied to the first 16 KiB
  Verdicts want;
};

// Copies strlen(text) bytes and not the terminating zero, so the byte after the label keeps its
// value.
void Put(std::vector<uint8_t>& bytes, std::size_t at, const char* text) {
  std::memcpy(&bytes[at], text, std::strlen(text));
}

TEST(BootSector, RealVolumesAndTheirLookAlikes) {
  using K = FileSystemKind;
  // The third argument is passed unchanged to MakeFatImage after the size in MiB and the bit
  // width; 0 is its default here.
  auto fat = [](int bits, int mib, int spc = 0) {
    return [=](const std::filesystem::path& p) { return test::MakeFatImage(p, mib, bits, spc); };
  };
  auto ntfs = [](const std::filesystem::path& p) { return test::MakeNtfsImage(p, 16); };
  auto ext = [](const char* type) {
    return [=](const std::filesystem::path& p) { return test::MakeExtImage(p, 8, type); };
  };
  auto none = [](std::vector<uint8_t>&) {};
  const BootCase cases[] = {
      {"FAT12", fat(12, 2), none, {false, false, true, false, true, false, K::kFat}},
      {"FAT16", fat(16, 32), none, {false, false, true, false, true, false, K::kFat}},
      {"FAT32", fat(32, 64, 1), none, {false, false, false, true, true, false, K::kFat}},
      {"FAT32 8 KiB clusters", fat(32, 300, 16), none, {false, false, false, true, true, false, K::kFat}},
      {"NTFS", ntfs, none, {true, false, false, false, false, false, K::kNtfs}},
      {"ext2", ext("ext2"), none, {false, false, false, false, false, true, K::kExt}},
      {"ext3", ext("ext3"), none, {false, false, false, false, false, true, K::kExt}},
      {"ext4", ext("ext4"), none, {false, false, false, false, false, true, K::kExt}},
      // BitLocker volumes keep a FAT-like boot sector; they must never be read as FAT.
      {"BitLocker signature", fat(32, 64, 1), [](auto& b) { Put(b, 3, "-FVE-FS-"); },
       {false, true, false, true, false, false, K::kUnrecognised}},
      {"BitLocker to Go tail", fat(16, 32),
       [](auto& b) {
         // Writes a fixed tail over bytes 480 to 509 of a FAT16 sector. The case expects the
         // BitLocker check to hold while the FAT16 check still does, and expects the general FAT
         // check and ClassifyArea to reject it.
         std::memset(&b[480], 'x', 8);
         std::memset(&b[488], 0xFF, 19);
         b[507] = 0x00, b[508] = 0x1F, b[509] = 0x2C;
       },
       {false, true, true, false, false, false, K::kUnrecognised}},
      // A volume that carries both signatures is taken as NTFS.
      {"NTFS with a FAT32 label", ntfs, [](auto& b) { Put(b, 82, "FAT32   "); },
       {true, false, false, false, false, false, K::kNtfs}},
      {"NTFS with 128 sectors per cluster", ntfs, [](auto& b) { b[13] = 128; },
       {false, false, false, false, false, false, K::kUnrecognised}},
      {"FAT16 without 55 AA", fat(16, 32), [](auto& b) { b[510] = 0; },
       {false, false, false, false, false, false, K::kUnrecognised}},
      {"FAT16 with 0 bytes per sector", fat(16, 32), [](auto& b) { b[11] = b[12] = 0; },
       {false, false, true, false, false, false, K::kUnrecognised}},
      {"ext4 whose two group counts disagree", ext("ext4"),
       [](auto& b) { b[1024 + 32] = 1, b[1024 + 33] = b[1024 + 34] = b[1024 + 35] = 0; },
       {false, false, false, false, false, false, K::kUnrecognised}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto image = dir / "volume.img";
    // GTEST_SKIP returns from the test body, so the first image that cannot be built skips all the
    // cases that follow it.
    if (!c.make(image)) GTEST_SKIP() << "mkfs tools are not installed";
    auto bytes = test::ReadFileHead(image, 16384);
    // The changes patch offsets up to 1024 + 35 and the ext check takes a subspan at 1024, so a
    // short read must stop the case before either runs.
    ASSERT_EQ(bytes.size(), 16384u);
    c.change(bytes);
    const std::span<const uint8_t> head(bytes);
    EXPECT_EQ(IsNtfsBootSector(head), c.want.ntfs);
    EXPECT_EQ(IsBitLockerBootSector(head), c.want.bitLocker);
    EXPECT_EQ(IsFat16BootSector(head), c.want.fat16);
    EXPECT_EQ(IsFat32BootSector(head), c.want.fat32);
    EXPECT_EQ(IsFatBootSector(head), c.want.fat);
    // The ext superblock lies 1024 bytes into the area, so only that 1024-byte slice is passed.
    EXPECT_EQ(IsExtSuperblock(head.subspan(1024, 1024)), c.want.ext);
    EXPECT_EQ(ClassifyArea(head), c.want.kind);
  }
}

TEST(BootSector, ShortOrEmptyInputIsNeverAMatch) {
  std::vector<uint8_t> zeros(16384, 0);
  EXPECT_EQ(ClassifyArea(zeros), FileSystemKind::kUnrecognised);
  // At 511 bytes, offset 510, which the FAT16 case uses for its signature, is the last byte in
  // range. Each predicate must refuse this span and not read past its end.
  const std::span<const uint8_t> shortSpan(zeros.data(), 511);
  EXPECT_FALSE(IsNtfsBootSector(shortSpan));
  EXPECT_FALSE(IsFatBootSector(shortSpan));
  EXPECT_FALSE(IsExtSuperblock(shortSpan));
  EXPECT_EQ(ClassifyArea(shortSpan), FileSystemKind::kUnrecognised);
}

}  // namespace
}  // namespace pellmoor
