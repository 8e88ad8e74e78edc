#include "fs/fat/fat_folder_walk.h"

#include <algorithm>
#include <cstring>

#include "engine/fat_dir_rules.h"
#include "engine/file_category.h"
#include "fs/fat/fat_high_word.h"
#include "platform/codepage.h"
#include "platform/endian.h"
#include "platform/os_error.h"
#include "signatures/signature_catalogue.h"

namespace pellmoor {

namespace {

// A folder's first cluster still holds that folder when it begins with "." and "..".
bool BeginsWithDotEntries(const uint8_t* b) {
  return b[0] == '.' && b[1] == ' ' && (b[11] & kAttrFolder) && b[32] == '.' && b[33] == '.';
}

}  // namespace

FatFolderWalk::FatFolderWalk(const FatVolume& volume, char16_t driveLetter,
                             FatContentCheck check, FatFileSink* sink)
    : volume_(volume), driveLetter_(driveLetter), check_(std::move(check)), sink_(sink) {
  sector_.resize(volume_.params.bytesPerSector);
}

void FatFolderWalk::Start() {
  queue_.clear();
  walked_.clear();
  folderMap_.clear();
  markedFolders_.clear();
  marked_.clear();
  filesSeen_.clear();
  diskDepths_.clear();
  queue_.push_back(rootCluster());
}

bool FatFolderWalk::Step() {
  if (queue_.empty()) return false;
  const uint32_t cluster = queue_.front();
  queue_.pop_front();
  if (walked_.insert(cluster).second) WalkFolder(cluster);
  return true;
}

void FatFolderWalk::WalkFolder(uint32_t cluster) {
  const FatBootParams& p = volume_.params;
  const auto info = folderMap_.find(cluster);
  const bool isSubfolder = info != folderMap_.end() && cluster != rootCluster();
  const bool inDeletedFolder = isSubfolder && info->second.record.deleted;
  const bool rootArea = cluster == 0 && !p.fat32();
  longName_.Reset();
  uint32_t parent = cluster;
  uint32_t current = cluster;
  bool guessedCluster = false;  // reached as the free cluster after the last one
  // A chain can loop through several clusters; no folder has more clusters
  // than the volume.
  for (uint64_t visited = 0; visited <= p.clusterCount; ++visited) {
    uint64_t sector = 0;
    if (!volume_.ClusterSector(current, &sector)) return;
    const uint32_t sectors = rootArea ? p.rootSectors : p.sectorsPerCluster;
    if (sectors == 0) return;
    block_.resize(static_cast<std::size_t>(sectors) * p.bytesPerSector);
    uint32_t got = 0;
    if (ReadSectors(sectors, *volume_.reader, block_.data(), sector, p.bytesPerSector, &got) ||
        got != sectors)
      return;
    if (visited == 0 && isSubfolder && !BeginsWithDotEntries(block_.data())) return;  // reused
    // The free cluster after a deleted folder's last one may as well hold a
    // deleted file's data: the walk goes on only into what reads as folder slots.
    if (guessedCluster && !IsFatDirectorySector(block_.data(), p.bytesPerSector)) return;

    const std::size_t entries = block_.size() / kFatDirEntryBytes;
    for (std::size_t i = 0; i < entries; ++i) {
      const uint8_t* e = block_.data() + i * kFatDirEntryBytes;
      const uint8_t* next = i + 1 < entries ? e + kFatDirEntryBytes : nullptr;
      const uint64_t entrySector = sector + i * kFatDirEntryBytes / p.bytesPerSector;
      if (e[0] == 0) return;  // the folder ends here
      if (!IsPlausibleDirEntry(e, next)) {
        longName_.Reset();
        continue;
      }
      const uint8_t attr = e[11];
      if (attr == kAttrLongName) {
        if (!longName_.Add(e)) return;  // no name has more than 20 pieces
      } else if (attr & kAttrFolder) {
        FolderEntry(e, inDeletedFolder, &parent);
      } else if (attr & kAttrArchive) {
        FileEntry(e, entrySector, sector * p.bytesPerSector + i * kFatDirEntryBytes,
                  inDeletedFolder, parent);
      } else {
        longName_.Reset();
      }
    }
    if (rootArea) return;  // the fixed root area has no chain

    const FatLink link = volume_.fat->Link(current);
    if (link.kind == FatLinkKind::kFree) {
      // A deleted folder's clusters are free: go on while the next one is free too.
      if (current + 1 > p.maxCluster() ||
          volume_.fat->Link(current + 1).kind != FatLinkKind::kFree)
        return;
      current = current + 1;
      guessedCluster = true;
    } else if (link.kind == FatLinkKind::kEnd || link.next == current) {
      return;
    } else {
      current = link.next;
      guessedCluster = false;
    }
  }
}

void FatFolderWalk::FillCommon(const uint8_t* e, FileEntryRecord* r) const {
  r->driveLetter = driveLetter_;
  r->sourceKind = kSourceFatQuick;
  r->contentState = kContentNotChecked;
  r->recordIndex = 0;
  r->clusterBytes = volume_.params.clusterBytes();
  r->created = FatCreationTimeToFileTime(e).value_or(0);
  r->accessed = FatDateToFileTime(e).value_or(0);
  r->modified = FatWriteTimeToFileTime(e).value_or(0);
  r->dataBase = volume_.params.dataStart;
}

void FatFolderWalk::FolderEntry(const uint8_t* e, bool inDeletedFolder, uint32_t* parent) {
  const std::string name = FatEntryName(longName_, e, true);
  const FatShortEntry entry = ReadFatShortEntry(e);
  const uint16_t high = entry.clusterHigh, low = entry.clusterLow;
  if (name == ".") {
    // The entries that follow belong to the folder this "." names, also when a
    // deleted folder's walk ran on into the next folder's clusters.
    *parent = volume_.params.fat32() ? (static_cast<uint32_t>(high) << 16 | low) : low;
    return;
  }
  if (name.rfind("..", 0) == 0) return;
  const bool deleted = e[0] == kDeletedMark;
  uint32_t first = low;
  if (volume_.params.fat32()) {
    uint32_t h = high;
    if (deleted && h == 0) h = FindDeletedFolderHighWord(low);
    first = (h << 16 | low) & 0x0FFFFFFF;
  }
  FatFolderInfo info;
  FileEntryRecord& r = info.record;
  std::memset(&r, 0, sizeof r);
  FillCommon(e, &r);
  r.isFolder = 1;
  r.deleted = deleted || inDeletedFolder;
  r.entryKey = first;
  r.size = 0;
  r.metaSector = 0;
  r.areaStart = 0;
  SetNameField(r.name, name);
  info.parentCluster = *parent;
  info.depth = DepthOf(*parent) + 1;
  // The root is no one's subfolder, and a folder cannot hold itself.
  if (first != 0 && first != *parent && first != rootCluster() &&
      volume_.params.IsDataCluster(first)) {
    queue_.push_back(first);
    folderMap_[first] = info;
  }
}

void FatFolderWalk::FileEntry(const uint8_t* e, uint64_t entrySector, uint64_t entryPosition,
                              bool inDeletedFolder, uint32_t parent) {
  const std::string name = FatEntryName(longName_, e, false);
  const bool deleted = e[0] == kDeletedMark;
  if (!deleted && !inDeletedFolder) return;
  // A deleted folder's walk may run on into a folder walked on its own: each
  // entry is stored once.
  if (!filesSeen_.insert(entryPosition).second) return;

  const FatShortEntry entry = ReadFatShortEntry(e);
  const uint16_t high = entry.clusterHigh, low = entry.clusterLow;
  uint32_t first = low;
  if (volume_.params.fat32()) {
    uint32_t h = high;
    // An empty file has no cluster to look for.
    if (deleted && h == 0 && entry.size != 0) h = FindDeletedFileHighWord(name, low);
    first = (h << 16 | low) & 0x0FFFFFFF;
  }
  // A file larger than the volume, or whose data starts past its last
  // cluster, is chance bytes read as an entry: there is nothing to read back.
  const uint64_t volumeBytes = volume_.params.totalSectors * volume_.params.bytesPerSector;
  if (volumeBytes && (entry.size > volumeBytes || (first >= 2 && !volume_.params.IsDataCluster(first))))
    return;
  FileEntryRecord r;
  std::memset(&r, 0, sizeof r);
  FillCommon(e, &r);
  r.isFolder = 0;
  r.deleted = deleted || inDeletedFolder;
  r.entryKey = first;
  r.size = entry.size;
  r.metaSector = entrySector;
  r.areaStart = volume_.volumeStart;
  SetNameField(r.name, name);
  r.contentState = CheckContent(name, first);
  if (sink_) sink_->OnFile(r, parent, DepthOf(parent));
  MarkPath(parent);
}

ContentState FatFolderWalk::CheckContent(const std::string& name, uint32_t firstCluster) {
  const std::string ext(ExtensionOf(name));
  if (ext.empty() || !check_) return kContentNotChecked;
  uint64_t sector = 0;
  if (!volume_.ClusterSector(firstCluster, &sector) || firstCluster == 0) return kContentNotChecked;
  if (!ReadOneSector(firstCluster, sector_.data())) return kContentNotChecked;
  return check_(sector_.data(), static_cast<uint32_t>(sector_.size()), ext.c_str(), sector) == 0
             ? kContentContradicts
             : kContentAgrees;
}

void FatFolderWalk::MarkPath(uint32_t cluster) {
  // Every step moves to a folder met earlier; the bound ends a cycle of parents.
  for (std::size_t steps = 0; steps <= folderMap_.size(); ++steps) {
    if (marked_.insert(cluster).second) markedFolders_.push_back(cluster);
    const auto it = folderMap_.find(cluster);
    if (it == folderMap_.end()) return;
    const uint32_t parent = it->second.parentCluster;
    if (parent == cluster || parent == rootCluster() || parent == 0) return;
    cluster = parent;
  }
}

uint32_t FatFolderWalk::DepthOf(uint32_t cluster) {
  if (cluster == rootCluster() || cluster == 0) return 0;
  const auto it = folderMap_.find(cluster);
  if (it != folderMap_.end()) return it->second.depth;
  return FolderDepth(cluster);
}

bool FatFolderWalk::ReadOneSector(uint32_t cluster, uint8_t* out) {
  uint64_t sector = 0;
  if (!volume_.ClusterSector(cluster, &sector) || !volume_.InArea(sector)) return false;
  if (sector == searchedSector_ && searched_.size() == volume_.params.bytesPerSector) {
    std::memcpy(out, searched_.data(), searched_.size());
    return true;
  }
  uint32_t got = 0;
  return ReadSectors(1, *volume_.reader, out, sector, volume_.params.bytesPerSector, &got) ==
             kErrorSuccess &&
         got == 1;
}

uint32_t FatFolderWalk::FolderDepth(uint32_t cluster) {
  if (const auto it = diskDepths_.find(cluster); it != diskDepths_.end()) return it->second;
  const uint32_t start = cluster;
  uint32_t count = 0;
  std::set<uint32_t> visited;
  std::vector<uint8_t> sector(volume_.params.bytesPerSector);
  while (cluster != rootCluster() && cluster != 0 && visited.insert(cluster).second) {
    if (!ReadOneSector(cluster, sector.data())) break;
    const uint8_t* b = sector.data();
    if (b[11] == kAttrVolumeLabel || b[0] != '.' || b[32] != '.' || b[33] != '.') break;
    ++count;
    const FatShortEntry dotdot = ReadFatShortEntry(b + kFatDirEntryBytes);
    const uint32_t high = volume_.params.fat32() ? dotdot.clusterHigh : 0;
    cluster = (high << 16 | dotdot.clusterLow) & 0x0FFFFFFF;
  }
  diskDepths_[start] = count;
  return count;
}

uint16_t FatFolderWalk::FindDeletedFolderHighWord(uint16_t low) {
  return FindClearedHighWord(volume_, low, [](const uint8_t* b, uint32_t, uint64_t) {
    return b[0] == '.' && b[1] == ' ' && b[32] == '.' && b[33] == '.';
  });
}

uint16_t FatFolderWalk::FindDeletedFileHighWord(const std::string& name, uint16_t low) {
  const std::string ext(ExtensionOf(name));
  if (ext.empty()) return 0;
  return FindClearedHighWord(volume_, low, [&](const uint8_t* sector, uint32_t bytes, uint64_t absolute) {
    searched_.assign(sector, sector + bytes);
    searchedSector_ = absolute;
    return !check_ || check_(sector, bytes, ext.c_str(), absolute) != 0;
  });
}

}  // namespace pellmoor
