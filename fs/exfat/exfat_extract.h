#pragma once
// Reads a found file's data in order: its clusters (ExfatClusterRun), the
// bytes past its valid data length as the zeros the volume would give.

#include <cstdint>
#include <functional>

#include "fs/exfat/exfat_volume.h"

namespace pellmoor {

// Takes the next piece of the data; 0 goes on, anything else ends the copy
// and is returned.
using ExfatPieceSink = std::function<int(const uint8_t* data, uint32_t bytes)>;

struct ExfatDataPlan {
  uint32_t firstCluster = 0;
  uint64_t dataLength = 0;
  uint64_t validLength = 0;
  bool noFatChain = false;
};

// Delivers at most byteLimit bytes of the data. Returns 0 (also when the run
// leaves the area early: the output is then shorter), kErrorReadFault when
// not even the first cluster could be read, or the sink's answer.
int ExtractExfatData(const ExfatVolume& volume, const ExfatDataPlan& plan, uint64_t byteLimit,
                     const ExfatPieceSink& sink);

}  // namespace pellmoor
