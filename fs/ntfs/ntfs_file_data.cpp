/*
 * Streams a non-resident file's bytes to a sink by walking its placed runs in order. Clusters are
 * read through the volume's area reader into one reusable buffer, and sparse runs fill that buffer
 * with zeros instead. The byte budget `size` cuts the last piece short and ends the walk, and any
 * non-zero status from the read or the sink ends it at once.
 */
#include "fs/ntfs/ntfs_file_data.h"

#include <algorithm>

#include "platform/os_error.h"

namespace pellmoor {

int CopyRunData(const NtfsVolume& volume, const std::vector<DataRun>& runs, uint64_t size,
                const DataSink& sink) {
  const NtfsGeometry& g = volume.geometry();
  const uint64_t clusterBytes = g.clusterBytes();
  if (clusterBytes == 0) return kErrorInvalidParameter;
  std::vector<uint8_t> buffer(kFileCopyPieceBytes);
  uint64_t remaining = size;
  for (const PlacedRun& run : PlaceRuns(runs)) {
    if (remaining == 0) break;
    uint64_t runBytes = 0;
    // A run length too large to express in bytes saturates instead of wrapping, so the loop below
    // is bounded by the size budget rather than by a wrapped small count.
    if (__builtin_mul_overflow(run.length, clusterBytes, &runBytes)) runBytes = UINT64_MAX;
    uint64_t firstSector = 0;
    if (!run.sparse) {
      if (run.start < 0 ||
          __builtin_mul_overflow(static_cast<uint64_t>(run.start), g.sectorsPerCluster, &firstSector) ||
          __builtin_add_overflow(firstSector, g.areaStart, &firstSector))
        return kErrorInvalidParameter;
    }
    uint64_t sectorsDone = 0;
    while (runBytes > 0 && remaining > 0) {
      // Example: with 4 KiB clusters and 512-byte sectors, a 3-cluster run gives one piece of
      // 12288 bytes (24 sectors), while a 20-cluster run gives a 65536-byte piece of 128 sectors
      // and then a 16384-byte one.
      const auto piece = static_cast<uint32_t>(std::min<uint64_t>(kFileCopyPieceBytes, runBytes));
      const uint32_t sectors = piece / g.sectorSize;
      uint32_t delivered = piece;
      if (run.sparse) {
        // A run without clusters on disk: its part of the file is zeros.
        std::fill(buffer.begin(), buffer.begin() + piece, 0);
      } else {
        uint32_t got = 0;
        const int status = volume.ReadArea(firstSector + sectorsDone, sectors, buffer.data(), &got);
        if (status != kErrorSuccess) return status;
        if (got == 0) return kErrorReadFault;
        delivered = got * g.sectorSize;
      }
      // The sink gets only the bytes the read delivered, and never more than the budget still
      // left.
      const auto take = static_cast<uint32_t>(std::min<uint64_t>(delivered, remaining));
      if (int stop = sink(buffer.data(), take)) return stop;
      remaining -= take;
      runBytes -= piece;
      sectorsDone += sectors;
    }
  }
  return kErrorSuccess;
}

}  // namespace pellmoor
