// Appending found entries and listing them back by type: the two paths that
// run once per entry of a scan.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "engine/scan_history.h"
#include "engine/scan_result_store.h"

namespace {

using namespace pellmoor;

// Logs of the benchmark go to a folder of their own, removed at exit.
struct BenchAppData {
  std::filesystem::path path;
  BenchAppData() {
    char pattern[] = "/tmp/pellmoor-bench-XXXXXX";
    path = ::mkdtemp(pattern);
    ::setenv("XDG_DATA_HOME", path.c_str(), 1);
  }
  ~BenchAppData() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
} g_appData;

const char* const kNames[] = {"IMG_0001.JPG", "report.docx", "song.mp3", "notes", "clip.mp4",
                              "archive.7z",   "data.bin",    "photo.png"};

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
    ScanHistory::Instance().BeginHistoryEntry();
    ScanResultStore store;
    store.OpenLog(u"Fast_bench");
    Fill(store, state.range(0));
    store.CloseLog();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * state.range(0) * sizeof(FileEntryRecord));
}
BENCHMARK(BM_AppendRecords)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_ListByExtension(benchmark::State& state) {
  ScanHistory::Instance().BeginHistoryEntry();
  ScanResultStore store;
  store.OpenLog(u"Fast_bench");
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

}  // namespace
