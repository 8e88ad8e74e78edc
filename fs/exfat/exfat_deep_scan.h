#pragma once
// The folder rebuild of the exFAT deep engine: entry sets found in directory
// sectors anywhere (handed over in ascending order) become records of the
// scan's store, and folders are linked by the first cluster of each folder's
// entry set: a folder's data is one run from that cluster, and the cluster a
// set lies in names the folder that holds it. A directory cluster whose
// folder's own entry did not survive becomes "LostFolder<cluster>" in the
// root (with the clusters that continue it: those that follow a full one).
// Sectors map to clusters through the area's exFAT boot region (a
// reformat keeps the layout of the same card); without one nothing is rebuilt.
//
// Memory is bounded: the folders seen and the files waiting for their
// folder count against one budget; what would pass it is left out and
// counted, and memoryNote() says so.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "engine/file_entry_record.h"
#include "engine/scan_result_store.h"
#include "fs/exfat/exfat_boot_params.h"
#include "fs/exfat/exfat_entry_set.h"
#include "engine/memory_budget.h"
#include "storage/sector_reader.h"

namespace pellmoor {

class ExfatDeepScan {
 public:
  ExfatDeepScan(const SectorReader* reader, uint32_t sectorSize, char16_t driveLetter);

  void SetStore(ScanResultStore* store) { store_ = store; }
  // A budget of its own (tests, fuzzing), or the deep scan's shared one.
  void SetBudget(uint64_t bytes) { budget_.UseOwnBudget(bytes); }
  void DrawFrom(MemoryBudget* shared) { budget_.DrawFrom(shared); }
  // The layout of the area's boot region, at volumeStart (absolute sectors of
  // sectorSize); the sector size must be the volume's.
  // knownFolderClusters: the clusters of the folders the volume's own tree
  // still reaches; their entries are the quick listing's and are not rebuilt.
  void SeedGeometry(const ExfatBootParams& params, uint64_t volumeStart,
                    std::set<uint32_t> knownFolderClusters = {});
  bool hasGeometry() const { return geometry_.has_value(); }

  // One sector of sectorSize bytes at an absolute sector; ascending order.
  // A set cut by the sector's end is read whole from the reader.
  void AddDirectorySector(std::span<const uint8_t> sector, uint64_t absoluteSector);
  // Links what was found into folders and writes them to the store.
  void Finish();

  ScanNoteList memoryNote() const;
  uint32_t rootCluster() const { return geometry_ ? geometry_->rootCluster : 0; }

 private:
  struct FolderFound {
    FileEntryRecord record;
    uint32_t holderCluster = 0;  // the directory cluster its entry set lies in
    uint64_t clusters = 1;       // its data run
  };
  // What was seen of a directory cluster: a folder's later cluster follows
  // one that is full (every sector entries, no end mark).
  struct DirectoryCluster {
    uint32_t sectors = 0;
    bool ended = false;
  };
  struct FileWaiting {
    uint32_t recordIndex = 0;
    uint32_t holderCluster = 0;
  };

  std::optional<uint32_t> ClusterOf(uint64_t absoluteSector) const;
  void TakeSet(const ExfatEntrySet& set, uint64_t setSector, uint32_t holderCluster);
  bool Reserve(uint64_t bytes, uint64_t* leftOut);
  // The folder whose run holds a directory cluster: its first cluster.
  std::optional<uint32_t> OwnerOf(uint32_t cluster) const;
  // The folder key children of a holder cluster are stored under.
  FolderKey KeyOfHolder(uint32_t holderCluster);
  uint32_t DepthOf(uint32_t folderCluster);
  uint32_t LostRunStart(uint32_t cluster) const;

  const SectorReader* reader_;
  uint32_t sectorSize_;
  char16_t driveLetter_;
  ScanResultStore* store_ = nullptr;
  std::optional<ExfatBootParams> geometry_;
  uint64_t volumeStart_ = 0;

  std::map<uint32_t, FolderFound> folders_;  // by first cluster
  std::vector<FileWaiting> files_;
  std::map<uint32_t, DirectoryCluster> directoryClusters_;
  std::set<uint32_t> knownFolderClusters_;
  std::map<uint32_t, uint32_t> depths_;
  std::map<uint32_t, bool> lostWritten_;

  BudgetDraws budget_;
  uint64_t filesLeftOut_ = 0;
  uint64_t foldersLeftOut_ = 0;
  uint64_t sectorsLeftOut_ = 0;
};

}  // namespace pellmoor
