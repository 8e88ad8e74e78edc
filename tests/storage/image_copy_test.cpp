/*
 * Exercises copying a range of sectors from an attached disk image into an output file. The
 * fixture attaches the vfat sample and looks up its first partition. The tests compare a partition
 * copy against dd and check the whole-disk mode chosen by a zero count. They also cover
 * cancellation through the progress callback, refusal of a range past the disk and refusal of an
 * output that is the source itself.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/disk_table.h"
#include "platform/os_error.h"
#include "storage/image_copy.h"
#include "storage/partition_table.h"
#include "support/test_support.h"

namespace pellmoor {
namespace {

using test::TempDir;

// Counts open descriptors by listing /proc/self/fd, so a test can see whether a copy left handles
// open.
int OpenDescriptorCount() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

struct CallbackLog {
  int calls = 0;
  int cancelAt = -1;  // the call that answers "cancel"
  int lastPercent = -1;
  uint64_t lastDone = 0;
  uint64_t total = 0;
};

// Checks that the percentage never falls and records the latest values. It returns the cancel
// status on the call whose 1-based number equals cancelAt, so the default -1 never cancels.
int LogProgress(void* context, int percent, uint64_t done, uint64_t total, int) {
  auto* log = static_cast<CallbackLog*>(context);
  EXPECT_GE(percent, log->lastPercent);
  log->lastPercent = percent;
  log->lastDone = done;
  log->total = total;
  return ++log->calls == log->cancelAt ? kStatusCancelled : 0;
}

class ImageCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sample_ = test::ForensicsSample("vfat", dir_.path());
    if (sample_.empty()) GTEST_SKIP() << "forensics-samples-vfat is not installed";
    ASSERT_EQ(AttachDiskImage(sample_.string(), &disk_), 0);
    ASSERT_EQ(FindDiskPartition(disk_, 1, &start_, &count_), 0);
  }

  TempDir dir_;
  std::filesystem::path sample_;
  int disk_ = -1;
  uint64_t start_ = 0, count_ = 0;
};

TEST_F(ImageCopyTest, PartitionCopyEqualsTheSameSectorsReadWithDd) {
  // 100352 sectors of 512 bytes make 49 MiB, starting 1 MiB into the sample.
  EXPECT_EQ(start_, 2048u);
  EXPECT_EQ(count_, 100352u);
  const auto out = dir_ / "p1.img";
  // A longer file already at the output must not leave its tail behind.
  test::RunCommand("head -c 80M /dev/urandom > '" + out.string() + "'");
  CallbackLog log;
  ImageCopyJob job;
  job.callback = LogProgress;
  ASSERT_EQ(RunImageCopy(&job, disk_, start_, count_, out.string(), &log), 0);
  EXPECT_EQ(log.lastPercent, 100);
  EXPECT_EQ(log.lastDone, count_);
  EXPECT_EQ(std::filesystem::file_size(out), count_ * 512);

  const auto ddOut = dir_ / "dd.img";
  // dd with bs=512, skip=2048 and count=100352 reads exactly the partition's sectors, giving an
  // independent copy to hash against.
  ASSERT_EQ(test::RunCommand("dd if='" + sample_.string() + "' of='" + ddOut.string() +
                             "' bs=512 skip=2048 count=100352 status=none"),
            0);
  EXPECT_EQ(test::Sha256Of(out), test::Sha256Of(ddOut));
}

TEST_F(ImageCopyTest, CountZeroCopiesTheWholeDiskFromAReadOnlySource) {
  ::chmod(sample_.c_str(), 0444);
  const auto out = dir_ / "whole.img";
  ImageCopyJob job;
  ASSERT_EQ(RunImageCopy(&job, disk_, 0, 0, out.string(), nullptr), 0);
  // A zero count means every sector from the start, and the job records that count: the sample's
  // size divided by 512.
  EXPECT_EQ(job.sectorCount, std::filesystem::file_size(sample_) / 512);
  EXPECT_EQ(test::Sha256Of(out), test::Sha256Of(sample_));
}

TEST_F(ImageCopyTest, CancelStopsWithTheCallbackResultAndClosesBothHandles) {
  const int before = OpenDescriptorCount();
  CallbackLog log;
  log.cancelAt = 3;
  ImageCopyJob job;
  job.callback = LogProgress;
  const auto out = dir_ / "partial.img";
  EXPECT_EQ(RunImageCopy(&job, disk_, start_, count_, out.string(), &log), kStatusCancelled);
  EXPECT_EQ(log.calls, 3);
  EXPECT_EQ(job.device, kInvalidHandle);
  EXPECT_EQ(job.output, kInvalidHandle);
  EXPECT_EQ(OpenDescriptorCount(), before);
  // The part written so far stays for the caller to keep or delete.
  EXPECT_EQ(std::filesystem::file_size(out), 3u * 65536);
}

TEST_F(ImageCopyTest, RefusesRangesPastTheDiskAndWritingOverTheSource) {
  ImageCopyJob job;
  const uint64_t sectors = std::filesystem::file_size(sample_) / 512;
  // sectors - 10 plus 11 sectors ends one sector past the disk, so the range is refused.
  EXPECT_EQ(RunImageCopy(&job, disk_, sectors - 10, 11, (dir_ / "x.img").string(), nullptr),
            kErrorInvalidParameter);
  const auto before = test::Sha256Of(sample_);
  EXPECT_EQ(RunImageCopy(&job, disk_, 0, 0, sample_.string(), nullptr), kErrorAccessDenied);
  EXPECT_EQ(test::Sha256Of(sample_), before);
  // Disk number 100000 was never attached.
  EXPECT_EQ(RunImageCopy(&job, 100000, 0, 0, (dir_ / "y.img").string(), nullptr),
            kErrorFileNotFound);
}

}  // namespace
}  // namespace pellmoor
