/*
 * Reads FAT short directory entries, judges whether 32 bytes look like a real directory entry, and
 * turns DOS date and time words into FILETIME values. IsPlausibleDirEntry accepts a "."/".." pair
 * at once. Otherwise it applies attribute, size, cluster, date and name rules in turn, where the
 * date rules go through a fixed window built from the same conversion. Fields out of range give
 * nullopt, which fails the window test.
 */
#include "engine/fat_dir_rules.h"

#include <cstring>

#include "platform/endian.h"

namespace pellmoor {

namespace {
// Byte offsets of a short entry's fields.
constexpr std::size_t kAttributesOffset = 11;
constexpr std::size_t kClusterHighOffset = 20;
constexpr std::size_t kClusterLowOffset = 26;
constexpr std::size_t kSizeOffset = 28;
}  // namespace

FatShortEntry ReadFatShortEntry(const uint8_t* entry) {
  FatShortEntry e;
  e.firstByte = entry[0];
  e.attributes = entry[kAttributesOffset];
  e.clusterHigh = Le16(entry + kClusterHighOffset);
  e.clusterLow = Le16(entry + kClusterLowOffset);
  e.size = Le32(entry + kSizeOffset);
  return e;
}

uint8_t FatShortNameChecksum(const uint8_t* entry, uint8_t firstByte) {
  uint8_t sum = 0;
  for (int i = 0; i < 11; ++i) {
    const uint8_t b = i == 0 ? firstByte : entry[i];
    // Over the 11 name bytes, rotates the 8-bit sum right by one bit, then adds the byte.
    sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + b);
  }
  return sum;
}

namespace {

// Days from 1601-01-01 to a civil date (proleptic Gregorian, years >= 1601).
int64_t DaysSince1601(int year, int month, int day) {
  // Counts years from March so that a leap day falls at the end of the year. Each 400-year era
  // holds 146,097 days, and subtracting 719,468 puts day zero at the Unix epoch.
  const int y = year - (month <= 2 ? 1 : 0);
  const int era = y / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t daysSince1970 = static_cast<int64_t>(era) * 146097 + doe - 719468;
  return daysSince1970 + 134774;  // 1601-01-01 .. 1970-01-01
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}


bool WithinDateWindow(std::optional<uint64_t> t) {
  // Both bounds are converted once, on the first call, by the same conversion the entries use, so
  // they compare in the same units.
  static const uint64_t kLow = *DosDateTimeToFileTime((10 << 9) | (1 << 5) | 1, 0, 0);    // 1990-01-01 00:00:00
  static const uint64_t kHigh = *DosDateTimeToFileTime((70 << 9) | (1 << 5) | 1, 0, 0);   // 2050-01-01 00:00:00
  return t && *t >= kLow && *t <= kHigh;
}

}  // namespace

std::optional<uint64_t> DosDateTimeToFileTime(uint16_t date, uint16_t time, int extraMs) {
  const int day = date & 0x1F, month = (date >> 5) & 0x0F, year = 1980 + (date >> 9);
  // Example: a time word of (13 << 11) | (45 << 5) | 17 gives 13:45:34, because the stored seconds
  // count two-second steps.
  const int seconds = 2 * (time & 0x1F), minutes = (time >> 5) & 0x3F, hours = time >> 11;
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return std::nullopt;
  if (hours > 23 || minutes > 59 || seconds > 59) return std::nullopt;
  const int64_t totalMs =
      ((DaysSince1601(year, month, day) * 24 + hours) * 60 + minutes) * 60000LL + seconds * 1000LL +
      extraMs;
  return static_cast<uint64_t>(totalMs) * 10000ULL;
}

std::optional<uint64_t> FatCreationTimeToFileTime(const uint8_t* entry) {
  const int tenMs = entry[13];
  // The 10 ms count (0..199) carries whole seconds and the milliseconds.
  return DosDateTimeToFileTime(Le16(entry + 16), Le16(entry + 14), tenMs / 100 * 1000 + (tenMs % 100) * 10);
}

