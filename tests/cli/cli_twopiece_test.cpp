// `recover --deep` on quick-formatted camera cards whose newer photos went
// into the holes of deleted ones and on at the next free cluster: every photo
// the file system stored in two pieces comes back byte-exact, and no file that
// matches no photo ever written is listed as a good file. The same holds for
// `recover --deep --tree`, which writes rebuilt folders as the listing shows them.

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

// One camera card with its originals: each photo's sha256 and the names of
// the photos the file system stored in two pieces.
struct Card {
  fs::path image;
  std::map<std::string, std::string> originalBySum;  // sha256 -> name
  std::set<std::string> twoPieces;
};

class CliTwoPieceTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    std::string reason;
    bool skipped = false;
    const fs::path fixtures = test::CachedFixtures("twopiece", &reason, &skipped);
    if (fixtures.empty() && skipped) GTEST_SKIP() << reason;
    ASSERT_FALSE(fixtures.empty()) << reason;
    card_.image = fixtures / GetParam();
    // The exFAT card needs a loop device and FUSE.
    if (!fs::exists(card_.image)) GTEST_SKIP() << GetParam() << " cannot be made here";
    for (const auto& e : fs::directory_iterator(card_.image.string() + "-originals"))
      card_.originalBySum[test::Sha256Of(e.path())] = e.path().filename().string();
    std::ifstream list(card_.image.string() + "-two-piece.txt");
    for (std::string name; std::getline(list, name);) card_.twoPieces.insert(name);
    ASSERT_GE(card_.twoPieces.size(), 3u);
  }

  // The deep listing's files: name -> whether it is listed damaged.
  std::map<std::string, bool> ListedFiles(const std::string& listing) {
    std::map<std::string, bool> damagedByName;
    for (const auto& entry : nlohmann::json::parse(listing)) {
      if (entry["isFolder"].get<bool>()) continue;
      const std::string name = entry["name"].get<std::string>();
      EXPECT_TRUE(damagedByName.emplace(name, entry["damaged"].get<bool>()).second)
          << name << ": the card's names are unique";
    }
    return damagedByName;
  }

  Card card_;
};

TEST_P(CliTwoPieceTest, EveryTwoPiecePhotoComesBackExactAndNoWrongCopyIsGood) {
  TempDir out;
  int status = 0;
  Cli("recover --deep --restart '" + card_.image.string() + "' --out '" + out.path().string() + "'", &status);
  ASSERT_EQ(status, 0);
  const std::string listing = Cli("scan --deep --json '" + card_.image.string() + "'", &status);
  ASSERT_EQ(status, 0);

  ListedFiles(listing);  // the names are unique, so each file is found by its name
  std::set<std::string> recovered;  // originals recovered exactly
  std::set<std::string> folders;     // where the listing shows the card's photos
  for (const auto& entry : nlohmann::json::parse(listing)) {
    if (entry["isFolder"].get<bool>()) continue;
    const std::string name = entry["name"].get<std::string>();
    SCOPED_TRACE(name);
    if (name.rfind("IMG_", 0) == 0) folders.insert(entry["path"].get<std::string>());
    const fs::path file = out / entry["category"].get<std::string>() / name;
    ASSERT_TRUE(fs::exists(file));
    const auto original = card_.originalBySum.find(test::Sha256Of(file));
    if (original != card_.originalBySum.end()) recovered.insert(original->second);
    else EXPECT_TRUE(entry["damaged"].get<bool>()) << "a copy that matches no photo is listed as good";
  }
  for (const std::string& name : card_.twoPieces) EXPECT_TRUE(recovered.count(name)) << name;
  // A two-piece copy that took a rebuilt photo's place is shown in that photo's folder.
  EXPECT_EQ(folders.size(), 1u) << "the photos of one folder are shown in several";
}

// The tree recovery writes what the listing shows: a rebuilt folder's photo
// that the carver found in two pieces is written whole under its own name in
// that folder, once; a copy that holds other data is one the listing marks
// damaged.
TEST_P(CliTwoPieceTest, TreeRecoveryWritesTheListedCopyInItsRebuiltFolder) {
  TempDir out;
  int status = 0;
  Cli("recover --deep --tree --restart '" + card_.image.string() + "' --out '" + out.path().string() + "'",
      &status);
  ASSERT_EQ(status, 0);
  int listStatus = 0;
  const auto damagedByName = ListedFiles(Cli("scan --deep --json '" + card_.image.string() + "'", &listStatus));
  ASSERT_EQ(listStatus, 0);

  std::map<std::string, int> copiesOf;  // original -> files in the tree holding it
  std::size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(out.path())) {
    if (!e.is_regular_file()) continue;
    ++files;
    const std::string name = e.path().filename().string();
    SCOPED_TRACE(e.path().lexically_relative(out.path()).string());
    const auto original = card_.originalBySum.find(test::Sha256Of(e.path()));
    if (original != card_.originalBySum.end()) {
      ++copiesOf[original->second];
      continue;
    }
    const auto listed = damagedByName.find(name);
    ASSERT_NE(listed, damagedByName.end()) << "a file that matches no photo and is not listed";
    EXPECT_TRUE(listed->second) << "a copy that matches no photo is listed as good";
  }
  for (const std::string& name : card_.twoPieces) {
    EXPECT_EQ(copiesOf[name], 1) << name << " is written whole, once";
  }
  // Each listed file is written once: the carved copy of a rebuilt folder's
  // photo goes into that folder, not a second time among the carved files.
  EXPECT_EQ(files, damagedByName.size());
}

INSTANTIATE_TEST_SUITE_P(Cards, CliTwoPieceTest,
                         ::testing::Values("twopiece-fat32.img", "twopiece-exfat.img"),
                         [](const auto& info) {
                           return std::string(info.param).find("exfat") != std::string::npos ? "Exfat32KiB"
                                                                                              : "Fat32FourKiB";
                         });

}  // namespace
}  // namespace pellmoor
