// The exFAT deep rebuild: a volume reformatted by mkfs.exfat gives back the
// old files byte for byte where their directory clusters survive, under their
// old folder names or LostFolder<cluster>; the memory budget leaves out what
// passes it and says so; damaged copies of the fixtures are scanned and
// recovered without a crash and without a path outside the output folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>

#include "fs/exfat/exfat_deep_scan.h"
#include "fs/exfat/exfat_directory_sector.h"
#include "platform/codepage.h"
#include "recovery/engine_factory.h"
#include "recovery/professional_recovery.h"
#include "tests/fs/exfat/exfat_fixture.h"

namespace pellmoor {
namespace {

namespace fs = std::filesystem;

std::set<std::string> FilesBelow(const fs::path& dir) {
  std::set<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files.insert(fs::relative(e.path(), dir).string());
  return files;
}

// The listed path that ends in a folder/name tail, or empty.
std::string FindByTail(const std::map<std::string, test::ListedEntry>& tree, const std::string& tail) {
  for (const auto& [path, entry] : tree)
    if (path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0 &&
        (path.size() == tail.size() || path[path.size() - tail.size() - 1] == '/'))
      return path;
  return {};
}

TEST(ExfatDeep, ReformattedVolumeGivesBackItsOldFilesAndFolders) {
  PELLMOOR_REQUIRE_EXFAT_FIXTURES(fixture);
  const fs::path image = fixture.dir / "exfat-reformat.img";
  const fs::path expected = fixture.dir / "exfat-reformat-expected";
  auto engine = CreateEngineForImage(Utf8ToUtf16(image.string()), 0, kScanDeep);
  ASSERT_NE(engine, nullptr);
  auto* deep = dynamic_cast<CProfessionalRecovery*>(engine.get());
  ASSERT_NE(deep, nullptr);
  deep->ClearResumeFlag();
  ASSERT_EQ(engine->Scan(nullptr), 0);
  const auto tree = test::ListTree(*engine);
  test::TempDir out;
  int recovered = 0;
  for (const std::string& path : FilesBelow(expected)) {
    // The old root is the new root's cluster: top folders come back as lost
    // folders; a folder whose entry survives keeps its name.
    const std::string tail = path.rfind("Documents/Létters/", 0) == 0
                                 ? path.substr(std::string("Documents/").size())
                                 : fs::path(path).filename().string();
    const std::string found = FindByTail(tree, tail);
    ASSERT_FALSE(found.empty()) << path << " is not listed";
    EXPECT_EQ(found.rfind("LostFolder", 0), 0u) << found;
    const fs::path target = out.path() / std::to_string(recovered);
    ASSERT_EQ(engine->Recover(&tree.at(found).record, Utf8ToUtf16(target.string()).c_str(), 0), 0);
    EXPECT_TRUE(test::SameBytes(target, expected / path)) << path;
    ++recovered;
  }
  EXPECT_EQ(recovered, 8);
  // The new volume's live file is not taken for an old one.
  EXPECT_TRUE(FindByTail(tree, "new.txt").empty());
}

TEST(ExfatDeep, MemoryBudgetLeavesOutWhatPassesItAndSaysSo) {
  PELLMOOR_REQUIRE_EXFAT_FIXTURES(fixture);
  const fs::path image = fixture.dir / "exfat-reformat.img";
  SectorReader reader;
  ASSERT_EQ(OpenImageReader(image.string(), &reader), 0);
  const std::vector<uint8_t> bytes = test::ReadFileBytes(image);
  ExfatBootParams params;
  ASSERT_EQ(ParseExfatBootRegion(bytes, &params), 0);
  for (uint64_t budget : {uint64_t{1} << 30, uint64_t{100}}) {
    SCOPED_TRACE(budget);
    ScanResultStore store;
    ASSERT_EQ(store.OpenLog(Utf8ToUtf16("Pro_Exfat_budget_" + std::to_string(budget))), 0);
    ExfatDeepScan scan(&reader, 512, 0);
    scan.SetStore(&store);
    scan.SetBudget(budget);
    scan.SeedGeometry(params, 0);
    for (uint64_t sector = params.clusterHeapOffset; (sector + 1) * 512 <= bytes.size(); ++sector) {
      const std::span<const uint8_t> at(bytes.data() + sector * 512, bytes.size() - sector * 512);
      if (IsExfatDirectorySector(at, 512)) scan.AddDirectorySector(at.first(512), sector);
    }
    scan.Finish();
    if (budget > 100) {
      EXPECT_TRUE(scan.memoryNote().empty());
      EXPECT_GE(store.recordCount(), 8u);
    } else {
      EXPECT_FALSE(scan.memoryNote().empty());
      EXPECT_LT(store.recordCount(), 8u);
    }
    store.CloseLog();
    ScanResultStore::RemoveLog(store.logPath());
  }
  CloseReader(&reader.handle);
}

// Bytes of the directory clusters and the boot region overwritten at random:
// every scan and recovery ends, and nothing lands outside the output folder.
TEST(ExfatDeep, DamagedCopiesScanAndRecoverInsideTheOutputFolder) {
  PELLMOOR_REQUIRE_EXFAT_FIXTURES(fixture);
  for (const char* name : {"exfat.img", "exfat-reformat.img"}) {
    const std::vector<uint8_t> original = test::ReadFileBytes(fixture.dir / name);
    for (int seed = 1; seed <= 6; ++seed) {
      SCOPED_TRACE(std::string(name) + " seed " + std::to_string(seed));
      std::vector<uint8_t> bytes = original;
      std::mt19937 random(seed);
      // The first megabyte holds the boot regions, FAT, bitmap and the folders.
      const std::size_t span = std::min<std::size_t>(bytes.size(), 1 << 20);
      for (int i = 0; i < 400; ++i) bytes[random() % span] = static_cast<uint8_t>(random());
      if (seed % 3 == 0) bytes[random() % 512] ^= 0xFF;  // the boot sector too
      test::TempDir dir;
      const fs::path copy = dir.path() / "damaged.img";
      test::WriteFileBytes(copy, bytes);
      const fs::path out = dir.path() / "out";
      for (const char* mode : {"", " --deep --restart"}) {
        std::string output;
        const int status = test::RunCommand("'" + test::CliPath().string() + "' recover '" + copy.string() +
                                                "' --tree --out '" + out.string() + "'" + mode + " 2>&1",
                                            &output);
        EXPECT_TRUE(status == 0 || status == 1) << output;
      }
      for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
        const std::string path = fs::weakly_canonical(e.path()).string();
        EXPECT_EQ(path.rfind(fs::weakly_canonical(dir.path()).string(), 0), 0u) << path;
      }
    }
  }
}

}  // namespace
}  // namespace pellmoor
