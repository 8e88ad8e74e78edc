#include "cli/scan_session.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "engine/category_patterns.h"
#include "engine/scan_history.h"
#include "cli/progress.h"
#include "recovery/engine_factory.h"
#include "platform/codepage.h"
#include "platform/disk_table.h"
#include "platform/os_error.h"
#include "storage/disk_queries.h"

namespace pellmoor::cli {

namespace {

constexpr int kPathChars = 4096;

int OnScanProgress(void* context, int percent, int /*scale*/, int secondsLeft,
                   uint64_t sectorsDone, uint64_t sectorsTotal, uint64_t filesFound) {
  static_cast<ProgressLine*>(context)->Update(percent, secondsLeft, sectorsDone, sectorsTotal,
                                               filesFound);
  return InterruptRequested() ? kStatusCancelled : 0;
}

int OnListProgress(void*, int, int) { return 0; }

const char* KindName(FileSystemKind kind) {
  switch (kind) {
    case FileSystemKind::kNtfs: return "an NTFS";
    case FileSystemKind::kFat: return "a FAT";
    case FileSystemKind::kExt: return "an ext2/3/4";
    case FileSystemKind::kUnrecognised: break;
  }
  return "an unrecognised";
}

std::u16string AllTypesFilter() {
  std::u16string all;
  for (auto list : {PicturePatterns, AudioPatterns, OfficePatterns, VideoPatterns, ArchivePatterns})
    all += std::u16string(list) + u"|";
  return all + u".other";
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
// running at once would take the same folder: they take turns instead.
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

ScanSession::~ScanSession() {
  engine.reset();  // closes the scan log before its folder goes
  if (!historyFolder.empty()) ScanHistory::Instance().RemoveHistoryEntry(historyFolder);
  if (historyLock >= 0) ::close(historyLock);
}

int RunScanSession(const SourceOptions& options, bool deep, ScanSession* session,
                   std::string* error) {
  if (ResolveSource(options, false, &session->source, error) != kErrorSuccess) return 1;
  const ResolvedSource& source = session->source;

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
    else if (deep)
      *error = "the deep scan is not available in this version";
    else if (probe.kind == FileSystemKind::kUnrecognised)
      *error = "no NTFS or FAT file system found at " + where + " — try --deep";
    else
      *error = std::string("found ") + KindName(probe.kind) + " volume at " + where +
               ", but its quick scan is not available in this version";
    return 1;
  }
  std::fprintf(stderr, "pellmoor: found %s volume at %s\n", KindName(probe.kind), where.c_str());

  ScanHistory& history = ScanHistory::Instance();
  session->historyLock = LockHistory(history.scanLogFolder());
  history.BeginHistoryEntry();
  session->historyFolder = history.CurrentHistoryFolder();

  ProgressLine progress("scanning");
  session->engine->SetScanCallbacks(OnScanProgress, nullptr, &progress, 100);
  const int status = session->engine->Scan(nullptr);
  progress.Finish();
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
  const std::u16string filter = patterns.empty() ? AllTypesFilter() : Utf8ToUtf16(patterns);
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
