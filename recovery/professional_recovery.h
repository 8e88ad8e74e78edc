#pragma once
// The engine of every deep scan, whatever the file system. It owns a quick
// engine for the area (when the file system is known), the NTFS and FAT
// rebuild engines and the carver; it reads the area once, in 64 KiB chunks
// (only the free space when the quick engine has an allocation map), gives
// every sector to exactly one of them, and presents their results as one.
// Each deep scan is recorded in the scan history so that it can be resumed.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "carving/file_type_recovery.h"
#include "engine/boot_sector.h"
#include "engine/dropped_records.h"
#include "engine/recovery_engine.h"
#include "engine/scan_history.h"
#include "recovery/deep_engines.h"
#include "recovery/rebuild_journal.h"
#include "recovery/sector_dispatcher.h"
#include "storage/sector_reader.h"

namespace pellmoor {

// Told once a deep scan knows its work, before it reads the area.
struct DeepScanStart {
  bool resumed = false;     // continues a saved scan
  uint64_t sectorsDone = 0;  // already done by the saved scan
  uint64_t sectorsTotal = 0;
  std::u16string historyFolder;
};
using DeepScanStartNotice = void (*)(void* context, const DeepScanStart& start);

class CProfessionalRecovery final : public IFileRecoveryParse, private DeepSectorSink {
 public:
  // The share of the progress bar the deep part owns, and the quick pass's.
  static constexpr int kDeepScale = 90;
  static constexpr int kQuickScale = 9;
  static constexpr uint32_t kChunkBytes = 65536;

  CProfessionalRecovery();
  ~CProfessionalRecovery() override;
  CProfessionalRecovery(const CProfessionalRecovery&) = delete;
  CProfessionalRecovery& operator=(const CProfessionalRecovery&) = delete;

  int OpenImage(const char16_t* imagePath, char16_t driveLetter) override;
  int OpenDisk(int diskNumber, uint64_t startSector, uint64_t sectorCount,
               char16_t driveLetter) override;
  int SetScanCallbacks(ScanProgressCallback progress, MessageCallback message, void* context,
                       int progressScale) override;
  int Scan(const char16_t* savedLogName) override;
  int ListFolder(const FileEntryRecord* folder, int depth,
                 std::vector<FileEntryRecord>* out) override;
  int CountFiles(const FileEntryRecord* folder, int depth, uint32_t* count) override;
  uint64_t GetEntryCount() override;
  int GetEntryPath(const FileEntryRecord* entry, char16_t* path, int pathChars) override;
  int Recover(const FileEntryRecord* entry, const char16_t* outputPath, int depthBase) override;
  // An empty run: the free space is walked through the quick engine inside.
  int NextFreeRange(uint64_t* sector, uint64_t* sectorCount) override;
  int SetListCallback(ListProgressCallback callback, void* context) override;
  int ListByType(const char16_t* extensionFilter, std::vector<FileEntryRecord>* out) override;
  int LoadAllocationBitmap() override;
  int ReadEntryData(const FileEntryRecord* entry, char16_t* tempPath, uint8_t* buffer,
                    uint32_t* bufferSize, ListProgressCallback callback, void* context) override;

  // Set by the opens when the history holds a scan of this area that can go on.
  bool resumeFlag() const { return resume_; }
  const HistoryEntry& resumeEntry() const { return resumeEntry_; }
  // Whether the saved scan went through to its end: it is then reused as it
  // is, with nothing to ask. (A scan saved exactly at the end of a free
  // range also reads so; it then goes on, which is what resuming does too.)
  bool resumeLooksFinished() const {
    const uint64_t done = resumeEntry_.rangeDone, length = resumeEntry_.rangeLength;
    return resume_ && done >= length;
  }
  // The history folder of that saved scan (the packed entry's text, copied out).
  std::u16string resumeFolder() const;
  // The user chose to start afresh: the saved scan is not continued.
  void ClearResumeFlag() { resume_ = false; }
  void SetScanStartNotice(DeepScanStartNotice notice, void* context);

  // How often the position is saved while the area is read (5 s by default),
  // so that a scan killed on the way goes on from there.
  void SetCheckpointInterval(uint64_t milliseconds) { checkpointIntervalMs_ = milliseconds; }

  // Sectors that could not be read during the last Scan (skipped chunks).
  uint64_t unreadableSectors() const { return unreadableSectors_; }
  // What the NTFS and FAT rebuilds had to leave out, or could not take over
  // from the saved scan, and chunks the scan passed over; empty when nothing.
  ScanNoteList rebuildNotes() const;
  uint32_t sectorSize() const { return sectorSize_; }

