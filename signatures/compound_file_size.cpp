// The size of a compound file (Word, Excel, PowerPoint before 2007) from its
// header and the last sector of its allocation table: every table sector maps
// 128 sectors, and the free entries at the table's end are not part of the file.

#include <algorithm>

#include "signatures/catalogue_internal.h"
#include "platform/endian.h"

namespace pellmoor::catalogue {

namespace {

constexpr uint32_t kHeaderBytes = 512;
constexpr uint32_t kHeaderDifatSlots = 109;
constexpr uint32_t kDifatSlotsPerSector = 127;  // the 128th points to the next DIFAT sector
constexpr uint32_t kFreeSector = 0xFFFFFFFF;
constexpr uint32_t kFirstChainMark = 0xFFFFFFFC;
constexpr uint32_t kEntriesPerTableSector = 128;

// Reads compound-file sector n (device sector current + 1 + n) into the
// scratch buffer; null when it cannot be read whole.
const uint8_t* ReadCompoundSector(CarveSource& source, uint32_t n) {
  uint32_t got = 0;
  if (source.Read(source.currentSector + 1 + n, 1, source.DetectorScratch(), kDetectorScratchBytes,
                  &got) ||
      got < kHeaderBytes)
    return nullptr;
  return source.DetectorScratch();
}

}  // namespace

uint64_t CompoundFileSizeFromFat(CarveSource& source, const uint8_t* h, uint32_t n) {
  if (!h || n < kHeaderBytes) return 0;
  const uint32_t shift = Le16(h + 30);
  if (shift != 9 && shift != 12) return 0;
  const uint32_t s = shift - 2;
  const uint32_t limit = (0xFFFFFFFAu >> s) + 1;
  const uint32_t fatCount = Le32(h + 44);
  const uint32_t difatCount = Le32(h + 72);
  if (fatCount == 0 || fatCount > limit || Le32(h + 64) > limit) return 0;
  if (difatCount > limit / ((1u << s) - 1) + 1) return 0;
  if (difatCount != 0 && fatCount <= 108) return 0;

  const uint32_t sectorSize = source.sectorSize;
  const uint64_t smallest = (uint64_t{fatCount} * kEntriesPerTableSector + 1 - 128) * sectorSize;
  // So large a table gives the cap whatever its last sector holds; following
  // a long DIFAT chain for it would only cost reads.
  if (smallest >= kJustUnder128MiB) return kJustUnder128MiB;

  uint32_t lastTableSector = 0;
  if (fatCount <= kHeaderDifatSlots) {
    lastTableSector = Le32(h + 76 + 4 * (fatCount - 1));
  } else {
    const uint32_t beyondHeader = fatCount - kHeaderDifatSlots;
    const uint32_t steps = (beyondHeader - 1) / kDifatSlotsPerSector;
    if (steps >= difatCount) return 0;
    uint32_t difat = Le32(h + 68);
    const uint8_t* d = nullptr;
    for (uint32_t i = 0; i <= steps; ++i) {
      if (difat >= kFirstChainMark || !(d = ReadCompoundSector(source, difat))) return 0;
      if (i < steps) difat = Le32(d + 4 * kDifatSlotsPerSector);
    }
    const uint32_t rest = beyondHeader % kDifatSlotsPerSector;
    lastTableSector = Le32(d + 4 * (rest == 0 ? 126 : rest - 1));
  }

  const uint8_t* table = ReadCompoundSector(source, lastTableSector);
  if (!table) return 0;
  uint32_t trailingFree = 0;
  for (uint32_t i = kEntriesPerTableSector; i-- > 0 && Le32(table + 4 * i) == kFreeSector;)
    ++trailingFree;
  const uint64_t size =
      (uint64_t{fatCount} * kEntriesPerTableSector + 1 - trailingFree) * sectorSize;
  return std::min(size, kJustUnder128MiB);
}

}  // namespace pellmoor::catalogue
