// Cost of the journal of sectors handed to the NTFS and FAT rebuilds: noting
// a step (once per file record or directory sector the scan meets, written
// out in 64 KiB pieces) and checking a journal at a resume, per step. Set
// against BM_DeepScanDenseRecords and BM_FatDeepDirectoryDense, the work a
// rebuild does for the same sector.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "recovery/rebuild_journal.h"

namespace {

using namespace pellmoor;

constexpr uint64_t kSteps = 1 << 20;
const RebuildJournalArea kArea{512, 0, kSteps * 2};

std::string JournalPath() { return "/tmp/bench_rebuild_journal." + std::to_string(::getpid()); }

void WriteJournal(const std::string& path) {
  RebuildJournalWriter writer;
  writer.Open(path, kArea, 0);
  for (uint64_t i = 0; i < kSteps; ++i) writer.Note(RebuildStepKind::kFileRecord, i * 2);
  writer.Flush();
}

void BM_JournalNoteSteps(benchmark::State& state) {
  const std::string path = JournalPath();
  for (auto _ : state) WriteJournal(path);
  state.SetItemsProcessed(state.iterations() * kSteps);
  std::remove(path.c_str());
}
BENCHMARK(BM_JournalNoteSteps)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JournalCheckAtResume(benchmark::State& state) {
  const std::string path = JournalPath();
  WriteJournal(path);
  for (auto _ : state) {
    uint64_t kept = 0;
    benchmark::DoNotOptimize(ReadRebuildJournal(path, kArea, UINT64_MAX, nullptr, &kept));
  }
  state.SetItemsProcessed(state.iterations() * kSteps);
  std::remove(path.c_str());
}
BENCHMARK(BM_JournalCheckAtResume)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
