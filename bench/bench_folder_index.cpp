// The folder view with a million found files: building the folder index from
// every entry's path, ticking a whole target from its root, and showing the
// children of a crowded folder.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/workflow/checked_entries.h"
#include "app/workflow/folder_tree_model.h"

namespace {

using namespace pellmoor;
using namespace pellmoor::app;

constexpr std::size_t kRows = 1'000'000;
// 20 top folders of 25 subfolders of 40 leaves: 20,000 leaf folders of about
// 50 files each. Listings come sorted by name, so neighbours in the result
// list rarely share a folder: each entry's folder is drawn at random.
constexpr uint32_t kTop = 20, kSub = 25, kLeaf = 40;

struct Fixture {
  std::vector<FileEntryRecord> results;
  std::vector<uint32_t> folderOf;  // leaf folder number per entry
};

const Fixture& Data() {
  static const Fixture data = [] {
    Fixture f;
    f.results.resize(kRows);
    f.folderOf.resize(kRows);
    uint64_t seed = 88172645463325252ULL;
    for (std::size_t i = 0; i < kRows; ++i) {
      seed ^= seed << 13;
      seed ^= seed >> 7;
      seed ^= seed << 17;
      FileEntryRecord& r = f.results[i];
      std::memset(&r, 0, sizeof r);
      r.driveLetter = 1;
      r.recordIndex = static_cast<uint32_t>(i + 1);
      r.contentState = 1;
      r.size = seed % 5'000'000;
      std::snprintf(r.name, sizeof r.name, "IMG_%07zu.JPG", i);
      f.folderOf[i] = static_cast<uint32_t>(seed % (kTop * kSub * kLeaf));
    }
    return f;
  }();
  return data;
}

// Stands in for the engines: a fresh text per call, as GetEntryPath writes one.
QString FakePath(const FileEntryRecord& record) {
  const uint32_t leaf = Data().folderOf[record.recordIndex - 1];
  char path[96];
  std::snprintf(path, sizeof path, "Photos %02u/Trip %02u/Day %02u/", leaf / (kSub * kLeaf),
                leaf / kLeaf % kSub, leaf % kLeaf);
  return QString::fromUtf8(path);
}

QString RootName(uint16_t) { return QStringLiteral("sdb1 (CAMERA)"); }

void BM_BuildFolderIndex(benchmark::State& state) {
  const auto& results = Data().results;
  CheckedEntries checked;
  checked.Reset(results.size());
  FolderTreeModel tree;
  for (auto _ : state) {
    tree.Build(&results, &checked, FakePath, RootName);
    benchmark::DoNotOptimize(tree.rowCount());
    state.PauseTiming();
    tree.Reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}

// The path source alone, for comparison with the whole build.
void BM_FakePathSource(benchmark::State& state) {
  const auto& results = Data().results;
  for (auto _ : state)
    for (const FileEntryRecord& r : results) benchmark::DoNotOptimize(FakePath(r));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}

// A click on the root's box: every file ticked, then every box counted afresh.
void BM_TickRootFolder(benchmark::State& state) {
  const auto& results = Data().results;
  CheckedEntries checked;
  checked.Reset(results.size());
  FolderTreeModel tree;
  tree.Build(&results, &checked, FakePath, RootName);
  const QModelIndex root = tree.index(0, 0);
  for (auto _ : state) {
    tree.setData(root, Qt::Checked, Qt::CheckStateRole);
    tree.setData(root, Qt::Unchecked, Qt::CheckStateRole);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows * 2));
}

// One file ticked in the list: the tree's counts are redone for every folder.
void BM_RefreshTicks(benchmark::State& state) {
  const auto& results = Data().results;
  CheckedEntries checked;
  checked.Reset(results.size());
  FolderTreeModel tree;
  tree.Build(&results, &checked, FakePath, RootName);
  for (auto _ : state) tree.RefreshTicks();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}

// A folder holding every file (a carving scan's root) shown in the list.
void BM_ChildRowsOfAMillionFileFolder(benchmark::State& state) {
  const auto& results = Data().results;
  CheckedEntries checked;
  checked.Reset(results.size());
  FolderTreeModel tree;
  tree.Build(&results, &checked, {}, RootName);
  FileListModel list;
  list.SetResults(&results, &checked);
  list.SetFolderRows(&tree);
  const uint32_t root = tree.FolderAt(tree.index(0, 0));
  for (auto _ : state) {
    list.ShowEntries(tree.ChildRows(root));
    benchmark::DoNotOptimize(list.rowCount());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}

BENCHMARK(BM_BuildFolderIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FakePathSource)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickRootFolder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshTicks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChildRowsOfAMillionFileFolder)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
