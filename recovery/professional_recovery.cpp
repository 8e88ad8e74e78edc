/*
 * Coordinates a deep scan of a disk area or an image. A quick file-system engine first lists what
 * the file system knows, and when its allocation map loads, the walk is limited to its free runs.
 * The walk reads chunks and hands each to DispatchChunk, which calls back into OnFileRecord, the
 * folder-sector hooks and Carve. Those hooks feed the rebuilds in deep_ and, outside a replay,
 * note each step in a journal, so that a resumed scan replays the rebuild input before going on
 * from its saved position. Listing, counting, paths and recovery are routed by sourceKind to the
 * engine that produced each record, with carved results merged in.
 */
#include "recovery/professional_recovery.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>

#include "platform/codepage.h"
#include "platform/disk_table.h"
#include "platform/os_error.h"
#include "platform/os_file.h"
#include "engine/dropped_records.h"
#include "engine/engine_status.h"
#include "engine/file_category.h"
#include "engine/folder_tree_recovery.h"
#include "engine/scan_result_store.h"
#include "engine/text_format.h"
#include "fs/ntfs/ntfs_record.h"
#include "carving/carved_runs.h"
#include "recovery/area_cluster_bytes.h"
#include "recovery/combined_listing.h"
#include "recovery/engine_factory.h"
#include "recovery/medium_fingerprint.h"
#include "storage/area_open.h"

