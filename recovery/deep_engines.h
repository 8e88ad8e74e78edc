#pragma once
// The file-system rebuilds of a deep scan, NTFS records and FAT and exFAT
// folders found anywhere, as the coordinator drives them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/recovery_engine.h"
#include "engine/scan_notes.h"

namespace pellmoor {

class DeepEngines {
 public:
  DeepEngines();
  ~DeepEngines();
  DeepEngines(const DeepEngines&) = delete;
  DeepEngines& operator=(const DeepEngines&) = delete;

  IFileRecoveryParse* ntfs();
  IFileRecoveryParse* fat();
  IFileRecoveryParse* exfat();

  // Null or empty log names start new logs; a name reopens that log.
  int BeginNtfsDeepScan(const char16_t* logName);
  // record: size bytes (at least a record), fixed up in place by the engine.
  int ProcessFoundRecord(uint8_t* record, std::size_t size, uint64_t sector);
  int FinishNtfsDeepScan();

  int BeginFatDeepScan(const char16_t* logName);
  int SeedBootGeometry();
  int AddFolderStart(const uint8_t* sector, uint64_t number);
  int AddFolderSector(const uint8_t* sector, uint64_t number);
  int FinishFatDeepScan();

  int BeginExfatDeepScan(const char16_t* logName);
  int AddExfatDirectorySector(const uint8_t* sector, uint64_t number);
  int FinishExfatDeepScan();

  // What the rebuilds had to leave out (their shared memory budget, records
  // that could not be processed); none when nothing.
  ScanNoteList Notes() const;

 private:
  struct Engines;
  std::unique_ptr<Engines> engines_;
};

}  // namespace pellmoor
