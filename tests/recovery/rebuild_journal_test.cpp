// The journal of sectors handed to the NTFS and FAT rebuilds: what a resumed
// scan takes from it, and how a damaged one is turned away whole.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/endian.h"
#include "recovery/rebuild_journal.h"
#include "support/test_support.h"

namespace pellmoor {
namespace {

namespace fs = std::filesystem;

// Sector size 512, area start 100, length 1000. Valid step sectors therefore run from 100 to 1099,
// and this is why 99 and 1100 count as damage below.
const RebuildJournalArea kArea{512, 100, 1000};

// Builds one step: the kind byte, the sector as little-endian 64-bit at offset 1, and zeros for
// the rest of kJournalStepBytes.
std::vector<uint8_t> Step(uint8_t kind, uint64_t sector) {
  std::vector<uint8_t> step(kJournalStepBytes);
  step[0] = kind;
  PutLe64(step.data() + 1, sector);
  return step;
}

// The area passed here can differ from kArea, which gives a header that no longer matches the area
// the reader expects.
std::vector<uint8_t> Journal(const std::vector<std::pair<uint8_t, uint64_t>>& steps,
                             RebuildJournalArea area = kArea) {
  std::vector<uint8_t> bytes = EncodeJournalHeader(area);
  for (const auto& [kind, sector] : steps) {
    const auto step = Step(kind, sector);
    bytes.insert(bytes.end(), step.begin(), step.end());
  }
  return bytes;
}

struct Read {
  int status = -1;
  std::vector<uint64_t> sectors;
  uint64_t keptBytes = 0;
};

// Collects the sector of each step in the order the reader hands them over. endSector is the
// resume position.
Read ReadJournal(const fs::path& path, uint64_t endSector) {
  Read read;
  read.status = ReadRebuildJournal(
      path.string(), kArea, endSector,
      [&](const RebuildStep& step) { read.sectors.push_back(step.sector); }, &read.keptBytes);
  return read;
}

TEST(RebuildJournal, ReadsTheStepsBeforeTheResumePositionAndTurnsDamageAway) {
  const auto good = Journal({{1, 100}, {2, 300}, {3, 301}});
  auto torn = good;
  // Four extra bytes make up less than a full step, which leaves a torn tail after the last whole
  // step.
  torn.insert(torn.end(), {1, 2, 3, 4});
  auto badMagic = good;
  badMagic[0] = 'X';
  auto badVersion = good;
  badVersion[4] = 9;
  auto header = good;
  header.resize(kJournalHeaderBytes - 1);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint64_t endSector;
    int status;
    std::vector<uint64_t> sectors;
  };
  // A step at the resume position is dropped: with endSector 301, the step at 301 is left off.
  // Sectors must rise strictly, so a repeat or a step back is damage. The "past the area" case
  // uses UINT64_MAX so that 1100 is not simply dropped as lying past the resume position.
  const Case cases[] = {
      {"whole", good, 1100, kJournalReadable, {100, 300, 301}},
      {"a torn last step is left off", torn, 1100, kJournalReadable, {100, 300, 301}},
      {"steps from the resume position on are left off", good, 301, kJournalReadable, {100, 300}},
      {"header only", Journal({}), 1100, kJournalReadable, {}},
      {"empty file", {}, 1100, kJournalDamaged, {}},
      {"cut header", header, 1100, kJournalDamaged, {}},
      {"another magic", badMagic, 1100, kJournalDamaged, {}},
      {"another version", badVersion, 1100, kJournalDamaged, {}},
      {"another sector size", Journal({{1, 100}}, {4096, 100, 1000}), 1100, kJournalDamaged, {}},
      {"another area", Journal({{1, 100}}, {512, 0, 1000}), 1100, kJournalDamaged, {}},
      {"unknown kind", Journal({{1, 100}, {7, 200}}), 1100, kJournalDamaged, {}},
      {"kind zero", Journal({{0, 100}}), 1100, kJournalDamaged, {}},
      {"before the area", Journal({{1, 99}}), 1100, kJournalDamaged, {}},
      {"past the area", Journal({{1, 1100}}), UINT64_MAX, kJournalDamaged, {}},
      {"sector repeated", Journal({{2, 200}, {3, 200}}), 1100, kJournalDamaged, {}},
      {"going back", Journal({{2, 200}, {3, 150}}), 1100, kJournalDamaged, {}},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = dir / "journal";
    test::WriteFileBytes(path, c.bytes);
    const Read checked = ReadJournal(path, c.endSector);
    EXPECT_EQ(checked.status, c.status);
    if (c.status != kJournalReadable) continue;
    EXPECT_EQ(checked.sectors, c.sectors);
    // Kept bytes cover the header and the accepted steps only. For the torn case this is the
    // header plus 3 steps, and the 4 stray bytes are not counted.
    EXPECT_EQ(checked.keptBytes, kJournalHeaderBytes + c.sectors.size() * kJournalStepBytes);
  }
  // A missing file gets its own status, separate from a damaged one.
  EXPECT_EQ(ReadJournal(dir / "none", 1100).status, kJournalMissing);
}

// A resumed scan keeps the steps before its position and goes on after them.
TEST(RebuildJournal, WriterGoesOnFromTheKeptSteps) {
  test::TempDir dir;
  const std::string path = (dir / "journal").string();
  {
    RebuildJournalWriter writer;
    // An offset of 0 starts the journal afresh from the header.
    ASSERT_EQ(writer.Open(path, kArea, 0), 0);
    writer.Note(RebuildStepKind::kFileRecord, 120);
    writer.Note(RebuildStepKind::kFolderStart, 500);
    ASSERT_EQ(writer.Flush(), 0);
    writer.Note(RebuildStepKind::kFolderSector, 800);  // noted after the last save: lost
  }
  // A resume position of 600 keeps 120 and 500. The 800 step was never flushed and is not read
  // back.
  const Read first = ReadJournal(path, 600);
  ASSERT_EQ(first.status, kJournalReadable);
  EXPECT_EQ(first.sectors, (std::vector<uint64_t>{120, 500}));
  {
    RebuildJournalWriter writer;
    // Opening at first.keptBytes continues right after the kept steps, so 650 follows 500.
    ASSERT_EQ(writer.Open(path, kArea, first.keptBytes), 0);
    writer.Note(RebuildStepKind::kFolderSector, 650);
    ASSERT_EQ(writer.Flush(), 0);
  }
  EXPECT_EQ(ReadJournal(path, 1100).sectors, (std::vector<uint64_t>{120, 500, 650}));
}

}  // namespace
}  // namespace pellmoor
