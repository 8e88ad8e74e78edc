#pragma once
// The engine interface: every scan and recovery is driven through it, whatever
// the file system. Operations return plain statuses and never throw.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/engine_status.h"
#include "engine/file_entry_record.h"

namespace pellmoor {

// Scan progress: percent 0..100, the progress scale handed to SetScanCallbacks,
// seconds left (-1 when not estimated), sectors done, sectors total and files
// found (zeros from the quick engines). 0 goes on; anything else ends the scan
// and is returned by Scan.
using ScanProgressCallback = int (*)(void* context, int percent, int scale, int secondsLeft,
                                     uint64_t sectorsDone, uint64_t sectorsTotal,
                                     uint64_t filesFound);

// Recovery of one file: percent written, the constant 100, a status (0 while
// all is well, the file's error when it failed) and the output path.
using MessageCallback = int (*)(void* context, int percent, int hundred, int status,
                                const char16_t* outputPath);

// Listing and preview progress: percent and a status (0 while working).
using ListProgressCallback = int (*)(void* context, int percent, int status);

enum ScanMode : int {
  kScanQuick = 0,
  kScanDeep = 1,
};

// Characters of a temporary path handed to ReadEntryData.
inline constexpr int kTempPathChars = 260;

// Takes the entries of a type listing one at a time, in the listing's order,
// each with its folder path as EntryFolderPath gives it (UTF-8). 0 goes on;
// anything else stops the listing and is returned.
class ListedEntryVisitor {
 public:
  virtual int Visit(const FileEntryRecord& entry, std::string_view folderPath) = 0;

 protected:
  ~ListedEntryVisitor() = default;
};

class IFileRecoveryParse {
 public:
  virtual int OpenImage(const char16_t* imagePath, char16_t driveLetter) = 0;
  virtual int OpenDisk(int diskNumber, uint64_t startSector, uint64_t sectorCount,
                       char16_t driveLetter) = 0;
  virtual int SetScanCallbacks(ScanProgressCallback progress, MessageCallback message,
                               void* context, int progressScale) = 0;
  // nullptr starts a new scan; a name reopens that saved scan log instead.
  virtual int Scan(const char16_t* savedLogName) = 0;
  // folder == nullptr means the root, and then depth must be 0 (else kErrorInvalidParameter).
  virtual int ListFolder(const FileEntryRecord* folder, int depth,
                         std::vector<FileEntryRecord>* out) = 0;
  virtual int CountFiles(const FileEntryRecord* folder, int depth, uint32_t* count) = 0;
  virtual uint64_t GetEntryCount() = 0;
  virtual int GetEntryPath(const FileEntryRecord* entry, char16_t* path, int pathChars) = 0;
  virtual int Recover(const FileEntryRecord* entry, const char16_t* outputPath, int depthBase) = 0;
  virtual int NextFreeRange(uint64_t* sector, uint64_t* sectorCount) = 0;
  virtual int SetListCallback(ListProgressCallback callback, void* context) = 0;
  virtual int ListByType(const char16_t* extensionFilter, std::vector<FileEntryRecord>* out) = 0;
  // The listing of ListByType handed over entry by entry, so that a caller
  // that only passes entries on never holds them all. Answers as ListByType,
  // or with the visitor's non-zero answer. This one lists first and then
  // visits; engines whose results live in a store walk it instead.
  virtual int VisitByType(const char16_t* extensionFilter, ListedEntryVisitor& visitor);
  virtual int LoadAllocationBitmap() = 0;
  virtual int ReadEntryData(const FileEntryRecord* entry, char16_t* tempPath, uint8_t* buffer,
                            uint32_t* bufferSize, ListProgressCallback callback,
                            void* context) = 0;
  virtual ~IFileRecoveryParse() = default;
};

// NextFreeRange of an engine that keeps no allocation map of its own: an empty
// run, so that a walk over the free space ends at once.
inline int AnswerNoFreeRange(uint64_t* sectorCount) {
  if (sectorCount) *sectorCount = 0;
  return kFreeRangeAnswered;
}

}  // namespace pellmoor
