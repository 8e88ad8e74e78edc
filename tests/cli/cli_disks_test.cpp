/*
 * Builds a 40 MiB disk image with a DOS partition table, two partitions and FAT32 in the first,
 * then attaches it through `disks --attach`. The JSON rows, including the unpartitioned gaps
 * between and after the partitions, are checked against the layout. Each row is then handed to the
 * `image` command, and the copy must be exactly the row's sectors long. A missing image must end
 * with status 1 and name the path.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/test_support.h"

namespace pellmoor {
namespace {

using test::TempDir;

int RunPellmoor(const std::string& arguments, std::string* output) {
  // The static TempDir is made once per process, so every call shares one XDG_DATA_HOME. Dropping
  // stderr leaves only stdout for the JSON parse.
  static const TempDir appData;
  return test::RunCommand("XDG_DATA_HOME='" + appData.path().string() + "' '" +
                              test::CliPath().string() + "' " + arguments + " 2>/dev/null",
                          output);
}

// Every row that `disks` prints for an attached image is an area that the
// image command copies, with exactly the sectors the row names.
TEST(CliDisks, EveryRowOfAnAttachedImageIsAcceptedAsAnArea) {
  TempDir dir;
  const auto image = (dir / "disk.img").string();
  std::string out;
  // 40M is 81920 sectors of 512 bytes. The first partition covers 2048..22527, the gap up to 40000
  // is 17472 sectors, and the second partition ends at 59999, leaving 21920 sectors. mkfs.vfat's
  // 10240 one-KiB blocks fill the 20480-sector first partition.
  ASSERT_EQ(test::RunCommand("PATH=$PATH:/sbin:/usr/sbin; truncate -s 40M " + image +
                                 " && printf 'label: dos\\nstart=2048, size=20480, type=c\\n"
                                 "start=40000, size=20000, type=83\\n' | sfdisk -q " + image +
                                 " && mkfs.vfat -F 32 -n CAMERA --offset 2048 " + image + " 10240",
                             &out),
            0)
      << out;

  ASSERT_EQ(RunPellmoor("disks --attach " + image + " --json", &out), 0) << out;
  const auto disks = nlohmann::json::parse(out);
  const nlohmann::json* attached = nullptr;
  for (const auto& disk : disks)
    if (disk["imageFile"].get<bool>()) attached = &disk;
  ASSERT_NE(attached, nullptr) << out;
  EXPECT_EQ((*attached)["sectors"], 81920);
  std::vector<std::tuple<std::string, uint64_t, uint64_t>> rows;
  for (const auto& item : (*attached)["items"])
    rows.emplace_back(item["kind"], item["start"], item["count"]);
  const std::vector<std::tuple<std::string, uint64_t, uint64_t>> want{
      {"partition", 2048, 20480}, {"unpartitioned", 22528, 17472}, {"partition", 40000, 20000},
      {"unpartitioned", 60000, 21920}};
  EXPECT_EQ(rows, want);
  EXPECT_EQ((*attached)["items"][0]["fileSystem"], "FAT32");
  EXPECT_EQ((*attached)["items"][0]["label"], "CAMERA");

  const int disk = (*attached)["disk"];
  for (const auto& [kind, start, count] : rows) {
    const auto copy = (dir / "copy.img").string();
    ASSERT_EQ(RunPellmoor("image --attach " + image + " --disk " + std::to_string(disk) +
                              " --start " + std::to_string(start) + " --count " +
                              std::to_string(count) + " --out " + copy,
                          &out),
              0)
        << kind << " " << start << ": " << out;
    // For example, the first partition's 20480 sectors must give a 10485760-byte copy.
    EXPECT_EQ(std::filesystem::file_size(copy), count * 512);
    std::filesystem::remove(copy);
  }

  // The text form names the image and each row's area.
  ASSERT_EQ(RunPellmoor("disks --attach " + image, &out), 0);
  EXPECT_NE(out.find(image), std::string::npos) << out;
  EXPECT_NE(out.find("CAMERA"), std::string::npos) << out;
  EXPECT_NE(out.find("60000"), std::string::npos) << out;
  EXPECT_NE(out.find("(free space)"), std::string::npos) << out;
}

TEST(CliDisks, MissingAttachedImageIsAFailureWithItsName) {
  std::string out;
  // This call bypasses RunPellmoor, so stderr stays in the output and can carry the path.
  EXPECT_EQ(test::RunCommand("'" + test::CliPath().string() + "' disks --attach /nonexistent.img", &out), 1);
  EXPECT_NE(out.find("/nonexistent.img"), std::string::npos) << out;
}

}  // namespace
}  // namespace pellmoor
