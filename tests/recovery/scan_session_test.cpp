// The scan session both front ends run: whether a saved deep scan is resumed,
// started over or reused, who is asked, the source's lock, and the one scale
// of the progress.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "engine/scan_history.h"
#include "platform/disk_table.h"
#include "platform/os_error.h"
#include "platform/os_file.h"
#include "recovery/scan_session.h"
#include "support/planted_image.h"
#include "support/test_support.h"

namespace pellmoor {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

ScanSource ImageSource(const fs::path& image) {
  ScanSource source;
  source.area.isImage = true;
  source.area.imagePath = image.string();
  source.driveLetter = kFirstImageVolumeNumber;
  return source;
}

enum class Saved { kNone, kUnfinished, kFinished };

// Leaves a deep scan of the image as `saved` says: none, one stopped at its
// first report of read sectors, or one that ran through.
void LeaveSavedScan(const fs::path& image, Saved saved) {
  if (saved == Saved::kNone) return;
  ScanSession session;
  ScanSession::Callbacks callbacks;
  callbacks.progress = [saved](const ScanProgressReport& report) {
    return saved == Saved::kFinished || report.sectorsTotal == 0 || report.sectorsDone == 0;
  };
  session.SetCallbacks(std::move(callbacks));
  ScanSession::Request request;
  request.mode = kScanDeep;
  request.restart = true;
  OpenFailure failure;
  ASSERT_EQ(session.Open(ImageSource(image), request, &failure), kErrorSuccess);
  ASSERT_EQ(session.Scan(), saved == Saved::kFinished ? kErrorSuccess : kStatusCancelled);
}

TEST(ScanSession, ASavedDeepScanIsResumedStartedOverOrReusedAsAskedOrAsItStands) {
  struct Case {
    const char* name;
    Saved saved;
    bool restart;
    ResumeAnswer answer;
    bool asked;        // the front end's question
    bool resumed;      // goes on from the saved position (or reuses it)
    bool fromTheEnd;   // the saved scan had finished
  };
  const Case cases[] = {
      {"nothing saved", Saved::kNone, false, ResumeAnswer::kResume, false, false, false},
      {"unfinished, resume", Saved::kUnfinished, false, ResumeAnswer::kResume, true, true, false},
      {"unfinished, start over", Saved::kUnfinished, false, ResumeAnswer::kStartOver, true, false, false},
      {"unfinished, --restart", Saved::kUnfinished, true, ResumeAnswer::kResume, false, false, false},
      {"finished, reused", Saved::kFinished, false, ResumeAnswer::kStartOver, false, true, true},
      {"finished, --restart", Saved::kFinished, true, ResumeAnswer::kResume, false, false, false},
  };
  TempDir dir;
  test::PlantedImage content(8192, 11);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path image = dir.path() / ("case" + std::to_string(n++) + ".img");
    content.Write(image);
    LeaveSavedScan(image, c.saved);

    ScanSession session;
    ScanSession::Callbacks callbacks;
    bool asked = false;
    std::optional<DeepScanStart> start;
    callbacks.askResume = [&](const SavedDeepScan& saved) {
      asked = true;
      EXPECT_GT(saved.sectorsDone, 0u);
      EXPECT_LT(saved.sectorsDone, saved.sectorsTotal);
      return c.answer;
    };
    callbacks.deepScanStarts = [&](const DeepScanStart& s) { start = s; };
    session.SetCallbacks(std::move(callbacks));
    ScanSession::Request request;
    request.mode = kScanDeep;
    request.restart = c.restart;
    OpenFailure failure;
    ASSERT_EQ(session.Open(ImageSource(image), request, &failure), kErrorSuccess);
    ASSERT_EQ(session.Scan(), kErrorSuccess);
    EXPECT_EQ(asked, c.asked);
    ASSERT_TRUE(start.has_value());
    EXPECT_EQ(start->resumed, c.resumed);
    EXPECT_EQ(start->sectorsDone > 0, c.resumed);
    EXPECT_EQ(start->sectorsDone == start->sectorsTotal, c.fromTheEnd);
  }
}

// Every spelling of one image names one lock; while another holder has it, a
// session that may not wait gets no engine and says why.
TEST(ScanSession, ASourceAnotherHolderLocksIsRefusedUntilItIsFree) {
  TempDir dir;
  const fs::path image = dir.path() / "locked.img";
  test::PlantedImage(256, 3).Write(image);
  fs::create_directory(dir.path() / "sub");
  fs::create_symlink(image, dir.path() / "link.img");
  const std::string scanLog = ScanLogFolderBelow(RoamingAppDataFolder());
  const std::string lockPath = SourceLockPath(scanLog, ImageSource(image).area);
  for (const fs::path& spelling : {dir.path() / "sub" / ".." / "locked.img", dir.path() / "link.img"})
    EXPECT_EQ(SourceLockPath(scanLog, ImageSource(spelling).area), lockPath) << spelling;

  FileLock other;
  ASSERT_EQ(other.Take(lockPath, false), kErrorSuccess);
  ScanSession::Request request;
  request.mode = kScanDeep;
  {
    ScanSession refused;
    OpenFailure failure = OpenFailure::kNone;
    EXPECT_EQ(refused.Open(ImageSource(image), request, &failure), kErrorBusy);
    EXPECT_EQ(failure, OpenFailure::kSourceBusy);
    EXPECT_EQ(refused.engine(), nullptr);
  }
  other.Release();
  ScanSession session;
  OpenFailure failure = OpenFailure::kNone;
  EXPECT_EQ(session.Open(ImageSource(image), request, &failure), kErrorSuccess);
  EXPECT_NE(session.engine(), nullptr);
  // Now the session holds it.
  FileLock later;
  EXPECT_EQ(later.Take(lockPath, false), kErrorBusy);
}

// A deep scan counts sectors and is the whole scan; a quick engine's percent
// is its share of the scale it was given.
TEST(ScanSession, ProgressIsShownOnOneScale) {
  struct Case {
    int percent, scale;
    uint64_t done, total;
    int shown;
  };
  const Case cases[] = {
      {50, 100, 0, 0, 50}, {50, 9, 0, 0, 4},   {0, 90, 25, 100, 25},
      {0, 90, 100, 100, 100}, {0, 90, 130, 100, 100}, {120, 100, 0, 0, 100},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WholeScanPercent(c.percent, c.scale, c.done, c.total), c.shown)
        << c.percent << " " << c.scale << " " << c.done << "/" << c.total;
}

}  // namespace
}  // namespace pellmoor
