// `recover --deep` on quick-formatted camera cards whose newer photos went
// into the holes of deleted ones and on at the next free cluster: every photo
// the file system stored in two pieces comes back byte-exact, and no file that
// matches no photo ever written is listed as a good file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "support/test_support.h"

namespace pellmoor {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

std::string Cli(const std::string& arguments, int* status) {
  std::string out;
  *status = test::RunCommand("('" + test::CliPath().string() + "' " + arguments + " 2>/dev/null)", &out);
  return out;
}

class CliTwoPieceTest : public ::testing::TestWithParam<const char*> {};

TEST_P(CliTwoPieceTest, EveryTwoPiecePhotoComesBackExactAndNoWrongCopyIsGood) {
  std::string reason;
  bool skipped = false;
  const fs::path fixtures = test::CachedFixtures("twopiece", &reason, &skipped);
  if (fixtures.empty() && skipped) GTEST_SKIP() << reason;
  ASSERT_FALSE(fixtures.empty()) << reason;
  const fs::path image = fixtures / GetParam();
  // The exFAT card needs a loop device and FUSE.
  if (!fs::exists(image)) GTEST_SKIP() << GetParam() << " cannot be made here";

  std::map<std::string, std::string> originalBySum;  // sha256 -> name
  for (const auto& e : fs::directory_iterator(image.string() + "-originals"))
    originalBySum[test::Sha256Of(e.path())] = e.path().filename().string();
  std::set<std::string> twoPieces;
  std::ifstream list(image.string() + "-two-piece.txt");
  for (std::string name; std::getline(list, name);) twoPieces.insert(name);
  ASSERT_GE(twoPieces.size(), 3u);

  TempDir out;
  int status = 0;
  Cli("recover --deep --restart '" + image.string() + "' --out '" + out.path().string() + "'", &status);
  ASSERT_EQ(status, 0);
  const std::string listing = Cli("scan --deep --json '" + image.string() + "'", &status);
  ASSERT_EQ(status, 0);

  std::set<std::string> names;
  std::set<std::string> recovered;  // originals recovered exactly
  for (const auto& entry : nlohmann::json::parse(listing)) {
    if (entry["isFolder"].get<bool>()) continue;
    const std::string name = entry["name"].get<std::string>();
    SCOPED_TRACE(name);
    ASSERT_TRUE(names.insert(name).second) << "the card's names are unique";
    const fs::path file = out / entry["category"].get<std::string>() / name;
    ASSERT_TRUE(fs::exists(file));
    const auto original = originalBySum.find(test::Sha256Of(file));
    if (original != originalBySum.end()) recovered.insert(original->second);
    else EXPECT_TRUE(entry["damaged"].get<bool>()) << "a copy that matches no photo is listed as good";
  }
  for (const std::string& name : twoPieces) EXPECT_TRUE(recovered.count(name)) << name;
}

INSTANTIATE_TEST_SUITE_P(Cards, CliTwoPieceTest,
                         ::testing::Values("twopiece-fat32.img", "twopiece-exfat.img"),
                         [](const auto& info) {
                           return std::string(info.param).find("exfat") != std::string::npos ? "Exfat32KiB"
                                                                                              : "Fat32FourKiB";
                         });

}  // namespace
}  // namespace pellmoor
