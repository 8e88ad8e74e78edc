#pragma once
// Reads a found file's clusters in order: along the first FAT where it still
// describes the file, and on to the next cluster in sequence where it does
// not (a deletion frees the entries but leaves the data where it was).

#include <cstdint>
#include <functional>

#include "engine/file_entry_record.h"
#include "fs/fat/fat_volume.h"

namespace pellmoor {

// Clusters larger than this are refused with kErrorWriteFault: no FAT volume has them, so
// the record is damaged.
inline constexpr uint32_t kMaxFatClusterBytes = 104857600;

// Receives each cluster's share of the file (bytes delivered so far include
// this piece). Returns 0 to go on, anything else ends the extraction with it.
using FatPieceSink = std::function<int(const uint8_t* data, uint32_t bytes, uint64_t delivered)>;

// Locates the data through the record alone (entryKey = first cluster,
// clusterBytes, dataBase, areaStart); the volume gives the reader, the FAT and
// the cluster bound. Delivers at most `bytes` bytes. Returns 0 (also when the
// chain ran out of the volume early: the output is then shorter), kErrorInvalidParameter for a
// record whose cluster size does not fit the sector size, 29 for a cluster
// size above 100 MiB, kErrorReadFault for a read that delivered no sector, a read status,
// or the sink's result.
int ExtractFatClusters(const FatVolume& volume, const FileEntryRecord& record, uint64_t bytes,
                       const FatPieceSink& sink);

}  // namespace pellmoor
