// The FAT fixtures are the same bytes wherever they are made: content is
// seeded by the path below the fixture's root, files are copied in sorted
// order, and times and volume ids are fixed. A fixture that changed with the
// folder of the clone once hid a fault on one machine and showed it on another.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace pellmoor {
namespace {

namespace fs = std::filesystem;

std::map<std::string, std::vector<uint8_t>> FilesBelow(const fs::path& root) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files[e.path().lexically_relative(root).string()] = test::ReadFileBytes(e.path());
  return files;
}

TEST(FatFixtures, AreByteIdenticalInAnyFolder) {
  if (!test::HaveTool("mkfs.vfat") || !test::HaveTool("mcopy") || !test::HaveTool("perl"))
    GTEST_SKIP() << "mkfs.vfat, mtools or perl not available";
  const fs::path script = test::SourceDir() / "scripts/make-fixtures.sh";
  test::TempDir work;
  for (const char* mode : {"fat", "fat-deep", "fat-placement"}) {
    SCOPED_TRACE(mode);
    const fs::path one = work / mode / "a";
    const fs::path two = work / mode / "a much longer folder name" / "with spaces";
    for (const fs::path& out : {one, two}) {
      std::string output;
      ASSERT_EQ(test::RunCommand("bash '" + script.string() + "' " + mode + " '" + out.string() + "'",
                                 &output),
                0)
          << output;
    }
    const auto first = FilesBelow(one), second = FilesBelow(two);
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(first.size(), second.size());
    for (const auto& [relative, bytes] : first) {
      const auto it = second.find(relative);
      ASSERT_NE(it, second.end()) << relative;
      EXPECT_TRUE(it->second == bytes) << relative << " differs";
    }
  }
}

}  // namespace
}  // namespace pellmoor
