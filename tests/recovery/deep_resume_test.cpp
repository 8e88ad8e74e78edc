// A deep scan cancelled part-way and resumed must rebuild NTFS records and
// FAT folders exactly as a scan that ran through: the same names at the same
// folder paths, the same sizes, the same data. The volumes are real: an NTFS
// volume reformatted over its files, a FAT32 volume whose folders were
// removed with mdeltree, and a FAT32 volume reformatted with another cluster
// size (its old layout is learnt from folder starts during the scan).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/codepage.h"
#include "platform/os_error.h"
#include "recovery/engine_factory.h"
#include "recovery/professional_recovery.h"
#include "recovery/rebuild_journal.h"
#include "tests/fs/ntfs/ntfs_test_helpers.h"

namespace pellmoor {
namespace {

namespace fs = std::filesystem;

std::unique_ptr<CProfessionalRecovery> OpenDeep(const fs::path& image) {
  auto engine = CreateEngineForImage(Utf8ToUtf16(image.string()), 0, kScanDeep);
  auto* deep = dynamic_cast<CProfessionalRecovery*>(engine.get());
  if (deep) engine.release();
  return std::unique_ptr<CProfessionalRecovery>(deep);
}

// Counts the deep part's progress reports, with the entries found by each,
// and cancels (or kills the process) at the n-th.
struct Canceller {
  int cancelAt = 0;
  bool kill = false;  // killed without warning instead
  int reports = 0;
  std::vector<uint64_t> found;
  static int Callback(void* context, int, int, int, uint64_t, uint64_t total, uint64_t entries) {
    auto* self = static_cast<Canceller*>(context);
    if (total == 0) return 0;
    ++self->reports;
    self->found.push_back(entries);
    if (self->kill && self->reports == self->cancelAt) ::raise(SIGKILL);
    return self->cancelAt && self->reports >= self->cancelAt ? kStatusCancelled : 0;
  }
  // The report by which a share (in quarters) of the entries the area gave were found.
  int ReportAtQuarter(int quarter) const {
    const uint64_t first = found.front(), last = found.back();
    const uint64_t goal = first + (last - first) * quarter / 4;
    for (std::size_t i = 0; i < found.size(); ++i)
      if (found[i] > goal) return static_cast<int>(i + 1);
    return reports;
  }
};

// What the rebuilds list, by path: size, deleted flag and folder depth of
// every entry listed there (an entry listed twice shows twice).
using Listing = std::map<std::string, std::vector<std::tuple<uint64_t, int, int>>>;

bool IsRebuilt(const FileEntryRecord& record) {
  return record.sourceKind == kSourceNtfsDeep || record.sourceKind == kSourceFatDeep;
}

Listing RebuiltEntries(IFileRecoveryParse& engine) {
  Listing listing;
  struct Folder {
    std::string path;
    FileEntryRecord record;
    int depth;
  };
  std::vector<Folder> queue{{"", {}, 0}};
  while (!queue.empty()) {
    const Folder folder = queue.back();
    queue.pop_back();
    std::vector<FileEntryRecord> children;
    EXPECT_EQ(engine.ListFolder(folder.path.empty() ? nullptr : &folder.record, folder.depth,
                                &children),
              0);
    for (const FileEntryRecord& child : children) {
      if (!IsRebuilt(child)) continue;
      const std::string path = folder.path + child.name + (child.isFolder ? "/" : "");
      const uint64_t size = child.size;
      listing[path].emplace_back(size, uint32_t{child.deleted}, folder.depth + 1);  // a copy: the record is packed
      if (child.isFolder && folder.depth < 64) queue.push_back({path, child, folder.depth + 1});
    }
  }
  return listing;
}

// Names the paths listed differently (a few of each kind) rather than dumping both listings.
void ExpectSameListing(const Listing& got, const Listing& want) {
  std::string missing, extra, differing;
  int missingCount = 0, extraCount = 0, differingCount = 0;
  auto note = [](std::string* text, int* count, const std::string& path) {
    if (++*count <= 5) *text += "\n  " + path;
  };
  for (const auto& [path, entries] : want) {
    const auto it = got.find(path);
    if (it == got.end()) note(&missing, &missingCount, path);
    else if (it->second != entries) note(&differing, &differingCount, path);
  }
  for (const auto& [path, entries] : got)
    if (!want.count(path)) note(&extra, &extraCount, path);
  EXPECT_EQ(missingCount, 0) << "missing after the resume:" << missing;
  EXPECT_EQ(extraCount, 0) << "listed only after the resume:" << extra;
  EXPECT_EQ(differingCount, 0) << "listed otherwise (twice, another size or depth):" << differing;
}

std::vector<uint8_t> Recovered(CProfessionalRecovery& engine, const FileEntryRecord& entry,
                               const fs::path& out) {
  fs::remove(out);
  EXPECT_EQ(engine.Recover(&entry, Utf8ToUtf16(out.string()).c_str(), 0), kErrorSuccess) << out;
  return test::ReadFileBytes(out);
}

class DeepResume : public ::testing::Test {
 protected:
  // Scans a copy of the image through, then copies cancelled at a quarter,
  // half and three quarters of the way and resumed to the end.
  void ExpectResumedScansEqualTheWholeScan(const fs::path& source) {
    // Scans are saved by image path: each source's copies are named after it.
    const std::string stem = source.stem().string();
    const fs::path whole = dir_ / (stem + "-whole.img");
    fs::copy_file(source, whole, fs::copy_options::overwrite_existing);
    auto reference = OpenDeep(whole);
    ASSERT_NE(reference, nullptr);
    Canceller counter;
    reference->SetScanCallbacks(Canceller::Callback, nullptr, &counter, 100);
    ASSERT_EQ(reference->Scan(nullptr), kErrorSuccess);
    const auto referenceTree = test::ListTree(*reference);
    const Listing expected = RebuiltEntries(*reference);
    ASSERT_GT(expected.size(), 50u);
    ASSERT_GT(counter.reports, 8);

    for (int quarter : {1, 2, 3}) {
      // Cut where the rebuilds are busy: a quarter, half and three quarters
      // of what the area gives was found.
      const int cancelAt = counter.ReportAtQuarter(quarter);
      SCOPED_TRACE("cancelled at report " + std::to_string(cancelAt) + " of " +
                   std::to_string(counter.reports));
      const fs::path image = dir_ / (stem + "-cancel" + std::to_string(quarter) + ".img");
      fs::copy_file(source, image, fs::copy_options::overwrite_existing);
      {
        auto first = OpenDeep(image);
        ASSERT_NE(first, nullptr);
        Canceller canceller;
        canceller.cancelAt = cancelAt;
        first->SetScanCallbacks(Canceller::Callback, nullptr, &canceller, 100);
        ASSERT_EQ(first->Scan(nullptr), kStatusCancelled);
      }
      auto resumed = OpenDeep(image);
      ASSERT_NE(resumed, nullptr);
      ASSERT_TRUE(resumed->resumeFlag());
      ASSERT_EQ(resumed->Scan(nullptr), kErrorSuccess);
      const auto tree = test::ListTree(*resumed);
      const Listing listing = RebuiltEntries(*resumed);
      ExpectSameListing(listing, expected);
      if (listing != expected) return;

      // The data of every 25th file, read through each scan's own records.
      int compared = 0, index = 0;
      for (const auto& [path, entry] : referenceTree) {
        if (!IsRebuilt(entry.record) || entry.record.isFolder || !entry.record.size || ++index % 25)
          continue;
        const auto want = Recovered(*reference, entry.record, dir_ / "want.bin");
        const auto got = Recovered(*resumed, tree.at(path).record, dir_ / "got.bin");
        EXPECT_TRUE(want == got) << path << " reads differently after the resume";
        ++compared;
      }
      EXPECT_GT(compared, 1);
    }
  }

