/*
 * Checks partition-table parsing. sfdisk writes MBR and GPT tables into sparse 64 MiB images,
 * which are attached and read back through a disk sector reader. The vfat sample's partitions are
 * looked up by number. Hand-built byte buffers check that a table-less FAT volume yields nothing,
 * and that a looping extended chain and an entry past the disk end in sane rows.
 */
#include <gtest/gtest.h>

#include "platform/disk_table.h"
#include "platform/os_error.h"
#include "storage/partition_table.h"
#include "support/test_support.h"

namespace pellmoor {
namespace {

using test::TempDir;

// One wanted row: partition number, first sector and sector count, all in 512-byte sectors.
struct Expected {
  int number;
  uint64_t start;
  uint64_t count;
};

// Partitions a 64 MiB image with sfdisk and reads the table back through the disk path.
std::vector<PartitionEntry> PartitionWithSfdisk(const TempDir& dir, const std::string& script) {
  const auto image = dir / "disk.img";
  // truncate makes a sparse file, so the 64 MiB image takes almost no space.
  test::RunCommand("truncate -s 64M '" + image.string() + "'");
  std::string out;
  // The script's \n reach printf unexpanded, so printf turns them into sfdisk's
  // one-line-per-partition input. /sbin and /usr/sbin are appended because sfdisk often lives
  // there.
  const int rc = test::RunCommand("printf '" + script + "' | PATH=$PATH:/sbin:/usr/sbin sfdisk -q '" +
                                      image.string() + "'",
                                  &out);
  EXPECT_EQ(rc, 0) << out;
  int disk = -1;
  EXPECT_EQ(AttachDiskImage(image.string(), &disk), 0);
  SectorReader reader;
  EXPECT_EQ(OpenDiskReader(&reader, disk), 0);
  auto table = ReadPartitionTable(reader, 512);
  // The returned table is a self-contained vector, so the reader can be closed before returning
  // it.
  CloseReader(&reader.handle);
  return table;
}

void ExpectPartitions(const std::vector<PartitionEntry>& table, const std::vector<Expected>& want) {
  ASSERT_EQ(table.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(table[i].number, want[i].number) << i;
    EXPECT_EQ(table[i].startSector, want[i].start) << i;
    EXPECT_EQ(table[i].sectorCount, want[i].count) << i;
  }
}

TEST(PartitionTable, MbrWithLogicalPartitionsNumbersAsLinuxDoes) {
  if (!test::HaveTool("sfdisk")) GTEST_SKIP() << "sfdisk (package fdisk) is not installed";
  TempDir dir;
  const auto table = PartitionWithSfdisk(
      dir, "label: dos\\nstart=2048, size=20480, type=c\\nstart=22528, size=100000, type=5\\n"
           "start=24576, size=8192, type=83\\nstart=34816, size=8192, type=7\\n");
  // The type 5 entry is the extended container and keeps slot number 2. The two logical partitions
  // inside it are numbered 5 and 6 in chain order, not given the free primary numbers 3 and 4.
  ExpectPartitions(table, {{1, 2048, 20480}, {2, 22528, 100000}, {5, 24576, 8192}, {6, 34816, 8192}});
}

TEST(PartitionTable, GptEntriesKeepTheirNumbers) {
  if (!test::HaveTool("sfdisk")) GTEST_SKIP() << "sfdisk (package fdisk) is not installed";
  TempDir dir;
  const auto table = PartitionWithSfdisk(
      dir, "label: gpt\\nstart=2048, size=16384\\nstart=40960, size=32768\\n");
  // Both GPT entries keep their slot numbers even though a gap separates them.
  ExpectPartitions(table, {{1, 2048, 16384}, {2, 40960, 32768}});
}

TEST(PartitionTable, FindDiskPartitionOnTheForensicsSample) {
  TempDir dir;
  const auto sample = test::ForensicsSample("vfat", dir.path());
  if (sample.empty()) GTEST_SKIP() << "forensics-samples-vfat is not installed";
  int disk = -1;
  ASSERT_EQ(AttachDiskImage(sample.string(), &disk), 0);
  uint64_t start = 0, count = 0;
  ASSERT_EQ(FindDiskPartition(disk, 1, &start, &count), 0);
  EXPECT_EQ(start, 2048u);
  EXPECT_EQ(count, 100352u);
  // The sample has a single partition, so number 2 is not found.
  EXPECT_EQ(FindDiskPartition(disk, 2, &start, &count), kErrorFileNotFound);
}

TEST(PartitionTable, VolumeWithoutTableAndHostileTablesGiveNothingOrSaneEntries) {
  TempDir dir;
  const auto volume = dir / "fat.img";
  if (!test::MakeFatImage(volume, 32, 16)) GTEST_SKIP() << "mkfs.vfat is not installed";
  auto bytes = test::ReadFileBytes(volume);
  auto readFrom = [](const std::vector<uint8_t>& image) {
    // A read whose 512-byte sector would end past the image fails instead of copying.
    return [&image](uint64_t lba, uint8_t* buf) {
      if ((lba + 1) * 512 > image.size()) return false;
      std::copy_n(image.begin() + lba * 512, 512, buf);
      return true;
    };
  };
  // A FAT boot sector ends in 55 AA too, but its code is no partition table.
  EXPECT_TRUE(ParsePartitionTable(readFrom(bytes), bytes.size() / 512, 512).empty());

  // An extended partition whose chain points back at itself ends, and an
  // entry reaching past the disk is dropped.
  std::vector<uint8_t> disk(4096 * 512, 0);
  auto put32 = [&](std::size_t at, uint32_t v) {
    // Stores v little-endian, the byte order of MBR fields.
    for (int i = 0; i < 4; ++i) disk[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  disk[510] = 0x55, disk[511] = 0xAA;
  // Primary slot 0 sits at byte 446: the type at +4 is 05 (extended), the start LBA at +8 is 100
  // and the count at +12 is 1000.
  disk[446 + 4] = 0x05, put32(446 + 8, 100), put32(446 + 12, 1000);   // extended
  // Slot 1 covers sectors 4000 to 4999, past the 4096-sector disk.
  disk[462 + 4] = 0x83, put32(462 + 8, 4000), put32(462 + 12, 1000);  // past the end
  uint8_t* ebr = &disk[100 * 512];
  ebr[510] = 0x55, ebr[511] = 0xAA;
  // The EBR's own entry counts from the EBR at sector 100, so start 10 becomes absolute sector
  // 110, as the expected row {5, 110, 50} shows.
  ebr[446 + 4] = 0x83, put32(100 * 512 + 446 + 8, 10), put32(100 * 512 + 446 + 12, 50);
  // Link offsets count from the container's start, sector 100, so offset 0 leads back to this same
  // EBR.
  ebr[462 + 4] = 0x05, put32(100 * 512 + 462 + 8, 0);  // next EBR = itself
  const auto table = ParsePartitionTable(readFrom(disk), 4096, 512);
  // Only the container and one logical partition remain: the loop stops after a single EBR, and
  // the out-of-range primary is gone.
  ExpectPartitions(table, {{1, 100, 1000}, {5, 110, 50}});
}

}  // namespace
}  // namespace pellmoor
