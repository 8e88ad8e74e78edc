/*
 * Walks an exFAT folder tree breadth first from the root cluster. Start seeds the queue, and each
 * Step reads one folder: the root by its FAT chain, any other folder by its recorded length. Step
 * parses the folder's entry sets, records and queues subfolders in folderMap_, and hands deleted
 * files to the sink after a first-sector content check. Each kept file marks every folder above it
 * for later emission. The root's pass also notes the allocation bitmap, which
 * ExfatWalkedFolderClusters uses to run a second walk and collect every folder cluster it read.
 */
#include "fs/exfat/exfat_folder_walk.h"

#include <algorithm>

#include "engine/file_category.h"
#include "fs/exfat/exfat_allocation_bitmap.h"
#include "fs/exfat/exfat_record.h"
#include "platform/endian.h"
#include "platform/os_error.h"

namespace pellmoor {

ExfatFolderWalk::ExfatFolderWalk(const ExfatVolume& volume, char16_t driveLetter,
                                 ExfatContentCheck check, ExfatFileSink* sink)
    : volume_(volume), driveLetter_(driveLetter), check_(std::move(check)), sink_(sink) {
  // One sector of the volume's size is held for CheckContent, so each file's check reuses this
  // buffer.
  sector_.resize(volume_.params.bytesPerSector);
}

void ExfatFolderWalk::Start() {
  // Everything an earlier walk found is dropped, so calling Start again begins a fresh walk over
  // the same volume.
  queue_.clear();
  walked_.clear();
  folderMap_.clear();
  markedFolders_.clear();
  marked_.clear();
  folderClusters_.clear();
  bitmapCluster_ = 0;
  bitmapBytes_ = 0;
  // A length of 0 makes ReadFolder follow the root's FAT chain to its end, because the root
  // records no length.
  queue_.push_back({volume_.params.rootCluster, 0, false});
}

bool ExfatFolderWalk::Step() {
  if (queue_.empty()) return false;
  const QueuedFolder folder = queue_.front();
  queue_.pop_front();
  // walked_ stops a folder from being read twice when two entry sets name the same first cluster.
  // Step still returns true for such a folder, so the caller keeps looping until the queue is
  // empty.
  if (walked_.insert(folder.cluster).second) WalkFolder(folder);
  return true;
}

bool ExfatFolderWalk::ReadFolder(const QueuedFolder& folder, std::vector<uint8_t>* bytes,
                                 std::vector<uint64_t>* clusterSectors) {
  const ExfatBootParams& p = volume_.params;
  std::vector<uint32_t> clusters;
  // Only the root is queued with 0 bytes. Every subfolder is queued with at least 1 byte, so it
  // goes through ExfatClusterRun.
  if (folder.bytes == 0) {
    clusters = ExfatChainToEnd(volume_, folder.cluster);
  } else {
    ExfatClusterRun run(volume_, folder.cluster, std::min(folder.bytes, kMaxFolderBytes),
                        folder.noFatChain);
    uint32_t c = 0;
    while (run.Next(&c)) clusters.push_back(c);
  }
  // A chain longer than the cap is cut to whole clusters. With 32 KiB clusters that is 256 MiB /
  // 32 KiB = 8192 clusters.
  if (clusters.size() * uint64_t{p.clusterBytes()} > kMaxFolderBytes)
    clusters.resize(kMaxFolderBytes / p.clusterBytes());
  bytes->clear();
  for (uint32_t c : clusters) {
    const std::size_t at = bytes->size();
    bytes->resize(at + p.clusterBytes());
    uint32_t got = 0;
    ReadSectors(p.sectorsPerCluster, *volume_.reader, bytes->data() + at, volume_.ClusterSector(c),
                p.bytesPerSector, &got);
    // A short read ends the folder at the last whole cluster. This keeps clusterSectors at exactly
    // one entry per cluster held in bytes.
    if (got != p.sectorsPerCluster) {
      bytes->resize(at);
      break;
    }
    clusterSectors->push_back(volume_.ClusterSector(c));
    folderClusters_.insert(c);
  }
  return !bytes->empty();
}

void ExfatFolderWalk::NoteRootEntries(std::span<const uint8_t> bytes) {
  for (std::size_t at = 0; at + kExfatEntryBytes <= bytes.size(); at += kExfatEntryBytes) {
    const uint8_t* e = bytes.data() + at;
    // A type byte of 0 marks the end of the folder's entries, so nothing after it is looked at.
    if (e[0] == 0) return;
    // The first bitmap entry is the first FAT's (flags bit 0 clear).
    if (e[0] == kExfatBitmapEntry && (e[1] & 1) == 0 && bitmapCluster_ == 0) {
      // The bitmap entry holds its first cluster at byte 20 and its data length at byte 24.
      bitmapCluster_ = Le32(e + 20);
      bitmapBytes_ = Le64(e + 24);
    }
  }
}

void ExfatFolderWalk::WalkFolder(const QueuedFolder& folder) {
  std::vector<uint8_t> bytes;
  std::vector<uint64_t> clusterSectors;
  if (!ReadFolder(folder, &bytes, &clusterSectors)) return;
  const bool isRoot = folder.cluster == volume_.params.rootCluster;
  if (isRoot) NoteRootEntries(bytes);
  const auto info = folderMap_.find(folder.cluster);
  const bool inDeletedFolder = !isRoot && info != folderMap_.end() && info->second.record.deleted;
  const uint32_t clusterBytes = volume_.params.clusterBytes();
  // A deleted folder's end mark may be long gone: its whole length is read.
  ForEachExfatEntrySet(bytes, !inDeletedFolder, [&](const ExfatEntrySet& set, std::size_t offset) {
    // The set's offset is mapped back to its sector. For example, with 4096-byte clusters and
    // 512-byte sectors, offset 4160 lies in the second cluster read, at sector (4160 % 4096) / 512
    // = 0 of it.
    const uint64_t setSector = clusterSectors[offset / clusterBytes] +
                               (offset % clusterBytes) / volume_.params.bytesPerSector;
    Entry(set, setSector, folder.cluster, inDeletedFolder);
  });
}

void ExfatFolderWalk::Entry(const ExfatEntrySet& set, uint64_t setSector, uint32_t parent,
                            bool inDeletedFolder) {
  // Every entry inside a deleted folder counts as deleted, even when its own in-use bit is still
  // set.
  const bool deleted = !set.inUse || inDeletedFolder;
  ExfatRecordPlace place;
  place.driveLetter = driveLetter_;
  place.sourceKind = kSourceExfatQuick;
  place.clusterBytes = volume_.params.clusterBytes();
  place.heapOffset = volume_.params.clusterHeapOffset;
  place.volumeStart = volume_.volumeStart;
  place.setSector = setSector;
  FileEntryRecord record = MakeExfatRecord(set, place, deleted);
  const uint64_t volumeBytes = volume_.params.volumeLength * volume_.params.bytesPerSector;
  if (set.folder) {
    const uint32_t first = set.firstCluster;
    // The root is no one's subfolder, and a folder cannot hold itself.
    if (!volume_.params.IsDataCluster(first) || first == parent ||
        first == volume_.params.rootCluster || folderMap_.count(first))
      return;
    ExfatFolderInfo folderInfo;
    folderInfo.record = record;
    folderInfo.parentCluster = parent;
    // The root is absent from folderMap_, so DepthOf gives it 0 and a folder directly in the root
    // gets depth 1.
    folderInfo.depth = DepthOf(parent) + 1;
    folderMap_[first] = folderInfo;
    // Both live and deleted folders are queued. A data length of 0 still gets one cluster read,
    // because of the max with 1.
    queue_.push_back({first, std::max<uint64_t>(set.dataLength, 1), set.noFatChain});
    return;
  }
  // Live files are never reported. The walk only descends through live folders to find deleted
  // ones.
  if (!deleted) return;
  // A length beyond the volume, or data that starts outside it, is no file.
  if (set.dataLength > volumeBytes ||
      (set.dataLength && !volume_.params.IsDataCluster(set.firstCluster)))
    return;
  record.contentState = CheckContent(record);
  if (sink_) sink_->OnFile(record, parent, DepthOf(parent));
  // The folder's chain is marked only after the file reaches the sink.
  MarkPath(parent);
}

ContentState ExfatFolderWalk::CheckContent(const FileEntryRecord& record) {
  const std::string ext(ExtensionOf(RecordName(record)));
  // An empty extension, no check function, zero size or a first cluster outside the area leaves
  // the file unchecked.
  if (ext.empty() || !check_ || record.size == 0 || !volume_.ClusterInArea(record.entryKey))
    return kContentNotChecked;
  const uint64_t sector = volume_.ClusterSector(record.entryKey);
  uint32_t got = 0;
  if (ReadSectors(1, *volume_.reader, sector_.data(), sector, volume_.params.bytesPerSector, &got) ||
      got != 1)
    return kContentNotChecked;
  // The check returns 0 only when the sector contradicts the extension. Any other value counts as
  // agreement.
  return check_(sector_.data(), static_cast<uint32_t>(sector_.size()), ext.c_str(), sector) == 0
             ? kContentContradicts
             : kContentAgrees;
}

void ExfatFolderWalk::MarkPath(uint32_t cluster) {
  // Every step moves to a folder met earlier; the bound ends a cycle of parents.
  for (std::size_t steps = 0; steps <= folderMap_.size(); ++steps) {
    const auto it = folderMap_.find(cluster);
    if (it == folderMap_.end()) return;
    // marked_ removes duplicates, while markedFolders_ keeps the order the folders were first met.
    // The loop ends at the root because the root is never in folderMap_.
    if (marked_.insert(cluster).second) markedFolders_.push_back(cluster);
    cluster = it->second.parentCluster;
  }
}

uint32_t ExfatFolderWalk::DepthOf(uint32_t cluster) const {
  const auto it = folderMap_.find(cluster);
  // The root and any cluster not met as a folder report depth 0.
  return it == folderMap_.end() ? 0 : it->second.depth;
}

std::set<uint32_t> ExfatWalkedFolderClusters(ExfatVolume volume) {
  ExfatAllocationBitmap bitmap;
  // This first walk reads only the root, to learn where the bitmap lies.
  ExfatFolderWalk root(volume, 0, {}, nullptr);
  root.Start();
  root.Step();
  if (root.bitmapCluster() != 0 &&
      bitmap.Load(volume, root.bitmapCluster(), root.bitmapBytes()) == kErrorSuccess)
    volume.bitmap = &bitmap;
  // The walk holds its own copy of the volume, so it is built only after volume.bitmap is set. The
  // local bitmap outlives the walk that points to it.
  ExfatFolderWalk walk(volume, 0, {}, nullptr);
  walk.Start();
  while (walk.Step()) {
  }
  return walk.folderClusters();
}

}  // namespace pellmoor
