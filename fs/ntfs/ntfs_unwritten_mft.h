#pragma once
// The clusters of an MFT that its volume allocated but never wrote: those
// wholly past its initialized size. A volume made anew over an old one
// leaves the old volume's file records there, and the deep scan reads them
// as it reads free space.

#include <cstdint>
#include <vector>

#include "engine/allocation_bitmap.h"
#include "fs/ntfs/ntfs_runs.h"

namespace pellmoor {

// Clears the bits of the MFT clusters that lie wholly past initializedBytes
// (clusters beyond the bitmap, sparse runs and runs placed before the
// volume are left alone).
void FreeUnwrittenMftClusters(const std::vector<DataRun>& mftRuns, uint64_t initializedBytes,
                              uint32_t clusterBytes, AllocationBitmap* bitmap);

}  // namespace pellmoor
