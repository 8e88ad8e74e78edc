#pragma once
// The breadth-first walk of an exFAT volume's folder tree from its root: it
// finds the deleted entry sets, every entry of a deleted folder (whose data
// it walks too), and the folders above them; on the way it notes where the
// root keeps the allocation bitmap.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "engine/file_entry_record.h"
#include "fs/exfat/exfat_entry_set.h"
#include "fs/exfat/exfat_volume.h"

namespace pellmoor {

// Whether a file's first sector agrees with its extension (without the dot):
// 1 when it agrees or cannot be judged, 0 when it contradicts it.
using ExfatContentCheck = std::function<int(const uint8_t* sector, uint32_t length,
                                            const char* extension, uint64_t absoluteSector)>;

struct ExfatFolderInfo {
  FileEntryRecord record;      // recordIndex not yet set
  uint32_t parentCluster = 0;  // the folder that holds its entry set
  uint32_t depth = 0;          // 1 for a folder in the root
};

// Receives every file the walk keeps, with its folder's first cluster and depth.
class ExfatFileSink {
 public:
  virtual ~ExfatFileSink() = default;
  virtual void OnFile(const FileEntryRecord& record, uint32_t parentCluster,
                      uint32_t parentDepth) = 0;
};

class ExfatFolderWalk {
 public:
  // A folder larger than this is read this far: exFAT allows no more.
  static constexpr uint64_t kMaxFolderBytes = 256ull << 20;

  // check may be empty (every extension is then accepted); sink may be null.
  ExfatFolderWalk(const ExfatVolume& volume, char16_t driveLetter, ExfatContentCheck check,
                  ExfatFileSink* sink);

  // Clears what an earlier walk found and queues the root.
  void Start();
  // Walks the next queued folder; false when the queue was empty.
  bool Step();

  const std::map<uint32_t, ExfatFolderInfo>& folderMap() const { return folderMap_; }
  // Folders that hold a kept file, at any depth below them, in the order met.
  const std::vector<uint32_t>& markedFolders() const { return markedFolders_; }
  // The allocation bitmap the root names (first cluster 0 when none was seen).
  uint32_t bitmapCluster() const { return bitmapCluster_; }
  // Every cluster of every folder walked so far.
  const std::set<uint32_t>& folderClusters() const { return folderClusters_; }
  uint64_t bitmapBytes() const { return bitmapBytes_; }

 private:
  struct QueuedFolder {
    uint32_t cluster = 0;
    uint64_t bytes = 0;  // 0 for the root, whose length only its chain tells
    bool noFatChain = false;
  };
  void WalkFolder(const QueuedFolder& folder);
  bool ReadFolder(const QueuedFolder& folder, std::vector<uint8_t>* bytes,
                  std::vector<uint64_t>* clusterSectors);
  void NoteRootEntries(std::span<const uint8_t> bytes);
  void Entry(const ExfatEntrySet& set, uint64_t setSector, uint32_t parent, bool inDeletedFolder);
  void MarkPath(uint32_t cluster);
  uint32_t DepthOf(uint32_t cluster) const;
  ContentState CheckContent(const FileEntryRecord& record);

  ExfatVolume volume_;
  char16_t driveLetter_;
  ExfatContentCheck check_;
  ExfatFileSink* sink_;
  std::deque<QueuedFolder> queue_;
  std::set<uint32_t> walked_;
  std::map<uint32_t, ExfatFolderInfo> folderMap_;
  std::vector<uint32_t> markedFolders_;
  std::set<uint32_t> marked_;
  std::set<uint32_t> folderClusters_;
  uint32_t bitmapCluster_ = 0;
  uint64_t bitmapBytes_ = 0;
  std::vector<uint8_t> sector_;
};

// The clusters of every folder a quick walk of the volume reads (with the
// bitmap the root names, as the quick engine reads it): what the deep
// rebuild leaves to the quick listing.
std::set<uint32_t> ExfatWalkedFolderClusters(ExfatVolume volume);

}  // namespace pellmoor
