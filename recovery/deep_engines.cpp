#include "recovery/deep_engines.h"

#include "platform/os_error.h"

namespace pellmoor {

// The NTFS and FAT rebuild engines plug in here.
struct DeepEngines::Engines {};

DeepEngines::DeepEngines() : engines_(std::make_unique<Engines>()) {}
DeepEngines::~DeepEngines() = default;

IFileRecoveryParse* DeepEngines::ntfs() { return nullptr; }
IFileRecoveryParse* DeepEngines::fat() { return nullptr; }

int DeepEngines::BeginNtfsDeepScan(const char16_t*) { return kErrorSuccess; }
int DeepEngines::ProcessFoundRecord(uint8_t*, uint64_t) { return kErrorSuccess; }
int DeepEngines::FinishNtfsDeepScan() { return kErrorSuccess; }
int DeepEngines::BeginFatDeepScan(const char16_t*) { return kErrorSuccess; }
int DeepEngines::SeedBootGeometry() { return kErrorSuccess; }
int DeepEngines::AddFolderStart(const uint8_t*, uint64_t) { return kErrorSuccess; }
int DeepEngines::AddFolderSector(const uint8_t*, uint64_t) { return kErrorSuccess; }
int DeepEngines::FinishFatDeepScan() { return kErrorSuccess; }

}  // namespace pellmoor
