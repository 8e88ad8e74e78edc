/*
 * Checks whether a file record's unnamed data attribute begins the way its name's extension says
 * it should. Attributes are walked only up to the header's bytes-in-use. A resident value is
 * matched directly; non-resident data is judged by the first sector of its first run. When the
 * attribute carries no runs, they are fetched through the place's callback, but only if an
 * attribute list was walked before it.
 */
#include "fs/ntfs/ntfs_content_check.h"

#include <algorithm>
#include <string>

#include "fs/ntfs/ntfs_record.h"
#include "platform/os_error.h"
#include "signatures/signature_catalogue.h"

namespace pellmoor {

ContentState CheckNtfsContent(const NtfsContentPlace& place, std::string_view extensionView,
                              const uint8_t* record, std::size_t size) {
  const std::string extension(extensionView);
  std::size_t limit = size;
  RecordHeader header;
  // An unreadable header leaves the whole buffer to walk.
  if (ReadRecordHeader(record, size, &header)) limit = std::min<std::size_t>(limit, header.bytesInUse);
  AttributeWalker walker(record, limit);
  AttributeView attribute;
  bool hasList = false;
  while (walker.Next(&attribute)) {
    if (attribute.type == kAttrAttributeList) hasList = true;
    if (attribute.type != kAttrData || attribute.nameLength != 0) continue;
    if (!attribute.nonResident) {
      const uint8_t* value = nullptr;
      uint32_t length = 0;
      // An empty or unreadable resident value contradicts any extension, even none.
      if (!ResidentValue(attribute, &value, &length) || length == 0) return kContentContradicts;
      if (extension.empty()) return kContentNotChecked;
      return MatchesExtension(value, length, extension.c_str(), *place.reader, place.sectorSize, 0)
                 ? kContentAgrees
                 : kContentContradicts;
    }
    std::vector<DataRun> runs;
    NonResidentRuns(attribute, &runs);
    if (runs.empty() && hasList && place.runsThroughList) place.runsThroughList(&runs);
    // The first run's delta is taken as its starting cluster, so zero or below gives no sector.
    if (runs.empty() || runs[0].sparse || runs[0].delta <= 0 || extension.empty()) return kContentNotChecked;
    uint64_t sector = 0;
    // Worked example: delta 100, 8 sectors per cluster and volume start 2048 give sector 2848.
    if (__builtin_mul_overflow(static_cast<uint64_t>(runs[0].delta), place.sectorsPerCluster, &sector) ||
        __builtin_add_overflow(sector, place.volumeStart, &sector))
      return kContentNotChecked;
    // A sector past the volume or the device is not read.
    if (sector >= place.endSector || sector >= place.reader->totalSectors) return kContentNotChecked;
    std::vector<uint8_t> first(place.sectorSize);
    uint32_t got = 0;
    if (ReadSectors(1, *place.reader, first.data(), sector, place.sectorSize, &got) != kErrorSuccess || got != 1)
      return kContentNotChecked;
    return MatchesExtension(first.data(), place.sectorSize, extension.c_str(), *place.reader, place.sectorSize,
                            sector)
               ? kContentAgrees
               : kContentContradicts;
  }
  return kContentNotChecked;
}

}  // namespace pellmoor
