/*
 * Packs a carved file's FileDetails into the unused tail of its record's name field, reads them
 * back, and turns them into a day and a one-line summary. After the name's zero, StoreFileDetails
 * writes a mark byte and then one [tag][length][bytes] field per non-empty text, in tag order.
 * FileDetailsOf walks the same layout, but only for carved records that are not folders. Both
 * sides go through FieldOf for the tag-to-text mapping and through Printable for cleaning.
 * DetailsDay and DetailsLine work on any FileDetails, whether it was just read back or freshly
 * built.
 */
#include "engine/file_details.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/codepage.h"

namespace pellmoor {

namespace {

// After the name's zero: this mark, then fields of [tag][length][UTF-8 bytes],
// up to a zero tag or the field's end.
constexpr uint8_t kDetailsMark = 0xD1;

// StoreFileDetails loops from kTagTaken to kTagTitle, so fields are written in this order, and a
// tag added after kTagTitle would never be written.
enum DetailTag : uint8_t { kTagEnd = 0, kTagTaken, kTagModified, kTagCamera, kTagArtist, kTagTitle };

// The text a tag stands for; the same for the reading and the writing side.
template <typename Details>
auto FieldOf(Details* details, uint8_t tag) -> decltype(&details->taken) {
  // Serves both sides: for a const FileDetails the return type is a const std::string*. The writer
  // only passes tags 1 to 5; the reader gets nullptr for any other tag and skips that field.
  switch (tag) {
    case kTagTaken: return &details->taken;
    case kTagModified: return &details->modified;
    case kTagCamera: return &details->camera;
    case kTagArtist: return &details->artist;
    case kTagTitle: return &details->title;
    default: return nullptr;
  }
}

// Valid UTF-8 without control characters: what a list, a JSON text and a
// folder name can all take.
std::string Printable(std::string_view text) {
  std::string out = Utf16ToUtf8(Utf8ToUtf16(text));
  // Works byte by byte, yet only ASCII controls are replaced, because every byte of a multi-byte
  // UTF-8 character is 0x80 or above.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return out;
}

bool IsDigits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  // An empty text is not a number.
  return !text.empty();
}

int Number(std::string_view digits) {
  int n = 0;
  // Callers pass at most four digits, so n stays at or below 9999.
  for (char c : digits) n = n * 10 + (c - '0');
  return n;
}

}  // namespace

void StoreFileDetails(FileEntryRecord* record, const FileDetails& details) {
  const std::size_t nameBytes = RecordName(*record).size();
  // The name's zero, the mark and one field's tag and length must fit.
  if (details.empty() || nameBytes + 4 >= kRecordNameBytes) return;
  auto* field = reinterpret_cast<uint8_t*>(record->name);
  // Zeroes everything from the name's zero on, so details stored earlier vanish and the byte after
  // the last field is a zero tag that ends the reader's walk.
  std::memset(field + nameBytes, 0, kRecordNameBytes - nameBytes);
  std::size_t at = nameBytes + 1;
  field[at++] = kDetailsMark;
  for (uint8_t tag = kTagTaken; tag <= kTagTitle; ++tag) {
    // The text is cleaned before it is measured, so the stored length counts the cleaned bytes.
    const std::string text = Printable(*FieldOf(&details, tag));
    // This skips rather than stops; once the field is full, every later tag is skipped the same
    // way.
    if (text.empty() || at + 2 >= kRecordNameBytes) continue;
    // Leaves room for the tag and length bytes and caps the length at 255, since it is stored in
    // one byte; at = 100 gives 158.
    const std::size_t room = std::min<std::size_t>(kRecordNameBytes - at - 2, 255);
    const std::size_t length = Utf8PrefixLength(text, room);
    // Skips a text whose first character does not fit, so no empty field is written.
    if (length == 0) continue;
    field[at++] = tag;
    field[at++] = static_cast<uint8_t>(length);
    std::memcpy(field + at, text.data(), length);
    at += length;
  }
}

FileDetails FileDetailsOf(const FileEntryRecord& record) {
  FileDetails details;
  if (record.sourceKind != kSourceCarving || record.isFolder) return details;
  const auto* field = reinterpret_cast<const uint8_t*>(record.name);
  std::size_t at = RecordName(record).size() + 1;
  // The name may fill the field (strnlen gives 260, so at is 261), and a record with no details
  // has a zero here instead of the mark.
  if (at >= kRecordNameBytes || field[at] != kDetailsMark) return details;
  ++at;
  // A field needs its tag and length bytes inside the field; a zero tag ends the list.
  while (at + 2 <= kRecordNameBytes && field[at] != kTagEnd) {
    const uint8_t tag = field[at];
    const std::size_t length = field[at + 1];
    at += 2;
    // A length that runs past the field's end stops the walk, and the texts read so far are kept.
    if (length > kRecordNameBytes - at) break;
    // An unknown tag is stepped over; a repeated tag replaces the earlier text.
    if (std::string* text = FieldOf(&details, tag))
      *text = Printable(std::string_view(reinterpret_cast<const char*>(field + at), length));
    at += length;
  }
  return details;
}

std::string DetailsDay(const FileDetails& details) {
  for (const std::string* when : {&details.taken, &details.modified}) {
    const std::string_view text = *when;
    // The date taken is tried first, then the last change. "2021:05:04" fails the '-' check and
    // falls through to the modified date.
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') continue;
    const std::string_view year = text.substr(0, 4), month = text.substr(5, 2), day = text.substr(8, 2);
    if (!IsDigits(year) || !IsDigits(month) || !IsDigits(day)) continue;
    // Only the ranges are checked (year from 1900, month 1 to 12, day 1 to 31); the day is not
    // checked against the month.
    if (Number(year) < 1900 || Number(month) < 1 || Number(month) > 12 || Number(day) < 1 ||
        Number(day) > 31)
      continue;
    // "2021-05-04 10:11:12" gives "2021-05-04".
    return std::string(text.substr(0, 10));
  }
  return {};
}

std::string DetailsLine(const FileDetails& details) {
  std::string line;
  // A separator is added only between texts, so empty fields leave no stray commas.
  auto add = [&line](const std::string& text, const char* separator) {
    if (text.empty()) return;
    if (!line.empty()) line += separator;
    line += text;
  };
  add(details.taken, ", ");
  add(details.camera, ", ");
  add(details.artist, ", ");
  // An artist and title join with an en dash ("A – T"); without an artist, the title follows a
  // comma ("Camera, T").
  add(details.title, details.artist.empty() ? ", " : " \u2013 ");
  // The modified date appears only when every other text is empty.
  if (line.empty()) add(details.modified, ", ");
  return line;
}

}  // namespace pellmoor
