/*
 * Drives the built command-line tool as a child process against forensics sample images and
 * scratch files, and checks its exit status and its combined stdout and stderr. RunCli runs every
 * command with XDG_DATA_HOME pointed at one temporary folder that lasts for the whole test run.
 * CliTest gives each test a fresh folder, and Sample places the samples into it. When a sample is
 * missing, the test is marked failed and returns at once. The tests compare a partition image with
 * dd, interrupt a long copy with SIGINT, check each scan error message and exit code, and check
 * the hint given when a device cannot be read.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/test_support.h"

namespace pellmoor {
namespace {

using test::TempDir;

struct CliResult {
  int status;
  std::string output;  // stdout and stderr together
};

// The arguments are pasted into a shell line unchanged, so callers wrap each path in single quotes
// themselves. The static folder is made on the first call and shared by every later call.
CliResult RunCli(const std::string& arguments) {
  // Scan logs go to a history folder of their own, not the user's.
  static const TempDir appData;
  CliResult result;
  result.status = test::RunCommand("XDG_DATA_HOME='" + appData.path().string() + "' '" +
                                       test::CliPath().string() + "' " + arguments,
                                   &result.output);
  return result;
}

class CliTest : public ::testing::Test {
 protected:
  // An empty path means the sample package is not installed. ADD_FAILURE records the failure
  // without stopping the test, so callers must check for empty and return.
  std::filesystem::path Sample(const std::string& name) {
    auto path = test::ForensicsSample(name, dir_.path());
    if (path.empty()) ADD_FAILURE() << "forensics-samples-" << name << " is not installed";
    return path;
  }
  TempDir dir_;
};

TEST_F(CliTest, ImageOfAPartitionEqualsDdAlsoFromAReadOnlySource) {
  const auto sample = Sample("vfat");
  if (sample.empty()) return;
  // Partition 1 starts at sector 2048 and spans 100352 sectors of 512 bytes, which is 49 MiB. The
  // command's partition image must hash the same as this cut.
  const auto dd = dir_ / "dd.img";
  test::RunCommand("dd if='" + sample.string() + "' of='" + dd.string() +
                   "' bs=512 skip=2048 count=100352 status=none");
  const auto readOnly = dir_ / "ro.vfat";
  // The copy with mode 0444 makes the second pass read a source the command cannot open for
  // writing.
  std::filesystem::copy_file(sample, readOnly);
  ::chmod(readOnly.c_str(), 0444);
  for (const auto& source : {sample, readOnly}) {
    SCOPED_TRACE(source.string());
    const auto out = dir_ / "p1.img";
    const auto r = RunCli("image '" + source.string() + "' --partition 1 --out '" + out.string() + "'");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(test::Sha256Of(out), test::Sha256Of(dd));
    // A finished copy reports 100% in its progress output.
    EXPECT_NE(r.output.find("100%"), std::string::npos) << r.output;
  }
}

TEST_F(CliTest, CtrlCDuringACopyKeepsThePartialImageAndFails) {
  // A sparse 64 GiB source takes far longer to copy than the test waits.
  const auto big = dir_ / "big.img";
  const auto out = dir_ / "partial.img";
  // truncate makes the file sparse, so it takes no disk space, yet reading it yields 64 GiB of
  // zeros.
  test::RunCommand("truncate -s 64G '" + big.string() + "'");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child silences stderr and becomes the command. _exit(127) runs only if execl fails, and it
  // keeps the child out of the test framework's code.
  if (child == 0) {
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, STDERR_FILENO);
    ::execl(test::CliPath().c_str(), "pellmoor", "image", big.c_str(), "--out", out.c_str(), nullptr);
    ::_exit(127);
  }
  // The 700 ms give the command time to start copying before SIGINT arrives.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  ::kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // WIFEXITED must hold: the command has to catch SIGINT and exit with status 1 rather than die by
  // the signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  ASSERT_TRUE(std::filesystem::exists(out));
  const auto size = std::filesystem::file_size(out);
  EXPECT_GT(size, 0u);
  EXPECT_LT(size, 64ULL << 30);
  // The partial image may hold only whole 512-byte sectors.
  EXPECT_EQ(size % 512, 0u);
}

TEST_F(CliTest, ScanAnswersEveryKindOfSource) {
  const auto ext4 = Sample("ext4");
  if (ext4.empty()) return;
  test::RunCommand("head -c 1M /dev/urandom > '" + (dir_ / "random.bin").string() + "'");
  test::RunCommand("head -c 1000 /dev/urandom > '" + (dir_ / "short.bin").string() + "'");
  struct Case {
    std::string arguments;
    int status;
    std::string message;
  };
  // Status 0 is success, 1 a source that cannot be scanned, and 2 a usage error. The ext4 sample's
  // partition 1 scans with no files, while the whole image has nothing at sector 0. An empty
  // message always matches, because find of an empty string returns 0, so the last case checks
  // only the status.
  const Case cases[] = {
      {"scan '" + ext4.string() + "' --partition 1", 0, "0 files found"},
      {"scan '" + ext4.string() + "' --partition 1 --json", 0, "[]"},
      {"scan '" + (dir_ / "random.bin").string() + "'", 1,
       "no NTFS, FAT or exFAT file system found at sector 0 of " + (dir_ / "random.bin").string() + " — try --deep"},
      {"scan '" + ext4.string() + "'", 1, "no NTFS, FAT or exFAT file system found at sector 0"},
      {"scan '" + (dir_ / "short.bin").string() + "'", 1, "is too small to hold a file system"},
      {"scan '" + (dir_ / "missing.img").string() + "'", 1, "no such file or device"},
      {"scan '" + ext4.string() + "' --partition 3", 1, "has no partition 3"},
      {"scan", 2, "name one SOURCE"},
      {"scan --bogus x", 2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const auto r = RunCli(c.arguments);
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
  }
}

TEST_F(CliTest, DeviceWithoutPermissionGetsAHint) {
  // Only root can drop to uid and gid 65534 with setpriv. The 0600 image made by root is then
  // unreadable to the command, which must say so and suggest sudo.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop privileges";
  const auto r = test::RunCommand("command -v setpriv >/dev/null");
  if (r != 0) GTEST_SKIP() << "setpriv is not installed";
  const auto image = dir_ / "private.img";
  test::RunCommand("head -c 64K /dev/zero > '" + image.string() + "'");
  ::chmod(image.c_str(), 0600);
  std::string output;
  const int status = test::RunCommand("setpriv --reuid=65534 --regid=65534 --clear-groups '" +
                                          test::CliPath().string() + "' scan '" + image.string() + "'",
                                      &output);
  EXPECT_EQ(status, 1) << output;
  EXPECT_NE(output.find("permission denied"), std::string::npos) << output;
  EXPECT_NE(output.find("sudo"), std::string::npos) << output;
}

}  // namespace
}  // namespace pellmoor