  test::TempDir dir_;
};

// The NTFS fixture volume with mkfs.ntfs run over it: its old records lie
// in what the new volume calls free space.
bool MakeReformattedNtfs(const fs::path& image) {
  fs::copy_file(test::NtfsFixtureVolume().image, image);
  return test::RunCommand("mkfs.ntfs -F -Q -q -s 512 -c 1024 -p 0 -H 255 -S 63 -L NEW '" +
                          image.string() + "' >/dev/null 2>&1") == 0;
}

TEST_F(DeepResume, ReformattedNtfsVolume) {
  const auto& fixture = test::NtfsFixtureVolume();
  if (!fixture.ready) GTEST_SKIP() << fixture.skipReason;
  const fs::path image = dir_ / "ntfs-reformatted.img";
  ASSERT_TRUE(MakeReformattedNtfs(image));
  ExpectResumedScansEqualTheWholeScan(image);
}

// A journal damaged between the cancel and the resume is turned away with a
// note: the scan goes on from its position with the logs as they were, and
// the journal is removed so that no later resume takes part of it for all.
TEST_F(DeepResume, DamagedJournalIsTurnedAwayWithANote) {
  const auto& fixture = test::NtfsFixtureVolume();
  if (!fixture.ready) GTEST_SKIP() << fixture.skipReason;
  const fs::path image = dir_ / "damaged-journal.img";
  ASSERT_TRUE(MakeReformattedNtfs(image));
  {
    auto first = OpenDeep(image);
    ASSERT_NE(first, nullptr);
    Canceller canceller;
    canceller.cancelAt = 12;  // amid the old MFT
    first->SetScanCallbacks(Canceller::Callback, nullptr, &canceller, 100);
    ASSERT_EQ(first->Scan(nullptr), kStatusCancelled);
  }
  auto resumed = OpenDeep(image);
  ASSERT_NE(resumed, nullptr);
  ASSERT_TRUE(resumed->resumeFlag());
  const fs::path journal = Utf16ToUtf8(resumed->resumeFolder() + kRebuildJournalName);
  ASSERT_TRUE(fs::exists(journal));
  std::vector<uint8_t> bytes = test::ReadFileBytes(journal);
  bytes.resize(bytes.size() + 9, 0xEE);  // a step of no known kind
  test::WriteFileBytes(journal, bytes);
  ASSERT_EQ(resumed->Scan(nullptr), kErrorSuccess);
  EXPECT_NE(ScanNotesText(resumed->rebuildNotes()).find("could not be read"), std::string::npos)
      << ScanNotesText(resumed->rebuildNotes());
  EXPECT_FALSE(fs::exists(journal));
  EXPECT_FALSE(RebuiltEntries(*resumed).empty());
}

// The FAT deep volumes of the fixture script, made once per test program.
const fs::path& FatDeepVolumes() {
  static test::TempDir dir;
  static const fs::path made = [] {
    if (!test::HaveTool("mkfs.vfat") || !test::HaveTool("mdeltree")) return fs::path();
    const std::string script = (test::SourceDir() / "scripts/make-fixtures.sh").string();
    return test::RunCommand("'" + script + "' fat-deep '" + dir.path().string() + "' >/dev/null 2>&1") == 0
               ? dir.path()
               : fs::path();
  }();
  return made;
}

// Killed without warning amid the rebuilds, its position saved after every
// chunk and its logs holding records past that position: the command line
// (a fresh process) resumes it and lists what a scan that ran through lists.
TEST_F(DeepResume, KilledScanResumesToTheSameRebuilds) {
  if (FatDeepVolumes().empty()) GTEST_SKIP() << "mkfs.vfat or mtools not available";
  const fs::path source = FatDeepVolumes() / "reformat32.img";
  const fs::path killed = dir_ / "killed.img";
  const fs::path fresh = dir_ / "fresh.img";
  const fs::path counted = dir_ / "counted.img";
  for (const fs::path& copy : {killed, fresh, counted}) fs::copy_file(source, copy);
  int killAt = 0;
  {
    auto reference = OpenDeep(counted);
    ASSERT_NE(reference, nullptr);
    Canceller counter;
    reference->SetScanCallbacks(Canceller::Callback, nullptr, &counter, 100);
    ASSERT_EQ(reference->Scan(nullptr), kErrorSuccess);
    killAt = counter.ReportAtQuarter(2);
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto first = OpenDeep(killed);
    if (!first) ::_exit(2);
    first->SetCheckpointInterval(0);
    Canceller killer;
    killer.cancelAt = killAt;
    killer.kill = true;
    first->SetScanCallbacks(Canceller::Callback, nullptr, &killer, 100);
    first->Scan(nullptr);
    ::_exit(3);  // not reached: killed first
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

  using Listed = std::tuple<std::string, std::string, uint64_t, bool>;
  auto listRebuilt = [&](const fs::path& image, std::string* err) {
    std::string out;
    const fs::path errPath = dir_ / "stderr";
    // In parentheses: the tool's own stderr goes to the file, not into the JSON.
    EXPECT_EQ(test::RunCommand("('" + test::CliPath().string() + "' scan --deep --json '" +
                                   image.string() + "' 2>'" + errPath.string() + "')",
                               &out),
              0);
    const auto errBytes = test::ReadFileBytes(errPath);
    err->assign(errBytes.begin(), errBytes.end());
    std::vector<Listed> files;
    for (const auto& e : nlohmann::json::parse(out))
      if (e["sourceKind"] == kSourceFatDeep || e["sourceKind"] == kSourceNtfsDeep)
        files.emplace_back(e["path"], e["name"], e["size"], e["deleted"]);
    std::sort(files.begin(), files.end());
    return files;
  };
  std::string resumedErr, freshErr;
  const auto resumed = listRebuilt(killed, &resumedErr);
  EXPECT_NE(resumedErr.find("resuming the deep scan of"), std::string::npos) << resumedErr;
  const auto expected = listRebuilt(fresh, &freshErr);
  EXPECT_GT(expected.size(), 200u);
  EXPECT_TRUE(resumed == expected) << resumed.size() << " listed after the resume, "
                                   << expected.size() << " by the scan that ran through";
}

TEST_F(DeepResume, FatVolumes) {
  if (FatDeepVolumes().empty()) GTEST_SKIP() << "mkfs.vfat or mtools not available";
  for (const char* image : {"tree32.img", "reformat32.img"}) {
    SCOPED_TRACE(image);
    ExpectResumedScansEqualTheWholeScan(FatDeepVolumes() / image);
  }
}

}  // namespace
}  // namespace pellmoor
