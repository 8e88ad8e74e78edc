// Appending found entries and listing them back by type: the two paths that
// run once per entry of a scan.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/scan_history.h"
#include "engine/scan_result_store.h"

namespace {

using namespace pellmoor;

// Logs of the benchmark go to a folder of their own, removed at exit.
struct BenchAppData {
  // The temporary folder, named by mkdtemp; it is also set as XDG_DATA_HOME so logs opened by the
  // benchmarks land in it.
  std::filesystem::path path;
  BenchAppData() {
    char pattern[] = "/tmp/pellmoor-bench-XXXXXX";
    // This runs during static initialisation, before main, so the variable is set before any
    // benchmark opens a log.
    path = ::mkdtemp(pattern);
    ::setenv("XDG_DATA_HOME", path.c_str(), 1);
  }
  ~BenchAppData() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of a destructor at exit.
    std::filesystem::remove_all(path, ec);
  }
} g_appData;

// Entry i takes name i % 8, so 100,000 entries hold each name 12,500 times.
const char* const kNames[] = {"IMG_0001.JPG", "report.docx", "song.mp3", "notes", "clip.mp4",
                              "archive.7z",   "data.bin",    "photo.png"};

// Appends records one by one, all related to the same folder key (5, 0), then flushes. Every fifth
// entry (i = 0, 5, 10, …) gets contentState 0; the rest get 1. recordIndex is read from
// recordCount right after the append.
void Fill(ScanResultStore& store, int64_t records) {
  for (int64_t i = 0; i < records; ++i) {
    FileEntryRecord* slot = store.AppendRecord();
    std::memset(slot, 0, sizeof(*slot));
    slot->recordIndex = store.recordCount();
    slot->contentState = (i % 5) != 0;
    std::strcpy(slot->name, kNames[i % std::size(kNames)]);
    store.AddRelation(MakeFolderKey(5, 0), slot->recordIndex, 0, nullptr);
  }
  store.Flush();
}

void BM_AppendRecords(benchmark::State& state) {
  for (auto _ : state) {
    // A new history entry and a fresh store on each iteration, so the timing covers opening and
    // closing the log as well as the appends.
    ScanHistory::Instance().BeginHistoryEntry();
    ScanResultStore store;
    store.OpenLog(u"Fast_bench");
    Fill(store, state.range(0));
    store.CloseLog();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  // Bytes are counted as whole records: 100,000 × sizeof(FileEntryRecord) per iteration.
  state.SetBytesProcessed(state.iterations() * state.range(0) * sizeof(FileEntryRecord));
}
BENCHMARK(BM_AppendRecords)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_ListByExtension(benchmark::State& state) {
  ScanHistory::Instance().BeginHistoryEntry();
  ScanResultStore store;
  store.OpenLog(u"Fast_bench");
  // The store is filled once, outside the timed loop; only the listing is measured, with a new
  // output vector each time.
  Fill(store, state.range(0));
  for (auto _ : state) {
    std::vector<FileEntryRecord> out;
    benchmark::DoNotOptimize(store.ListByExtension(u"*.jpg|*.png|*.docx|.other", &out));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * state.range(0) * sizeof(FileEntryRecord));
}
BENCHMARK(BM_ListByExtension)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_ListChildren(benchmark::State& state) {
  ScanHistory::Instance().BeginHistoryEntry();
  ScanResultStore store;
  store.OpenLog(u"Fast_bench");
  Fill(store, state.range(0));
  for (auto _ : state) {
    std::vector<FileEntryRecord> out;
    benchmark::DoNotOptimize(store.ListChildren(0, &out));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListChildren)->Arg(10'000)->Unit(benchmark::kMillisecond);

// The folder path of every file, as the results page's folder view asks for
// it once per entry: files spread over 20 folders of 25 subfolders each.
void BM_EntryPathOfEveryFile(benchmark::State& state) {
  ScanHistory::Instance().BeginHistoryEntry();
  ScanResultStore store;
  store.OpenLog(u"Fast_bench");
  constexpr uint32_t kTop = 20, kSub = 25;
  // Each folder is a record marked isFolder whose entryKey is the key that its children's
  // relations point at.
  auto addFolder = [&](FolderKey parent, uint32_t entryKey, const std::string& name) {
    FileEntryRecord* slot = store.AppendRecord();
    std::memset(slot, 0, sizeof(*slot));
    slot->recordIndex = store.recordCount();
    slot->isFolder = 1;
    slot->entryKey = entryKey;
    std::strcpy(slot->name, name.c_str());
    store.AddRelation(parent, slot->recordIndex, entryKey, slot->name);
  };
  for (uint32_t t = 0; t < kTop; ++t) {
    addFolder(MakeFolderKey(5, 0), 100 + t, "Photos " + std::to_string(t));
    // Subfolder s of top folder t gets entryKey 1000 + t × 25 + s; for example, t = 2 and s = 3
    // give 1053.
    for (uint32_t s = 0; s < kSub; ++s) addFolder(MakeFolderKey(100 + t, 1), 1000 + t * kSub + s, "Trip " + std::to_string(s));
  }
  std::vector<uint32_t> files;
  for (int64_t i = 0; i < state.range(0); ++i) {
    FileEntryRecord* slot = store.AppendRecord();
    std::memset(slot, 0, sizeof(*slot));
    slot->recordIndex = store.recordCount();
    std::strcpy(slot->name, kNames[i % std::size(kNames)]);
    // Since 7919 and 500 share no factor, i × 7919 % 500 puts each run of 500 files into every
    // subfolder once. For example, i = 1 gives 419, which is key 1419.
    store.AddRelation(MakeFolderKey(1000 + static_cast<uint32_t>(i * 7919 % (kTop * kSub)), 2), slot->recordIndex, 0,
                      nullptr);
    files.push_back(slot->recordIndex);
  }
  store.Flush();
  // The entry is zeroed once; only recordIndex changes between the timed EntryPath calls, which
  // share one 260-unit buffer.
  FileEntryRecord entry;
  std::memset(&entry, 0, sizeof entry);
  char16_t path[260];
  for (auto _ : state) {
    for (const uint32_t index : files) {
      entry.recordIndex = index;
      benchmark::DoNotOptimize(store.EntryPath(entry, path, 260));
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EntryPathOfEveryFile)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
