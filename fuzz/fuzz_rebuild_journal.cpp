// Feeds arbitrary bytes to the journal of sectors handed to the NTFS, FAT and
// exFAT rebuilds, as a resumed scan reads it: the header, then the steps.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/endian.h"
#include "recovery/rebuild_journal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace pellmoor;
  if (size < kJournalHeaderBytes + 8) return 0;
  // The area is taken from the header itself, so that the steps are reached;
  // the resume position from the input's last 8 bytes.
  RebuildJournalArea area;
  area.sectorSize = Le32(data + 8);
  area.areaStart = Le64(data + 16);
  area.areaSectors = Le64(data + 24);
  const uint64_t endSector = Le64(data + size - 8);
  const std::span<const uint8_t> bytes(data, size - 8);
  if (!JournalHeaderMatches(bytes, area)) return 0;
  std::vector<RebuildStep> steps;
  uint64_t last = 0;
  bool any = false, reachedEnd = false;
  if (!DecodeJournalSteps(bytes.subspan(kJournalHeaderBytes), area, endSector, &last, &any,
                          &reachedEnd, &steps))
    return 0;
  // What is handed on lies in the area, before the resume position, ascending.
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const RebuildStep& step = steps[i];
    if (step.sector < area.areaStart || step.sector - area.areaStart >= area.areaSectors ||
        step.sector >= endSector || (i && step.sector <= steps[i - 1].sector) ||
        step.kind < kFirstRebuildStepKind || step.kind > kLastRebuildStepKind)
      __builtin_trap();
  }
  return 0;
}
