#pragma once
// Delivering a non-resident NTFS file's bytes along its runs, in order.

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/store_backed_recovery.h"
#include "fs/ntfs/ntfs_runs.h"
#include "fs/ntfs/ntfs_volume.h"

namespace pellmoor {

// Pieces move through one buffer of this size.
inline constexpr uint32_t kFileCopyPieceBytes = 65536;

// Delivers the first `size` bytes described by runs: clusters read straight
// from the volume in pieces of at most 64 KiB, sparse runs as zeros. Stops at
// size even when the runs claim more clusters. kErrorReadFault when a read delivers
// nothing, kErrorInvalidParameter for a run outside the volume, else the read's status.
int CopyRunData(const NtfsVolume& volume, const std::vector<DataRun>& runs, uint64_t size,
                const DataSink& sink);

}  // namespace pellmoor
