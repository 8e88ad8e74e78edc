// The deep scan's rebuilds share one memory budget: what one holds another
// cannot take, and a rebuild that starts again gives back what it held.

#include <gtest/gtest.h>

#include "engine/memory_budget.h"

namespace pellmoor {
namespace {

TEST(MemoryBudget, RebuildsDrawFromOneBudgetAndGiveBackWhenTheyStartAgain) {
  MemoryBudget shared(3ull << 20);
  BudgetDraws ntfs, fat;
  ntfs.DrawFrom(&shared);
  fat.DrawFrom(&shared);
  EXPECT_TRUE(ntfs.Draw(2ull << 20));
  EXPECT_FALSE(fat.Draw(2ull << 20)) << "the NTFS rebuild holds most of the budget";
  EXPECT_TRUE(fat.Draw(1ull << 20));
  EXPECT_FALSE(ntfs.Draw(1)) << "the budget is spent";
  EXPECT_FALSE(ntfs.Draw(UINT64_MAX)) << "a draw that would wrap around is refused";

  fat.Return(UINT64_MAX);  // never more than it holds
  EXPECT_EQ(shared.used(), 2ull << 20);
  ntfs.ReturnAll();  // a new scan
  EXPECT_EQ(shared.used(), 0u);
  {
    BudgetDraws exfat;
    exfat.DrawFrom(&shared);
    EXPECT_TRUE(exfat.Draw(3ull << 20));
  }
  EXPECT_EQ(shared.used(), 0u) << "a rebuild that ends gives back what it held";
}

TEST(MemoryBudget, TheNoteGivesTheBudgetInMiBBeforeTheCountsAndIsNoneWhenNothingWasLeftOut) {
  const MemoryBudget budget;
  EXPECT_TRUE(MemoryBudgetNote(ScanNoteKind::kFatRebuildOverBudget, budget, {0, 0, 0, 0}).empty());
  const ScanNoteList note = MemoryBudgetNote(ScanNoteKind::kExfatRebuildOverBudget, budget, {7, 0, 2});
  EXPECT_EQ(ScanNotesText(note),
            "exFAT folder rebuild stopped keeping more at its memory budget of 256 MiB: 7 files, 0 folders "
            "and 2 directory sectors were left out");
}

}  // namespace
}  // namespace pellmoor
