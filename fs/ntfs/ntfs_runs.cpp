/*
 * Turns an attribute's packed run list into DataRun values and then into absolute cluster
 * positions. DecodeRunList reads one header byte per run that gives the byte widths of the length
 * and delta fields, PlaceRuns adds the deltas into running cluster numbers, and TotalClusters sums
 * the lengths. Sparse runs carry no delta, so they neither move the running cluster nor get a
 * start.
 */
#include "fs/ntfs/ntfs_runs.h"

#include <limits>

namespace pellmoor {

std::size_t DecodeRunList(const uint8_t* bytes, std::size_t offset, std::size_t end,
                          std::vector<DataRun>* runs) {
  std::size_t added = 0;
  std::size_t pos = offset;
  while (pos < end) {
    const uint8_t header = bytes[pos];
    if (header == 0) break;
    // Example: header 0x21 gives a 1-byte length and a 2-byte delta, so the run takes 4 bytes in
    // all.
    const std::size_t lengthSize = header & 0x0F;
    const std::size_t deltaSize = header >> 4;
    // Fields wider than 7 bytes mark a damaged list; so does a run whose
    // fields reach past the attribute.
    if (lengthSize > 7 || deltaSize > 7) break;
    if (1 + lengthSize + deltaSize > end - pos) break;
    const uint8_t* p = bytes + pos + 1;
    uint64_t length = 0;
    for (std::size_t i = 0; i < lengthSize; ++i) length |= static_cast<uint64_t>(p[i]) << (8 * i);
    uint64_t delta = 0;
    for (std::size_t i = 0; i < deltaSize; ++i)
      delta |= static_cast<uint64_t>(p[lengthSize + i]) << (8 * i);
    // Delta bytes 00 F0 read as 0xF000, and the top byte's high bit turns that into -4096. Widths
    // of at most 7 bytes keep this shift below 64.
    if (deltaSize > 0 && (p[lengthSize + deltaSize - 1] & 0x80))
      delta |= ~uint64_t{0} << (8 * deltaSize);  // sign-extend from the top byte
    runs->push_back({length, static_cast<int64_t>(delta), deltaSize == 0});
    ++added;
    pos += 1 + lengthSize + deltaSize;
  }
  return added;
}

std::vector<PlacedRun> PlaceRuns(const std::vector<DataRun>& runs) {
  std::vector<PlacedRun> placed;
  placed.reserve(runs.size());
  int64_t lcn = 0;
  bool broken = false;
  for (const DataRun& run : runs) {
    PlacedRun out;
    out.length = run.length;
    if (run.sparse) {
      out.sparse = true;
    } else {
      // Example: deltas 100 and -30 place the runs at clusters 100 and 70.
      if (!broken && __builtin_add_overflow(lcn, run.delta, &lcn)) broken = true;
      // Once the sum is lost every later run is unplaceable too.
      out.start = (broken || lcn < 0) ? -1 : lcn;
    }
    placed.push_back(out);
  }
  return placed;
}

uint64_t TotalClusters(const std::vector<DataRun>& runs) {
  uint64_t total = 0;
  for (const DataRun& run : runs)
    if (__builtin_add_overflow(total, run.length, &total)) return std::numeric_limits<uint64_t>::max();
  return total;
}

}  // namespace pellmoor
