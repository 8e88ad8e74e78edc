/*
 * Checks sector reads from image files and attached disks. Each fixture test writes a file whose
 * bytes encode their offset, opens it as a reader and compares buffers against the written
 * content. The cases cover bounds, odd file sizes, reads across many pieces, 4 KiB sectors, short
 * reads and reads from the current position. They also open read-only, missing, directory and
 * attached sources.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <numeric>

#include "platform/disk_table.h"
#include "platform/os_error.h"
#include "storage/disk_queries.h"
#include "storage/sector_reader.h"
#include "support/test_support.h"

namespace pellmoor {
namespace {

using test::TempDir;

// An image whose every byte tells its offset, so misplaced reads show.
std::vector<uint8_t> PatternBytes(std::size_t size) {
  std::vector<uint8_t> bytes(size);
  // Each byte is i*7 + i/512, truncated to 8 bits; the i/512 term shifts the pattern per sector.
  // Example: byte 512 is 3584 + 1 = 3585, which is 1 mod 256, while byte 0 is 0.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 512);
  return bytes;
}

class SectorReaderTest : public ::testing::Test {
 protected:
  void Open(std::size_t bytes) {
    content_ = PatternBytes(bytes);
    test::WriteFileBytes(dir_ / "disk.img", content_);
    ASSERT_EQ(OpenImageReader((dir_ / "disk.img").string(), &reader_), 0);
  }
  // Closes the reader after every fixture test, including tests that only inspect it.
  void TearDown() override { CloseReader(&reader_.handle); }

  TempDir dir_;
  std::vector<uint8_t> content_;
  SectorReader reader_;
};

TEST_F(SectorReaderTest, ReadsUpToTheLastSectorAndRefusesOneMore) {
  Open(64 * 512);
  ASSERT_EQ(reader_.totalSectors, 64u);
  std::vector<uint8_t> buf(2 * 512);
  uint32_t got = 99;
  // Sector 63 is the last of 64, so a one-sector read there succeeds and got reports 1.
  EXPECT_EQ(ReadSectors(1, reader_, buf.data(), 63, 512, &got), 0);
  EXPECT_EQ(got, 1u);
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 512, content_.begin() + 63 * 512));

  got = 99;
  // Sectors 63 and 64 would overrun, so the whole read is refused with no partial result, and got
  // is reset to 0.
  EXPECT_EQ(ReadSectors(2, reader_, buf.data(), 63, 512, &got), kErrorInvalidParameter);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(ReadSectors(1, reader_, buf.data(), 64, 512, &got), kErrorInvalidParameter);
  // A start near 2^64 must not wrap around the bounds check.
  EXPECT_EQ(ReadSectors(2, reader_, buf.data(), UINT64_MAX, 512, &got), kErrorInvalidParameter);
}

TEST_F(SectorReaderTest, ImageOfOddSizeExposesOnlyWholeSectors) {
  Open(10 * 512 + 300);
  // The 300 trailing bytes make no whole sector, so the count rounds down while the file size
  // stays exact.
  EXPECT_EQ(reader_.totalSectors, 10u);
  uint64_t size = 0;
  ASSERT_EQ(GetImageFileSize((dir_ / "disk.img").string(), &size), 0);
  EXPECT_EQ(size, 10u * 512 + 300);
}

TEST_F(SectorReaderTest, LargeReadsCrossManyPiecesAndLandInPlace) {
  Open(1024 * 512);  // 512 KiB: eight 64 KiB pieces
  std::vector<uint8_t> buf(1000 * 512);
  uint32_t got = 0;
  // 1000 sectors from sector 3 are 512000 bytes starting at byte 1536, so every 64 KiB piece
  // boundary falls at an unaligned place in the buffer.
  ASSERT_EQ(ReadSectors(1000, reader_, buf.data(), 3, 512, &got), 0);
  EXPECT_EQ(got, 1000u);
  EXPECT_TRUE(std::equal(buf.begin(), buf.end(), content_.begin() + 3 * 512));
  // Engines read with their own sector size: 4 KiB sectors of the same file.
  ASSERT_EQ(ReadSectors(2, reader_, buf.data(), 5, 4096, &got), 0);
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 8192, content_.begin() + 5 * 4096));
}

TEST_F(SectorReaderTest, ShortReadReportsTheSectorsThatArrived) {
  Open(8 * 512);
  // A device that ends before the sector count it claims (a failing or
  // shrinking medium) returns 30 and tells how much arrived.
  reader_.totalSectors = 20;
  std::vector<uint8_t> buf(12 * 512);
  uint32_t got = 0;
  // Reading 12 sectors from sector 2 of the 8-sector file finds only sectors 2 to 7, so got is 6
  // and the call fails with a read fault.
  EXPECT_EQ(ReadSectors(12, reader_, buf.data(), 2, 512, &got), kErrorReadFault);
  EXPECT_EQ(got, 6u);
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 6 * 512, content_.begin() + 2 * 512));
}

TEST_F(SectorReaderTest, ReadWholeFileReadsFromThePosition) {
  Open(300 * 512);
  std::vector<uint8_t> buf(200 * 512);
  uint32_t got = 0;
  ASSERT_EQ(::lseek(reader_.handle, 512, SEEK_SET), 512);
  // ReadWholeFile reads from the handle's current position, here byte 512. A zero length succeeds
  // with nothing read.
  EXPECT_EQ(ReadWholeFile(0, reader_.handle, buf.data(), &got), 0);
  EXPECT_EQ(got, 0u);
  ASSERT_EQ(ReadWholeFile(200 * 512, reader_.handle, buf.data(), &got), 0);
  EXPECT_EQ(got, 200u * 512);
  EXPECT_TRUE(std::equal(buf.begin(), buf.end(), content_.begin() + 512));
  // The first read left the position at 512 + 102400. Only 153600 - 102912 = 50688 bytes (99
  // sectors) remain, so the second read falls short and reports them.
  EXPECT_EQ(ReadWholeFile(200 * 512, reader_.handle, buf.data(), &got), kErrorReadFault);
  EXPECT_EQ(got, 99u * 512);
}

TEST(SectorReaderOpen, ReadOnlySourcesOpenAndMissingOnesFail) {
  TempDir dir;
  test::WriteFileBytes(dir / "ro.img", PatternBytes(4096));
  ::chmod((dir / "ro.img").c_str(), 0444);
  SectorReader reader;
  EXPECT_EQ(OpenImageReader((dir / "ro.img").string(), &reader), 0);
  CloseReader(&reader.handle);
  CloseReader(&reader.handle);  // closing twice is harmless
  // After closing, the handle holds kInvalidHandle, which is what lets the second close do
  // nothing.
  EXPECT_EQ(reader.handle, kInvalidHandle);
  EXPECT_EQ(OpenImageReader((dir / "missing.img").string(), &reader), kErrorFileNotFound);
  // A directory is refused as access-denied, not as missing.
  EXPECT_EQ(OpenImageReader(dir.path().string(), &reader), kErrorAccessDenied);
}

TEST(SectorReaderOpen, AttachedImageOpensAsADisk) {
  TempDir dir;
  test::WriteFileBytes(dir / "disk.img", PatternBytes(100 * 512 + 17));
  int disk = -1;
  ASSERT_EQ(AttachDiskImage((dir / "disk.img").string(), &disk), 0);
  int again = -1;
  // Attaching the same path again yields the same disk number, not a second disk.
  ASSERT_EQ(AttachDiskImage((dir / "disk.img").string(), &again), 0);
  EXPECT_EQ(disk, again);
  SectorReader reader;
  ASSERT_EQ(OpenDiskReader(&reader, disk), 0);
  // The 17 extra bytes drop out of the sector count, while GetDiskLengthBytes reports the exact
  // byte length.
  EXPECT_EQ(reader.totalSectors, 100u);
  CloseReader(&reader.handle);
  uint64_t length = 0;
  ASSERT_EQ(GetDiskLengthBytes(&length, disk), 0);
  EXPECT_EQ(length, 100u * 512 + 17);
  // Disk number 100000 was never attached.
  EXPECT_EQ(OpenDiskReader(&reader, 100000), kErrorFileNotFound);
}

}  // namespace
}  // namespace pellmoor
