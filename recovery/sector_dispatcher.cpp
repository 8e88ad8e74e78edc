/*
 * Walks a chunk sector by sector and sends each sector to the first test it passes: NTFS file
 * record, FAT folder start, FAT directory sector, exFAT directory sector, and otherwise the
 * carver. A carved file moves the walk on by the sectors it consumed, which may reach past the
 * chunk's end; the excess is returned as overrun. Records flagged as folders are passed over
 * without reaching the sink.
 */
#include "recovery/sector_dispatcher.h"

#include <cstring>
#include <vector>

#include "engine/fat_dir_rules.h"
#include "fs/exfat/exfat_directory_sector.h"
#include "fs/ntfs/ntfs_record.h"
#include "platform/endian.h"
#include "platform/os_error.h"
#include "signatures/signature_catalogue.h"

namespace pellmoor {

namespace {

// A record cut by the chunk's end is read again from the device, this much.
constexpr uint32_t kRecordReadBytes = 8192;
// A bit of the record's flags word at offset 22.
constexpr uint16_t kRecordIsFolder = 0x0002;
// The update sequence number's copy closes the first 512 bytes of a record.
constexpr uint32_t kSequenceCopyOffset = 510;

}  // namespace

bool LooksLikeFileRecord(const uint8_t* s, uint32_t sectorSize, uint32_t recordBytes) {
  // Sectors under 512 bytes cannot hold the sequence copy at offset 510.
  if (sectorSize < 512 || std::memcmp(s, "FILE", 4) != 0) return false;
  // With 1024-byte records, a header claiming 900 bytes in use passes, and one claiming 1100 does
  // not.
  return Le32(s + 24) <= recordBytes && Le32(s + 28) == recordBytes &&
         Le16(s + 48) == Le16(s + kSequenceCopyOffset);
}

ChunkOutcome DispatchChunk(const uint8_t* chunk, uint32_t sectors, uint32_t sectorSize,
                           uint64_t firstSector, const SectorReader& reader,
                           DeepSectorSink& sink) {
  ChunkOutcome outcome;
  // A null chunk, or sectors under 64 bytes, yields an outcome with no sectors done.
  if (!chunk || sectorSize < 64) return outcome;
  const uint32_t recordBytes = ExpectedFileRecordBytes(sectorSize);
  const uint64_t chunkBytes = uint64_t{sectors} * sectorSize;
  std::vector<uint8_t> recordCopy;
  uint64_t i = 0;
  while (i < sectors) {
    const uint8_t* sector = chunk + i * sectorSize;
    const uint64_t number = firstSector + i;
    uint64_t consumed = 1;
    if (LooksLikeFileRecord(sector, sectorSize, recordBytes)) {
      if ((Le16(sector + 22) & kRecordIsFolder) == 0) {
        const uint8_t* record = sector;
        // When fewer than recordBytes are left in the chunk, the record is read again from its own
        // sector. For example, with 512-byte sectors and 1024-byte records at the last sector, 16
        // sectors are read into recordCopy.
        if (chunkBytes - i * sectorSize < recordBytes) {
          recordCopy.assign(kRecordReadBytes, 0);
          uint32_t got = 0;
          ReadSectors(kRecordReadBytes / sectorSize, reader, recordCopy.data(), number, sectorSize,
                      &got);
          // Only what the device gave: a record cut by the end of the source is not whole.
          if (uint64_t{got} * sectorSize >= recordBytes) record = recordCopy.data();
          else record = nullptr;
        }
        if (record) sink.OnFileRecord(record, recordBytes, number);
      }
    } else if (IsDirectoryStart(sector)) {
      sink.OnFolderStart(sector, number);
    } else if (IsFatDirectorySector(sector, sectorSize)) {
      sink.OnFolderSector(sector, number);
    } else if (IsExfatDirectorySector({sector, static_cast<std::size_t>(chunkBytes - i * sectorSize)},
                                      sectorSize)) {
      sink.OnExfatDirectorySector(sector, number);
    } else {
      const int status = sink.Carve(sector, sectorSize, number, &consumed);
      if (status == kStatusCancelled) {
        outcome.status = status;
        outcome.sectorsDone = i;
        return outcome;
      }
      // A failed carve, or one that consumes nothing, moves on by one sector, so the loop always
      // advances.
      if (status != kErrorSuccess || consumed == 0) consumed = 1;
    }
    i += consumed;
  }
  // i passes sectors only through a carve's consumed count. With 10 sectors, a carve at sector 8
  // consuming 5 leaves i at 13 and overrun at 3.
  outcome.overrun = i - sectors;
  outcome.sectorsDone = sectors;
  return outcome;
}

}  // namespace pellmoor
