/*
 * Parses exFAT entry sets and their time stamps from raw directory bytes. ParseExfatEntrySet
 * checks the shape of a set before it decodes anything: a File entry, a Stream Extension, enough
 * File Name entries, optional vendor entries and one shared in-use state. It also checks the
 * checksum. ForEachExfatEntrySet walks a run of entries with it and jumps over each valid set.
 * ExfatTimeToFileTime turns the packed stamps and offsets into UTC FILETIME values.
 */
#include "fs/exfat/exfat_entry_set.h"

#include "engine/fat_dir_rules.h"
#include "platform/endian.h"

namespace pellmoor {

namespace {

constexpr uint8_t kNoFatChainFlag = 0x02;
constexpr uint64_t kFileTimePerMinute = 600'000'000ull;
// Benign secondaries (vendor extension and allocation) may follow the names.
constexpr uint8_t kVendorExtensionEntry = 0xE0;
constexpr uint8_t kVendorAllocationEntry = 0xE1;

uint8_t TypeInUse(uint8_t type) { return type | kExfatInUse; }

}  // namespace

// Rotates the 16-bit sum right by one and adds each byte. Type bytes are taken with the in-use bit
// set, so a deleted set still matches the checksum it was given while live.
uint16_t ExfatSetChecksum(const uint8_t* entries, uint32_t count) {
  uint16_t sum = 0;
  const std::size_t bytes = std::size_t{count} * kExfatEntryBytes;
  for (std::size_t i = 0; i < bytes; ++i) {
    if (i == 2 || i == 3) continue;
    const uint8_t b = i % kExfatEntryBytes == 0 ? TypeInUse(entries[i]) : entries[i];
    sum = static_cast<uint16_t>(((sum & 1) ? 0x8000 : 0) + (sum >> 1) + b);
  }
  return sum;
}

uint64_t ExfatTimeToFileTime(uint32_t stamp, uint8_t tenMs, uint8_t utcOffset) {
  // Counts above 199, beyond two seconds, are treated as 0.
  if (tenMs > 199) tenMs = 0;
  const auto local = DosDateTimeToFileTime(static_cast<uint16_t>(stamp >> 16),
                                           static_cast<uint16_t>(stamp), tenMs * 10);
  if (!local) return 0;
  // With bit 7 clear no offset was recorded, and the local time is returned as it is.
  if (!(utcOffset & 0x80)) return *local;
  // Seven bits, two's complement: 15-minute steps from -16 h to +15:45.
  const int quarters = (utcOffset & 0x40) ? static_cast<int>(utcOffset & 0x7F) - 128
                                          : static_cast<int>(utcOffset & 0x7F);
  const int64_t shift = static_cast<int64_t>(quarters) * 15 * static_cast<int64_t>(kFileTimePerMinute);
  const int64_t utc = static_cast<int64_t>(*local) - shift;
  // Times that would fall before the FILETIME epoch become 0.
  return utc > 0 ? static_cast<uint64_t>(utc) : 0;
}

ExfatSetStatus ParseExfatEntrySet(std::span<const uint8_t> entries, ExfatEntrySet* set) {
  if (entries.size() < kExfatEntryBytes) return ExfatSetStatus::kCut;
  const uint8_t* e = entries.data();
  if (TypeInUse(e[0]) != kExfatFileEntry) return ExfatSetStatus::kNotFileEntry;
  const bool inUse = e[0] == kExfatFileEntry;
  const uint32_t secondaries = e[1];
  // At least a Stream Extension and one File Name entry are needed.
  if (secondaries < 2 || secondaries > kExfatMaxSecondaries) return ExfatSetStatus::kBroken;
  const uint32_t count = secondaries + 1;
  if (entries.size() < std::size_t{count} * kExfatEntryBytes) return ExfatSetStatus::kCut;
  // Every entry of the set shares the File entry's in-use state.
  for (uint32_t i = 1; i < count; ++i) {
    const uint8_t type = e[i * kExfatEntryBytes];
    // Bit 6 of a type marks a secondary entry; a primary inside the set breaks it.
    if ((type & kExfatInUse) != (e[0] & kExfatInUse) || (type & 0x40) == 0)
      return ExfatSetStatus::kBroken;
  }
  const uint8_t* stream = e + kExfatEntryBytes;
  if (TypeInUse(stream[0]) != kExfatStreamEntry) return ExfatSetStatus::kBroken;
  const uint32_t nameUnits = stream[3];
  // At 15 units per entry a 20-unit name needs 2 entries, which must fit among the secondaries
  // besides the stream entry.
  const uint32_t nameEntries = (nameUnits + kExfatNameUnitsPerEntry - 1) / kExfatNameUnitsPerEntry;
  if (nameUnits == 0 || nameEntries > secondaries - 1) return ExfatSetStatus::kBroken;
  for (uint32_t i = 0; i < secondaries - 1; ++i) {
    const uint8_t type = TypeInUse(e[(2 + i) * kExfatEntryBytes]);
    if (i < nameEntries ? type != kExfatNameEntry
                        : type != kVendorExtensionEntry && type != kVendorAllocationEntry)
      return ExfatSetStatus::kBroken;
  }
  if (ExfatSetChecksum(e, count) != Le16(e + 2)) return ExfatSetStatus::kBroken;

  ExfatEntrySet out;
  out.inUse = inUse;
  out.attributes = Le16(e + 4);
  out.folder = (out.attributes & kExfatAttrFolder) != 0;
  out.entries = count;
  out.created = ExfatTimeToFileTime(Le32(e + 8), e[20], e[22]);
  out.modified = ExfatTimeToFileTime(Le32(e + 12), e[21], e[23]);
  out.accessed = ExfatTimeToFileTime(Le32(e + 16), 0, e[24]);
  out.noFatChain = (stream[1] & kNoFatChainFlag) != 0;
  out.validLength = Le64(stream + 8);
  out.firstCluster = Le32(stream + 20);
  out.dataLength = Le64(stream + 24);
  // Clamped so that readers never expect more written bytes than the data holds.
  if (out.validLength > out.dataLength) out.validLength = out.dataLength;
  out.name.reserve(nameUnits);
  for (uint32_t unit = 0; unit < nameUnits; ++unit) {
    const uint8_t* entry = e + (2 + unit / kExfatNameUnitsPerEntry) * kExfatEntryBytes;
    const auto c = static_cast<char16_t>(Le16(entry + 2 + 2 * (unit % kExfatNameUnitsPerEntry)));
    if (c == 0) break;  // no name holds a zero unit: the rest is padding
    out.name.push_back(c);
  }
  if (out.name.empty()) return ExfatSetStatus::kBroken;
  *set = std::move(out);
  return ExfatSetStatus::kValid;
}

bool ForEachExfatEntrySet(std::span<const uint8_t> entries, bool stopAtEnd,
                          const std::function<void(const ExfatEntrySet&, std::size_t)>& visit) {
  const std::size_t count = entries.size() / kExfatEntryBytes;
  std::size_t i = 0;
  ExfatEntrySet set;
  while (i < count) {
    const std::size_t offset = i * kExfatEntryBytes;
    // Type 0 ends the walk only with stopAtEnd; otherwise it is stepped over like any other entry
    // that starts no set. Running off the end returns false.
    if (stopAtEnd && entries[offset] == 0) return true;
    if (ParseExfatEntrySet(entries.subspan(offset), &set) == ExfatSetStatus::kValid) {
      visit(set, offset);
      i += set.entries;
    } else {
      ++i;
    }
  }
  return false;
}

}  // namespace pellmoor
