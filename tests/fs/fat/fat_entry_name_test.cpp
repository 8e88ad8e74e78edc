// The name an entry gets from the long-name pieces before it: the whole long
// name, or, where pieces were overwritten, what survives with the short
// entry's extension, or the short name; never a name cut off mid-word.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/fat_dir_rules.h"
#include "fs/fat/fat_long_name.h"
#include "fat_slots.h"

namespace pellmoor {
namespace {

using Slot = std::vector<uint8_t>;

Slot ShortEntry(const char* name11, bool folder) {
  Slot e(32, 0);
  std::memcpy(e.data(), name11, 11);
  e[11] = folder ? kAttrFolder : kAttrArchive;
  return e;
}

TEST(FatEntryName, CutLongNamesKeepTheirExtensionOrFallBackToTheShortName) {
  struct Case {
    const char* what;
    std::u16string longName;
    const char* short11;
    bool folder;
    int dropFirst;  // pieces lost from the start of the run (the name's end)
    int dropLast;   // pieces lost before the short entry (the name's start)
    bool deleted;   // the set was deleted: every first byte is 0xE5
    bool otherChecksum;
    const char* expected;
  };
  const Case cases[] = {
      {"whole", u"Another file with a long name.txt", "ANOTHE~1TXT", false, 0, 0, false, false,
       "Another file with a long name.txt"},
      {"end lost", u"Another file with a long name.txt", "ANOTHE~1TXT", false, 1, 0, false, false,
       "Another file with a long n.TXT"},
      {"start lost", u"Another file with a long name.txt", "ANOTHE~1TXT", false, 0, 1, false,
       false, "ANOTHE~1.TXT"},
      {"pieces of another set", u"Another file with a long name.txt", "ANOTHE~1TXT", false, 0, 0,
       false, true, "ANOTHE~1.TXT"},
      {"deleted, whole", u"Another file with a long name.txt", "ANOTHE~1TXT", false, 0, 0, true,
       false, "Another file with a long name.txt"},
      {"deleted, end lost", u"Another file with a long name.txt", "ANOTHE~1TXT", false, 1, 0, true,
       false, "Another file with a long n.TXT"},
      {"deleted, fills its last piece", u"Holiday photo 2019-12.jpeg", "HOLIDA~1JPE", false, 0, 0,
       true, false, "Holiday photo 2019-12.jpeg"},
      {"deleted, 13 characters exactly", u"Twelve ch.txt", "TWELVE~1TXT", false, 0, 0, true, false,
       "Twelve ch.txt"},
      {"folder, whole", u"Project folder 005", "PROJEC~6   ", true, 0, 0, false, false,
       "Project folder 005"},
      {"folder, end lost", u"Project folder 005", "PROJEC~6   ", true, 1, 0, false, false,
       "Project folde"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Slot shortEntry = ShortEntry(c.short11, c.folder);
    const uint8_t sum = FatShortNameChecksum(shortEntry.data()) ^ (c.otherChecksum ? 0x5A : 0);
    std::vector<Slot> pieces = test::LongNameSlots(c.longName, sum);
    pieces.erase(pieces.begin(), pieces.begin() + c.dropFirst);
    pieces.erase(pieces.end() - c.dropLast, pieces.end());
    if (c.deleted) {
      shortEntry[0] = kDeletedMark;
      for (Slot& p : pieces) p[0] = kDeletedMark;
    }
    FatLongName collected;
    for (const Slot& p : pieces) ASSERT_TRUE(collected.Add(p.data()));
    std::string expected = c.expected;
    // A deletion took the short name's first letter.
    if (c.deleted && expected.find('~') != std::string::npos) expected = "!" + expected.substr(1);
    EXPECT_EQ(FatEntryName(collected, shortEntry.data(), c.folder), expected);
    EXPECT_TRUE(collected.empty());
  }
}

}  // namespace
}  // namespace pellmoor
