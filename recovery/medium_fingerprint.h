#pragma once
// What a saved deep scan of a disk area remembers of its medium, so that it
// is not continued on another one. The history matches disk areas by disk
// number, start, count and the volume's free space; an area without a
// mounted volume has no free space to compare, and attached images and
// swapped disks reuse numbers, so the first sectors and the device are
// compared as well.

#include <cstdint>
#include <string>

#include "storage/sector_reader.h"

namespace pellmoor {

// A text naming the device and the contents of the area's first 64 KiB.
std::string MediumFingerprint(const SectorReader& reader, const std::string& devicePath,
                              uint64_t areaStart, uint32_t sectorSize);

// The fingerprint kept in a history folder, and whether it equals this one.
void SaveMediumFingerprint(const std::u16string& historyFolder, const std::string& fingerprint);
bool SameMedium(const std::u16string& historyFolder, const std::string& fingerprint);

}  // namespace pellmoor
