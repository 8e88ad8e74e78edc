#include <gtest/gtest.h>

#include "engine/recovery_tally.h"
#include "platform/os_error.h"

namespace pellmoor {
namespace {

FileEntryRecord Entry(bool isFolder) {
  FileEntryRecord entry{};
  entry.isFolder = isFolder;
  return entry;
}

TEST(RecoveryTally, MessagesThatEndAFile) {
  struct Case {
    int percent;
    int status;
    const char16_t* path;
    bool ends;
  };
  const Case cases[] = {
      {40, kErrorSuccess, u"/out/a.jpg", false},  // still writing
      {100, kErrorSuccess, u"/out/a.jpg", true},
      {40, kErrorReadFault, u"/out/a.jpg", true},  // an error ends it early
      {100, kErrorSuccess, nullptr, false},       // progress of no file
      {100, kErrorSuccess, u"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MessageEndsFile(c.percent, c.status, c.path), c.ends) << c.percent << " " << c.status;
}

// An engine may tell a file's end by the callback and again by its answer.
TEST(RecoveryTally, AFileToldTwiceInOneEntryCountsOnce) {
  RecoveryTally tally;
  tally.BeginEntry();
  EXPECT_TRUE(tally.FileDone(u"/out/photo/a.jpg", kErrorSuccess));
  EXPECT_FALSE(tally.FileDone(u"/out/photo/a.jpg", kErrorSuccess));
  EXPECT_FALSE(tally.EntryStillToCount(Entry(false), kErrorSuccess));
  EXPECT_EQ(tally.written(), 1u);
  EXPECT_EQ(tally.processed(), 1u);
}

// A failed entry leaves nothing behind, so the next entry of that name is
// given the same path: both failures count.
TEST(RecoveryTally, EntriesEndingAtOnePathCountApart) {
  RecoveryTally tally;
  for (int i = 0; i < 2; ++i) {
    tally.BeginEntry();
    ASSERT_TRUE(tally.EntryStillToCount(Entry(false), kErrorReadFault));
    EXPECT_TRUE(tally.FileDone(u"/out/photo/a.jpg", kErrorReadFault));
  }
  EXPECT_EQ(tally.failed(), 2u);
  EXPECT_EQ(tally.written(), 0u);
}

TEST(RecoveryTally, EntriesCountedByTheirAnswer) {
  RecoveryTally tally;
  tally.BeginEntry();
  EXPECT_TRUE(tally.EntryStillToCount(Entry(false), kErrorSuccess));  // told nothing
  EXPECT_TRUE(tally.EntryStillToCount(Entry(false), kErrorReadFault));
  EXPECT_FALSE(tally.EntryStillToCount(Entry(false), kStatusCancelled));
  EXPECT_FALSE(tally.EntryStillToCount(Entry(true), kErrorSuccess));  // its files were told
  // A folder's files each count once.
  tally.BeginEntry();
  EXPECT_TRUE(tally.FileDone(u"/out/Docs/a.txt", kErrorSuccess));
  EXPECT_TRUE(tally.FileDone(u"/out/Docs/b.txt", kErrorAccessDenied));
  EXPECT_FALSE(tally.FileDone(u"/out/Docs/a.txt", kErrorSuccess));
  EXPECT_EQ(tally.written(), 1u);
  EXPECT_EQ(tally.failed(), 1u);
}

}  // namespace
}  // namespace pellmoor
