/*
 * Checks the volume list built from a sysfs tree, udev records and attached images.
 * AttachedImageList formats real MBR, GPT and table-less images with sfdisk, sgdisk and mkfs.vfat,
 * and lists them over an empty sysfs tree. The SysfsDiskList tests describe USB, MMC, NVMe, SATA
 * and removable disks through SysfsFixture instead. ExpectRows compares partition numbers, gaps,
 * type codes, names and labels, and the tests also check running numbers and external-disk
 * detection.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/codepage.h"
#include "platform/disk_table.h"
#include "storage/volume_list.h"
#include "support/sysfs_fixture.h"
#include "support/test_support.h"

namespace pellmoor {
namespace {

namespace fs = std::filesystem;
using test::SysfsFixture;
using test::TempDir;

// One expected row of the disk list.
struct Row {
  int partition;  // -1 for a gap or a whole disk
  uint64_t start;
  uint64_t length;
  // The partition type byte as listed. Gaps and whole disks have 0, and GPT partitions the list
  // maps to no MBR code show 0xEE.
  uint8_t fsType;
  std::string fileSystem;
  std::string label;
};

void ExpectRows(const std::vector<VolumeInfo>& items, const std::vector<Row>& want,
                const std::string& what) {
  ASSERT_EQ(items.size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(what + " row " + std::to_string(i));
    EXPECT_EQ(items[i].partitionNumber, want[i].partition);
    EXPECT_EQ(items[i].start, want[i].start);
    EXPECT_EQ(items[i].length, want[i].length);
    EXPECT_EQ(items[i].fsType, want[i].fsType);
    EXPECT_EQ(Utf16ToUtf8(items[i].fileSystemName), want[i].fileSystem);
    EXPECT_EQ(Utf16ToUtf8(items[i].label), want[i].label);
    // A gap row (negative partition, no file system) must report all of its sectors as free bytes:
    // length times the item's sector size.
    if (want[i].partition < 0 && want[i].fileSystem.empty())
      EXPECT_EQ(items[i].freeBytes, want[i].length * items[i].sectorSize);
  }
}

// Adds /sbin and /usr/sbin to PATH, where partitioning and mkfs tools often live. A failure is
// recorded with the command's output, but the code is still returned.
int Sh(const std::string& command) {
  std::string out;
  const int rc = test::RunCommand("PATH=$PATH:/sbin:/usr/sbin; " + command, &out);
  EXPECT_EQ(rc, 0) << command << "\n" << out;
  return rc;
}

// The disk list over an empty sysfs tree, so only attached images appear.
class AttachedImageList : public ::testing::Test {
 protected:
  // Only an empty block directory exists under the temporary root, so RefreshVolumes finds no
  // machine devices and lists only attached images.
  void SetUp() override { fs::create_directories(sys_ / "block"); }
  std::vector<VolumeInfo> ListOf(const fs::path& image) {
    int disk = -1;
    EXPECT_EQ(AttachDiskImage(image.string(), &disk), 0);
    VolumeList list;
    list.sources.sysRoot = sys_.path().string();
    // RefreshVolumes returns 1 when the list was rebuilt.
    EXPECT_EQ(RefreshVolumes(&list), 1);
    std::vector<VolumeInfo> items;
    VolumeInfo item;
    // Numbered after this tree's (no) block devices, not the machine's.
    while (NextVolume(&list, &item))
      if (item.devicePath == image.string()) items.push_back(item);
    // An attached image must not count as an external disk.
    if (!items.empty()) EXPECT_EQ(IsExternalDisk(items[0].diskNumber, list.sources), 0);
    for (const auto& i : items) EXPECT_TRUE(i.attachedImage);
    return items;
  }
  TempDir sys_;
  TempDir dir_;
};

TEST_F(AttachedImageList, MbrWithLogicalPartitionAndGaps) {
  const auto image = dir_ / "mbr.img";
  Sh("truncate -s 200M " + image.string());
  Sh("printf 'label: dos\\nstart=2048, size=40960, type=c\\nstart=100000, size=200000, type=5\\n"
     "start=102048, size=40960, type=6\\n' | sfdisk -q " + image.string());
  Sh("mkfs.vfat -F 32 -n CAMERA --offset 2048 " + image.string() + " 20480");
  // mkfs.vfat counts blocks in KiB, so 20480 is 40960 sectors. In the rows below, the first gap
  // runs from 2048 + 40960 = 43008 to the logical partition at 102048 (59040 sectors). The last
  // gap runs from 143008 to 409600, the image size in sectors, so the container's end at 300000
  // makes no row.
  Sh("mkfs.vfat -F 16 -n NOTES --offset 102048 " + image.string() + " 20480");
  // 200 MiB on 255 x 63: twelve whole cylinders (192780 sectors); the trailing
  // gap still reaches the last sector.
  ExpectRows(ListOf(image),
             {{1, 2048, 40960, 11, "FAT32", "CAMERA"},
              {-1, 43008, 59040, 0, "", ""},
              {5, 102048, 40960, 6, "FAT", "NOTES"},
              {-1, 143008, 266592, 0, "", ""}},
             "mbr");
}

TEST_F(AttachedImageList, GptPartitionsKeepTheirPlaceEvenWithoutAKnownFileSystem) {
  const auto image = dir_ / "gpt.img";
  Sh("truncate -s 100M " + image.string());
  // Both partitions are 40960 sectors, but only the first gets a file system. The second still
  // keeps its number, with type 0xEE and no name. The trailing gap of 120832 sectors ends at
  // 204800, the last sector of the 100 MiB image.
  Sh("sgdisk -o -n 1:2048:+20M -t 1:0700 -n 2:43008:+20M -t 2:8300 " + image.string());
  Sh("mkfs.vfat -F 32 -n PHOTOS --offset 2048 " + image.string() + " 20480");
  ExpectRows(ListOf(image),
             {{1, 2048, 40960, 11, "FAT32", "PHOTOS"},
              {2, 43008, 40960, 0xEE, "", ""},
              {-1, 83968, 120832, 0, "", ""}},
             "gpt");
}

TEST_F(AttachedImageList, DiskWithoutTableIsOneWholeDiskItem) {
  const auto image = dir_ / "whole.img";
  Sh("truncate -s 20M " + image.string());
  // Without a table, the whole 20 MiB (40960 sectors) is one row with partition -1.
  Sh("mkfs.vfat -n WHOLE " + image.string());
  ExpectRows(ListOf(image), {{-1, 0, 40960, 0, "FAT", "WHOLE"}}, "whole");
}

TEST_F(AttachedImageList, RunningNumbersCountEveryItemInDiskOrder) {
  const auto a = dir_ / "a.img";
  Sh("truncate -s 20M " + a.string());
  int disk = -1;
  ASSERT_EQ(AttachDiskImage(a.string(), &disk), 0);
  VolumeList list;
  list.sources.sysRoot = sys_.path().string();
  RefreshVolumes(&list);
  // driveLetter here holds running numbers from 1, one per item, while disks appear in
  // non-decreasing order.
  char16_t expected = 1;
  VolumeInfo item;
  int lastDisk = -1;
  while (NextVolume(&list, &item)) {
    EXPECT_EQ(item.driveLetter, expected++);
    EXPECT_GE(item.diskNumber, lastDisk);
    lastDisk = item.diskNumber;
  }
  EXPECT_EQ(NextVolume(&list, &item), 0);
  EXPECT_LT(expected, kFirstImageVolumeNumber);
}

TEST(SysfsDiskList, UsbMmcNvmeRemovableAndInternalDisks) {
  SysfsFixture sys;
  // Names that no test machine has, so the devices themselves cannot be opened.
  sys.Disk("sdx", "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0", 4000000,
           "8:96");
  sys.Partition("sdx", "sdx1", 1, 2048, 2000000, "8:97");
  sys.Udev("8:97", {"ID_FS_TYPE=vfat", "ID_FS_VERSION=FAT32", "ID_FS_LABEL=CAMERA",
                    "ID_PART_ENTRY_TYPE=0xc"});

  // Arguments: disk name, sysfs device path, size in 512-byte units and major:minor; Partition
  // adds the number, start and size, also in 512-byte units.
  sys.Disk("mmcblk7", "platform/fe320000.mmc/mmc_host/mmc1/mmc1:59b4", 31116288, "179:0");
  sys.Partition("mmcblk7", "mmcblk7p1", 1, 8192, 31108096, "179:1");
  sys.Udev("179:1", {"ID_FS_TYPE=exfat", "ID_FS_LABEL=SDCARD", "ID_PART_ENTRY_TYPE=0x7"});

  // 4 KiB logical sectors: sysfs still counts 512-byte units.
  sys.Disk("nvme7n1", "pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme7", 8388608, "259:0", false,
           4096);
  sys.Partition("nvme7n1", "nvme7n1p1", 1, 2048, 1048576, "259:1");
  sys.Partition("nvme7n1", "nvme7n1p2", 2, 1050624, 4194304, "259:2");
  sys.Partition("nvme7n1", "nvme7n1p3", 3, 5244928, 2097152, "259:3");
  const std::string gptData = "ID_PART_ENTRY_TYPE=ebd0a0a2-b9e5-4433-87c0-68b6b72699c7";
  sys.Udev("259:1", {"ID_FS_TYPE=vfat", "ID_FS_VERSION=FAT32", "ID_FS_LABEL=EFI",
                     "ID_PART_ENTRY_TYPE=c12a7328-f81f-11d2-ba4b-00a0c93ec93b"});
  sys.Udev("259:2", {"ID_FS_TYPE=ntfs", "ID_FS_LABEL=Data", gptData});
  sys.Udev("259:3", {"ID_FS_TYPE=ext4", "ID_PART_ENTRY_TYPE=0fc63daf-8483-4772-8e79-3d69d8477de4"});

  // An internal SATA disk: a logical partition behind its 2-unit extended container.
  sys.Disk("sdw", "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0", 10000000, "8:112");
  sys.Partition("sdw", "sdw1", 1, 63, 1000000, "8:113");
  sys.Partition("sdw", "sdw2", 2, 2000000, 2, "8:114");
  sys.Partition("sdw", "sdw5", 5, 2000063, 1000000, "8:117");
  sys.Udev("8:113", {"ID_FS_TYPE=ext4", "ID_PART_ENTRY_TYPE=0x83"});
  sys.Udev("8:117", {"ID_FS_TYPE=ntfs", "ID_FS_LABEL=Windows", "ID_PART_ENTRY_TYPE=0x7"});

  // A removable card without a partition table.
  sys.Disk("sdy", "pci0000:00/0000:00:17.0/ata2/host1/target1:0:0/1:0:0:0", 2000000, "8:128",
           true);
  sys.Udev("8:128", {"ID_FS_TYPE=vfat", "ID_FS_VERSION=FAT16", "ID_FS_LABEL=OLDCAM"});

  VolumeList list;
  list.sources = sys.Sources();
  ASSERT_EQ(RefreshVolumes(&list), 1);
  // Disk numbers follow name order, so mmcblk7 is 0 and sdy is 4.
  ASSERT_GE(list.disks.size(), 5u);
  const std::vector<std::string> names{"mmcblk7", "nvme7n1", "sdw", "sdx", "sdy"};
  // USB (visible in the sysfs path), MMC and the removable card count as external; NVMe and the
  // internal SATA disk do not.
  const std::vector<int> external{1, 0, 0, 1, 1};
  for (int n = 0; n < 5; ++n) {
    EXPECT_EQ(list.disks[n].front().diskName, names[n]);
    EXPECT_EQ(IsExternalDisk(n, list.sources), external[n]) << names[n];
    EXPECT_EQ(list.disks[n].front().external, external[n] == 1) << names[n];
    EXPECT_NE(list.disks[n].front().openStatus, 0) << "the fixture's devices do not exist";
  }
  ExpectRows(list.disks[0], {{1, 8192, 31108096, 7, "exFAT", "SDCARD"}}, "mmc");
  EXPECT_EQ(list.disks[0][0].devicePath, "/dev/mmcblk7p1");
  // NVMe rows use 4096-byte sectors, so each sysfs value is divided by 8: 2048 becomes 256 and
  // 1048576 becomes 131072. The disk's 8388608 units are 1048576 sectors, which leaves a trailing
  // gap of 1048576 - 917760 = 130816. The EFI GUID maps to 11, basic data to 7, and the Linux type
  // to 0xEE.
  ExpectRows(list.disks[1],
             {{1, 256, 131072, 11, "FAT32", "EFI"},
              {2, 131328, 524288, 7, "NTFS", "Data"},
              {3, 655616, 262144, 0xEE, "EXT4", ""},
              {-1, 917760, 130816, 0, "", ""}},
             "nvme");
  EXPECT_EQ(list.disks[1][2].devicePath, "/dev/nvme7n1p3");
  EXPECT_EQ(list.disks[1][0].sectorSize, 4096u);
  // The 2-unit extended container makes no row. The gap after sdw1 runs from 1000063 to the
  // logical partition at 2000063, and the last gap is 10000000 - 3000063 = 6999937.
  ExpectRows(list.disks[2],
             {{1, 63, 1000000, 0x83, "EXT4", ""},
              {-1, 1000063, 1000000, 0, "", ""},
              {5, 2000063, 1000000, 7, "NTFS", "Windows"},
              {-1, 3000063, 6999937, 0, "", ""}},
             "sata");
  // The trailing gap is 4000000 - 2002048 = 1997952 sectors.
  ExpectRows(list.disks[3],
             {{1, 2048, 2000000, 11, "FAT32", "CAMERA"}, {-1, 2002048, 1997952, 0, "", ""}}, "usb");
  // A table-less removable card gives one whole-disk row, and FAT16 is reported as "FAT".
  ExpectRows(list.disks[4], {{-1, 0, 2000000, 0, "FAT", "OLDCAM"}}, "removable");
}

TEST(SysfsDiskList, UdevBusMarksAUsbDiskWhoseSysfsPathDoesNotShowIt) {
  SysfsFixture sys;
  // Neither vhci path shows USB, so only udev's ID_BUS=usb can mark sdz as external. A disk number
  // that does not exist gives 0.
  sys.Disk("sdz", "platform/vhci/host9/target9:0:0/9:0:0:0", 100000, "65:144");
  sys.Udev("65:144", {"ID_BUS=usb"});
  sys.Disk("sdv", "platform/vhci/host8/target8:0:0/8:0:0:0", 100000, "65:80");
  EXPECT_EQ(IsExternalDisk(0, sys.Sources()), 0);  // sdv
  EXPECT_EQ(IsExternalDisk(1, sys.Sources()), 1);  // sdz
  EXPECT_EQ(IsExternalDisk(99, sys.Sources()), 0);
}

TEST(SysfsDiskList, GarbledUdevRecordsAndSysfsNumbersAreHarmless) {
  SysfsFixture sys;
  sys.Disk("sdu", "pci0000:00/0000:00:17.0/ata3/host2/target2:0:0/2:0:0:0", 4000000, "8:160");
  sys.Partition("sdu", "sdu1", 1, 2048, 100000, "8:161");
  sys.Partition("sdu", "sdu2", 2, 999999999999, 100000, "8:162");  // past the end of the disk
  // An unparsable type, an empty file-system type and a key without "=" must neither fail the
  // refresh nor drop the partition.
  sys.Udev("8:161", {"ID_PART_ENTRY_TYPE=0xzz", "ID_FS_TYPE=", "ID_FS_LABEL"});
  VolumeList list;
  list.sources = sys.Sources();
  ASSERT_EQ(RefreshVolumes(&list), 1);
  ASSERT_FALSE(list.disks.empty());
  const auto& items = list.disks.begin()->second;
  ASSERT_GE(items.size(), 2u);
  EXPECT_EQ(items[0].partitionNumber, 1);
  EXPECT_EQ(items[0].fsType, 0xFF);  // a type nobody could tell
}

}  // namespace
}  // namespace pellmoor