std::optional<uint64_t> FatDateToFileTime(const uint8_t* entry) {
  return DosDateTimeToFileTime(Le16(entry + 18), 0, 0);
}

std::optional<uint64_t> FatWriteTimeToFileTime(const uint8_t* entry) {
  return DosDateTimeToFileTime(Le16(entry + 24), Le16(entry + 22), 0);
}

bool HasValidShortNameChars(const uint8_t* name11) {
  for (int i = 0; i < 11; ++i) {
    const uint8_t c = name11[i];
    if (c < 0x20 || (c >= 'a' && c <= 'z')) return false;
    switch (c) {
      case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
      case '.':
        return false;
      default:
        break;
    }
  }
  return true;
}

bool IsDirectoryStart(const uint8_t* e) {
  const uint8_t* dotdot = e + 32;
  const FatShortEntry dot = ReadFatShortEntry(e), parent = ReadFatShortEntry(dotdot);
  // A directory's first two entries, "." and "..", are both folders of size 0 with the same three
  // timestamps. Two timestamps that both fail to convert also compare equal here.
  return e[0] == '.' && dot.folder() && dot.size == 0 && dotdot[0] == '.' &&
         dotdot[1] == '.' && parent.folder() && parent.size == 0 &&
         FatCreationTimeToFileTime(e) == FatCreationTimeToFileTime(dotdot) &&
         FatDateToFileTime(e) == FatDateToFileTime(dotdot) &&
         FatWriteTimeToFileTime(e) == FatWriteTimeToFileTime(dotdot);
}

bool IsPlausibleDirEntry(const uint8_t* entry, const uint8_t* next) {
  if (next) {
    uint8_t pair[64];
    // Copied into one buffer because entry and next are separate pointers that need not be
    // adjacent in memory.
    std::memcpy(pair, entry, 32);
    std::memcpy(pair + 32, next, 32);
    if (IsDirectoryStart(pair)) return true;
  }
  const FatShortEntry fields = ReadFatShortEntry(entry);
  const uint8_t attr = fields.attributes;
  const uint32_t size = fields.size;
  const uint16_t clusterHigh = fields.clusterHigh, clusterLow = fields.clusterLow;
  const bool live = !fields.deleted();
  const bool folder = fields.folder();

  // A file of size 0 has no clusters, so a nonzero first cluster rules it out.
  if (!folder && size == 0 && (clusterHigh || clusterLow)) return false;
  if (attr == kAttrVolumeLabel) {
    if (size || clusterHigh || clusterLow) return false;
  } else if (attr != kAttrLongName && (attr & kAttrVolumeLabel)) {
    return false;
  }
  if ((attr & kAttrFolder) && (attr & kAttrReadOnly)) return false;
  if (attr & 0xC0) return false;

  if (attr == kAttrLongName) {
    // For a live long-name piece, the sequence number with the last-piece flag 0x40 cleared may
    // not exceed 0x12.
    if (live && (entry[0] & ~0x40) > 0x12) return false;
  } else {
    // Deleted entries and folders skip the date test; live files need all three timestamps to
    // convert and to fall inside the window.
    if (live && !folder &&
        !(WithinDateWindow(FatCreationTimeToFileTime(entry)) &&
          WithinDateWindow(FatDateToFileTime(entry)) &&
          WithinDateWindow(FatWriteTimeToFileTime(entry))))
      return false;
    if (attr != kAttrVolumeLabel && !HasValidShortNameChars(entry)) return false;
  }
  if (live && folder && size != 0) return false;
  if (attr == kAttrLongName && clusterLow != 0) return false;
  if (attr > 0x3F) return false;
  // Of the entries that get this far, only a volume label, a long-name piece or an entry with the
  // folder or archive bit is accepted.
  return attr == kAttrVolumeLabel || attr == kAttrLongName || (attr & (kAttrFolder | kAttrArchive));
}

}  // namespace pellmoor
