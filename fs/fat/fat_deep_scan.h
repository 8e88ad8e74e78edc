#pragma once
// The folder rebuild of the FAT deep engine: turns folder starts and other
// directory sectors, handed over in ascending sector order, into records of
// the scan's store. It never reads a FAT: layouts come from the "." entries,
// a folder's later clusters are tied to it by the order in which a FAT driver
// fills them, and files seen before any layout could place them wait.
//
// Memory is bounded: everything kept between sectors (sectors and files that
// wait, folders seen, cut long names) counts against one budget; what would
// pass it is left out and counted, and memoryNote() says so.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/file_entry_record.h"
#include "engine/scan_result_store.h"
#include "engine/memory_budget.h"
#include "fs/fat/fat_boot_params.h"
#include "fs/fat/fat_folder_walk.h"
#include "fs/fat/fat_table.h"
#include "fs/fat/fat_geometry.h"
#include "storage/sector_reader.h"

namespace pellmoor {

class FatDeepScan {
 public:
  // The reader is the whole disk or image, read in sectors of sectorSize.
  FatDeepScan(const SectorReader* reader, uint32_t sectorSize, uint64_t areaStart,
              char16_t driveLetter);
  ~FatDeepScan();
  FatDeepScan(const FatDeepScan&) = delete;
  FatDeepScan& operator=(const FatDeepScan&) = delete;

  void SetStore(ScanResultStore* store) { store_ = store; }
  // A budget of its own (tests, fuzzing), or the deep scan's shared one.
  void SetBudget(uint64_t bytes) { budget_.UseOwnBudget(bytes); }
  void DrawFrom(MemoryBudget* shared) { budget_.DrawFrom(shared); }
  // A layout read from the area's boot sector; it must come first. With the
  // boot sector's fields, a lost folder whose parent still lives on that
  // volume is named from the parent's entry, read along its FAT chain.
  void SeedBootGeometry(const FatGeometry& geometry, uint32_t rootCluster,
                        const FatBootParams* bootParams = nullptr);

  void AddFolderStart(std::span<const uint8_t> sector, uint64_t absoluteSector);
  void AddFolderSector(std::span<const uint8_t> sector, uint64_t absoluteSector);
  void Finish();

  uint32_t rootCluster() const { return rootCluster_; }
  const FatGeometryList& geometries() const { return geometries_; }
  // Empty, or what the memory budget made the scan leave out.
  ScanNoteList memoryNote() const;

 private:
  // One stretch of directory data: the cluster it lies in, the folder whose
  // entries it holds (the cluster itself, or the folder it continues), its
  // layout (-1: none yet) and the sector where it began.
  struct DirRun {
    int geometry = -1;
    uint32_t cluster = 0;
    uint32_t parent = 0;
    uint64_t sector = 0;
    uint32_t sectors = 1;  // sectors that belong to it from `sector` on
  };
  // A long-name run cut off by the end of the data, waiting for its rest.
  struct CutName {
    uint8_t checksum = 0;
    DirRun run;
    uint64_t lastSector = 0;  // the sector whose end cut it
    std::vector<uint8_t> bytes;
  };
  struct DataOutcome {
    bool terminated = false;  // a zero entry ended the folder
    std::optional<CutName> cut;
  };
  struct SeenFolder {
    FileEntryRecord record;
    int geometry = -1;
    uint32_t parent = 0;
  };
  struct ContentFolder {
    int geometry = -1;
    uint64_t sector = 0;
  };
  struct PendingFile {
    bool placed = false;
    FileEntryRecord record;
    uint32_t folderCluster = 0;
    uint64_t sector = 0;
  };
  struct PendingSector {
    bool used = false;
    std::vector<uint8_t> bytes;
  };
  // A folder whose last cluster seen was full: its next cluster may follow.
  struct OpenFolder {
    uint32_t folder = 0;
    uint32_t lastCluster = 0;
  };

