#pragma once
// Whether a sector found anywhere holds exFAT directory entries: every entry
// of it is of a type exFAT defines (live or deleted, or unused), and an entry
// set starts in it that passes its checksum, or is cut by the end of the
// bytes at hand (the rebuild reads the rest itself).

#include <cstdint>
#include <span>

namespace pellmoor {

// sector: the bytes from the sector's start to as far as they are at hand
// (at least sectorSize). Sectors of less than 64 bytes are never directory sectors.
bool IsExfatDirectorySector(std::span<const uint8_t> bytes, uint32_t sectorSize);

}  // namespace pellmoor
