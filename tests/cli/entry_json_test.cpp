// The listing's JSON objects are written by hand for speed; nlohmann::json's
// dump() of the same fields is what they must stay byte-identical to, for
// hostile names too, and times must read as the C library gives them.

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/entry_format.h"
#include "engine/file_category.h"
#include "engine/file_details.h"

namespace pellmoor::cli {
namespace {

// This is the number of seconds from 1601-01-01, where FILETIME counts from, to 1970-01-01.
// FILETIME ticks are 100 ns, hence the factor 10000000 used below.
constexpr uint64_t kFileTimeUnixSeconds = 11644473600ULL;

// The object as the listing wrote it through nlohmann::json.
std::string ReferenceJson(const FileEntryRecord& entry, const std::string& folderPath) {
  // The expected text is built from the record's own fields and helpers, and nlohmann::json does
  // all the escaping.
  const std::string name(RecordName(entry));
  const int64_t firstSector = FirstDataSector(entry);
  const uint64_t size = entry.size;
  const uint32_t contentState = entry.contentState, sourceKind = entry.sourceKind;
  const FileDetails details = FileDetailsOf(entry);
  // nlohmann::json keeps object keys sorted, so dump writes them in alphabetical order whatever
  // their order in this list.
  const nlohmann::json object = {
      {"name", name},
      {"path", folderPath},
      {"size", size},
      {"isFolder", entry.isFolder != 0},
      {"deleted", entry.deleted != 0 || sourceKind == kSourceNtfsQuick},
      {"contentState", contentState},
      {"damaged", contentState == kContentDamaged},
      {"sourceKind", sourceKind},
      {"category", entry.isFolder ? "folder" : CategoryFolderOf(name)},
      {"modified", FormatFileTime(entry.modified)},
      {"created", FormatFileTime(entry.created)},
      {"startSector", firstSector >= 0 ? nlohmann::json(firstSector) : nlohmann::json(nullptr)},
      {"taken", details.taken},
      {"camera", details.camera},
      {"artist", details.artist},
      {"title", details.title},
      {"documentModified", details.modified},
  };
  return object.dump();
}

TEST(EntryJson, WrittenObjectsAreWhatNlohmannDumps) {
  struct Case {
    const char* name;
    const char* path;
    uint32_t sourceKind;
    uint32_t contentState;
    uint64_t size;
  };
  // The names cover quotes, backslashes, control bytes up to 0x7f, multibyte UTF-8 and a leading
  // slash. The sizes include 0 and UINT64_MAX, and one path is empty.
  const Case cases[] = {
      {"photo.JPG", "DCIM/100CANON/", kSourceFatQuick, kContentAgrees, 123456},
      {"quote\"back\\slash.txt", "a/", kSourceNtfsQuick, kContentContradicts, 0},
      {"tab\tnew\nline\x01\x1f\x7f.doc", "", kSourceCarving, kContentDamaged, UINT64_MAX},
      {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xB7.png", "\xC3\x9C" "ber/", kSourceExfatDeep, kContentAgrees, 7},
      {"/slash.", "x\b\f\r/", kSourceFatDeep, kContentAgrees, 1},
  };
  // One object is reused for every case, so a field left over from the case before would break the
  // comparison.
  JsonObjectText object;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileEntryRecord entry{};
    SetNameField(entry.name, c.name);
    entry.sourceKind = c.sourceKind;
    entry.contentState = c.contentState;
    entry.size = c.size;
    entry.entryKey = 5;
    entry.clusterBytes = 4096;
    entry.metaSector = 99;
    // The seconds from 1970 to 2000-02-29 are moved to the FILETIME epoch and turned into 100 ns
    // ticks.
    entry.modified = (kFileTimeUnixSeconds + 951782400ULL) * 10000000ULL;  // 2000-02-29
    std::string written;
    AppendEntryJson(entry, c.path, &object, &written);
    EXPECT_EQ(written, ReferenceJson(entry, c.path));
  }
}

TEST(EntryJson, FieldsAddedInAnyOrderAreWrittenByName) {
  JsonObjectText object;
  object.Unsigned("zeta", 1);
  object.Null("alpha");
  object.String("mid", "x");
  object.Signed("beta", -5);
  std::string written;
  object.AppendTo(&written);
  // Null and a negative number are written bare, and the keys come out sorted.
  EXPECT_EQ(written, R"({"alpha":null,"beta":-5,"mid":"x","zeta":1})");
}

TEST(EntryJson, BytesOfNoCharacterBecomeTheReplacementCharacter) {
  std::string written;
  // 0xFF starts no UTF-8 sequence, and the final 0xC3 is cut short. Each becomes the three bytes
  // of U+FFFD.
  AppendJsonString("a\xFF" "b\xC3", &written);
  EXPECT_EQ(written, "\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\"");
}

TEST(EntryTime, ReadsAsGmtimeDoesAcrossLeapDaysAndCenturies) {
  const int64_t unixSeconds[] = {
      -11644473600,  // 1601-01-01 00:00:00, the first FILETIME second
      -1,           0,           951782399,   951782400,  // 2000-02-28/29
      4107542399,   4107542400,                           // 2100-02-28, 2100-03-01
      253402300799,                                       // 9999-12-31 23:59:59
      1781224000,
  };
  for (const int64_t seconds : unixSeconds) {
    SCOPED_TRACE(seconds);
    // Each Unix second is shifted to the FILETIME epoch and scaled to ticks. gmtime_r and strftime
    // then format the same second as the expected text.
    const uint64_t fileTime = static_cast<uint64_t>(seconds + static_cast<int64_t>(kFileTimeUnixSeconds)) * 10000000ULL;
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    ASSERT_TRUE(gmtime_r(&t, &tm));
    char expected[32];
    std::strftime(expected, sizeof expected, "%Y-%m-%d %H:%M:%S", &tm);
    // 9999999 ticks is just under one second.
    EXPECT_EQ(FormatFileTime(fileTime + 9999999), expected) << "a part second is cut off";
  }
  // A zero time is written as the empty string.
  EXPECT_EQ(FormatFileTime(0), "");
}

}  // namespace
}  // namespace pellmoor::cli
