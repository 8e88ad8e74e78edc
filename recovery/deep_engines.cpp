/*
 * Bundles the NTFS, FAT and exFAT rebuilds of a deep scan behind one object, so the coordinator
 * can hand them found records and folder sectors without naming the engine classes. The
 * constructor ties all three engines to one shared memory budget. Each rebuild is driven as a
 * Begin call, then any number of Process or Add calls, then its Finish call. Notes gathers what
 * the rebuilds report once they are done.
 */
#include "recovery/deep_engines.h"

#include "engine/memory_budget.h"
#include "fs/exfat/professional_exfat_recovery.h"
#include "fs/fat/professional_fat_recovery.h"
#include "fs/ntfs/professional_ntfs_recovery.h"
#include "platform/os_error.h"
#include "recovery/sector_dispatcher.h"

namespace pellmoor {

// Kept behind a unique_ptr so that the header names none of the engine classes. Members are
// destroyed in reverse order, so the engines go before the budget.
struct DeepEngines::Engines {
  // The one budget the rebuilds share; declared first, it outlives their draws.
  MemoryBudget budget;
  CProfessionalNtfsRecovery ntfs;
  CProfessionalFatRecovery fat;
  CProfessionalExfatRecovery exfat;
};

// Each engine is given the budget's address. The address stays valid because Engines lives on the
// heap for the whole life of this object.
DeepEngines::DeepEngines() : engines_(std::make_unique<Engines>()) {
  engines_->ntfs.DrawFrom(&engines_->budget);
  engines_->fat.DrawFrom(&engines_->budget);
  engines_->exfat.DrawFrom(&engines_->budget);
}
DeepEngines::~DeepEngines() = default;

IFileRecoveryParse* DeepEngines::ntfs() { return &engines_->ntfs; }
IFileRecoveryParse* DeepEngines::fat() { return &engines_->fat; }
IFileRecoveryParse* DeepEngines::exfat() { return &engines_->exfat; }

int DeepEngines::BeginNtfsDeepScan(const char16_t* logName) {
  return engines_->ntfs.BeginNtfsDeepScan(logName);
}
int DeepEngines::ProcessFoundRecord(uint8_t* record, std::size_t size, uint64_t sector) {
  // The two trailing arguments are fixed here: every record the coordinator finds is processed as
  // kDeepPassFiles with 0.
  return engines_->ntfs.ProcessFoundRecord(record, size, sector, kDeepPassFiles, 0);
}
int DeepEngines::FinishNtfsDeepScan() { return engines_->ntfs.FinishNtfsDeepScan(); }
int DeepEngines::BeginFatDeepScan(const char16_t* logName) {
  return engines_->fat.BeginFatDeepScan(logName);
}
int DeepEngines::SeedBootGeometry() {
  // Both the exFAT and FAT engines are seeded, but only the FAT engine's status is returned.
  engines_->exfat.SeedBootGeometry();
  return engines_->fat.SeedBootGeometry();
}
// The coordinator reads in the sector size the FAT engine was opened with.
int DeepEngines::AddFolderStart(const uint8_t* sector, uint64_t number) {
  return engines_->fat.AddFolderStart({sector, engines_->fat.sectorSize()}, number);
}
int DeepEngines::AddFolderSector(const uint8_t* sector, uint64_t number) {
  return engines_->fat.AddFolderSector({sector, engines_->fat.sectorSize()}, number);
}
int DeepEngines::FinishFatDeepScan() { return engines_->fat.FinishFatDeepScan(); }
int DeepEngines::BeginExfatDeepScan(const char16_t* logName) {
  return engines_->exfat.BeginExfatDeepScan(logName);
}
int DeepEngines::AddExfatDirectorySector(const uint8_t* sector, uint64_t number) {
  // The span length comes from the exFAT engine's own sector size, as the FAT calls above use the
  // FAT engine's.
  return engines_->exfat.AddDirectorySector({sector, engines_->exfat.sectorSize()}, number);
}
int DeepEngines::FinishExfatDeepScan() { return engines_->exfat.FinishExfatDeepScan(); }

ScanNoteList DeepEngines::Notes() const {
  // Notes come in a fixed order: NTFS memory, NTFS dropped records, FAT memory, exFAT memory.
  // AppendNotes puts each list after the ones before it.
  ScanNoteList notes = engines_->ntfs.memoryNote();
  AppendNotes(&notes, engines_->ntfs.droppedNote());
  AppendNotes(&notes, engines_->fat.memoryNote());
  AppendNotes(&notes, engines_->exfat.memoryNote());
  return notes;
}

}  // namespace pellmoor
