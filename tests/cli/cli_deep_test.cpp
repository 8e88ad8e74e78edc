// The deep scan on the command line, on the forensics sample images: through
// the disk path (--partition 1) and through an image of the partition alone.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/file_entry_record.h"
#include "support/test_support.h"

namespace pellmoor {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

int RunCli(const std::string& arguments, std::string* output) {
  return test::RunCommand("'" + test::CliPath().string() + "' " + arguments, output);
}

// Recovered files by their path below the output folder.
std::map<std::string, fs::path> FilesBelow(const fs::path& root) {
  std::map<std::string, fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files[e.path().lexically_relative(root).string()] = e.path();
  return files;
}

bool IsCarvedName(const fs::path& file) {
  static const std::regex carved("[0-9]+\\.[a-z0-9]+");
  return std::regex_match(file.filename().string(), carved);
}

// What a command prints on stdout; stderr is left out.
std::string ScanJson(const std::string& arguments) {
  std::string out;
  EXPECT_EQ(test::RunCommand("('" + test::CliPath().string() + "' " + arguments + " 2>/dev/null)", &out), 0);
  return out;
}

class CliDeepTest : public ::testing::TestWithParam<const char*> {};

// Every deleted file that the quick scan recovers comes back from the deep
// scan too, with the same bytes, plus the carved files; a carved copy of a
// file the file system already lists at the same place is not written again.
TEST_P(CliDeepTest, RecoversWhatTheQuickScanRecoversPlusCarvedFiles) {
  TempDir dir;
  const fs::path disk = test::ForensicsSample(GetParam(), dir.path());
  if (disk.empty()) GTEST_SKIP() << "forensics-samples-" << GetParam() << " is not installed";
  // The partition alone, as an image of its own: it starts at sector 2048.
  const fs::path partition = dir / "partition.img";
  ASSERT_EQ(test::RunCommand("dd if='" + disk.string() + "' of='" + partition.string() +
                             "' bs=512 skip=2048 status=none"),
            0);

  std::string output;
  const fs::path quick = dir / "quick";
  ASSERT_EQ(RunCli("recover '" + disk.string() + "' --partition 1 --out '" + quick.string() + "'", &output), 0)
      << output;
  const auto quickFiles = FilesBelow(quick);
  ASSERT_FALSE(quickFiles.empty());

  for (const std::string source : {"'" + disk.string() + "' --partition 1", "'" + partition.string() + "'"}) {
    SCOPED_TRACE(source);
    const fs::path deep = dir / ("deep" + std::to_string(source.size()));
    ASSERT_EQ(RunCli("recover --deep " + source + " --out '" + deep.string() + "'", &output), 0) << output;
    const auto deepFiles = FilesBelow(deep);
    // Each file the file system lists is listed once, not again from the
    // rebuild of its folder: no copy comes back as "name(1).ext".
    for (const auto& [relative, path] : deepFiles)
      if (relative.find("(1)") != std::string::npos)
        EXPECT_TRUE(quickFiles.count(relative)) << relative << " is a second copy";
    std::map<std::string, int> listed;
    for (const auto& entry : nlohmann::json::parse(ScanJson("scan --deep --json " + source)))
      if (entry["sourceKind"] != kSourceCarving)
        ++listed[entry["path"].get<std::string>() + entry["name"].get<std::string>()];
    for (const auto& [name, times] : listed) EXPECT_EQ(times, 1) << name;
    for (const auto& [relative, path] : quickFiles) {
      SCOPED_TRACE(relative);
      const auto it = deepFiles.find(relative);
      ASSERT_NE(it, deepFiles.end()) << output;
      EXPECT_EQ(test::ReadFileBytes(it->second), test::ReadFileBytes(path));
    }
    int carved = 0;
    for (const auto& [relative, path] : deepFiles) {
      if (!IsCarvedName(path)) continue;
      ++carved;
      for (const auto& [otherRelative, other] : deepFiles) {
        if (IsCarvedName(other)) continue;
        EXPECT_NE(test::ReadFileBytes(other), test::ReadFileBytes(path))
            << relative << " repeats " << otherRelative;
      }
    }
    // The samples' carved finds are all files their folders list (a .docx is
    // a ZIP inside): none is written a second time.
    EXPECT_EQ(carved, 0) << output;
  }
}

INSTANTIATE_TEST_SUITE_P(ForensicsSamples, CliDeepTest, ::testing::Values("ntfs", "vfat"),
                         [](const auto& info) { return std::string(info.param); });

// A second deep scan of the same image takes the finished one over without
// reading again; --restart scans afresh. The JSON keeps the source kinds, and
// --tree puts the carved files into a folder of their own.
TEST(CliDeep, FinishedScanIsReusedUnlessRestartedAndCarvedFilesHaveAFolder) {
  TempDir dir;
  const fs::path image = test::ForensicsSample("vfat", dir.path());
  if (image.empty()) GTEST_SKIP() << "forensics-samples-vfat is not installed";
  const std::string scan = "scan --deep --json '" + image.string() + "'";
  auto run = [&](const std::string& arguments, std::string* err) {
    std::string out;
    EXPECT_EQ(test::RunCommand("('" + test::CliPath().string() + "' " + arguments + " 2>'" +
                                   (dir / "err").string() + "')",
                               &out),
              0);
    const auto bytes = test::ReadFileBytes(dir / "err");
    err->assign(bytes.begin(), bytes.end());
    return out;
  };
  std::string err;
  const std::string first = run(scan, &err);
  EXPECT_EQ(err.find("using the finished deep scan"), std::string::npos) << err;
  const std::string second = run(scan, &err);
  EXPECT_NE(err.find("using the finished deep scan of"), std::string::npos) << err;
  EXPECT_EQ(second, first);
  const std::string third = run(scan + " --restart", &err);
  EXPECT_EQ(err.find("using the finished"), std::string::npos) << err;
  EXPECT_EQ(third, first);

  // The image holds a partition table, not a volume: what is not carved
  // comes from the FAT folders rebuilt from the directory sectors found.
  int carved = 0, rebuilt = 0;
  std::set<std::string> names;
  for (const auto& entry : nlohmann::json::parse(first)) {
    if (entry["sourceKind"] == 4) {
      EXPECT_EQ(entry["path"], "");
      ++carved;
      continue;
    }
    EXPECT_EQ(entry["sourceKind"], 3);
    EXPECT_NE(entry["path"], "");
    names.insert(entry["path"].get<std::string>() + entry["name"].get<std::string>());
    ++rebuilt;
  }
  // Everything is listed from the rebuilt folders, the documents too: the
  // carver finds a .docx or .odt as a ZIP at the same place, which is not
  // listed again. The pic1 folder sits right after the MPEG stream, which
  // must end where its packs end so that the scan reads the folder.
  EXPECT_EQ(carved, 0);
  EXPECT_TRUE(names.count("text2/d-text.docx") && names.count("text1/a-text.odt"));
  EXPECT_GT(rebuilt, 30);
  EXPECT_TRUE(names.count("pic2/d-debian.ppm") && names.count("pic2/d-debian.xcf"));
  EXPECT_TRUE(names.count("pic1/IMG_1054.JPG") && names.count("movie2/movie-hello.mpeg"));

  std::string output;
  const fs::path tree = dir / "tree";
  ASSERT_EQ(RunCli("recover --deep '" + image.string() + "' --tree --out '" + tree.string() + "'", &output), 0)
      << output;
  int inCarved = 0, inFolders = 0;
  for (const auto& [relative, path] : FilesBelow(tree)) {
    if (IsCarvedName(path)) {
      EXPECT_EQ(path.parent_path(), tree / "Carved") << relative;
      ++inCarved;
    } else {
      EXPECT_TRUE(names.count(relative)) << relative;
      ++inFolders;
    }
  }
  // The tree holds the carved files the listing holds: a carved copy of a file
  // that a rebuilt folder lists at the same place is written once, in its folder.
  EXPECT_EQ(inCarved, carved);
  EXPECT_EQ(inFolders, rebuilt);
}

// FAT volumes of the deep-scan fixtures: folders removed with mdeltree after
// they grew past one cluster, and a FAT16 volume reformatted over its old
// contents. recover --deep --tree brings every file back under its folder,
// byte-exact; the lost top folders of the reformatted volume as
// "LostFolder<cluster>".
TEST(CliDeep, RebuiltFatFoldersComeBackWithAllTheirFiles) {
  TempDir dir;
  if (!test::HaveTool("mkfs.vfat") || !test::HaveTool("mcopy") ||
      test::RunCommand("'" + (test::SourceDir() / "scripts/make-fixtures.sh").string() +
                       "' fat-deep '" + dir.path().string() + "' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "mkfs.vfat or mtools not available";
  std::string output;
  const fs::path tree = dir / "tree-out";
  ASSERT_EQ(RunCli("recover --deep --restart '" + (dir / "tree32.img").string() + "' --tree --out '" +
                       tree.string() + "'",
                   &output),
            0)
      << output;
  std::ifstream deleted(dir / "deleted.txt");
  int files = 0;
  for (std::string folder; std::getline(deleted, folder);) {
    for (const auto& [relative, original] : FilesBelow(dir / "tree" / folder)) {
      const fs::path found = tree / folder / relative;
      ASSERT_TRUE(fs::exists(found)) << found;
      EXPECT_EQ(test::ReadFileBytes(found), test::ReadFileBytes(original)) << found;
      ++files;
    }
  }
  EXPECT_EQ(files, 250);

  const fs::path reformat = dir / "reformat-out";
  ASSERT_EQ(RunCli("recover --deep --restart '" + (dir / "reformat16.img").string() +
                       "' --tree --out '" + reformat.string() + "'",
                   &output),
            0)
      << output;
  std::map<std::string, fs::path> byInside;  // path below the top folder -> recovered file
  for (const auto& [relative, path] : FilesBelow(reformat)) {
    const auto slash = relative.find('/');
    ASSERT_NE(slash, std::string::npos) << relative;
    EXPECT_EQ(relative.rfind("LostFolder", 0), 0u) << relative;
    byInside[relative.substr(slash)] = path;
  }
  int matched = 0;
  for (const auto& [relative, original] : FilesBelow(dir / "reformat")) {
    const auto it = byInside.find(relative.substr(relative.find('/')));
    ASSERT_NE(it, byInside.end()) << relative;
    EXPECT_EQ(test::ReadFileBytes(it->second), test::ReadFileBytes(original)) << relative;
    ++matched;
  }
  EXPECT_EQ(matched, 30 * 8 + 3 * 5);
}

// A volume whose quick engine cannot even open it (its MFT lies beyond the
// volume) is exactly what a deep scan is for: it reads the whole area.
TEST(CliDeep, VolumeTheQuickScanCannotReadIsCarvedWhole) {
  TempDir dir;
  const fs::path disk = test::ForensicsSample("ntfs", dir.path());
  if (disk.empty()) GTEST_SKIP() << "forensics-samples-ntfs is not installed";
  const fs::path volume = dir / "volume.img";
  ASSERT_EQ(test::RunCommand("dd if='" + disk.string() + "' of='" + volume.string() +
                             "' bs=512 skip=2048 status=none && printf '\\377\\377\\377\\000' | dd of='" +
                             volume.string() + "' bs=1 seek=48 conv=notrunc status=none"),
            0);
  std::string output;
  EXPECT_EQ(RunCli("scan '" + volume.string() + "'", &output), 1) << output;
  ASSERT_EQ(test::RunCommand("('" + test::CliPath().string() + "' scan --deep --json '" + volume.string() +
                             "' 2>/dev/null)", &output),
            0)
      << output;
  // Found by the NTFS record rebuild where records survive, carved otherwise.
  int jpegs = 0;
  for (const auto& entry : nlohmann::json::parse(output))
    if (entry["sourceKind"] >= 2 && entry["category"] == "photo") ++jpegs;
  EXPECT_GE(jpegs, 3) << output;
}

// Attached images get their disk numbers afresh in every command: a saved
// deep scan of one sample's partition is not taken for another's that has
// the same number, start and size.
TEST(CliDeep, SavedScanOfAnotherMediumIsNotResumed) {
  TempDir dir;
  const fs::path vfat = test::ForensicsSample("vfat", dir.path());
  const fs::path ntfs = test::ForensicsSample("ntfs", dir.path());
  if (vfat.empty() || ntfs.empty()) GTEST_SKIP() << "forensics-samples are not installed";
  std::string output;
  ASSERT_EQ(RunCli("scan --deep '" + vfat.string() + "' --partition 1", &output), 0) << output;
  ASSERT_EQ(RunCli("scan --deep '" + ntfs.string() + "' --partition 1", &output), 0) << output;
  EXPECT_EQ(output.find("using the finished"), std::string::npos) << output;
  EXPECT_NE(output.find("movie-hello.avi"), std::string::npos) << output;
}

}  // namespace
}  // namespace pellmoor
