/*
 * Tests that the engine factory chooses an engine from what an area holds, reading it from an
 * image file or from a partition of an attached disk. In quick mode an ext volume opens as a
 * placeholder engine that finds nothing. Random, short, missing and BitLocker-marked areas give no
 * engine, and the AreaProbe records the read status and the kind that was seen. In deep mode every
 * readable area gets the coordinator, which reports its progress in sectors. Tests that need
 * mke2fs, mkfs.vfat or a sample disk skip when these are absent.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "recovery/engine_factory.h"
#include "platform/codepage.h"
#include "platform/disk_table.h"
#include "platform/os_error.h"
#include "storage/partition_table.h"
#include "support/test_support.h"

namespace pellmoor {
namespace {

using test::TempDir;

// An ext volume opens as the placeholder engine, which scans to an empty result.
void ExpectEmptyScan(IFileRecoveryParse& engine) {
  engine.SetScanCallbacks(nullptr, nullptr, nullptr, 100);
  EXPECT_EQ(engine.Scan(nullptr), 0);
  std::vector<FileEntryRecord> found;
  // A return of 1 goes with an empty list, so the return value is not the number of records found.
  EXPECT_EQ(engine.ListByType(u"*.jpg|.other", &found), 1);
  EXPECT_TRUE(found.empty());
  // The count starts at 7 so that the check below shows CountFiles writes zero rather than leaving
  // the value alone.
  uint32_t count = 7;
  EXPECT_EQ(engine.CountFiles(nullptr, 0, &count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(engine.GetEntryCount(), 0u);
}

TEST(EngineFactory, ExtImageGivesTheEmptyPlaceholder) {
  TempDir dir;
  const auto image = dir / "ext4.img";
  if (!test::MakeExtImage(image, 8, "ext4")) GTEST_SKIP() << "mke2fs is not installed";
  AreaProbe probe;
  auto engine = CreateEngineForImage(Utf8ToUtf16(image.string()), kFirstImageVolumeNumber, kScanQuick, &probe);
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(probe.kind, FileSystemKind::kExt);
  ExpectEmptyScan(*engine);
}

TEST(EngineFactory, ExtPartitionOfAnAttachedDisk) {
  TempDir dir;
  const auto sample = test::ForensicsSample("ext4", dir.path());
  if (sample.empty()) GTEST_SKIP() << "forensics-samples-ext4 is not installed";
  int disk = -1;
  ASSERT_EQ(AttachDiskImage(sample.string(), &disk), 0);
  uint64_t start = 0, count = 0;
  // Fetches the start sector and sector count of partition 1, so the engine is opened on that
  // partition and not on the whole disk.
  ASSERT_EQ(FindDiskPartition(disk, 1, &start, &count), 0);
  AreaProbe probe;
  auto engine = CreateEngineForDisk(disk, start, count, 0, kScanQuick, &probe);
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(probe.kind, FileSystemKind::kExt);
  ExpectEmptyScan(*engine);

  // Sector 0 of the same disk holds only the partition table.
  auto none = CreateEngineForDisk(disk, 0, count, 0, kScanQuick, &probe);
  // The area now starts at sector 0, where the partition table is. A status of 0 shows the read
  // worked, so the null engine comes from the unrecognised contents and not from a failed read.
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(probe.status, 0);
  EXPECT_EQ(probe.kind, FileSystemKind::kUnrecognised);
}

TEST(EngineFactory, UnreadableAndUnrecognisedAreasGiveNoEngine) {
  TempDir dir;
  struct Case {
    const char* name;
    std::size_t bytes;
    int status;
  };
  // Random data reads without error but matches no file system. 16383 bytes is one short of the
  // 16384 bytes (16 KiB) the factory reads, so that read fails with kErrorReadFault.
  const Case cases[] = {
      {"random.bin", 1 << 20, 0},
      {"short.bin", 16383, kErrorReadFault},  // less than the 16 KiB the factory reads
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::RunCommand("head -c " + std::to_string(c.bytes) + " /dev/urandom > '" + (dir / c.name).string() + "'");
    AreaProbe probe;
    EXPECT_EQ(CreateEngineForImage(Utf8ToUtf16((dir / c.name).string()), 0, kScanQuick, &probe), nullptr);
    EXPECT_EQ(probe.status, c.status);
    EXPECT_EQ(probe.kind, FileSystemKind::kUnrecognised);
  }
  AreaProbe probe;
  EXPECT_EQ(CreateEngineForImage(Utf8ToUtf16((dir / "missing.img").string()), 0, kScanQuick, &probe), nullptr);
  EXPECT_EQ(probe.status, kErrorFileNotFound);
  // Disk number 100000 names no attached disk and gets the same kErrorFileNotFound as a missing
  // image.
  EXPECT_EQ(CreateEngineForDisk(100000, 0, 0, 0, kScanQuick, &probe), nullptr);
  EXPECT_EQ(probe.status, kErrorFileNotFound);
}

TEST(EngineFactory, BitLockerVolumeIsNotTakenAsFat) {
  TempDir dir;
  const auto image = dir / "bitlocker.img";
  if (!test::MakeFatImage(image, 64, 32, 1)) GTEST_SKIP() << "mkfs.vfat is not installed";
  // Writes the 8 bytes "-FVE-FS-" at offset 3 of a valid FAT image, and conv=notrunc keeps the
  // rest of the image. The volume must then be refused even though its FAT structures are intact.
  test::RunCommand("printf -- '-FVE-FS-' | dd of='" + image.string() + "' bs=1 seek=3 conv=notrunc status=none");
  AreaProbe probe;
  EXPECT_EQ(CreateEngineForImage(Utf8ToUtf16(image.string()), 0, kScanQuick, &probe), nullptr);
  EXPECT_EQ(probe.kind, FileSystemKind::kUnrecognised);
}

// A deep scan reads whatever the area holds: every kind of area gets the
// coordinator. Where the quick engine has an allocation map only the free
// space is read; the ext placeholder offers none, so its area is read whole.
TEST(EngineFactory, DeepModeGivesTheCoordinatorWhateverTheAreaHolds) {
  TempDir dir;
  struct Case {
    const char* name;
    bool wholeArea;
  };
  // Only fat.img has an allocation map that the deep scan can use, so it is the only case that
  // reads less than the whole area.
  const Case cases[] = {{"random.img", true}, {"ext.img", true}, {"bitlocker.img", true}, {"fat.img", false}};
  test::RunCommand("head -c 4194304 /dev/urandom > '" + (dir / "random.img").string() + "'");
  if (!test::MakeExtImage(dir / "ext.img", 8, "ext4") || !test::MakeFatImage(dir / "fat.img", 8, 12) ||
      !test::MakeFatImage(dir / "bitlocker.img", 8, 12))
    GTEST_SKIP() << "mke2fs or mkfs.vfat is not installed";
  test::RunCommand("printf -- '-FVE-FS-' | dd of='" + (dir / "bitlocker.img").string() +
                   "' bs=1 seek=3 conv=notrunc status=none");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto engine = CreateEngineForImage(Utf8ToUtf16((dir / c.name).string()), 0, kScanDeep);
    ASSERT_NE(engine, nullptr);
    struct Seen {
      uint64_t done = 0, total = 0;
    } seen;
    engine->SetScanCallbacks(
        [](void* context, int, int, int, uint64_t done, uint64_t total, uint64_t) {
          if (total) *static_cast<Seen*>(context) = {done, total};
          return 0;
        },
        nullptr, &seen, 100);
    ASSERT_EQ(engine->Scan(nullptr), kErrorSuccess);
    // Area size in 512-byte sectors: the 4194304-byte random.img gives 8192.
    const uint64_t sectors = std::filesystem::file_size(dir / c.name) / 512;
    EXPECT_EQ(seen.done, seen.total);
    if (c.wholeArea) {
      EXPECT_EQ(seen.total, sectors);
    } else {
      // The FAT scan skips allocated clusters, so its total falls below the image's sector count.
      EXPECT_LT(seen.total, sectors);
    }
  }
}

}  // namespace
}  // namespace pellmoor
