/*
 * Rebuilds folders from exFAT entry sets found in directory sectors that the volume's own tree no
 * longer reaches. AddDirectorySector maps each sector to its cluster, records whether that cluster
 * is full or ended, and parses the sets in it. TakeSet keeps folders in folders_ by first cluster,
 * and it appends files to the store at once while their parent link waits in files_. Finish runs
 * after all sectors. KeyOfHolder turns each holder cluster into the key of the folder whose run
 * covers it, or of a lost folder written on first use, and then the found folders are written.
 * SeedGeometry must come first, and each kept folder, file and directory cluster first draws on
 * the memory budget.
 */
#include "fs/exfat/exfat_deep_scan.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "engine/lost_folder_name.h"
#include "fs/exfat/exfat_record.h"
#include "platform/os_error.h"

namespace pellmoor {

namespace {

// The longest set (19 entries) read past a sector that cuts one.
constexpr uint32_t kLongestSetBytes = (kExfatMaxSecondaries + 1) * kExfatEntryBytes;
// What one kept folder or waiting file costs, with its map or vector slot.
constexpr uint64_t kFolderCost = 420;
constexpr uint64_t kFileCost = 8;
constexpr uint64_t kClusterCost = 48;

}  // namespace

ExfatDeepScan::ExfatDeepScan(const SectorReader* reader, uint32_t sectorSize, char16_t driveLetter)
    : reader_(reader), sectorSize_(sectorSize), driveLetter_(driveLetter) {}

void ExfatDeepScan::SeedGeometry(const ExfatBootParams& params, uint64_t volumeStart,
                                 std::set<uint32_t> knownFolderClusters) {
  // A boot region of another sector size would map sectors to the wrong clusters; without geometry
  // no sector maps to a cluster and Finish does nothing.
  if (params.bytesPerSector != sectorSize_) return;
  geometry_ = params;
  volumeStart_ = volumeStart;
  knownFolderClusters_ = std::move(knownFolderClusters);
}

std::optional<uint32_t> ExfatDeepScan::ClusterOf(uint64_t absoluteSector) const {
  if (!geometry_) return std::nullopt;
  const uint64_t heap = volumeStart_ + geometry_->clusterHeapOffset;
  if (absoluteSector < heap) return std::nullopt;
  // With the heap at volume sector 2048 and 8 sectors per cluster, sector 2065 gives 17 / 8 + 2 =
  // cluster 4.
  const uint64_t cluster = (absoluteSector - heap) / geometry_->sectorsPerCluster + 2;
  if (!geometry_->IsDataCluster(cluster)) return std::nullopt;
  return static_cast<uint32_t>(cluster);
}

bool ExfatDeepScan::Reserve(uint64_t bytes, uint64_t* leftOut) {
  // A refusal is counted in the caller's tally, which memoryNote reports.
  if (budget_.Draw(bytes)) return true;
  ++*leftOut;
  return false;
}

void ExfatDeepScan::AddDirectorySector(std::span<const uint8_t> sector, uint64_t absoluteSector) {
  if (!store_ || sector.size() < sectorSize_) return;
  const auto cluster = ClusterOf(absoluteSector);
  // Sectors outside the heap and clusters of folders the live tree still reaches are left to the
  // quick listing.
  if (!cluster || knownFolderClusters_.count(*cluster)) return;
  if (!directoryClusters_.count(*cluster) && !Reserve(kClusterCost, &sectorsLeftOut_)) return;
  DirectoryCluster& seen = directoryClusters_[*cluster];
  ++seen.sectors;
  // Any type-0 entry marks the cluster as ending its folder, so LostRunStart will not join the
  // next cluster to it.
  for (uint32_t at = 0; at < sectorSize_; at += kExfatEntryBytes)
    if (sector[at] == 0) seen.ended = true;
  std::vector<uint8_t> bytes(sector.begin(), sector.begin() + sectorSize_);
  bool extended = false;
  ExfatEntrySet set;
  uint32_t at = 0;
  while (at < sectorSize_) {
    const ExfatSetStatus status = ParseExfatEntrySet(std::span<const uint8_t>(bytes).subspan(at), &set);
    // Only one extension per sector: a set still cut after it is stepped over entry by entry.
    if (status == ExfatSetStatus::kCut && !extended) {
      // The rest of the set lies in the sectors that follow.
      extended = true;
      // With 512-byte sectors, 19 * 32 = 608 bytes need 2 more sectors, so 3 are read from this
      // sector on.
      const uint32_t more = (kLongestSetBytes + sectorSize_ - 1) / sectorSize_;
      std::vector<uint8_t> longer(uint64_t{more + 1} * sectorSize_);
      uint32_t got = 0;
      ReadSectors(more + 1, *reader_, longer.data(), absoluteSector, sectorSize_, &got);
      // If only this sector came back, the set stays cut and is skipped; otherwise it is parsed
      // again at the same offset. The loop still stops at the first sector's end, so only sets
      // that start here are taken.
      if (got > 1) {
        longer.resize(uint64_t{got} * sectorSize_);
        std::memcpy(longer.data(), sector.data(), sectorSize_);
        bytes = std::move(longer);
        continue;
      }
    }
    if (status != ExfatSetStatus::kValid) {
      at += kExfatEntryBytes;
      continue;
    }
    TakeSet(set, absoluteSector, *cluster);
    // Steps over the whole set so that its secondaries are not parsed as sets of their own.
    at += set.entries * kExfatEntryBytes;
  }
}

void ExfatDeepScan::TakeSet(const ExfatEntrySet& set, uint64_t setSector, uint32_t holderCluster) {
  const ExfatBootParams& p = *geometry_;
  ExfatRecordPlace place;
  place.driveLetter = driveLetter_;
  place.sourceKind = kSourceExfatDeep;
  place.clusterBytes = p.clusterBytes();
  place.heapOffset = p.clusterHeapOffset;
  place.volumeStart = volumeStart_;
  place.setSector = setSector;
  FileEntryRecord record = MakeExfatRecord(set, place, !set.inUse);
  if (set.folder) {
    // Without a valid first cluster a folder can hold no children; for a given first cluster the
    // first set seen wins.
    if (!p.IsDataCluster(set.firstCluster) || folders_.count(set.firstCluster)) return;
    if (!Reserve(kFolderCost, &foldersLeftOut_)) return;
    FolderFound& folder = folders_[set.firstCluster];
    folder.record = record;
    folder.holderCluster = holderCluster;
    // The run length in clusters, at least one: a 40000-byte folder with 32768-byte clusters spans
    // 2.
    folder.clusters = std::max<uint64_t>(1, (set.dataLength + p.clusterBytes() - 1) / p.clusterBytes());
    return;
  }
  const uint64_t volumeBytes = p.volumeLength * p.bytesPerSector;
  // Files longer than the volume, or whose data starts outside the heap, are dropped.
  if (set.dataLength > volumeBytes || (set.dataLength && !p.IsDataCluster(set.firstCluster))) return;
  if (!Reserve(kFileCost, &filesLeftOut_)) return;
  FileEntryRecord* slot = store_->AppendRecord();
  *slot = record;
  slot->recordIndex = store_->recordCount();
  // The parent link waits for Finish, because the holder's folder may be found only later in the
  // scan.
  files_.push_back({slot->recordIndex, holderCluster});
}

std::optional<uint32_t> ExfatDeepScan::OwnerOf(uint32_t cluster) const {
  // folders_ is ordered by first cluster, so the candidate is the last folder starting at or
  // before the cluster. A folder at 100 with 3 clusters owns 100 to 102; for 103 the distance is
  // 3, so there is no owner.
  auto it = folders_.upper_bound(cluster);
  if (it == folders_.begin()) return std::nullopt;
  --it;
  if (uint64_t{cluster} - it->first >= it->second.clusters) return std::nullopt;
  return it->first;
}

uint32_t ExfatDeepScan::LostRunStart(uint32_t cluster) const {
  // A lost folder goes on into the next cluster only from a full one.
  for (uint64_t steps = 0; cluster > 2 && steps < directoryClusters_.size(); ++steps) {
    const auto previous = directoryClusters_.find(cluster - 1);
    if (previous == directoryClusters_.end() || previous->second.ended ||
        previous->second.sectors < geometry_->sectorsPerCluster || OwnerOf(cluster - 1))
      break;
    --cluster;
  }
  return cluster;
}

uint32_t ExfatDeepScan::DepthOf(uint32_t folderCluster) {
  if (const auto it = depths_.find(folderCluster); it != depths_.end()) return it->second;
  // Up the holders to the root or a lost folder; a loop ends as a lost folder.
  std::vector<uint32_t> path;
  std::set<uint32_t> onPath;
  uint32_t current = folderCluster;
  uint32_t base = 1;  // the depth of what the path ends at, plus one
  while (true) {
    if (const auto known = depths_.find(current); known != depths_.end()) {
      base = known->second + 1;
      break;
    }
    // Meeting a cluster again on this walk means the holders form a cycle; the path is then placed
    // as if under a lost folder.
    if (!onPath.insert(current).second) {
      base = 2;
      break;
    }
    path.push_back(current);
    const uint32_t holder = folders_.at(current).holderCluster;
    if (holder == rootCluster()) {
      base = 1;
      break;
    }
    const auto owner = OwnerOf(holder);
    // An owner equal to the current folder means its entry lies in its own run.
    if (!owner || *owner == current) {
      base = 2;  // held by a lost folder, which lies in the root
      break;
    }
    current = *owner;
  }
  // Depths are handed out from the top of the path down: a path [A, B] that ends at the root gives
  // B depth 1 and A depth 2, and all are cached.
  for (auto it = path.rbegin(); it != path.rend(); ++it) depths_[*it] = base++;
  return depths_[folderCluster];
}

FolderKey ExfatDeepScan::KeyOfHolder(uint32_t holderCluster) {
  if (holderCluster == rootCluster()) return MakeFolderKey(rootCluster(), 0);
  if (const auto owner = OwnerOf(holderCluster)) return MakeFolderKey(*owner, DepthOf(*owner));
  // A holder that no found folder owns is filed under a lost folder named after the start of its
  // run. That folder is written once and related to the root.
  const uint32_t lost = LostRunStart(holderCluster);
  if (!lostWritten_[lost]) {
    lostWritten_[lost] = true;
    FileEntryRecord* slot = store_->AppendRecord();
    std::memset(slot, 0, sizeof *slot);
    slot->driveLetter = driveLetter_;
    slot->sourceKind = kSourceExfatDeep;
    slot->isFolder = 1;
    slot->deleted = 1;
    slot->contentState = kContentNotChecked;
    slot->entryKey = lost;
    slot->clusterBytes = geometry_->clusterBytes();
    slot->dataBase = geometry_->clusterHeapOffset;
    slot->areaStart = volumeStart_;
    SetNameField(slot->name, LostFolderName(lost));
    slot->recordIndex = store_->recordCount();
    store_->AddRelation(MakeFolderKey(rootCluster(), 0), slot->recordIndex, lost, slot->name);
  }
  return MakeFolderKey(lost, 1);
}

void ExfatDeepScan::Finish() {
  if (!store_ || !geometry_) return;
  // Files are related first; folders follow, so a folder placed under a lost folder shares that
  // folder's single record.
  for (const FileWaiting& file : files_)
    store_->AddRelation(KeyOfHolder(file.holderCluster), file.recordIndex, 0, nullptr);
  for (const auto& [first, folder] : folders_) {
    const FolderKey key = KeyOfHolder(folder.holderCluster);
    // A folder whose entry lies in its own run cannot be placed.
    if (static_cast<uint32_t>(key) == first) continue;
    FileEntryRecord* slot = store_->AppendRecord();
    *slot = folder.record;
    slot->recordIndex = store_->recordCount();
    store_->AddRelation(key, slot->recordIndex, first, folder.record.name);
  }
  files_.clear();
}

ScanNoteList ExfatDeepScan::memoryNote() const {
  return MemoryBudgetNote(ScanNoteKind::kExfatRebuildOverBudget, budget_.budget(),
                          {filesLeftOut_, foldersLeftOut_, sectorsLeftOut_});
}

}  // namespace pellmoor
