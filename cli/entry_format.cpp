/*
 * Formats found-file records for listings. FILETIME values become UTC date text, and the first
 * data sector is given where the source kind allows one. Each entry becomes either a JSON object
 * or a fixed-width text line. Both writers append into caller buffers, so a listing can stream
 * without holding every entry.
 */
#include "cli/entry_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/fat_data_start.h"
#include "engine/file_category.h"
#include "engine/file_details.h"

namespace pellmoor::cli {

namespace {
// The FILETIME count, in 100-ns ticks since 1601-01-01, at 1970-01-01.
constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ULL;
// Listed sectors are counted in 512-byte units, as images are read.
constexpr uint32_t kListedSectorBytes = 512;
}

std::size_t FormatFileTime(uint64_t fileTime, char (&text)[kFileTimeChars]) {
  text[0] = 0;
  // A zero time gives empty text and length 0.
  if (fileTime == 0) return 0;
  // Days and seconds since 1970 (floored), then the civil date of the day
  // count (proleptic Gregorian, as gmtime gives it).
  const int64_t seconds =
      static_cast<int64_t>(fileTime / 10000000ULL) - static_cast<int64_t>(kFileTimeUnixEpoch / 10000000ULL);
  // The time and the epoch are both cut to whole seconds before subtracting; this line and the
  // next split that count into days and a second of the day.
  int64_t days = seconds / 86400;
  int64_t secondOfDay = seconds % 86400;
  // Times before 1970 leave a negative remainder, which is moved into 0..86399 by borrowing a day;
  // e.g. -1 second becomes day -1 at 86399, which is 1969-12-31 23:59:59.
  if (secondOfDay < 0) secondOfDay += 86400, --days;
  // 719468 days separate 0000-03-01 from 1970-01-01; counting years from March puts the leap day
  // at the end of each year.
  const int64_t shifted = days + 719468;  // from 0000-03-01
  // Eras are 400-year cycles of 146097 days; subtracting 146096 first makes the division floor for
  // negative counts.
  const int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
  const int64_t dayOfEra = shifted - era * 146097;
  // Removes the leap days of the 4-, 100- and 400-year cycles to give the year within the era,
  // 0..399.
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months are counted 0..11 from March, with lengths following the 153-days-per-five-months
  // pattern.
  const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  const int64_t day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
  const int64_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
  // For 1970-01-01, days is 0, so shifted is 719468, era 4, dayOfEra 135080, yearOfEra 369,
  // dayOfYear 306 and month index 10. That gives January, day 1, and year 369+1600+1 = 1970.
  const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  // Written digit by digit: this runs twice for every listed file.
  std::size_t at = 0;
  // Digits come out least significant first and are copied back reversed, zero-padded to the given
  // width; the do loop always writes at least one digit.
  const auto put = [&](int64_t value, int digits) {
    char reversed[24];
    int count = 0;
    do {
      reversed[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0 || count < digits);
    while (count > 0) text[at++] = reversed[--count];
  };
  put(year, 4);
  text[at++] = '-';
  put(month, 2);
  text[at++] = '-';
  put(day, 2);
  text[at++] = ' ';
  put(secondOfDay / 3600, 2);
  text[at++] = ':';
  put(secondOfDay / 60 % 60, 2);
  text[at++] = ':';
  put(secondOfDay % 60, 2);
  // The text ends with a NUL, and the returned length leaves it out.
  text[at] = 0;
  return at;
}

std::string FormatFileTime(uint64_t fileTime) {
  char text[kFileTimeChars];
  return std::string(text, FormatFileTime(fileTime, text));
}

// Returns -1 when no sector is known. FAT and exFAT entries take it from FatDataStartInVolume,
// which may find none. Carved entries keep it in metaSector, and other kinds have none.
int64_t FirstDataSector(const FileEntryRecord& entry) {
  switch (entry.sourceKind) {
    case kSourceFatQuick:
    case kSourceFatDeep:
    case kSourceExfatQuick:
    case kSourceExfatDeep: {
      const auto start = FatDataStartInVolume(entry, kListedSectorBytes);
      return start ? static_cast<int64_t>(*start) : -1;
    }
    case kSourceCarving:
      return static_cast<int64_t>(entry.metaSector);
    default:
      return -1;
  }
}

// Only deep-scan NTFS, FAT and exFAT entries that are neither deleted nor folders are marked as in
// use.
bool IsKnownLive(const FileEntryRecord& entry) {
  const uint32_t kind = entry.sourceKind;
  return (kind == kSourceNtfsDeep || kind == kSourceFatDeep || kind == kSourceExfatDeep) &&
         entry.deleted == 0 && entry.isFolder == 0;
}

void AppendEntryJson(const FileEntryRecord& entry, std::string_view folderPath, JsonObjectText* object,
                     std::string* out) {
  const std::string_view name = RecordName(entry);
  const int64_t firstSector = FirstDataSector(entry);
  // Packed fields are copied out: a reference to one would be misaligned.
  const uint32_t contentState = entry.contentState;
  const uint32_t sourceKind = entry.sourceKind;
  const FileDetails details = FileDetailsOf(entry);
  char modified[kFileTimeChars], created[kFileTimeChars];
  // One line per field. The object writes them in the order of their names
  // wherever a line goes; added in that order, it need not sort them.
  object->String("artist", details.artist);
  object->String("camera", details.camera);
  // Folders get category "folder"; files get the category of their name.
  object->String("category", entry.isFolder ? "folder" : CategoryFolderOf(name));
  object->Unsigned("contentState", contentState);
  object->String("created", std::string_view(created, FormatFileTime(entry.created, created)));
  object->Bool("damaged", contentState == kContentDamaged);
  // Entries from the quick NTFS scan are always listed as deleted.
  object->Bool("deleted", entry.deleted != 0 || sourceKind == kSourceNtfsQuick);
  object->String("documentModified", details.modified);
  object->Bool("isFolder", entry.isFolder != 0);
  object->String("modified", std::string_view(modified, FormatFileTime(entry.modified, modified)));
  object->String("name", name);
  object->String("path", folderPath);
  object->Unsigned("size", entry.size);
  object->Unsigned("sourceKind", sourceKind);
  // When no sector is known, startSector is written as null rather than -1.
  if (firstSector >= 0)
    object->Signed("startSector", firstSector);
  else
    object->Null("startSector");
  object->String("taken", details.taken);
  object->String("title", details.title);
  object->AppendTo(out);
}

void AppendEntryLine(const FileEntryRecord& entry, std::string_view folderPath, std::string* out) {
  const std::string_view name = RecordName(entry);
  char modified[kFileTimeChars];
  FormatFileTime(entry.modified, modified);
  char head[80];
  // The columns are the category padded to 8, the size right-aligned in 12, and the modification
  // time in 19 (blank for a zero time).
  const int length = std::snprintf(head, sizeof head, "%-8s %12llu  %-19s  ", CategoryFolderOf(name),
                                   static_cast<unsigned long long>(entry.size), modified);
  // snprintf returns the length it would have written, so the length is clamped to what the buffer
  // holds before appending.
  if (length > 0) out->append(head, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof head - 1));
  out->append(folderPath);
  out->append(name);
  // Marks the entries that IsKnownLive accepts.
  if (IsKnownLive(entry)) out->append("  (in use)");
  out->push_back('\n');
}

}  // namespace pellmoor::cli
