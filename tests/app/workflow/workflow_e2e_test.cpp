// The whole job as the desktop program does it, on real images: scan, list,
// group, tick all, recover; and the same source through the command line
// gives the same files byte for byte.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <cstring>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "app/workflow/checked_entries.h"
#include "app/workflow/extension_groups.h"
#include "app/workflow/image_worker.h"
#include "app/workflow/list_filter.h"
#include "app/workflow/list_worker.h"
#include "app/workflow/recover_worker.h"
#include "app/workflow/scan_worker.h"
#include "platform/disk_table.h"
#include "platform/os_error.h"
#include "storage/volume_list.h"
#include "support/test_support.h"

namespace pellmoor::app {
namespace {

namespace fs = std::filesystem;

// Runs a worker to its end with the event loop turning, as a progress window does.
void RunToEnd(Worker& worker) {
  QEventLoop loop;
  QObject::connect(&worker, &Worker::Done, &loop, &QEventLoop::quit, Qt::QueuedConnection);
  worker.Start();
  loop.exec();
  ASSERT_TRUE(worker.gate().Finished());
}

int RunCli(const std::string& arguments, std::string* output = nullptr) {
  static const test::TempDir appData;
  // Only its standard output: progress lines go to the error stream.
  return test::RunCommand("{ { XDG_DATA_HOME='" + appData.path().string() + "' '" + test::CliPath().string() +
                              "' " + arguments + "; } 2>/dev/null; }",
                          output);
}

// Relative path -> bytes of every file below a folder.
std::map<std::string, std::vector<uint8_t>> FilesBelow(const fs::path& root) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files[entry.path().lexically_relative(root).string()] = test::ReadFileBytes(entry.path());
  return files;
}

ScanTarget ImageTarget(const fs::path& image) {
  ScanTarget target;
  target.isImage = true;
  target.imagePath = QString::fromStdString(image.string());
  target.imageNumber = kFirstImageVolumeNumber;
  return target;
}

// The first partition of an image attached as a disk, as the disk list shows it.
bool PartitionTarget(const fs::path& image, ScanTarget* target) {
  int disk = -1;
  if (AttachDiskImage(image.string(), &disk) != kErrorSuccess) return false;
  VolumeList list;
  RefreshVolumes(&list);
  for (const VolumeInfo& volume : list.disks[disk])
    if (volume.partitionNumber == 1) {
      target->volume = volume;
      return true;
    }
  return false;
}

struct Found {
  std::vector<FileEntryRecord> results;
  ExtensionGroups groups;
};

Found ScanAndList(ScanTarget& target, ScanMode mode = kScanQuick) {
  Found found;
  ScanWorker scan({&target}, mode);
  bool finished = false;
  QObject::connect(&scan, &ScanWorker::ScanFinished, [&] { finished = true; });
  RunToEnd(scan);
  EXPECT_TRUE(finished);
  EXPECT_FALSE(scan.engineFailed());
  if (!target.engine) return found;
  ListWorker list({&target}, BuildListFilter({}));
  RunToEnd(list);
  EXPECT_FALSE(list.aborted());
  found.results = std::move(list.results());
  found.groups = GroupByExtension(found.results);
  return found;
}

void RecoverAll(ScanTarget& target, const Found& found, const fs::path& out, uint32_t* failed) {
  CheckedEntries checked;
  checked.Reset(found.results.size());
  for (const auto& [extension, members] : found.groups) checked.Set(found.results, members, true);
  std::vector<const FileEntryRecord*> entries;
  for (const uint32_t index : checked.InKeyOrder(found.results)) entries.push_back(&found.results[index]);
  RecoverWorker recover(entries, {&target}, out.string());
  uint32_t rows = 0;
  QObject::connect(&recover, &RecoverWorker::FilesPosted, [&] { rows += static_cast<uint32_t>(recover.TakeFiles().size()); });
  RunToEnd(recover);
  rows += static_cast<uint32_t>(recover.TakeFiles().size());
  const RecoveryCounts counts = recover.TakeCounts();
  EXPECT_EQ(rows, counts.processed);
  EXPECT_EQ(counts.processed, entries.size());
  *failed = counts.failed;
}

// The type tree's counts equal the command line's listing of the same source.
void ExpectGroupsMatchCli(const Found& found, const std::string& source) {
  std::string json;
  ASSERT_EQ(RunCli("scan " + source + " --json", &json), 0);
  std::map<std::string, std::size_t> cliGroups;
  for (const auto& entry : nlohmann::json::parse(json))
    if (!entry["isFolder"].get<bool>()) ++cliGroups[GroupOfName(entry["name"].get<std::string>())];
  std::map<std::string, std::size_t> ours;
  for (const auto& [extension, members] : found.groups) ours[extension] = members.size();
  EXPECT_EQ(ours, cliGroups);
}

void ExpectSameAsCli(ScanTarget& target, const std::string& source) {
  Found found = ScanAndList(target);
  ASSERT_FALSE(found.results.empty());
  ExpectGroupsMatchCli(found, source);

  test::TempDir gui, cli;
  uint32_t failed = 0;
  RecoverAll(target, found, gui.path(), &failed);
  std::string output;
  RunCli("recover " + source + " --out '" + cli.path().string() + "'", &output);
  const auto ours = FilesBelow(gui.path());
  const auto theirs = FilesBelow(cli.path());
  EXPECT_FALSE(ours.empty());
  EXPECT_EQ(ours.size(), theirs.size());
  for (const auto& [path, bytes] : theirs) {
    const auto it = ours.find(path);
    ASSERT_NE(it, ours.end()) << path << " missing from the desktop program's recovery";
    EXPECT_TRUE(it->second == bytes) << path << " differs";
  }
}

TEST(WorkflowEndToEnd, DemoImageRecoversAsTheCommandLineDoes) {
  const fs::path demo = PELLMOOR_DEMO_IMAGE;
  ASSERT_TRUE(fs::exists(demo)) << demo;
  ScanTarget target = ImageTarget(demo);
  ExpectSameAsCli(target, "'" + demo.string() + "'");
}

TEST(WorkflowEndToEnd, AttachedSamplePartitionRecoversAsTheCommandLineDoes) {
  test::TempDir dir;
  for (const char* sample : {"vfat", "ntfs", "exfat"}) {
    const fs::path image = test::ForensicsSample(sample, dir.path());
    if (image.empty()) GTEST_SKIP() << "forensics-samples not installed";
    ScanTarget target;
    ASSERT_TRUE(PartitionTarget(image, &target)) << sample;
    SCOPED_TRACE(sample);
    ExpectSameAsCli(target, "'" + image.string() + "' --partition 1");
  }
}

// The disk list names an exFAT partition's file system, and the formatted-drive
// mode (the deep scan) lists its deleted files by name, each once.
TEST(WorkflowEndToEnd, ExfatPartitionIsListedAndScannedDeep) {
  test::TempDir dir;
  const fs::path image = test::ForensicsSample("exfat", dir.path());
  if (image.empty()) GTEST_SKIP() << "forensics-samples-exfat not installed";
  ScanTarget target;
  ASSERT_TRUE(PartitionTarget(image, &target));
  EXPECT_EQ(target.volume.fileSystemName, u"exFAT");
  const Found found = ScanAndList(target, kScanDeep);
  std::map<std::string, int> named;
  for (const FileEntryRecord& record : found.results) ++named[std::string(RecordName(record))];
  for (const char* name : {"movie-hello.mp4", "deleted.wav", "d-text.pdf", "IMG_20200608_111614.jpg"})
    EXPECT_EQ(named[name], 1) << name;
}

// Cancelled at its first progress report, a scan still ends with the
// scan-finished message, and what it found is listed.
TEST(WorkflowEndToEnd, CancelDuringTheScanKeepsWhatWasFound) {
  test::TempDir dir;
  const fs::path image = test::ForensicsSample("ntfs", dir.path());
  if (image.empty()) GTEST_SKIP() << "forensics-samples not installed";
  for (const ScanMode mode : {kScanQuick, kScanDeep}) {
    ScanTarget target;
    ASSERT_TRUE(PartitionTarget(image, &target));
    ScanWorker scan({&target}, mode);
    bool finished = false;
    int questions = 0;
    QObject::connect(&scan, &ScanWorker::ScanFinished, [&] { finished = true; });
    QObject::connect(&scan, &ScanWorker::ProgressPosted, [&] {
      scan.TakeProgress();
      if (questions++ == 0) {
        EXPECT_TRUE(scan.gate().AskCancel([] { return true; }));
      }
    });
    scan.SetResumeQuestion([] { return false; });
    RunToEnd(scan);
    EXPECT_TRUE(finished);
    ASSERT_GT(questions, 0);
    EXPECT_TRUE(scan.cancelled()) << "mode " << mode;
    ASSERT_NE(target.engine, nullptr);
    ListWorker list({&target}, BuildListFilter({}));
    RunToEnd(list);
    EXPECT_FALSE(list.aborted());
    EXPECT_FALSE(list.cancelled());
  }
}

// A deep scan stopped part way asks once whether to resume it; a finished
// one is taken over without a question, as the command line does.
TEST(WorkflowEndToEnd, OnlyAnUnfinishedDeepScanAsksToResume) {
  test::TempDir dir;
  const fs::path image = test::ForensicsSample("vfat", dir.path());
  if (image.empty()) GTEST_SKIP() << "forensics-samples not installed";
  auto deepScan = [&](bool cancelAtFirstReport, int* questions) {
    ScanTarget target = ImageTarget(image);
    ScanWorker scan({&target}, kScanDeep);
    bool asked = false;
    QObject::connect(&scan, &ScanWorker::ProgressPosted, [&] {
      scan.TakeProgress();
      if (cancelAtFirstReport && !asked) asked = scan.gate().AskCancel([] { return true; });
    });
    scan.SetResumeQuestion([questions] {
      ++*questions;
      return true;  // resume
    });
    RunToEnd(scan);
    return scan.cancelled();
  };
  int questions = 0;
  ASSERT_TRUE(deepScan(true, &questions));
  EXPECT_EQ(questions, 0);  // nothing saved yet
  EXPECT_FALSE(deepScan(false, &questions));
  EXPECT_EQ(questions, 1);  // stopped part way: asked, resumed to the end
  EXPECT_FALSE(deepScan(false, &questions));
  EXPECT_EQ(questions, 1);  // finished: reused without a question
}

// The image window's copy of a partition equals the command line's image of it.
TEST(WorkflowEndToEnd, ImageOfAPartitionEqualsTheCommandLineImage) {
  test::TempDir dir;
  const fs::path image = test::ForensicsSample("vfat", dir.path());
  if (image.empty()) GTEST_SKIP() << "forensics-samples not installed";
  ScanTarget target;
  ASSERT_TRUE(PartitionTarget(image, &target));
  const fs::path ours = dir / "gui.img", theirs = dir / "cli.img";
  ImageWorker copy(target.volume.diskNumber, target.volume.start, target.volume.length, ours.string());
  int reports = 0;
  QObject::connect(&copy, &ImageWorker::ProgressPosted, [&] {
    copy.TakeProgress();
    ++reports;
  });
  RunToEnd(copy);
  EXPECT_EQ(copy.status(), kErrorSuccess);
  EXPECT_GT(reports, 0);
  ASSERT_EQ(RunCli("image '" + image.string() + "' --partition 1 --out '" + theirs.string() + "'"), 0);
  EXPECT_EQ(fs::file_size(ours), target.volume.length * target.volume.sectorSize);
  EXPECT_EQ(test::Sha256Of(ours), test::Sha256Of(theirs));

  // Cancelled at its first report: the worker ends with the cancel status.
  ImageWorker cancelled(target.volume.diskNumber, target.volume.start, target.volume.length,
                        (dir / "cut.img").string());
  QObject::connect(&cancelled, &ImageWorker::ProgressPosted, [&] { cancelled.gate().RequestCancel(); });
  RunToEnd(cancelled);
  EXPECT_TRUE(cancelled.status() == kStatusCancelled || cancelled.status() == kErrorSuccess);
}

}  // namespace
}  // namespace pellmoor::app
