#pragma once
// The breadth-first walk of a FAT volume's folder tree that finds deleted
// files, every file inside a deleted folder, and the folders above them.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/file_entry_record.h"
#include "fs/fat/fat_long_name.h"
#include "fs/fat/fat_volume.h"

namespace pellmoor {

// Whether a file's first sector agrees with its extension (without the dot):
// 1 when it agrees or cannot be judged, 0 when it contradicts it.
using FatContentCheck = std::function<int(const uint8_t* sector, uint32_t length,
                                          const char* extension, uint64_t absoluteSector)>;

struct FatFolderInfo {
  FileEntryRecord record;      // recordIndex not yet set
  uint32_t parentCluster = 0;  // the folder that holds its entry
  uint32_t depth = 0;          // 1 for a folder in the root
};

// Receives every file the walk stores, with the parent folder's cluster and depth.
class FatFileSink {
 public:
  virtual ~FatFileSink() = default;
  virtual void OnFile(const FileEntryRecord& record, uint32_t parentCluster,
                      uint32_t parentDepth) = 0;
};

class FatFolderWalk {
 public:
  // check may be empty (every extension is then accepted); sink may be null.
  FatFolderWalk(const FatVolume& volume, char16_t driveLetter, FatContentCheck check,
                FatFileSink* sink);

  // Clears what an earlier walk found and queues the root.
  void Start();
  // Walks the next queued folder; false when the queue was empty.
  bool Step();
  // Walks one folder given its first cluster (0: the FAT12/16 root area).
  void WalkFolder(uint32_t cluster);

  const std::map<uint32_t, FatFolderInfo>& folderMap() const { return folderMap_; }
  const std::vector<uint32_t>& markedFolders() const { return markedFolders_; }
  uint32_t rootCluster() const { return volume_.params.rootCluster; }

  // Folders from a folder up to the root, counted through the ".." entries on
  // disk (root 0, a folder in the root 1, ...).
  uint32_t FolderDepth(uint32_t cluster);
  // The depth of a folder as the walk met it, else FolderDepth.
  uint32_t DepthOf(uint32_t cluster);
  // FAT32: the high cluster word that a deletion cleared, found by trying the
  // 257 lowest high words: for a folder the one whose sector begins with "."
  // and "..", for a file the one whose first sector fits its extension.
  uint16_t FindDeletedFolderHighWord(uint16_t low);
  uint16_t FindDeletedFileHighWord(const std::string& name, uint16_t low);

 private:
  void FolderEntry(const uint8_t* entry, bool inDeletedFolder, uint32_t* parent);
  void FileEntry(const uint8_t* entry, uint64_t entrySector, uint64_t entryPosition,
                 bool inDeletedFolder, uint32_t parent);
  void MarkPath(uint32_t cluster);
  void FillCommon(const uint8_t* entry, FileEntryRecord* record) const;
  bool ReadOneSector(uint32_t cluster, uint8_t* sector);
  ContentState CheckContent(const std::string& name, uint32_t firstCluster);

  FatVolume volume_;
  char16_t driveLetter_;
  FatContentCheck check_;
  FatFileSink* sink_;
  std::deque<uint32_t> queue_;
  std::set<uint32_t> walked_;
  std::map<uint32_t, FatFolderInfo> folderMap_;
  std::vector<uint32_t> markedFolders_;
  std::set<uint32_t> marked_;
  std::set<uint64_t> filesSeen_;  // byte positions of file entries already stored
  std::map<uint32_t, uint32_t> diskDepths_;
  FatLongName longName_;
  std::vector<uint8_t> block_;
  std::vector<uint8_t> sector_;
  // The last sector the high-word search read: a deleted file's content
  // check reads that same first sector next.
  std::vector<uint8_t> searched_;
  uint64_t searchedSector_ = UINT64_MAX;
};

}  // namespace pellmoor
