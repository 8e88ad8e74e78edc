/*
 * Decodes the parameter block of a FAT boot sector into FatBootParams and derives the layout from
 * it: the root area's size, the first data sector, the cluster count and the FAT kind. The cluster
 * count is clipped three times: by the sectors after the data start, by the kind's highest cluster
 * number, and by the entries the FAT can hold.
 */
#include "fs/fat/fat_boot_params.h"

#include <cstring>

#include "platform/endian.h"
#include "platform/os_error.h"

namespace pellmoor {

namespace {

bool IsPowerOfTwo(uint32_t v) { return v && !(v & (v - 1)); }

constexpr uint32_t kFat12ClusterLimit = 4085;

}  // namespace

int ParseFatBootParams(std::span<const uint8_t> b, FatBootParams* p) {
  if (b.size() < 512) return kErrorInvalidParameter;
  FatBootParams out;
  out.bytesPerSector = Le16(&b[11]);
  out.sectorsPerCluster = b[13];
  out.reservedSectors = Le16(&b[14]);
  out.fatCount = b[16];
  out.rootEntries = Le16(&b[17]);
  const bool fat32 = std::memcmp(&b[82], "FAT32   ", 8) == 0;
  out.sectorsPerFat = fat32 ? Le32(&b[36]) : Le16(&b[22]);
  // Small volumes keep their size in the 16-bit field and leave the 32-bit one 0.
  out.totalSectors = Le32(&b[32]);
  if (out.totalSectors == 0) out.totalSectors = Le16(&b[19]);

  if (out.bytesPerSector < 512 || out.bytesPerSector > 4096 || !IsPowerOfTwo(out.bytesPerSector) ||
      !IsPowerOfTwo(out.sectorsPerCluster) || out.fatCount == 0 || out.sectorsPerFat == 0)
    return kErrorInvalidParameter;

  const uint64_t fatArea = static_cast<uint64_t>(out.fatCount) * out.sectorsPerFat;
  if (fat32) {
    out.kind = FatKind::kFat32;
    // The top 4 bits of the 32-bit field are not part of the cluster number.
    out.rootCluster = Le32(&b[44]) & 0x0FFFFFFF;
    out.rootSectors = 0;
  } else {
    // Example: 512 root entries of 32 bytes in 512-byte sectors take 32 sectors, rounded up.
    out.rootSectors = (out.rootEntries * 32 + out.bytesPerSector - 1) / out.bytesPerSector;
  }
  // Example: 32 reserved sectors, 2 FATs of 200 sectors and 32 root sectors put the data start at
  // sector 464.
  out.dataStart = out.reservedSectors + fatArea + out.rootSectors;
  if (out.totalSectors <= out.dataStart) return kErrorInvalidParameter;

  uint64_t clusters = (out.totalSectors - out.dataStart) / out.sectorsPerCluster;
  // The FAT itself limits the clusters it can describe.
  const uint64_t fatBytes = static_cast<uint64_t>(out.sectorsPerFat) * out.bytesPerSector;
  uint64_t fatEntries;
  if (fat32) {
    fatEntries = fatBytes / 4;
    if (clusters > 0x0FFFFFF5) clusters = 0x0FFFFFF5;
  } else {
    out.kind = clusters < kFat12ClusterLimit ? FatKind::kFat12 : FatKind::kFat16;
    // FAT12 entries are 12 bits, so 3 bytes hold 2. A 4,608-byte FAT describes 3,072 entries.
    fatEntries = out.kind == FatKind::kFat12 ? fatBytes * 2 / 3 : fatBytes / 2;
    if (clusters > 0xFFF5) clusters = 0xFFF5;
  }
  if (fatEntries < 2) return kErrorInvalidParameter;
  // Entries 0 and 1 are not clusters. The check above keeps this subtraction from wrapping.
  if (clusters > fatEntries - 2) clusters = fatEntries - 2;
  out.clusterCount = static_cast<uint32_t>(clusters);
  // A damaged root-cluster field: the root most often starts at the first cluster.
  if (fat32 && !out.IsDataCluster(out.rootCluster)) out.rootCluster = 2;
  *p = out;
  return kErrorSuccess;
}

}  // namespace pellmoor
