/*
 * Checks the disk list built from a block-device folder and how device paths resolve against it.
 * The list reads a temporary tree of fake devices, an image file is attached, and then numbered
 * drive paths, volume letters and plain paths are resolved. A drive number is an index into the
 * list, so the attached image's number also picks its row.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/disk_table.h"
#include "platform/os_error.h"
#include "support/test_support.h"

namespace pellmoor {
namespace {

using test::TempDir;

TEST(DiskTable, ListsBlockDevicesInNameOrderThenAttachedImages) {
  TempDir sys;
  for (const char* name : {"sdb", "ram0", "zram0", "loop0", "loop1", "nvme0n1", "sda"})
    std::filesystem::create_directories(sys / name / "loop");
  std::ofstream(sys / "loop1" / "loop" / "backing_file") << "/srv/disk.img\n";
  std::ofstream(sys / "loop0" / "loop" / "backing_file") << "";
  // Every later call reads this fake tree until the root is set back to /sys/block at the end.
  SetSysBlockRootForTesting(sys.path().string());

  TempDir dir;
  test::WriteFileBytes(dir / "disk.img", std::vector<uint8_t>(4096));
  int disk = -1;
  ASSERT_EQ(AttachDiskImage((dir / "disk.img").string(), &disk), 0);

  const auto table = ListDiskTable();
  std::vector<std::string> names;
  for (const auto& entry : table) names.push_back(entry.name);
  ASSERT_GE(names.size(), 5u);
  // The expected order leaves out ram0, zram0 and loop0, whose backing file is empty, and puts the
  // attached image after these named devices.
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
            (std::vector<std::string>{"loop1", "nvme0n1", "sda", "sdb"}));
  EXPECT_EQ(table[disk].devicePath, (dir / "disk.img").string());

  std::string path;
  ASSERT_EQ(ResolveDevicePath(PhysicalDrivePath(2), &path), 0);
  EXPECT_EQ(path, "/dev/sda");
  ASSERT_EQ(ResolveDevicePath(PhysicalDrivePath(disk), &path), 0);
  EXPECT_EQ(path, (dir / "disk.img").string());
  // Out-of-range, negative and overflowing drive numbers all report file-not-found.
  EXPECT_EQ(ResolveDevicePath(PhysicalDrivePath(999), &path), kErrorFileNotFound);
  EXPECT_EQ(ResolveDevicePath("\\\\.\\PhysicalDrive-1", &path), kErrorFileNotFound);
  EXPECT_EQ(ResolveDevicePath("\\\\.\\PhysicalDrive99999999999", &path), kErrorFileNotFound);
  EXPECT_EQ(AttachDiskImage((dir / "missing.img").string(), &disk), kErrorFileNotFound);

  RegisterVolume(u'E', "/dev/sdb1");
  ASSERT_EQ(ResolveDevicePath(VolumePath(u'E'), &path), 0);
  EXPECT_EQ(path, "/dev/sdb1");
  EXPECT_EQ(ResolveDevicePath(VolumePath(u'Q'), &path), kErrorFileNotFound);
  // A path that is neither a drive nor a volume form comes back unchanged.
  ASSERT_EQ(ResolveDevicePath("/some/file.img", &path), 0);
  EXPECT_EQ(path, "/some/file.img");
  SetSysBlockRootForTesting("/sys/block");
}

}  // namespace
}  // namespace pellmoor
