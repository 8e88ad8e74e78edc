#pragma once

#include <string>

namespace pellmoor::app {

// True when the image file begins with a partition table (an image of a
// whole card or disk) rather than a file system: such a file is opened as a
// disk of its own, so its partitions can be scanned.
bool HoldsPartitionTable(const std::string& imagePath);

}  // namespace pellmoor::app
