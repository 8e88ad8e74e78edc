// The results page with a million found files: filling "FileList" and the
// type tree, sorting by each column, and ticking every row.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/workflow/checked_entries.h"
#include "app/workflow/extension_groups.h"
#include "app/workflow/file_list_model.h"
#include "app/workflow/type_tree_model.h"

namespace {

using namespace pellmoor;
using namespace pellmoor::app;

constexpr std::size_t kRows = 1'000'000;

// A plausible mix: many extensions, names in no order, sizes and times spread.
const std::vector<FileEntryRecord>& Results() {
  // Built on first use and shared by every benchmark, so generating the list never falls inside a
  // timed loop.
  static const std::vector<FileEntryRecord> results = [] {
    static const char* const kExtensions[] = {"jpg", "JPEG", "png", "doc", "docx", "pdf", "mp3",
                                              "avi", "zip", "txt", "xls", "mov", "bin", ""};
    std::vector<FileEntryRecord> list(kRows);
    // Xorshift with shifts 13, 7 and 17 from a fixed nonzero seed, so every run yields the same
    // list; a zero state would stay zero forever.
    uint64_t seed = 88172645463325252ULL;
    for (std::size_t i = 0; i < kRows; ++i) {
      seed ^= seed << 13;
      seed ^= seed >> 7;
      seed ^= seed << 17;
      FileEntryRecord& r = list[i];
      // Zeroing the whole record leaves every field not set below, and the name's bytes past its
      // terminator, at zero.
      std::memset(&r, 0, sizeof r);
      r.driveLetter = 1;
      r.recordIndex = static_cast<uint32_t>(i + 1);
      r.contentState = 1;
      r.size = seed % 50'000'000;
      // created stays below modified because the amount subtracted, under 10^9, is far smaller
      // than the 1.3×10^17 base.
      r.modified = 130'000'000'000'000'000ULL + seed % 10'000'000'000'000'000ULL;
      r.created = r.modified - seed % 1'000'000'000ULL;
      // The empty extension picks the second format, giving names such as FILE001234 with no dot;
      // the others give names such as File_001234.jpg.
      const char* ext = kExtensions[seed % (sizeof kExtensions / sizeof *kExtensions)];
      std::snprintf(r.name, sizeof r.name, *ext ? "File_%06llu.%s" : "FILE%06llu%s",
                    static_cast<unsigned long long>(seed % 1'000'000), ext);
    }
    return list;
  }();
  return results;
}

// Row indices 0 to kRows-1 in order, so every result is shown once.
std::vector<uint32_t> AllRows() {
  std::vector<uint32_t> rows(kRows);
  for (std::size_t i = 0; i < kRows; ++i) rows[i] = static_cast<uint32_t>(i);
  return rows;
}

void BM_FillFileList(benchmark::State& state) {
  const auto& results = Results();
  CheckedEntries checked;
  checked.Reset(results.size());
  FileListModel model;
  model.SetResults(&results, &checked);
  for (auto _ : state) {
    // AllRows() is built inside the loop, so filling its million elements counts toward the
    // timing.
    model.ShowEntries(AllRows());
    benchmark::DoNotOptimize(model.rowCount());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}

void BM_GroupAndBuildTypeTree(benchmark::State& state) {
  const auto& results = Results();
  CheckedEntries checked;
  checked.Reset(results.size());
  TypeTreeModel tree;
  for (auto _ : state) {
    ExtensionGroups groups = GroupByExtension(results);
    tree.Build(&groups, &results, &checked);
    benchmark::DoNotOptimize(tree.rowCount());
    tree.Reset();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}

void BM_SortFileList(benchmark::State& state) {
  const auto& results = Results();
  CheckedEntries checked;
  checked.Reset(results.size());
  FileListModel model;
  model.SetResults(&results, &checked);
  const int column = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // Refilling the rows is kept out of the timing so that each ascending sort starts from the
    // unsorted order rather than the previous descending one.
    state.PauseTiming();
    model.ShowEntries(AllRows());
    state.ResumeTiming();
    model.sort(column, Qt::AscendingOrder);
    model.sort(column, Qt::DescendingOrder);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows * 2));
}

void BM_TickAll(benchmark::State& state) {
  const auto& results = Results();
  CheckedEntries checked;
  checked.Reset(results.size());
  FileListModel model;
  model.SetResults(&results, &checked);
  model.ShowEntries(AllRows());
  for (auto _ : state) {
    // Ticks and then unticks every row, so each pass ends with all rows unticked, the state the
    // next pass begins from.
    model.SetAllTicked(true);
    model.SetAllTicked(false);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows * 2));
}

BENCHMARK(BM_FillFileList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupAndBuildTypeTree)->Unit(benchmark::kMillisecond);
// Two sorts per iteration (ascending, then descending) of every column.
BENCHMARK(BM_SortFileList)
    ->ArgName("column")
    ->Arg(kColumnName)
    ->Arg(kColumnSize)
    ->Arg(kColumnType)
    ->Arg(kColumnModified)
    ->Arg(kColumnCreated)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickAll)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The Qt application object is constructed before any model exists and lives for the whole run;
  // no event loop is started.
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
