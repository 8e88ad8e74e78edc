#include "recovery/deep_engines.h"

#include "fs/fat/professional_fat_recovery.h"
#include "platform/os_error.h"

namespace pellmoor {

// The NTFS rebuild engine plugs in here beside the FAT one.
struct DeepEngines::Engines {
  CProfessionalFatRecovery fat;
};

DeepEngines::DeepEngines() : engines_(std::make_unique<Engines>()) {}
DeepEngines::~DeepEngines() = default;

IFileRecoveryParse* DeepEngines::ntfs() { return nullptr; }
IFileRecoveryParse* DeepEngines::fat() { return &engines_->fat; }

int DeepEngines::BeginNtfsDeepScan(const char16_t*) { return kErrorSuccess; }
int DeepEngines::ProcessFoundRecord(uint8_t*, uint64_t) { return kErrorSuccess; }
int DeepEngines::FinishNtfsDeepScan() { return kErrorSuccess; }
int DeepEngines::BeginFatDeepScan(const char16_t* logName) {
  return engines_->fat.BeginFatDeepScan(logName);
}
int DeepEngines::SeedBootGeometry() { return engines_->fat.SeedBootGeometry(); }
// The coordinator reads in the sector size the FAT engine was opened with.
int DeepEngines::AddFolderStart(const uint8_t* sector, uint64_t number) {
  return engines_->fat.AddFolderStart({sector, engines_->fat.sectorSize()}, number);
}
int DeepEngines::AddFolderSector(const uint8_t* sector, uint64_t number) {
  return engines_->fat.AddFolderSector({sector, engines_->fat.sectorSize()}, number);
}
int DeepEngines::FinishFatDeepScan() { return engines_->fat.FinishFatDeepScan(); }

std::string DeepEngines::Notes() const { return engines_->fat.memoryNote(); }

}  // namespace pellmoor
