// A carved record keeps its details behind its name: the name reads as
// before, the texts come back as stored (cut at a character boundary when
// they do not all fit), and other records or other bytes give none.

#include <gtest/gtest.h>

#include <string>

#include "engine/file_details.h"
#include "platform/codepage.h"

namespace pellmoor {
namespace {

FileEntryRecord Carved(const char* name) {
  FileEntryRecord record {};
  record.sourceKind = kSourceCarving;
  SetNameField(record.name, name);
  return record;
}

bool IsValidUtf8(const std::string& text) { return Utf16ToUtf8(Utf8ToUtf16(text)) == text; }

TEST(FileDetailsInRecord, RoundTripBehindTheName) {
  FileEntryRecord record = Carved("123456789.jpg");
  const FileDetails stored{.taken = "2021-05-04 10:11:12", .camera = "Canon EOS 80D", .title = "Ä\tB"};
  StoreFileDetails(&record, stored);
  EXPECT_EQ(RecordName(record), "123456789.jpg");
  const FileDetails read = FileDetailsOf(record);
  EXPECT_EQ(read.taken, stored.taken);
  EXPECT_EQ(read.camera, stored.camera);
  EXPECT_EQ(read.title, "Ä B");  // control characters become spaces
  EXPECT_TRUE(read.artist.empty() && read.modified.empty());
  EXPECT_EQ(DetailsDay(read), "2021-05-04");
  EXPECT_EQ(DetailsLine(read), "2021-05-04 10:11:12, Canon EOS 80D, Ä B");
}

TEST(FileDetailsInRecord, LongTextsAreCutAtCharacterBoundaries) {
  FileEntryRecord record = Carved("2048.mp3");
  std::string longText;
  while (longText.size() < 400) longText += "Zoë ";
  StoreFileDetails(&record, FileDetails{.artist = longText, .title = longText});
  const FileDetails read = FileDetailsOf(record);
  EXPECT_EQ(RecordName(record), "2048.mp3");
  EXPECT_FALSE(read.artist.empty());
  EXPECT_TRUE(longText.starts_with(read.artist) && IsValidUtf8(read.artist)) << read.artist;
  EXPECT_TRUE(longText.starts_with(read.title) && IsValidUtf8(read.title)) << read.title;
}

TEST(FileDetailsInRecord, NoneForOtherRecordsOrForeignBytes) {
  FileEntryRecord listed = Carved("photo.jpg");
  StoreFileDetails(&listed, FileDetails{.taken = "2021-05-04"});
  listed.sourceKind = kSourceFatDeep;
  EXPECT_TRUE(FileDetailsOf(listed).empty());

  // Bytes behind the name that were never stored as details: lengths that
  // run past the field, a tag list without its end.
  FileEntryRecord noise = Carved("1.jpg");
  for (std::size_t i = 6; i < kRecordNameBytes; ++i) noise.name[i] = static_cast<char>(0xD1 + i);
  EXPECT_NO_FATAL_FAILURE(FileDetailsOf(noise));
  for (std::size_t i = 7; i < kRecordNameBytes; ++i) noise.name[i] = static_cast<char>(0x03);
  noise.name[6] = static_cast<char>(0xD1);
  const FileDetails read = FileDetailsOf(noise);
  EXPECT_TRUE(IsValidUtf8(read.camera));
}

TEST(FileDetailsInRecord, DayOnlyFromARealDate) {
  struct DayCase {
    const char* taken;
    const char* modified;
    const char* day;
  };
  const DayCase cases[] = {
      {"2021-05-04 10:11:12", "2000-01-01", "2021-05-04"},
      {"", "2023-05-03 09:30:00", "2023-05-03"},
      {"2021-13-04", "2023-05-03", "2023-05-03"},
      {"../2021-05-04", "", ""},
      {"0000-00-00", "", ""},
      {"", "", ""},
  };
  for (const DayCase& c : cases)
    EXPECT_EQ(DetailsDay(FileDetails{.taken = c.taken, .modified = c.modified}), c.day) << c.taken << c.modified;
}

}  // namespace
}  // namespace pellmoor