namespace pellmoor {

namespace {

// The remaining time is estimated again, and the position saved, this often.
constexpr uint64_t kEstimateIntervalMs = 5000;
// The deep part's percentages run from here upward.
constexpr int kDeepPercentBase = 10;

// History entries are packed: their text is read unit by unit, never
// through a char16_t load at an odd address.
std::u16string HistoryText(const char16_t* field) {
  // The field is copied one unit at a time from raw bytes. At most kHistoryPathChars units are
  // taken, so a field with no zero ends there.
  const auto* bytes = reinterpret_cast<const unsigned char*>(field);
  std::u16string text;
  for (std::size_t n = 0; n < kHistoryPathChars; ++n) {
    char16_t unit = 0;
    std::memcpy(&unit, bytes + n * sizeof(unit), sizeof(unit));
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

}  // namespace

std::u16string CProfessionalRecovery::resumeFolder() const {
  return HistoryText(resumeEntry_.historyFolder);
}

// Where the walk over the area stands.
struct CProfessionalRecovery::Walk {
  // True when only the quick engine's free runs are walked. When false, the whole area is walked
  // as one range.
  bool rangeMode = false;
  uint64_t rangeStart = 0;  // relative to the area start
  uint64_t rangeLength = 0;
  // Counts the sectors of the current range passed so far. It can exceed rangeLength when a carved
  // file ran past the range's end.
  uint64_t rangeDone = 0;
  // Counts in sectors. In range mode, done counts free sectors and total is the RangeTotal sum,
  // not the area size.
  uint64_t done = 0;
  uint64_t doneAtStart = 0;  // a resumed scan's rate counts this run only
  uint64_t total = 0;
  // Stays -1 until UpdateEstimate makes a first estimate.
  int32_t secondsLeft = -1;
  // These ticks come from TickMs and are all set together when the walk starts.
  uint64_t startMs = 0;
  uint64_t lastEstimateMs = 0;
  uint64_t lastCheckpointMs = 0;
};

CProfessionalRecovery::CProfessionalRecovery() = default;

CProfessionalRecovery::~CProfessionalRecovery() {
  quick_.reset();
  CloseReader(&reader_.handle);
}

int CProfessionalRecovery::OpenQuickEngine(std::unique_ptr<IFileRecoveryParse> engine,
                                           FileSystemKind kind) {
  // The quick engine may be null when its area was not recognised. A list callback set before the
  // open is passed on here.
  quick_ = std::move(engine);
  quickKind_ = kind;
  if (quick_ && listCallback_) quick_->SetListCallback(listCallback_, listContext_);
  return kErrorSuccess;
}

int CProfessionalRecovery::OpenImage(const char16_t* imagePath, char16_t driveLetter) {
  if (!imagePath) return openStatus_ = kErrorInvalidParameter;
  imagePath_ = imagePath;
  driveLetter_ = driveLetter;
  diskNumber_ = kImageDiskNumber;
  // Images are read as 512-byte sectors, with the area starting at sector 0.
  sectorSize_ = 512;
  areaStart_ = 0;
  CloseReader(&reader_.handle);
  int status = OpenImageReader(Utf16ToUtf8(imagePath_), &reader_);
  // A failed open leaves the area with no sectors.
  areaSectors_ = status == kErrorSuccess ? reader_.totalSectors : 0;
  // A history entry for this image path makes the next Scan resume.
  resume_ = ScanHistory::Instance().FindImageEntry(imagePath_, &resumeEntry_) == 1;
  // All three rebuild engines open the same image. Only the NTFS engine's status joins the result,
  // and only when the reader itself opened.
  for (IFileRecoveryParse* e : {deep_.fat(), deep_.exfat()}) e->OpenImage(imagePath, driveLetter);
  if (IFileRecoveryParse* e = deep_.ntfs()) {
    const int ntfsStatus = e->OpenImage(imagePath, driveLetter);
    if (status == kErrorSuccess) status = ntfsStatus;
  }
  AreaProbe probe;
  // The quick engine is chosen by probing the image in quick mode. An unrecognised area gives no
  // quick engine, and the deep walk then reads the whole area.
  auto quick = CreateEngineForImage(imagePath_, driveLetter, kScanQuick, &probe);
  OpenQuickEngine(std::move(quick), probe.kind);
  return openStatus_ = status;
}

int CProfessionalRecovery::OpenDisk(int diskNumber, uint64_t startSector, uint64_t sectorCount,
                                    char16_t driveLetter) {
  imagePath_.clear();
  driveLetter_ = driveLetter;
  diskNumber_ = static_cast<uint32_t>(diskNumber);
  areaStart_ = startSector;
  areaSectors_ = sectorCount;
  // The size is 512 unless OpenDiskArea, which is given its address, sets another.
  sectorSize_ = 512;
  // The disk is only read: a recovery never writes to its source.
  std::string device;
  // The device path is also used in the fingerprint. When resolving fails, it stays empty.
  int status = ResolveDevicePath(PhysicalDrivePath(diskNumber), &device);
  CloseReader(&reader_.handle);
  if (status == kErrorSuccess) status = OpenDiskArea(diskNumber, &reader_, &sectorSize_);
  ScanHistory& history = ScanHistory::Instance();
  // FindDiskEntry answering 1 means a saved scan of this area exists.
  resume_ = history.FindDiskEntry(diskNumber_, startSector, sectorCount, driveLetter,
                                  &resumeEntry_) == 1;
  // A fingerprint is taken on every disk open, resumed or not, and saved with the history at each
  // checkpoint.
  mediumFingerprint_ = MediumFingerprint(reader_, device, areaStart_, sectorSize_);
  if (resume_ && !SameMedium(HistoryText(resumeEntry_.historyFolder), mediumFingerprint_)) {
    // Another medium under the same number: its saved scan is of no use here.
    history.RemoveHistoryEntry(HistoryText(resumeEntry_.historyFolder));
    resume_ = false;
  }
  for (IFileRecoveryParse* e : {deep_.fat(), deep_.exfat()})
    e->OpenDisk(diskNumber, startSector, sectorCount, driveLetter);
  if (IFileRecoveryParse* e = deep_.ntfs()) {
    const int ntfsStatus = e->OpenDisk(diskNumber, startSector, sectorCount, driveLetter);
    if (status == kErrorSuccess) status = ntfsStatus;
  }
  AreaProbe probe;
  auto quick = CreateEngineForDisk(diskNumber, startSector, sectorCount, driveLetter, kScanQuick, &probe);
  OpenQuickEngine(std::move(quick), probe.kind);
  return openStatus_ = status;
}

int CProfessionalRecovery::SetScanCallbacks(ScanProgressCallback progress, MessageCallback message,
                                            void* context, int) {
  progress_ = progress;
  message_ = message;
  context_ = context;
  if (quick_) quick_->SetScanCallbacks(progress, message, context, kQuickScale);
  for (IFileRecoveryParse* e : {deep_.fat(), deep_.exfat(), deep_.ntfs()})
    if (e) e->SetScanCallbacks(progress, message, context, kDeepScale);
  carver_.SetScanCallbacks(progress, message, context, kDeepScale);
  return kErrorSuccess;
}

void CProfessionalRecovery::SetScanStartNotice(DeepScanStartNotice notice, void* context) {
  startNotice_ = notice;
  startNoticeContext_ = context;
}

int CProfessionalRecovery::OpenDeepLogs(const std::u16string& folder, uint64_t resumeSector,
                                        bool rebuild) {
  std::u16string carvedLog, fatLog, exfatLog, ntfsLog;
  const std::string journalPath = Utf16ToUtf8(folder + kRebuildJournalName);
  uint64_t journalBytes = 0;
  bool replay = false;
  journalNote_.clear();
  if (resume_) {
    FindLogInFolder(u"Pro_Fat_", folder, &fatLog);
    FindLogInFolder(u"Pro_Exfat_", folder, &exfatLog);
    FindLogInFolder(u"Pro_Ntfs_", folder, &ntfsLog);
    if (FindLogInFolder(u"File_Type_", folder, &carvedLog) == kErrorSuccess)
      CFileTypeRecovery::DropRecordsFrom(folder + carvedLog, resumeSector);
    if (rebuild) {
      // A null visitor is passed here, so this call only classifies the journal and learns
      // journalBytes. The visiting replay comes after the engines are opened.
      const int journal = ReadRebuildJournal(journalPath, JournalArea(), resumeSector, nullptr,
                                             &journalBytes);
      replay = journal == kJournalReadable;
      if (journal == kJournalDamaged)
        journalNote_ = {ScanNote{ScanNoteKind::kSavedSectorsUnreadable, {}}};
    }
    // The rebuilds write their logs again from the sectors handed to them.
    if (replay)
      for (const std::u16string* log : {&fatLog, &exfatLog, &ntfsLog})
        if (!log->empty()) ScanResultStore::RemoveLog(folder + *log);
  }
  // A fresh scan, or a resume whose carver log is gone, gets a new log named from the area start
  // and the local time.
  if (carvedLog.empty()) carvedLog = FileTypeScanLogName(areaStart_, LocalTimeNow());
  const int status =
      imagePath_.empty()
          ? carver_.OpenForCarving(sectorSize_, static_cast<int>(diskNumber_), carvedLog, driveLetter_)
          : carver_.OpenImageForCarving(sectorSize_, carvedLog, driveLetter_, imagePath_);
  if (listCallback_) carver_.SetListCallback(listCallback_, listContext_);
  // A carver that fails to open stops here, before any rebuild or the journal is touched.
  if (status != kErrorSuccess) return status;
  deep_.BeginFatDeepScan(fatLog.empty() ? nullptr : fatLog.c_str());
  deep_.BeginExfatDeepScan(exfatLog.empty() ? nullptr : exfatLog.c_str());
  deep_.BeginNtfsDeepScan(ntfsLog.empty() ? nullptr : ntfsLog.c_str());
  deep_.SeedBootGeometry();
  carver_.BeginCarvingRun();

  // The journal goes on only while it holds every sector handed so far; a
  // journal that cannot be taken over is removed, so that no later resume
  // takes half a story for the whole.
  journal_.Close();
  rebuildsReplayed_ = false;
  if (!resume_ || replay) {
    // A fresh scan opens the journal from 0 bytes. A replay opens it at journalBytes, the readable
    // length found above.
    journal_.Open(journalPath, JournalArea(), replay ? journalBytes : 0);
  } else if (rebuild) {
    std::error_code ec;
    std::filesystem::remove(journalPath, ec);
  }
  if (replay) {
    ReplayRebuildJournal(journalPath, resumeSector);
    // Scan reads this flag to decide whether the rebuilds must be finished even when nothing new
    // was read.
    rebuildsReplayed_ = true;
  }
  return kErrorSuccess;
}

void CProfessionalRecovery::ReplayRebuildJournal(const std::string& journalPath,
                                                 uint64_t resumeSector) {
  // Read in chunks as the scan reads: the records of one MFT stretch or the
  // sectors of one folder share a read.
  const uint32_t perChunk = kChunkBytes / sectorSize_;
  const uint32_t recordBytes = ExpectedFileRecordBytes(sectorSize_);
  // A record spans at least one sector. For example, recordBytes 1024 with 512-byte sectors gives
  // 2, and a record smaller than a sector gives 1.
  const uint32_t recordSectors = std::max<uint32_t>(1, recordBytes / sectorSize_);
  const uint64_t areaEnd = areaStart_ + areaSectors_;
  std::vector<uint8_t> window(kChunkBytes);
  uint64_t windowFirst = 0, windowSectors = 0;
  std::vector<uint8_t> single(uint64_t{recordSectors} * sectorSize_);
  replaying_ = true;
  auto visit = [&](const RebuildStep& step) {
    const uint32_t needed = step.kind == RebuildStepKind::kFileRecord ? recordSectors : 1;
    const uint8_t* bytes = nullptr;
    // The window is read again from the step's sector whenever the needed sectors are not all
    // inside it, so steps close together share one read. The count is capped at the area end: a
    // step 10 sectors before the end reads 10.
    if (step.sector < windowFirst || step.sector + needed > windowFirst + windowSectors) {
      uint32_t got = 0;
      const auto count = static_cast<uint32_t>(std::min<uint64_t>(perChunk, areaEnd - step.sector));
      ReadSectors(count, reader_, window.data(), step.sector, sectorSize_, &got);
      windowFirst = step.sector;
      windowSectors = got;
    }
    if (step.sector + needed <= windowFirst + windowSectors) {
      bytes = window.data() + (step.sector - windowFirst) * sectorSize_;
    } else {
      // A record at the area's end was read past it.
      uint32_t got = 0;
      ReadSectors(needed, reader_, single.data(), step.sector, sectorSize_, &got);
      if (got == needed) bytes = single.data();
    }
    if (!bytes) return;  // unreadable now: the rebuild goes without it
    switch (step.kind) {
      case RebuildStepKind::kFileRecord: OnFileRecord(bytes, recordBytes, step.sector); break;
      case RebuildStepKind::kFolderStart: OnFolderStart(bytes, step.sector); break;
      case RebuildStepKind::kFolderSector: OnFolderSector(bytes, step.sector); break;
      case RebuildStepKind::kExfatDirectorySector: OnExfatDirectorySector(bytes, step.sector); break;
    }
  };
  uint64_t keptBytes = 0;
  try {
    ReadRebuildJournal(journalPath, JournalArea(), resumeSector, visit, &keptBytes);
  } catch (...) {
    // As in the scan itself: what could not be handed on is passed over, and said.
    if (journalNote_.empty())
      journalNote_ = {ScanNote{ScanNoteKind::kSavedSectorsNotHandedOn, {}}};
  }
  // Cleared after an exception as well, because the catch above swallows it.
  replaying_ = false;
}

ScanNoteList CProfessionalRecovery::rebuildNotes() const {
  // Notes join in this order: the rebuild engines, then the journal note, then the count of chunks
  // that could not be dispatched.
  ScanNoteList notes = deep_.Notes();
  AppendNotes(&notes, journalNote_);
  AppendNotes(&notes, droppedChunks_.Note(ScanNoteKind::kSectorChunksDropped));
  return notes;
}

// The sum of the free runs the quick engine's allocation map offers.
uint64_t CProfessionalRecovery::RangeTotal() {
  uint64_t total = 0;
  uint64_t position = 0;
  // Each free run from position on is taken in turn, and the walk steps past it. A zero length or
  // a run behind position ends the loop. Example: runs [0,100) and [300,350) total 150.
  while (position < areaSectors_) {
    uint64_t at = position, length = 0;
    quick_->NextFreeRange(&at, &length);
    if (length == 0 || at < position) break;
    total += length;
    position = at + length;
  }
  return total;
}

void CProfessionalRecovery::UpdateEstimate(Walk& w) {
  const uint64_t now = TickMs();
  if (now - w.lastEstimateMs < kEstimateIntervalMs) return;
  w.lastEstimateMs = now;
  const uint64_t elapsed = (now - w.startMs) / 1000;
  // No estimate is made within the first second, which keeps the division defined.
  if (elapsed == 0) return;
  // The rate counts this run only: (done − doneAtStart) × sector size ÷ whole seconds. Example:
  // 200000 sectors of 512 bytes in 10 s gives 10240000 B/s, so 1000000 sectors left take 512000000
  // ÷ 10240000 = 50 s.
  uint64_t speed = uint64_t{sectorSize_} * (w.done - w.doneAtStart) / elapsed;
  // A rate of zero is taken as 1. The estimate is then large and capped at INT32_MAX.
  if (speed == 0) speed = 1;
  const uint64_t left = (w.total > w.done ? w.total - w.done : 0) * sectorSize_ / speed;
  w.secondsLeft = static_cast<int32_t>(std::min<uint64_t>(left, INT32_MAX));
}

void CProfessionalRecovery::Checkpoint(Walk& w, const std::u16string& folder) {
  const uint64_t now = TickMs();
  // The first save falls one interval after the walk starts, because lastCheckpointMs is set at
  // that moment.
  if (now - w.lastCheckpointMs < checkpointIntervalMs_) return;
  w.lastCheckpointMs = now;
  // What was found so far reaches the disk before the position that covers it.
  carver_.FlushLog();
  journal_.Flush();
  SaveHistory(w, folder);
}

int CProfessionalRecovery::ReportProgress(const Walk& w) {
  if (!progress_) return 0;
  // Example: 50 of 200 sectors gives 25 + 10 = 35. With a total of zero, only the base is
  // reported. A nonzero callback return stops the walk.
  const uint64_t percent = w.total ? w.done * 100 / w.total + kDeepPercentBase : kDeepPercentBase;
  return progress_(context_, static_cast<int>(std::min<uint64_t>(percent, INT32_MAX)), kDeepScale,
                   w.secondsLeft, w.done, w.total, GetEntryCount());
}

void CProfessionalRecovery::SaveHistory(const Walk& w, const std::u16string& folder) {
  // Only disk scans save a fingerprint. Image entries are found by their path.
  if (imagePath_.empty()) SaveMediumFingerprint(folder, mediumFingerprint_);
  ScanHistory::Instance().SaveHistoryEntry(driveLetter_, diskNumber_, areaStart_, areaSectors_,
                                           w.rangeStart, w.rangeLength, w.rangeDone, w.done,
                                           GetEntryCount(), folder, imagePath_);
}

int CProfessionalRecovery::Scan(const char16_t*) {
  // Without an open reader, the open's error is returned, or kErrorNotReady when the open gave
  // none.
  if (reader_.handle == kInvalidHandle) return openStatus_ ? openStatus_ : kErrorNotReady;
  // Cached carved verdicts and replaced rebuilt records belong to one scan, so they start empty
  // here.
  carvedVerdicts_.reset();
  replacedRebuilt_.clear();
  unreadableSectors_ = 0;
  droppedChunks_.Reset();
  ScanHistory& history = ScanHistory::Instance();
  // resume_ is cleared once the logs are open, so resumed holds the value for the whole scan.
  const bool resumed = resume_;
  std::u16string folder;
  if (resumed) {
    folder = HistoryText(resumeEntry_.historyFolder);
  } else {
    // A new history entry is taken. Early failures and cancels below give its number back.
    history.BeginHistoryEntry();
    folder = history.CurrentHistoryFolder();
  }

  // The quick pass lists what the file system still knows and tells which
  // space is free. A file system too damaged for it is read whole instead.
  bool rangeMode = false;
  if (quick_) {
    quick_->SetScanCallbacks(progress_, nullptr, context_, kQuickScale);
    rangeMode = quick_->LoadAllocationBitmap() == kErrorSuccess &&
                quickKind_ != FileSystemKind::kExt;  // the ext placeholder offers no runs
    std::u16string fastLog;
    // A resumed scan reopens the quick engine's log, found by its Fast_ prefix.
    const bool reopen = resumed && FindLogInFolder(u"Fast_", folder, &fastLog) == kErrorSuccess;
    const int status = quick_->Scan(reopen ? fastLog.c_str() : nullptr);
    if (status == kStatusCancelled) {
      // A cancelled fresh scan gives its number back. A resumed one keeps its entry.
      if (!resumed) history.GiveBackNumber();
      return status;
    }
    if (status != kErrorSuccess) {
      // A quick pass that fails for another reason is dropped. The walk then covers the whole
      // area, and the listing has no file-system part.
      quick_.reset();
      rangeMode = false;
    }
  }

  // A photo that breaks off is looked for on in later clusters that the
  // free-space map (where there is one) counts free.
  std::function<bool(uint64_t)> isFree;
  if (rangeMode) {
    // A sector counts as free only when NextFreeRange, asked from that sector, answers a run that
    // begins at it. Sectors before the area, or any sector once the quick engine is gone, count as
    // free.
    isFree = [this](uint64_t sector) {
      if (!quick_ || sector < areaStart_) return true;
      const uint64_t inArea = sector - areaStart_;
      uint64_t at = inArea, length = 0;
      quick_->NextFreeRange(&at, &length);
      return length > 0 && at == inArea;
    };
  }
  carver_.SetClusterLayout(AreaClusterBytes(reader_, areaStart_, sectorSize_), std::move(isFree));

  Walk w;
  w.rangeMode = rangeMode;
  if (rangeMode) {
    w.total = RangeTotal();
    // The walk starts at the first free run from sector 0, since rangeStart is still 0 here.
    quick_->NextFreeRange(&w.rangeStart, &w.rangeLength);
  } else {
    w.total = areaSectors_;
    w.rangeLength = areaSectors_;
  }
  if (resumed) {
    // A resumed scan takes its saved position. done is capped at the total counted this time.
    w.rangeStart = resumeEntry_.rangeStart;
    w.rangeLength = resumeEntry_.rangeLength;
    w.rangeDone = resumeEntry_.rangeDone;
    const uint64_t totalDone = resumeEntry_.totalDone;  // packed field: copied before std::min binds it
    w.done = std::min(totalDone, w.total);
  }
  w.doneAtStart = w.done;
  // This is the absolute sector where the walk goes on. Example: area at 2048, range start 1000
  // and 200 done give 3248.
  const uint64_t resumeSector = areaStart_ + w.rangeStart + w.rangeDone;
  // A resumed scan already at its total replays no rebuilds, so OpenDeepLogs is told not to
  // rebuild.
  const bool finished = resumed && w.done >= w.total;
  if (int status = OpenDeepLogs(folder, resumed ? resumeSector : 0, !finished)) {
    if (!resumed) history.GiveBackNumber();
    return status;
  }
  resume_ = false;  // the saved position is taken over now
  if (startNotice_) {
    DeepScanStart start;
    start.resumed = resumed;
    start.sectorsDone = w.done;
    start.sectorsTotal = w.total;
    start.historyFolder = folder;
    startNotice_(startNoticeContext_, start);
  }

  AdviseSequentialReading(reader_.handle);
  std::vector<uint8_t> buffer(kChunkBytes);
  const uint32_t perChunk = kChunkBytes / sectorSize_;
  w.startMs = w.lastEstimateMs = w.lastCheckpointMs = TickMs();
  int result = kErrorSuccess;
  bool readAny = false;
  // In range mode, the outer loop goes from free run to free run. In whole-area mode, the one
  // range is the area and the loop ends after it.
  while (result == kErrorSuccess) {
    while (w.rangeDone < w.rangeLength) {
      const uint64_t left = w.rangeLength - w.rangeDone;
      const uint32_t chunk = static_cast<uint32_t>(std::min<uint64_t>(perChunk, left));
      const uint64_t first = areaStart_ + w.rangeStart + w.rangeDone;
      uint32_t got = 0;
      // On a short read, got is below chunk, and only the sectors read are dispatched.
      ReadSectors(chunk, reader_, buffer.data(), first, sectorSize_, &got);
      uint64_t step = chunk;
      if (got > 0) {
        readAny = true;
        // These fields carry the walk's state to Carve, which DispatchChunk calls back during this
        // chunk.
        carveDone_ = w.done;
        carveTotal_ = w.total;
        carveSecondsLeft_ = w.secondsLeft;
        carveFound_ = GetEntryCount();
        // When dispatch throws, outcome keeps its constructed values, and the walk goes on from
        // them.
        ChunkOutcome outcome;
        try {
          outcome = DispatchChunk(buffer.data(), got, sectorSize_, first, reader_, *this);
        } catch (...) {
          // A chunk that could not be dispatched is passed over and counted; the scan goes on.
          droppedChunks_.Count();
        }
        if (outcome.status == kStatusCancelled) {
          // Everything before the file being sized is done; a resumed scan starts there.
          step = outcome.sectorsDone;
          result = kStatusCancelled;
        } else {
          // A carved file running past the chunk moves the walk past its end. Example: chunk 256,
          // got 256 and overrun 40 give a step of 296. done still grows by at most the sectors
          // left in the range.
          step = std::max<uint64_t>(chunk, got + outcome.overrun);
        }
      }
      // Unread sectors are counted, except in a cancelled chunk.
      if (got < chunk && result == kErrorSuccess) unreadableSectors_ += chunk - got;
      w.rangeDone += step;
      w.done += std::min(step, left);
      if (result != kErrorSuccess) break;
      UpdateEstimate(w);
      Checkpoint(w, folder);
      if (int r = ReportProgress(w)) {
        result = r;
        break;
      }
    }
    if (result != kErrorSuccess || !w.rangeMode) break;
    uint64_t next = w.rangeStart + w.rangeDone, length = 0;
    quick_->NextFreeRange(&next, &length);
    // The loop stops when no further run exists or the engine answers one behind the current
    // position.
    if (length == 0 || next < w.rangeStart + w.rangeDone) break;
    w.rangeStart = next;
    w.rangeLength = length;
    w.rangeDone = 0;
  }
  // Every free sector was visited or lies inside a carved file.
  if (result == kErrorSuccess) w.done = w.total;

  // A finished scan taken over as it was has nothing new to finish.
  if (readAny || !resumed || rebuildsReplayed_) {
    deep_.FinishFatDeepScan();
    deep_.FinishExfatDeepScan();
    deep_.FinishNtfsDeepScan();
  }
  carver_.FlushLog();
  journal_.Flush();
  if (result == kErrorSuccess && progress_)
    progress_(context_, 100, 100, 0, w.done, w.total, GetEntryCount());
  // History is saved whatever the outcome, so a cancelled or stopped scan resumes from w's
  // position.
  SaveHistory(w, folder);
  journal_.Close();
  return result;
}

// --- DeepSectorSink --------------------------------------------------------

void CProfessionalRecovery::OnFileRecord(const uint8_t* record, uint32_t recordBytes,
                                         uint64_t sector) {
  // The engine fixes the record up in place; the chunk stays as read.
  recordCopy_.assign(record, record + recordBytes);
  // Steps are journaled as they arrive, but not during a replay, which would write them twice.
  if (!replaying_) journal_.Note(RebuildStepKind::kFileRecord, sector);
  deep_.ProcessFoundRecord(recordCopy_.data(), recordCopy_.size(), sector);
}

void CProfessionalRecovery::OnFolderStart(const uint8_t* sector, uint64_t number) {
  if (!replaying_) journal_.Note(RebuildStepKind::kFolderStart, number);
  deep_.AddFolderStart(sector, number);
}

void CProfessionalRecovery::OnFolderSector(const uint8_t* sector, uint64_t number) {
  if (!replaying_) journal_.Note(RebuildStepKind::kFolderSector, number);
  deep_.AddFolderSector(sector, number);
}

void CProfessionalRecovery::OnExfatDirectorySector(const uint8_t* sector, uint64_t number) {
  if (!replaying_) journal_.Note(RebuildStepKind::kExfatDirectorySector, number);
  deep_.AddExfatDirectorySector(sector, number);
}

int CProfessionalRecovery::Carve(const uint8_t* sector, uint32_t length, uint64_t number,
                                 uint64_t* consumed) {
  // The walk state stored before this chunk's dispatch is passed on, and carveFound_ is passed by
  // address.
  return carver_.CarveAt(sectorSize_, sector, length, number, carveDone_, carveTotal_,
                         carveSecondsLeft_, reader_, consumed, &carveFound_);
}

// --- The combined result ---------------------------------------------------

IFileRecoveryParse* CProfessionalRecovery::EngineOf(uint32_t sourceKind) {
  // Every quick source kind goes to the one quick engine, whatever file system it read. Unknown
  // kinds give null, which callers treat as nothing to do.
  switch (sourceKind) {
    case kSourceNtfsQuick:
    case kSourceFatQuick:
    case kSourceExfatQuick:
      return quick_.get();
    case kSourceNtfsDeep:
      return deep_.ntfs();
    case kSourceFatDeep:
      return deep_.fat();
    case kSourceExfatDeep:
      return deep_.exfat();
    case kSourceCarving:
      return &carver_;
    default:
      return nullptr;
  }
}

int CProfessionalRecovery::ListFolder(const FileEntryRecord* folder, int depth,
                                      std::vector<FileEntryRecord>* out) {
  // At the root (null folder, depth 0), every engine's top level is merged, carved verdicts are
  // applied to rebuilt files, and the carved files kept in the combined listing are added. Other
  // folders are listed by the engine that produced them, and carved records have no children.
  if (!out) return kErrorInvalidParameter;
  if (!folder) {
    if (depth != 0) return kErrorInvalidParameter;
    std::vector<FileEntryRecord> all;
    for (IFileRecoveryParse* e : {quick_.get(), deep_.fat(), deep_.exfat(), deep_.ntfs()})
      if (e) e->ListFolder(nullptr, 0, &all);
    ApplyCarvedVerdicts(&all);
    AppendCarvedFilesNotListedElsewhere(&all);
    SortListing(&all);
    out->insert(out->end(), all.begin(), all.end());
    return kErrorSuccess;
  }
  if (folder->sourceKind == kSourceCarving) return kErrorSuccess;
  IFileRecoveryParse* e = EngineOf(folder->sourceKind);
  if (!e) return kErrorSuccess;
  std::vector<FileEntryRecord> children;
  const int status = e->ListFolder(folder, depth, &children);
  ApplyCarvedVerdicts(&children);
  SortListing(&children);
  out->insert(out->end(), children.begin(), children.end());
  return status;
}

// The carved files sit at the top of the tree. One that repeats a file some
// folder lists (at any depth) is left out, as the combined listing leaves it
// out, so a tree recovery writes each file once.
void CProfessionalRecovery::AppendCarvedFilesNotListedElsewhere(std::vector<FileEntryRecord>* out) {
  std::vector<FileEntryRecord> carved;
  carver_.ListFolder(nullptr, 0, &carved);
  if (carved.empty()) return;
  std::vector<FileEntryRecord> combined;
  // The combined by-type listing decides which carved files survive de-duplication.
  ListByType(AllTypesListFilter().c_str(), &combined);
  // A carved record under another name than the carver gave it took a rebuilt
  // file's place (TakeCarvedVerdict): it is written in that file's folder.
  std::unordered_map<uint64_t, std::string> carverNames;
  // Keyed by metaSector, the carved data start. A later carved record at the same start overwrites
  // the name.
  for (const FileEntryRecord& entry : carved) carverNames[uint64_t{entry.metaSector}] = std::string(RecordName(entry));
  std::vector<uint64_t> keptStarts;
  for (const FileEntryRecord& entry : combined) {
    if (entry.sourceKind != kSourceCarving) continue;
    const auto own = carverNames.find(uint64_t{entry.metaSector});
    // Kept only when the combined listing holds the carved record under the carver's own name. One
    // renamed by TakeCarvedVerdict is written in its rebuilt folder instead.
    if (own != carverNames.end() && own->second == RecordName(entry)) keptStarts.push_back(uint64_t{entry.metaSector});
  }
  std::sort(keptStarts.begin(), keptStarts.end());
  for (const FileEntryRecord& entry : carved)
    if (std::binary_search(keptStarts.begin(), keptStarts.end(), uint64_t{entry.metaSector})) out->push_back(entry);
}

void CProfessionalRecovery::ApplyCarvedVerdicts(std::vector<FileEntryRecord>* children) {
  // Read again when the carver found more since (a listing during the scan).
  if (!carvedVerdicts_ || carvedVerdictsOf_ != carver_.GetEntryCount()) {
    carvedVerdictsOf_ = carver_.GetEntryCount();
    carvedVerdicts_.emplace();
    std::vector<FileEntryRecord> carved;
    carver_.ListFolder(nullptr, 0, &carved);
    // Only damaged carved records, or those found in two pieces, carry a verdict. They are keyed
    // by metaSector, which is matched against a rebuilt file's data start.
    for (const FileEntryRecord& entry : carved)
      if (entry.contentState == kContentDamaged || CarvedRunsOf(entry).TwoPieces())
        carvedVerdicts_->emplace(uint64_t{entry.metaSector}, entry);
  }
  if (carvedVerdicts_->empty()) return;
  for (FileEntryRecord& child : *children) {
    // Only rebuilt records whose data start can be found are matched.
    if (!IsRebuiltRecord(child)) continue;
    const auto start = DataStartSector(child, reader_, sectorSize_);
    if (!start) continue;
    const auto carved = carvedVerdicts_->find(*start);
    if (carved != carvedVerdicts_->end()) TakeCarvedVerdict(carved->second, &child);
  }
}

int CProfessionalRecovery::CountFiles(const FileEntryRecord* folder, int depth, uint32_t* count) {
  if (!count) return kErrorInvalidParameter;
  *count = 0;
  if (!folder) {
    if (depth != 0) return kErrorInvalidParameter;
    // The root count sums each engine's own count, carved files included, with no de-duplication.
    for (IFileRecoveryParse* e : {quick_.get(), deep_.fat(), deep_.exfat(), deep_.ntfs(),
                                  static_cast<IFileRecoveryParse*>(&carver_)}) {
      uint32_t n = 0;
      if (e && e->CountFiles(nullptr, 0, &n) == kErrorSuccess) *count += n;
    }
    return kErrorSuccess;
  }
  // Carved records hold no children, so their count is zero.
  if (folder->sourceKind == kSourceCarving) return kErrorSuccess;
  IFileRecoveryParse* e = EngineOf(folder->sourceKind);
  return e ? e->CountFiles(folder, depth, count) : kErrorSuccess;
}

uint64_t CProfessionalRecovery::GetEntryCount() {
  // The raw sum of entries across engines, used for progress and for the history.
  uint64_t count = carver_.GetEntryCount();
  for (IFileRecoveryParse* e : {quick_.get(), deep_.fat(), deep_.exfat(), deep_.ntfs()})
    if (e) count += e->GetEntryCount();
  return count;
}

int CProfessionalRecovery::GetEntryPath(const FileEntryRecord* entry, char16_t* path, int pathChars) {
  if (!entry) return kErrorInvalidParameter;
  // The path is emptied first, so a carved file with no folder answers an empty path and success.
  if (path && pathChars > 0) path[0] = 0;
  if (entry->sourceKind == kSourceCarving) {
    // A carved copy that took a rebuilt file's place is shown in that file's folder.
    const auto replaced = replacedRebuilt_.find(uint64_t{entry->metaSector});
    // The carved record must still carry the rebuilt file's name. Otherwise it is the carver's own
    // file at that start, which has no folder.
    if (replaced == replacedRebuilt_.end() || RecordName(replaced->second) != RecordName(*entry))
      return kErrorSuccess;
    IFileRecoveryParse* e = EngineOf(replaced->second.sourceKind);
    return e ? e->GetEntryPath(&replaced->second, path, pathChars) : kErrorSuccess;
  }
  IFileRecoveryParse* e = EngineOf(entry->sourceKind);
  return e ? e->GetEntryPath(entry, path, pathChars) : kErrorSuccess;
}

int CProfessionalRecovery::Recover(const FileEntryRecord* entry, const char16_t* outputPath,
                                   int depthBase) {
  if (!entry) return kErrorInvalidParameter;
  if (entry->isFolder && IsRebuiltRecord(*entry) && outputPath) {
    // A rebuilt folder is written as it is listed: its files that took the
    // carver's verdict come from the carver, the rest from the rebuild.
    int32_t separators = 0;
    // The depth given to the tree recovery is the output path's separator count minus depthBase,
    // never below 0.
    CountPathSeparators(outputPath, &separators);
    return RecoverFolderTree(
        *entry, Utf16ToUtf8(outputPath), std::max(0, separators - depthBase),
        {[this](const FileEntryRecord& folder, int depth, std::vector<FileEntryRecord>* out) {
           return ListFolder(&folder, depth, out);
         },
         [this](const FileEntryRecord& file, const std::string& path) {
           IFileRecoveryParse* e = EngineOf(file.sourceKind);
           return e ? e->Recover(&file, Utf8ToUtf16(path).c_str(), 0) : kErrorSuccess;
         }});
  }
  IFileRecoveryParse* e = EngineOf(entry->sourceKind);
  return e ? e->Recover(entry, outputPath, depthBase) : kErrorSuccess;
}

int CProfessionalRecovery::NextFreeRange(uint64_t*, uint64_t* sectorCount) {
  // The coordinator offers no free runs of its own.
  return AnswerNoFreeRange(sectorCount);
}

int CProfessionalRecovery::SetListCallback(ListProgressCallback callback, void* context) {
  // The callback is stored as well, so a quick engine opened later and the carver in OpenDeepLogs
  // receive it.
  listCallback_ = callback;
  listContext_ = context;
  for (IFileRecoveryParse* e : {quick_.get(), deep_.fat(), deep_.exfat(), deep_.ntfs(),
                                static_cast<IFileRecoveryParse*>(&carver_)})
    if (e) e->SetListCallback(callback, context);
  return kErrorSuccess;
}

int CProfessionalRecovery::ListByType(const char16_t* extensionFilter,
                                      std::vector<FileEntryRecord>* out) {
  if (!out) return 0;
  // Read to the end when every listing read its whole log (an engine
  // without a log yet has nothing to list); a callback's stop wins.
  int result = kListReadToEnd;
  // The first result that is neither read-to-end nor an unreadable log is kept. An unreadable log
  // counts as read to the end.
  auto note = [&](int r) {
    if (r != kListReadToEnd && r != kListLogUnreadable && result == kListReadToEnd) result = r;
  };
  std::vector<FileEntryRecord> listed;
  for (IFileRecoveryParse* e : {quick_.get(), deep_.fat(), deep_.exfat(), deep_.ntfs()})
    if (e) note(e->ListByType(extensionFilter, &listed));
  std::vector<FileEntryRecord> carved;
  note(carver_.ListByType(extensionFilter, &carved));
  const auto startOf = [this](const FileEntryRecord& entry) {
    return DataStartSector(entry, reader_, sectorSize_);
  };
  // Rebuilt copies of file-system files are dropped first, so carved files are compared only with
  // what remains.
  DropRebuiltCopiesOfListedFiles(startOf, &listed);
  AppendNewCarvedFiles(carved, startOf, &listed, [&](const FileEntryRecord& rebuilt) {
    // The replaced rebuilt record is kept under its data start, the key GetEntryPath looks up with
    // the carved record's metaSector.
    if (const auto start = startOf(rebuilt)) replacedRebuilt_[*start] = rebuilt;
  });
  SortListing(&listed);
  out->insert(out->end(), listed.begin(), listed.end());
  return result;
}

// Always succeeds. The walk uses the quick engine's map, not one of its own.
int CProfessionalRecovery::LoadAllocationBitmap() { return kErrorSuccess; }

int CProfessionalRecovery::ReadEntryData(const FileEntryRecord* entry, char16_t* tempPath,
                                         uint8_t* buffer, uint32_t* bufferSize,
                                         ListProgressCallback callback, void* context) {
  if (!entry) return kErrorInvalidParameter;
  // Routed by sourceKind. An unknown kind answers success with nothing read.
  IFileRecoveryParse* e = EngineOf(entry->sourceKind);
  return e ? e->ReadEntryData(entry, tempPath, buffer, bufferSize, callback, context)
           : kErrorSuccess;
}

}  // namespace pellmoor