  // The carver's own records, copies of listed files included: what the
  // dispatch found, before the listings leave the copies out.
  IFileRecoveryParse& carver() { return carver_; }

 private:
  void AppendCarvedFilesNotListedElsewhere(std::vector<FileEntryRecord>* out);
  // Rebuilt folders' files take what the carver found at their start
  // (TakeCarvedVerdict); the carved records that have something to say
  // (damaged, or in two pieces) are read once per scan.
  void ApplyCarvedVerdicts(std::vector<FileEntryRecord>* children);
  struct Walk;

  int OpenQuickEngine(std::unique_ptr<IFileRecoveryParse> engine, FileSystemKind kind);
  IFileRecoveryParse* EngineOf(uint32_t sourceKind);
  // resumeSector: where a resumed scan goes on; rebuild: whether the NTFS and
  // FAT rebuilds are brought back to where they stood (a scan not finished).
  int OpenDeepLogs(const std::u16string& historyFolder, uint64_t resumeSector, bool rebuild);
  // Hands the rebuilds the sectors the journal lists before resumeSector.
  void ReplayRebuildJournal(const std::string& journalPath, uint64_t resumeSector);
  RebuildJournalArea JournalArea() const { return {sectorSize_, areaStart_, areaSectors_}; }
  uint64_t RangeTotal();
  int ReportProgress(const Walk& walk);
  void SaveHistory(const Walk& walk, const std::u16string& historyFolder);
  void UpdateEstimate(Walk& walk);
  void Checkpoint(Walk& walk, const std::u16string& historyFolder);

  // DeepSectorSink
  void OnFileRecord(const uint8_t* record, uint32_t recordBytes, uint64_t sector) override;
  void OnFolderStart(const uint8_t* sector, uint64_t number) override;
  void OnFolderSector(const uint8_t* sector, uint64_t number) override;
  void OnExfatDirectorySector(const uint8_t* sector, uint64_t number) override;
  int Carve(const uint8_t* sector, uint32_t length, uint64_t number, uint64_t* consumed) override;

  char16_t driveLetter_ = 0;
  uint32_t sectorSize_ = 512;
  uint32_t diskNumber_ = kImageDiskNumber;
  uint64_t areaStart_ = 0;
  uint64_t areaSectors_ = 0;
  SectorReader reader_;
  int openStatus_ = kErrorNotReady;
  std::u16string imagePath_;
  std::string mediumFingerprint_;  // disks only

  std::unique_ptr<IFileRecoveryParse> quick_;
  FileSystemKind quickKind_ = FileSystemKind::kUnrecognised;
  DeepEngines deep_;
  CFileTypeRecovery carver_;
  std::optional<std::unordered_map<uint64_t, FileEntryRecord>> carvedVerdicts_;
  uint64_t carvedVerdictsOf_ = 0;  // the carved records they were read from
  // Rebuilt records a two-piece carved copy replaced in a listing, by data start:
  // the copy is shown in the rebuilt file's folder.
  std::unordered_map<uint64_t, FileEntryRecord> replacedRebuilt_;

  ScanProgressCallback progress_ = nullptr;
  MessageCallback message_ = nullptr;
  void* context_ = nullptr;
  ListProgressCallback listCallback_ = nullptr;
  void* listContext_ = nullptr;
  DeepScanStartNotice startNotice_ = nullptr;
  void* startNoticeContext_ = nullptr;

  bool resume_ = false;
  // Packed: aligned here so that its UTF-16 paths can be read in place.
  alignas(8) HistoryEntry resumeEntry_{};

  // Progress values CarveAt passes on to the size rules of the chunk at hand.
  uint64_t carveDone_ = 0;
  uint64_t carveTotal_ = 0;
  int32_t carveSecondsLeft_ = -1;
  uint64_t carveFound_ = 0;
  std::vector<uint8_t> recordCopy_;
  RebuildJournalWriter journal_;
  bool replaying_ = false;      // the journal's own sectors are handed again
  bool rebuildsReplayed_ = false;
  ScanNoteList journalNote_;  // at most one
  uint64_t unreadableSectors_ = 0;
  DroppedRecords droppedChunks_;  // chunks the dispatch failed on, passed over
  uint64_t checkpointIntervalMs_ = 5000;
};

}  // namespace pellmoor
