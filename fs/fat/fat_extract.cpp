#include "fs/fat/fat_extract.h"

#include <algorithm>
#include <vector>

#include "platform/os_error.h"

namespace pellmoor {

int ExtractFatClusters(const FatVolume& volume, const FileEntryRecord& record, uint64_t bytes,
                       const FatPieceSink& sink) {
  const uint32_t ss = volume.params.bytesPerSector;
  if (record.clusterBytes > kMaxFatClusterBytes) return kErrorWriteFault;
  if (record.clusterBytes == 0 || record.clusterBytes % ss) return kErrorInvalidParameter;
  if (bytes == 0) return kErrorSuccess;
  const uint32_t sectorsPerCluster = record.clusterBytes / ss;
  std::vector<uint8_t> buffer(record.clusterBytes);

  uint32_t cluster = record.entryKey;
  uint64_t delivered = 0;
  // No file has more clusters than the volume: a looping chain ends here.
  for (uint64_t step = 0; delivered < bytes && step <= volume.params.clusterCount; ++step) {
    if (!volume.params.IsDataCluster(cluster)) return delivered ? kErrorSuccess : kErrorReadFault;
    const uint64_t sector = record.areaStart + record.dataBase +
                            static_cast<uint64_t>(cluster - 2) * sectorsPerCluster;
    uint32_t got = 0;
    const int readStatus =
        ReadSectors(sectorsPerCluster, *volume.reader, buffer.data(), sector, ss, &got);
    if (got == 0) return readStatus ? readStatus : kErrorReadFault;
    const auto piece = static_cast<uint32_t>(
        std::min<uint64_t>(static_cast<uint64_t>(got) * ss, bytes - delivered));
    delivered += piece;
    if (int status = sink(buffer.data(), piece, delivered)) return status;
    if (readStatus) return readStatus;

    // The FAT where it still holds the chain; otherwise the next cluster in
    // sequence. A free entry is what a deletion leaves, and a chain that ends
    // before the size is reached gives its rest the same contiguous guess.
    const FatLink link = volume.fat->Link(cluster);
    cluster = link.kind == FatLinkKind::kNext && link.next != cluster ? link.next : cluster + 1;
  }
  return kErrorSuccess;
}

}  // namespace pellmoor
