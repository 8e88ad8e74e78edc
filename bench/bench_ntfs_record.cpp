// Record parsing throughput: the fix-up and attribute walk that the MFT pass
// runs on every record, and run-list decoding, on records laid out as NTFS
// writes them for a deleted file (standard information, a long and a DOS
// name, a security descriptor, a fragmented non-resident data attribute).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "fs/ntfs/ntfs_record.h"
#include "fs/ntfs/ntfs_runs.h"

namespace {

using namespace pellmoor;

void Put16(uint8_t* p, uint16_t v) { p[0] = v & 0xFF; p[1] = v >> 8; }
void Put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xFF; }
void Put64(uint8_t* p, uint64_t v) { for (int i = 0; i < 8; ++i) p[i] = (v >> (8 * i)) & 0xFF; }

std::size_t AddFileName(uint8_t* a, const char16_t* name, uint8_t nameSpace) {
  const std::size_t chars = std::char_traits<char16_t>::length(name);
  const std::size_t value = 66 + 2 * chars;
  const std::size_t length = (24 + value + 7) & ~std::size_t{7};
  Put32(a, kAttrFileName);
  Put32(a + 4, static_cast<uint32_t>(length));
  Put32(a + 16, static_cast<uint32_t>(value));
  Put16(a + 20, 24);
  uint8_t* v = a + 24;
  Put64(v, 5);
  Put64(v + 48, 123456);
  v[64] = static_cast<uint8_t>(chars);
  v[65] = nameSpace;
  for (std::size_t i = 0; i < chars; ++i) Put16(v + 66 + 2 * i, name[i]);
  return length;
}

// One 1,024-byte record as it lies on disk (sequence numbers at sector ends).
std::vector<uint8_t> DeletedFileRecord(int fragments) {
  std::vector<uint8_t> r(1024, 0);
  std::memcpy(r.data(), "FILE", 4);
  Put16(&r[4], 48);
  Put16(&r[6], 3);
  Put16(&r[20], 56);
  Put16(&r[22], 0);
  std::size_t at = 56;
  Put32(&r[at], kAttrStandardInformation);
  Put32(&r[at + 4], 96);
  Put32(&r[at + 16], 72);
  Put16(&r[at + 20], 24);
  at += 96;
  at += AddFileName(&r[at], u"HOLIDA~1.JPG", kNameSpaceDos);
  at += AddFileName(&r[at], u"Holiday photo at the beach.jpg", kNameSpaceWin32);
  Put32(&r[at], 0x50);
  Put32(&r[at + 4], 104);
  at += 104;
  std::vector<uint8_t> runs;
  for (int i = 0; i < fragments; ++i) {
    const uint8_t run[] = {0x21, 0x10, static_cast<uint8_t>(0x40 + i), 0x02};
    runs.insert(runs.end(), run, run + 4);
  }
  runs.push_back(0);
  const std::size_t length = (64 + runs.size() + 7) & ~std::size_t{7};
  Put32(&r[at], kAttrData);
  Put32(&r[at + 4], static_cast<uint32_t>(length));
  r[at + 8] = 1;
  Put16(&r[at + 32], 64);
  Put64(&r[at + 48], 16ull * 4096 * fragments);
  std::memcpy(&r[at + 64], runs.data(), runs.size());
  at += length;
  Put32(&r[at], kAttrEnd);
  Put32(&r[24], static_cast<uint32_t>(at + 8));
  Put32(&r[28], 1024);
  // The update sequence: number 7 at both sector ends, saved words at 50/52.
  Put16(&r[48], 7);
  std::memcpy(&r[50], &r[510], 2);
  std::memcpy(&r[52], &r[1022], 2);
  Put16(&r[510], 7);
  Put16(&r[1022], 7);
  return r;
}

// The MFT pass's work per record, over a 1,024-record step as it is read.
void BM_FixupAndParseRecords(benchmark::State& state) {
  const auto one = DeletedFileRecord(static_cast<int>(state.range(0)));
  std::vector<uint8_t> chunk;
  for (int i = 0; i < 1024; ++i) chunk.insert(chunk.end(), one.begin(), one.end());
  std::vector<uint8_t> work(chunk.size());
  for (auto _ : state) {
    std::memcpy(work.data(), chunk.data(), chunk.size());
    for (std::size_t i = 0; i < 1024; ++i) {
      uint8_t* r = work.data() + i * 1024;
      ApplyFixup(r, 1024, 2, 512);
      ParsedFileRecord parsed;
      ParseFileRecord(r, 1024, &parsed);
      benchmark::DoNotOptimize(parsed.dataSize);
    }
  }
  state.SetItemsProcessed(state.iterations() * 1024);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(chunk.size()));
}
BENCHMARK(BM_FixupAndParseRecords)->Arg(1)->Arg(40);

void BM_DecodeRunList(benchmark::State& state) {
  const auto record = DeletedFileRecord(static_cast<int>(state.range(0)));
  AttributeWalker walker(record.data(), record.size());
  AttributeView attribute;
  while (walker.Next(&attribute) && attribute.type != kAttrData) {
  }
  std::vector<DataRun> runs;
  for (auto _ : state) {
    runs.clear();
    NonResidentRuns(attribute, &runs);
    benchmark::DoNotOptimize(runs.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecodeRunList)->Arg(1)->Arg(40)->Arg(100);

}  // namespace
