#pragma once
// NTFS data runs: decoding a non-resident attribute's run list and mapping
// file positions to clusters. The run list comes from disk, so decoding never
// reads past the bytes it is given and never trusts a field size.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pellmoor {

// One run as stored: its length in clusters and the signed distance of its
// first cluster from the previous run's. A run stored without a delta field is
// sparse: it has no clusters on disk and reads as zeros.
struct DataRun {
  uint64_t length = 0;
  int64_t delta = 0;
  bool sparse = false;
};

// Decodes runs from bytes [offset, end) of an attribute. Stops at the
// terminating 0 header, at a field size above 7 bytes, or at a run that would
// reach past end. Appends to *runs and returns the number of runs added.
std::size_t DecodeRunList(const uint8_t* bytes, std::size_t offset, std::size_t end,
                          std::vector<DataRun>* runs);

// One run placed on the volume: first cluster (the running sum of deltas) and
// length; sparse runs keep start 0 and sparse = true.
struct PlacedRun {
  int64_t start = 0;
  uint64_t length = 0;
  bool sparse = false;
};

// Running sums of deltas. A run whose first cluster would be negative or whose
// sum overflows is marked invalid (start -1); the caller refuses to read it.
std::vector<PlacedRun> PlaceRuns(const std::vector<DataRun>& runs);

// Total clusters of a run list, saturating instead of wrapping.
uint64_t TotalClusters(const std::vector<DataRun>& runs);

}  // namespace pellmoor