  // Directory data and what follows from it.
  // lastSector: the absolute sector the bytes end in.
  DataOutcome ProcessData(std::span<const uint8_t> bytes, const DirRun& run, uint64_t lastSector);
  void ProcessRun(std::span<const uint8_t> bytes, const DirRun& run, uint64_t lastSector);
  // A sector that continues a cut long name: joined to it and taken as the
  // same folder's data; *runOut becomes the run this sector begins, if any.
  void ProcessContinuation(CutName cut, std::span<const uint8_t> bytes, uint64_t absolute,
                           std::optional<DirRun>* runOut);
  void ContinueCutNames(std::optional<CutName> cut);
  std::optional<CutName> TakeContinuedName(std::span<const uint8_t> bytes, uint64_t absolute);
  DirRun RunStartingAt(const ClusterStart& start, uint64_t absolute,
                       std::span<const uint8_t> bytes);
  void FolderEntry(const uint8_t* entry, const std::string& name, const DirRun& run,
                   uint32_t parent);
  void FileEntry(const uint8_t* entry, const std::string& name, const DirRun& run,
                 uint32_t parent);
  void FillRecord(const uint8_t* entry, const std::string& name, int geometry, uint64_t sector,
                  FileEntryRecord* record) const;
  void ApplyGeometry(int geometry, FileEntryRecord* record) const;
  bool FitsOnDisk(const FileEntryRecord& record, int geometry) const;
  void StoreFile(const FileEntryRecord& record, uint32_t parent, int geometry, uint64_t sector);

  // Layouts and the files that waited for one.
  int LearnGeometry(uint32_t cluster, uint64_t sector);
  void PlacePendingFiles(int geometry);
  void PlaceHeldFolderSectors(int geometry);
  int GeometryOfFolderStart(std::span<const uint8_t> bytes, uint64_t absolute, uint32_t cluster);
  bool BeginsFolder(int geometry, uint32_t cluster);
  void PlaceFile(PendingFile& pending, int geometry);
  void DropPlacedFiles();

  // Disk lookups under a layout.
  std::optional<uint32_t> DotDotOf(int geometry, uint32_t cluster);
  bool IsFolderCluster(uint32_t cluster, int geometry);
  FolderKey ParentKey(uint32_t parent, int geometry);
  uint32_t FolderDepth(uint32_t cluster, int geometry);
  FatFolderWalk& WalkFor(int geometry);
  ContentState CheckContent(const std::string& name, int geometry, uint32_t firstCluster);

  // Finishing.
  void ResolvePendingSectors();
  void PlaceRemainingFiles();
  void CompleteFolderChains();
  void WriteFolders();
  const FileEntryRecord* EntryInLiveParent(uint32_t cluster, uint32_t parent, int geometry);

  // Memory budget: false (and the item counted as left out) when it is spent.
  bool Reserve(uint64_t bytes, uint64_t* leftOut);
  void ReleaseSector(PendingSector& pending);

  const SectorReader* reader_;
  uint32_t sectorSize_;
  uint64_t areaStart_;
  uint64_t diskSectors_;
  char16_t driveLetter_;
  ScanResultStore* store_ = nullptr;
  uint32_t rootCluster_ = 2;

  FatGeometryList geometries_;
  std::vector<GeometryAnchor> anchors_;
  std::map<uint32_t, SeenFolder> deepFolderMap_;
  std::map<uint32_t, ContentFolder> contentFolders_;
  std::vector<PendingFile> pendingFiles_;
  std::map<uint64_t, PendingSector> pendingSectors_;
  std::deque<CutName> pendingLongNames_;
  std::optional<DirRun> currentRun_;
  std::optional<DirRun> finishingRun_;
  std::vector<std::vector<OpenFolder>> openFolders_;       // per layout
  std::map<std::pair<int, uint32_t>, uint32_t> continues_;  // (layout, cluster) -> folder
  std::map<std::pair<int, uint32_t>, uint32_t> depths_;
  std::map<int, bool> rootIsFolder_;  // per layout: whether the root cluster begins a folder
  std::vector<std::unique_ptr<FatFolderWalk>> walks_;       // per layout, made on first use
  std::vector<uint8_t> sector_;
  std::optional<FatBootParams> bootParams_;
  std::unique_ptr<FatTable> bootFat_;
  std::unique_ptr<FatFolderWalk> bootWalk_;
  std::set<uint32_t> bootWalked_;

  BudgetDraws budget_;
  uint64_t sectorsLeftOut_ = 0;
  uint64_t filesLeftOut_ = 0;
  uint64_t foldersLeftOut_ = 0;
  uint64_t namesLeftOut_ = 0;
};

}  // namespace pellmoor
