#include "recovery/deep_engines.h"

#include "fs/ntfs/professional_ntfs_recovery.h"
#include "platform/os_error.h"

namespace pellmoor {

// The NTFS and FAT rebuild engines plug in here.
struct DeepEngines::Engines {
  CProfessionalNtfsRecovery ntfs;
};

DeepEngines::DeepEngines() : engines_(std::make_unique<Engines>()) {}
DeepEngines::~DeepEngines() = default;

IFileRecoveryParse* DeepEngines::ntfs() { return &engines_->ntfs; }
IFileRecoveryParse* DeepEngines::fat() { return nullptr; }

int DeepEngines::BeginNtfsDeepScan(const char16_t* logName) {
  return engines_->ntfs.BeginNtfsDeepScan(logName);
}
int DeepEngines::ProcessFoundRecord(uint8_t* record, std::size_t size, uint64_t sector) {
  return engines_->ntfs.ProcessFoundRecord(record, size, sector, kDeepPassFiles, 0);
}
int DeepEngines::FinishNtfsDeepScan() { return engines_->ntfs.FinishNtfsDeepScan(); }
uint64_t DeepEngines::ntfsRecordsOverBudget() const { return engines_->ntfs.recordsOverBudget(); }
int DeepEngines::BeginFatDeepScan(const char16_t*) { return kErrorSuccess; }
int DeepEngines::SeedBootGeometry() { return kErrorSuccess; }
int DeepEngines::AddFolderStart(const uint8_t*, uint64_t) { return kErrorSuccess; }
int DeepEngines::AddFolderSector(const uint8_t*, uint64_t) { return kErrorSuccess; }
int DeepEngines::FinishFatDeepScan() { return kErrorSuccess; }

}  // namespace pellmoor
