/*
 * Recovers deleted files with the built command and checks them against the originals the
 * forensics-samples package installs under kOriginals. The parametrised test runs once per sample
 * image. Each SampleCase names the originals a quick scan cannot reach, and these are dropped from
 * the expected set. A flat recovery is then matched by file name, and a --tree recovery by folder
 * path. A second test builds a small FAT image with mtools to check numbered name clashes and the
 * --types filter. The scan test checks the JSON listing's fields and that startSector leads to the
 * file's first bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "support/test_support.h"

namespace pellmoor {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

const fs::path kOriginals = "/usr/share/forensics-samples/original-files";

// The package's pic2/d-debian.png differs in 10 metadata bytes from the copy
// written into the sample images: it counts by size.
bool SameAsOriginal(const fs::path& recovered, const fs::path& original) {
  // For d-debian.png only the sizes are compared; every other file must match byte for byte.
  if (original.filename() == "d-debian.png") return fs::file_size(recovered) == fs::file_size(original);
  return test::ReadFileBytes(recovered) == test::ReadFileBytes(original);
}

int RunCli(const std::string& arguments, std::string* output) {
  return test::RunCommand("'" + test::CliPath().string() + "' " + arguments, output);
}

struct SampleCase {
  const char* fileSystem;
  // Entries are matched against strings of the form folder/name, such as pic2/d-debian.ppm, so
  // they use forward slashes.
  std::vector<std::string> unreachable;  // deleted originals a quick scan cannot reach
};

class CliRecoverTest : public ::testing::TestWithParam<SampleCase> {};

// Every deleted original of the sample comes back byte-exact: into category
// folders, and with --tree under its own folder path.
TEST_P(CliRecoverTest, SampleDeletedFilesComeBackByteExact) {
  const SampleCase& sample = GetParam();
  TempDir dir;
  const auto image = test::ForensicsSample(sample.fileSystem, dir.path());
  if (image.empty()) GTEST_SKIP() << "forensics-samples-" << sample.fileSystem << " is not installed";
  std::vector<fs::path> expected;  // relative to the originals: audio2/deleted.mp3, ...
  // Only these four folders of deleted originals are expected. Folders such as pic1, which hold
  // live files, are left out.
  for (const char* folder : {"audio2", "movie2", "pic2", "text2"})
    for (const auto& e : fs::directory_iterator(kOriginals / folder)) {
      const auto relative = fs::path(folder) / e.path().filename();
      if (std::find(sample.unreachable.begin(), sample.unreachable.end(), relative.string()) ==
          sample.unreachable.end())
        expected.push_back(relative);
    }

  std::string output;
  const auto flat = dir / "flat";
  ASSERT_EQ(RunCli("recover '" + image.string() + "' --partition 1 --out '" + flat.string() + "'", &output), 0)
      << output;
  // N is the expected count, so a missing file, an extra file or any failure changes the summary
  // line and fails the check.
  EXPECT_NE(output.find("recovered " + std::to_string(expected.size()) + " of " +
                        std::to_string(expected.size()) + " files, 0 failed"),
            std::string::npos)
      << output;
  // Files are keyed by name alone, which requires the names to be unique across the four folders.
  // The size check then also catches an extra recovered file.
  std::map<std::string, fs::path> byName;
  for (const auto& e : fs::recursive_directory_iterator(flat))
    if (e.is_regular_file()) byName[e.path().filename().string()] = e.path();
  EXPECT_EQ(byName.size(), expected.size());
  for (const auto& relative : expected) {
    SCOPED_TRACE(relative.string());
    const auto it = byName.find(relative.filename().string());
    ASSERT_NE(it, byName.end());
    EXPECT_TRUE(SameAsOriginal(it->second, kOriginals / relative));
  }

  const auto tree = dir / "tree";
  // The second run writes into its own folder, so the tree layout is checked without the flat
  // files mixed in.
  ASSERT_EQ(RunCli("recover '" + image.string() + "' --partition 1 --out '" + tree.string() + "' --tree", &output), 0)
      << output;
  for (const auto& relative : expected) {
    SCOPED_TRACE(relative.string());
    ASSERT_TRUE(fs::exists(tree / relative));
    EXPECT_TRUE(SameAsOriginal(tree / relative, kOriginals / relative));
  }
  // Live files are not listed by a quick scan.
  EXPECT_FALSE(fs::exists(tree / "pic1"));
}

// The last argument names each instance after its file system, giving ntfs and vfat.
INSTANTIATE_TEST_SUITE_P(
    ForensicsSamples, CliRecoverTest,
    ::testing::Values(SampleCase{"ntfs", {}},
                      // Their clusters follow a cluster of the deleted folder
                      // that the FAT no longer chains: only a deep scan finds them.
                      SampleCase{"vfat", {"pic2/d-debian.ppm", "pic2/d-debian.xcf"}}),
    [](const auto& info) { return std::string(info.param.fileSystem); });

TEST(CliRecover, NameClashesAreNumberedAndTypesFilter) {
  TempDir dir;
  const auto image = dir / "fat.img";
  if (!test::MakeFatImage(image, 32, 16)) GTEST_SKIP() << "mkfs.vfat is not installed";
  // MTOOLS_SKIP_CHECK=1 makes mtools skip its sanity checks of the image.
  const std::string mtools = "MTOOLS_SKIP_CHECK=1 ";
  // The two texts differ in bytes and in length, so each recovered copy shows which deleted file
  // it came from.
  test::RunCommand("printf 'one' > '" + (dir / "a.txt").string() + "'");
  test::RunCommand("printf 'two!' > '" + (dir / "b.txt").string() + "'");
  test::RunCommand(mtools + "mmd -i '" + image.string() + "' ::/x ::/y");
  test::RunCommand(mtools + "mcopy -i '" + image.string() + "' '" + (dir / "a.txt").string() + "' '::/x/Same name.txt'");
  test::RunCommand(mtools + "mcopy -i '" + image.string() + "' '" + (dir / "b.txt").string() + "' '::/y/Same name.txt'");
  test::RunCommand(mtools + "mcopy -i '" + image.string() + "' '" + (dir / "b.txt").string() + "' ::/y/other.dat");
  // All three files are deleted. other.dat does not match --types '*.txt', so no others folder may
  // appear.
  test::RunCommand(mtools + "mdel -i '" + image.string() + "' '::/x/Same name.txt' '::/y/Same name.txt' ::/y/other.dat");

  std::string output;
  const auto out = dir / "out";
  ASSERT_EQ(RunCli("recover '" + image.string() + "' --out '" + out.string() + "' --types '*.txt'", &output), 0)
      << output;
  EXPECT_TRUE(fs::exists(out / "document" / "Same name.txt")) << output;
  // Both clashing names land in document, the second as Same name(1).txt. Which original gets the
  // number is not fixed, so the contents are compared as a set.
  EXPECT_TRUE(fs::exists(out / "document" / "Same name(1).txt")) << output;
  EXPECT_FALSE(fs::exists(out / "others")) << output;
  std::set<std::string> contents;
  for (const char* name : {"Same name.txt", "Same name(1).txt"}) {
    const auto bytes = test::ReadFileBytes(out / "document" / name);
    contents.insert(std::string(bytes.begin(), bytes.end()));
  }
  EXPECT_EQ(contents, (std::set<std::string>{"one", "two!"}));
}

}  // namespace
}  // namespace pellmoor

namespace pellmoor {
namespace {

// --types takes several patterns joined by |, so exactly the one WAV file and the one PDF file are
// listed.
TEST(CliScan, JsonListsEveryFieldWithFolderPaths) {
  TempDir dir;
  const auto image = test::ForensicsSample("vfat", dir.path());
  if (image.empty()) GTEST_SKIP() << "forensics-samples-vfat is not installed";
  std::string output;
  // Progress goes to stderr: only stdout is the JSON.
  const std::string command = "{ '" + test::CliPath().string() + "' scan '" + image.string() +
                              "' --partition 1 --json --types '*.wav|*.pdf' 2>/dev/null; }";
  ASSERT_EQ(test::RunCommand(command, &output), 0) << output;
  const auto list = nlohmann::json::parse(output);
  ASSERT_EQ(list.size(), 2u) << output;
  std::map<std::string, nlohmann::json> byName;
  for (const auto& entry : list) byName[entry["name"]] = entry;
  const auto& wav = byName.at("deleted.wav");
  EXPECT_EQ(wav["path"], "audio2/");
  EXPECT_EQ(wav["size"], fs::file_size(kOriginals / "audio2/deleted.wav"));
  EXPECT_EQ(wav["category"], "audio");
  EXPECT_EQ(wav["isFolder"], false);
  EXPECT_EQ(wav["deleted"], true);
  EXPECT_EQ(wav["sourceKind"], 1);
  EXPECT_EQ(wav["contentState"], 1);
  EXPECT_EQ(wav["damaged"], false);
  // 19 characters fit a time written as YYYY-MM-DD HH:MM:SS.
  EXPECT_EQ(wav["modified"].get<std::string>().size(), 19u);
  EXPECT_TRUE(wav["startSector"].is_number());
  EXPECT_EQ(byName.at("d-text.pdf")["path"], "text2/");
  EXPECT_EQ(byName.at("d-text.pdf")["category"], "document");

  // The first data sector points at the file's bytes in the partition.
  const uint64_t sector = 2048 + wav["startSector"].get<uint64_t>();
  std::string head;
  test::RunCommand("dd if='" + image.string() + "' bs=512 skip=" + std::to_string(sector) +
                       " count=1 status=none | head -c 4",
                   &head);
  // A WAV file begins with the four bytes RIFF.
  EXPECT_EQ(head, "RIFF");
}

}  // namespace
}  // namespace pellmoor
