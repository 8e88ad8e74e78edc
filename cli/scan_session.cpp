#include "cli/scan_session.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "engine/file_category.h"
#include "engine/scan_history.h"
#include "cli/progress.h"
#include "recovery/engine_factory.h"
#include "recovery/professional_recovery.h"
#include "platform/codepage.h"
#include "platform/disk_table.h"
#include "platform/os_file.h"
#include "platform/os_error.h"
#include "storage/disk_queries.h"

namespace pellmoor::cli {

namespace {

constexpr int kPathChars = 4096;

int OnScanProgress(void* context, int percent, int scale, int secondsLeft,
                   uint64_t sectorsDone, uint64_t sectorsTotal, uint64_t filesFound) {
  // A deep scan tells its sectors: its part is shown as the whole scan.
  int shown = sectorsTotal ? static_cast<int>(sectorsDone * 100 / sectorsTotal) : percent * scale / 100;
  shown = std::clamp(shown, 0, 100);
  static_cast<ProgressLine*>(context)->Update(shown, secondsLeft, sectorsDone, sectorsTotal,
                                               filesFound);
  return InterruptRequested() ? kStatusCancelled : 0;
}

// The date of a saved deep scan: when its logs were last written.
std::string SavedScanDate(const std::u16string& historyFolder) {
  std::error_code ec;
  std::time_t t = 0;
  for (const auto& e : std::filesystem::directory_iterator(Utf16ToUtf8(historyFolder), ec)) {
    struct stat info {};
    if (::stat(e.path().c_str(), &info) == 0) t = std::max(t, info.st_mtime);
  }
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

struct StartNoticeContext {
  std::string description;
  ProgressLine* progress;
};

void OnDeepScanStart(void* context, const DeepScanStart& start) {
  if (!start.resumed) return;
  auto* notice = static_cast<StartNoticeContext*>(context);
  notice->progress->Finish();
  if (start.sectorsDone >= start.sectorsTotal)
    std::fprintf(stderr, "pellmoor: using the finished deep scan of %s from %s\n",
                 notice->description.c_str(), SavedScanDate(start.historyFolder).c_str());
  else
    std::fprintf(stderr, "pellmoor: resuming the deep scan of %s at %d %%\n",
                 notice->description.c_str(),
                 static_cast<int>(start.sectorsDone * 100 / start.sectorsTotal));
}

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

int AreaBytes(const ResolvedSource& source, uint64_t* bytes) {
  if (!source.isImage) {
    *bytes = source.count * source.sectorSize;
    return kErrorSuccess;
  }
  return GetImageFileSize(source.imagePath, bytes);
}

}  // namespace

// The history numbers its folders from the saved "config", so two commands
// running at once would take the same folder: they take turns instead. The
// lock is taken before the history is first read.
static int LockHistory(const std::string& scanLogFolder) {
  std::error_code ec;
  std::filesystem::create_directories(scanLogFolder, ec);
  const int fd = ::open((scanLogFolder + "/cli.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    std::fprintf(stderr, "pellmoor: waiting for another pellmoor command to finish its scan\n");
    ::flock(fd, LOCK_EX);
  }
  return fd;
}

namespace {

// Deep scans only: the saved scan of this source is continued, unless the
// user asked to start afresh.
void PrepareDeepScan(CProfessionalRecovery& deep, bool restart) {
  if (!restart || !deep.resumeFlag()) return;
  const std::u16string folder = deep.resumeFolder();
  deep.ClearResumeFlag();
  ScanHistory::Instance().RemoveHistoryEntry(folder);
}

}  // namespace

ScanSession::~ScanSession() {
  engine.reset();  // closes the scan log before its folder goes
  if (!historyFolder.empty()) ScanHistory::Instance().RemoveHistoryEntry(historyFolder);
  if (historyLock >= 0) ::close(historyLock);
}

int RunScanSession(const SourceOptions& options, const ScanRequest& request,
                   ScanSession* session, std::string* error) {
  if (ResolveSource(options, false, &session->source, error) != kErrorSuccess) return 1;
  const bool deep = request.deep;
  ResolvedSource& source = session->source;
  // A deep scan of an image is found again by its path, wherever the command runs.
  if (source.isImage) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(source.imagePath, ec);
    if (!ec) source.imagePath = absolute.lexically_normal().string();
  }

  uint64_t bytes = 0;
  if (int status = AreaBytes(source, &bytes)) {
    *error = SourceErrorMessage(status, source.description);
    return 1;
  }
  if (bytes < kAreaHeadBytes) {
    *error = source.description + " is too small to hold a file system (" + std::to_string(bytes) +
             " bytes; at least 16 KiB are needed)";
    return 1;
  }

  session->historyLock = LockHistory(ScanLogFolderBelow(RoamingAppDataFolder()));
  const ScanMode mode = deep ? kScanDeep : kScanQuick;
  AreaProbe probe;
  if (source.isImage)
    session->engine = CreateEngineForImage(Utf8ToUtf16(source.imagePath), kFirstImageVolumeNumber,
                                           mode, &probe);
  else
    session->engine =
        CreateEngineForDisk(source.disk, source.start, source.count, source.volumeNumber, mode, &probe);

  const std::string where = "sector " + std::to_string(source.start) + " of " + source.description;
  if (!session->engine) {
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

  ProgressLine progress("scanning", source.sectorSize);
  StartNoticeContext notice{source.description, &progress};
  auto* coordinator = dynamic_cast<CProfessionalRecovery*>(session->engine.get());
  if (coordinator) {
    // The coordinator keeps its own history entry, which outlives the command.
    PrepareDeepScan(*coordinator, request.restart);
    coordinator->SetScanStartNotice(OnDeepScanStart, &notice);
  } else {
    ScanHistory& history = ScanHistory::Instance();
    history.BeginHistoryEntry();
    session->historyFolder = history.CurrentHistoryFolder();
  }

  session->engine->SetScanCallbacks(OnScanProgress, nullptr, &progress, 100);
  const int status = session->engine->Scan(nullptr);
  progress.Finish();
  if (coordinator) {
    coordinator->SetScanStartNotice(nullptr, nullptr);
    if (const uint64_t unreadable = coordinator->unreadableSectors())
      std::fprintf(stderr, "pellmoor: %llu sectors could not be read and were skipped\n",
                   static_cast<unsigned long long>(unreadable));
    if (const std::string notes = coordinator->rebuildNotes(); !notes.empty())
      std::fprintf(stderr, "pellmoor: %s\n", notes.c_str());
  }
  if (status == kStatusCancelled) {
    session->cancelled = true;
    std::fprintf(stderr, "pellmoor: scan cancelled; listing what was found so far\n");
  } else if (status != kErrorSuccess) {
    *error = "scan of " + where + " failed: " + ErrorMessage(status);
    return 1;
  }
  return 0;
}

int ListFoundFiles(ScanSession& session, const std::string& patterns,
                   std::vector<FileEntryRecord>* files, std::string* error) {
  session.engine->SetListCallback(OnListProgress, nullptr);
  const std::u16string filter = patterns.empty() ? AllTypesListFilter() : Utf8ToUtf16(patterns);
  const int result = session.engine->ListByType(filter.c_str(), files);
  if (result == 0) {
    *error = "cannot read the scan log of " + session.source.description;
    return 1;
  }
  return 0;
}

std::string EntryFolderPath(IFileRecoveryParse& engine, const FileEntryRecord& entry) {
  std::u16string path(kPathChars, u'\0');
  if (engine.GetEntryPath(&entry, path.data(), kPathChars) != kErrorSuccess && path[0] == 0)
    return {};
  path.resize(Utf16Length(path.c_str()));
  for (auto& c : path)
    if (c == u'\\') c = u'/';
  return Utf16ToUtf8(path);
}

}  // namespace pellmoor::cli
