/*
 * Checks that file-system names are read from volumes registered against image files. Each case
 * builds an image with an mkfs helper, registers it under a volume letter and compares the name
 * returned. Free space on such an image must fail, and an unregistered letter reports
 * file-not-found.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/codepage.h"
#include "platform/disk_table.h"
#include "platform/os_error.h"
#include "storage/disk_queries.h"
#include "support/test_support.h"

namespace pellmoor {
namespace {

using test::TempDir;

TEST(DiskQueries, FileSystemNamesOfVolumes) {
  TempDir dir;
  struct Case {
    char16_t volume;
    const char* file;
    std::function<bool(const std::filesystem::path&)> make;
    const char* name;
  };
  const Case cases[] = {
      {u'F', "fat32.img", [](auto& p) { return test::MakeFatImage(p, 64, 32, 1); }, "FAT32"},
      {u'G', "fat16.img", [](auto& p) { return test::MakeFatImage(p, 32, 16); }, "FAT"},
      {u'H', "ntfs.img", [](auto& p) { return test::MakeNtfsImage(p, 16); }, "NTFS"},
      {u'I', "ext4.img", [](auto& p) { return test::MakeExtImage(p, 8, "ext4"); }, "EXT4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // GTEST_SKIP returns from the whole test, so one missing tool also skips every later case.
    if (!c.make(dir / c.file)) GTEST_SKIP() << "mkfs tools are not installed";
    RegisterVolume(c.volume, (dir / c.file).string());
    char16_t name[32] = {};
    ASSERT_EQ(GetFileSystemName(name, c.volume), 0);
    EXPECT_EQ(Utf16ToUtf8(name), c.name);
    // An image file is mounted nowhere, so it has no free-space answer.
    uint64_t freeBytes = 0;
    EXPECT_EQ(GetVolumeFreeBytes(c.volume, &freeBytes), kErrorPathNotFound);
  }
  char16_t name[32] = {};
  EXPECT_EQ(GetFileSystemName(name, u'Z'), kErrorFileNotFound);
}

}  // namespace
}  // namespace pellmoor
