// `recover --deep` on an NTFS volume reformatted by mkfs.ntfs over its old
// contents: the old files come back under their folders, byte for byte.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "support/test_support.h"
#include "tests/fs/ntfs/ntfs_reformat_fixture.h"
#include "tests/fs/ntfs/ntfs_test_helpers.h"

namespace pellmoor {
namespace {

namespace fs = std::filesystem;

TEST(CliDeepNtfs, AReformattedVolumeGivesBackItsOldTree) {
  const auto& fixture = test::NtfsFixtureVolume();
  if (!fixture.ready) GTEST_SKIP() << fixture.skipReason;
  test::TempDir dir;
  const fs::path image = dir / "reformatted.img";
  fs::copy_file(fixture.image, image);
  ASSERT_EQ(test::RunCommand("mkfs.ntfs -F -Q -q -s 512 -c 1024 -p 0 -H 255 -S 63 -L NEW '" +
                             image.string() + "' >/dev/null 2>&1"),
            0);
  std::string output;
  const fs::path out = dir / "out";
  // filler.bin filled the old volume to its end; the new volume's own records
  // overwrote part of its run list, so its copy comes out short and is told
  // as failed rather than as recovered. Every other file comes back.
  const int status = test::RunCommand("'" + test::CliPath().string() + "' recover --deep '" +
                                          image.string() + "' --tree --out '" + out.string() + "' 2>&1",
                                      &output);
  EXPECT_TRUE(status == 0 || (output.find(", 1 failed") != std::string::npos &&
                              output.find("failed     filler.bin") != std::string::npos))
      << output;
  int compared = 0;
  for (const auto& e : fs::recursive_directory_iterator(fixture.expected)) {
    if (!e.is_regular_file()) continue;
    const fs::path relative = e.path().lexically_relative(fixture.expected);
    // The deleted twin of holey-live.bin lost its name to ntfs-3g; the orphan
    // sits in a lost folder; random bytes named .jpg are not listed.
    if (relative == "holey.bin" || relative == "fake.jpg" || relative.begin()->string() == "lostparent")
      continue;
    EXPECT_TRUE(test::SameBytes(out / relative, e.path())) << relative << "\n" << output;
    ++compared;
  }
  EXPECT_GE(compared, 14);
  EXPECT_TRUE(fs::exists(out / "live.txt")) << "files in use on the old volume too";
  EXPECT_TRUE(fs::exists(out / "a" / "b" / "c" / "keep.txt"));
}

// The whole deep scan on a volume made anew over one of the same layout:
// the old records lie in free clusters right after the new $MFT, or in
// clusters the grown new $MFT owns but never wrote; each intact one gives
// back its file under its folder.
TEST(CliDeepNtfs, EveryIntactRecordOfAVolumeMadeAnewGivesBackItsFile) {
  const auto& fixture = test::NtfsReformatVolumes();
  if (!fixture.ready) GTEST_SKIP() << fixture.skipReason;
  for (const char* variant : test::kReformatVariants) {
    test::TempDir dir;
    const fs::path out = dir / "out";
    std::string output;
    ASSERT_EQ(test::RunCommand("'" + test::CliPath().string() + "' recover --deep '" +
                                   fixture.Image(variant).string() + "' --tree --out '" +
                                   out.string() + "' 2>&1",
                               &output),
              0)
        << output;
    // The listing names each file once, though a record in the grown $MFT is
    // read by the volume's own scan and by the record rebuild.
    std::string json;
    ASSERT_EQ(test::RunCommand("('" + test::CliPath().string() + "' scan --deep --json '" +
                                   fixture.Image(variant).string() + "' 2>/dev/null)",
                               &json),
              0);
    std::map<std::string, int> listings;
    for (const auto& entry : nlohmann::json::parse(json))
      ++listings[entry["path"].get<std::string>() + entry["name"].get<std::string>()];
    const auto lost = test::ReadOldRecords(fixture.dir / ("reformat-" + std::string(variant) + ".lost"));
    for (const test::OldRecord& old :
         test::ReadOldRecords(fixture.dir / ("reformat-" + std::string(variant) + ".intact"))) {
      if (old.path.back() == '/') continue;
      const std::string listed = test::ExpectedListedPath(old.path, lost);
      EXPECT_TRUE(test::SameBytes(out / listed, fixture.originals / old.path))
          << variant << ": record " << old.number << " as " << listed << "\n" << output;
      EXPECT_EQ(listings[listed], 1) << variant << ": " << listed;
    }
  }
}

}  // namespace
}  // namespace pellmoor
