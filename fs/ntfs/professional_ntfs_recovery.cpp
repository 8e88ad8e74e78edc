#include "fs/ntfs/professional_ntfs_recovery.h"

#include <cstdio>

#include "platform/codepage.h"
#include "platform/os_error.h"

namespace pellmoor {

std::u16string ProNtfsScanLogName(uint64_t areaStart, const std::tm& t) {
  char text[96];
  std::snprintf(text, sizeof(text), "Pro_Ntfs_%lld_%d%d%d%d%2d", static_cast<long long>(areaStart),
                t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min);
  return Utf8ToUtf16(text);
}

uint32_t DefaultSectorsPerCluster(uint32_t sectorSize, uint64_t sectors) {
  const uint32_t k = sectorSize >= 512 ? sectorSize / 512 : 1;
  const double mib = static_cast<double>(sectors) * sectorSize / 1048576.0;
  if (mib <= 7.0 * k) return 8;
  if (mib <= 512.0 * k) return 1;
  if (mib <= 1024.0 * k) return 2;
  if (mib <= 2048.0 * k) return 4;
  return 8;
}

CProfessionalNtfsRecovery::CProfessionalNtfsRecovery() = default;
CProfessionalNtfsRecovery::~CProfessionalNtfsRecovery() = default;

int CProfessionalNtfsRecovery::OpenImage(const char16_t*, char16_t) { return kErrorNotSupported; }
int CProfessionalNtfsRecovery::OpenDisk(int, uint64_t, uint64_t, char16_t) { return kErrorNotSupported; }

int CProfessionalNtfsRecovery::SetScanCallbacks(ScanProgressCallback progress,
                                                MessageCallback message, void* context,
                                                int progressScale) {
  progress_ = progress;
  message_ = message;
  context_ = context;
  progressScale_ = progressScale;
  return kErrorSuccess;
}

int CProfessionalNtfsRecovery::Scan(const char16_t*) { return kErrorSuccess; }
int CProfessionalNtfsRecovery::NextFreeRange(uint64_t*, uint64_t*) { return kErrorSuccess; }
int CProfessionalNtfsRecovery::LoadAllocationBitmap() { return kErrorSuccess; }

int CProfessionalNtfsRecovery::ListFolder(const FileEntryRecord*, int, std::vector<FileEntryRecord>*) {
  return kErrorSuccess;
}
int CProfessionalNtfsRecovery::CountFiles(const FileEntryRecord*, int, uint32_t* count) {
  if (count) *count = 0;
  return kErrorSuccess;
}
uint64_t CProfessionalNtfsRecovery::GetEntryCount() { return 0; }
int CProfessionalNtfsRecovery::GetEntryPath(const FileEntryRecord*, char16_t*, int) {
  return kErrorInvalidParameter;
}
int CProfessionalNtfsRecovery::Recover(const FileEntryRecord*, const char16_t*, int) {
  return kErrorNotReady;
}
int CProfessionalNtfsRecovery::SetListCallback(ListProgressCallback callback, void* context) {
  listCallback_ = callback;
  listContext_ = context;
  return kErrorSuccess;
}
int CProfessionalNtfsRecovery::ListByType(const char16_t*, std::vector<FileEntryRecord>*) { return 0; }
int CProfessionalNtfsRecovery::ReadEntryData(const FileEntryRecord*, char16_t*, uint8_t*,
                                             uint32_t* bufferSize, ListProgressCallback, void*) {
  if (bufferSize) *bufferSize = 0;
  return kErrorNotReady;
}

int CProfessionalNtfsRecovery::BeginNtfsDeepScan(const char16_t*) { return kErrorNotReady; }
int CProfessionalNtfsRecovery::ProcessFoundRecord(uint8_t*, std::size_t, uint64_t, int, uint32_t) {
  return kNtfsNoFileSignature;
}
int CProfessionalNtfsRecovery::FinishNtfsDeepScan() { return kErrorSuccess; }
uint32_t CProfessionalNtfsRecovery::InferSectorsPerCluster(const uint8_t*, std::size_t) { return 0; }
DeepPlacement CProfessionalNtfsRecovery::LocateVolumeStart(uint64_t, uint32_t) const { return {}; }
int CProfessionalNtfsRecovery::ClimbDeepParents(uint32_t, const DeepPlacement&, uint32_t* depth) {
  if (depth) *depth = 0;
  return kErrorSuccess;
}
bool CProfessionalNtfsRecovery::FirstDataSector(const FileEntryRecord&, uint64_t*) { return false; }

}  // namespace pellmoor
