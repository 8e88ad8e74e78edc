/*
 * Runs a scan for the command line. RunScanSession resolves the source, checks that it is large
 * enough, fills the scan source and request, and wires the session's callbacks to the progress
 * line, the Ctrl-C flag and resume messages before opening and scanning. The callbacks capture
 * locals of that call, so they are cleared on the failure path and after the scan. VisitFoundFiles
 * then walks the engine held in the session by type filter.
 */
#include "cli/scan_session.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "engine/file_category.h"
#include "cli/progress.h"
#include "recovery/engine_factory.h"
#include "platform/codepage.h"
#include "platform/disk_table.h"
#include "platform/os_file.h"
#include "platform/os_error.h"
#include "storage/disk_queries.h"

namespace pellmoor::cli {

namespace {

// The date of a saved deep scan: when its logs were last written.
std::string SavedScanDate(const std::u16string& historyFolder) {
  // The error_code form means a missing folder yields no entries instead of throwing; t then stays
  // 0.
  std::error_code ec;
  std::time_t t = 0;
  for (const auto& e : std::filesystem::directory_iterator(Utf16ToUtf8(historyFolder), ec)) {
    struct stat info {};
    // The latest modification time of any entry in the folder is taken as the scan's date.
    if (::stat(e.path().c_str(), &info) == 0) t = std::max(t, info.st_mtime);
  }
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

void ReportResumedScan(const DeepScanStart& start, const std::string& description, ProgressLine& progress) {
  if (!start.resumed) return;
  // Ends the bar's line first so that the message starts on its own line.
  progress.Finish();
  // A saved scan that has reached its total is reused as it is; otherwise this branch prints the
  // percent it resumes at. For example, 250 of 1000 sectors prints 25 %. sectorsTotal is nonzero
  // on that branch because sectorsDone is below it.
  if (start.sectorsDone >= start.sectorsTotal)
    std::fprintf(stderr, "pellmoor: using the finished deep scan of %s from %s\n",
                 description.c_str(), SavedScanDate(start.historyFolder).c_str());
  else
    std::fprintf(stderr, "pellmoor: resuming the deep scan of %s at %d %%\n",
                 description.c_str(), static_cast<int>(start.sectorsDone * 100 / start.sectorsTotal));
}

// Listing progress is ignored; this always returns 0.
int OnListProgress(void*, int, int) { return 0; }

const char* KindName(FileSystemKind kind) {
  switch (kind) {
    case FileSystemKind::kNtfs: return "an NTFS";
    case FileSystemKind::kFat: return "a FAT";
    case FileSystemKind::kExt: return "an ext2/3/4";
    case FileSystemKind::kExfat: return "an exFAT";
    case FileSystemKind::kUnrecognised: break;
  }
  return "an unrecognised";
}

// A disk area's size is its sector count times the sector size; an image's is the size of its
// file.
int AreaBytes(const ResolvedSource& source, uint64_t* bytes) {
  if (!source.isImage) {
    *bytes = source.count * source.sectorSize;
    return kErrorSuccess;
  }
  return GetImageFileSize(source.imagePath, bytes);
}

}  // namespace

int RunScanSession(const SourceOptions& options, const ScanRequest& request,
                   ScanSession* session, std::string* error) {
  // false keeps an image file without --partition as an image rather than attaching it as a disk.
  if (ResolveSource(options, false, &session->source, error) != kErrorSuccess) return 1;
  const bool deep = request.deep;
  ResolvedSource& source = session->source;
  // A deep scan of an image is found again by its path, wherever the command runs.
  if (source.isImage) {
    std::error_code ec;
    // If the path cannot be made absolute, the path is kept as given.
    const auto absolute = std::filesystem::absolute(source.imagePath, ec);
    if (!ec) source.imagePath = absolute.lexically_normal().string();
  }

  uint64_t bytes = 0;
  if (int status = AreaBytes(source, &bytes)) {
    *error = SourceErrorMessage(status, source.description);
    return 1;
  }
  // The area must hold at least kAreaHeadBytes before any probe is tried.
  if (bytes < kAreaHeadBytes) {
    *error = source.description + " is too small to hold a file system (" + std::to_string(bytes) +
             " bytes; at least 16 KiB are needed)";
    return 1;
  }

  const ScanMode mode = deep ? kScanDeep : kScanQuick;
  ScanSource scanned;
  scanned.area.isImage = source.isImage;
  scanned.area.imagePath = source.imagePath;
  scanned.area.disk = source.disk;
  scanned.area.start = source.start;
  scanned.area.count = source.count;
  scanned.driveLetter = source.isImage ? kFirstImageVolumeNumber : source.volumeNumber;

  ProgressLine progress("scanning", source.sectorSize);
  pellmoor::ScanSession::Callbacks callbacks;
  callbacks.waiting = [](bool forSource) {
    std::fprintf(stderr, forSource ? "pellmoor: waiting for another scan of this source to finish\n"
                                   : "pellmoor: waiting for another pellmoor command to finish its scan\n");
  };
  // Returns false once Ctrl-C has set the flag, so the scan sees the cancel through its progress
  // report.
  callbacks.progress = [&progress](const ScanProgressReport& report) {
    progress.Update(report.percent, report.secondsLeft, report.sectorsDone, report.sectorsTotal,
                    report.filesFound);
    return !InterruptRequested();
  };
  callbacks.deepScanStarts = [&progress, &source](const DeepScanStart& start) {
    ReportResumedScan(start, source.description, progress);
  };
  pellmoor::ScanSession& scan = session->scan;
  scan.SetCallbacks(std::move(callbacks));

  pellmoor::ScanSession::Request scanRequest;
  scanRequest.mode = mode;
  scanRequest.restart = request.restart;
  scanRequest.waitForSource = true;
  scanRequest.takeTurnsOnHistory = true;
  AreaProbe probe;
  OpenFailure failure = OpenFailure::kNone;
  scan.Open(scanned, scanRequest, &failure, &probe);
  session->engine = scan.engine();

  const std::string where = "sector " + std::to_string(source.start) + " of " + source.description;
  // Without an engine, the message depends on the probe: first a read error, then no recognised
  // file system, then a recognised kind that has no quick scan.
  if (!session->engine) {
    // These callbacks capture progress and source, which end with this call.
    scan.SetCallbacks({});
    if (probe.status != kErrorSuccess)
      *error = "cannot read " + where + ": " + ErrorMessage(probe.status);
    else if (probe.kind == FileSystemKind::kUnrecognised)
      *error = "no NTFS, FAT or exFAT file system found at " + where + " — try --deep";
    else
      *error = std::string("found ") + KindName(probe.kind) + " volume at " + where +
               ", but its quick scan is not available in this version";
    return 1;
  }
  std::fprintf(stderr, "pellmoor: found %s volume at %s\n", KindName(probe.kind), where.c_str());

  const int status = scan.Scan();
  scan.SetCallbacks({});  // they point into this call
  // Ends the bar before the notes so that each note starts on a fresh line.
  progress.Finish();
  if (const uint64_t unreadable = scan.notes().unreadableSectors)
    std::fprintf(stderr, "pellmoor: %llu sectors could not be read and were skipped\n",
                 static_cast<unsigned long long>(unreadable));
  for (const ScanNote& note : scan.notes().rebuildNotes)
    std::fprintf(stderr, "pellmoor: %s\n", ScanNoteText(note).c_str());
  // A cancelled scan still returns 0 with cancelled set, so the caller can list what was found.
  if (status == kStatusCancelled) {
    session->cancelled = true;
    std::fprintf(stderr, "pellmoor: scan cancelled; listing what was found so far\n");
  } else if (status != kErrorSuccess) {
    *error = "scan of " + where + " failed: " + ErrorMessage(status);
    return 1;
  }
  return 0;
}

namespace {

std::u16string ListFilter(const std::string& patterns) {
  // An empty pattern string selects every type.
  return patterns.empty() ? AllTypesListFilter() : Utf8ToUtf16(patterns);
}

int ReportListing(const ScanSession& session, int result, std::string* error) {
  // Only an unreadable scan log counts as a failure; every other listing result returns 0.
  if (result != kListLogUnreadable) return 0;
  *error = "cannot read the scan log of " + session.source.description;
  return 1;
}

}  // namespace

int VisitFoundFiles(ScanSession& session, const std::string& patterns, ListedEntryVisitor& visitor,
                    std::string* error) {
  session.engine->SetListCallback(OnListProgress, nullptr);
  return ReportListing(session, session.engine->VisitByType(ListFilter(patterns).c_str(), visitor), error);
}

}  // namespace pellmoor::cli
