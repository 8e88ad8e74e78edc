// The FAT deep engine over fuzzer-built sectors: a small disk held in memory
// (read for ".." lookups, depths, high words and content checks) and a run
// of folder starts and directory sectors at chosen numbers, in any order,
// then the finish and a walk of the rebuilt tree with every file read.
//
// Input: byte 0 flags (bit 0: the disk begins with a FAT boot sector from
// the input; bit 1: a small memory budget), then records of
// [kind 1][sector number 3][sector 512]; the disk is the concatenation of
// the record sectors (at most 64), so ".." lookups meet fuzzer bytes too.

#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/fat_dir_rules.h"
#include "fs/fat/professional_fat_recovery.h"
#include "platform/codepage.h"

using namespace pellmoor;

namespace {

constexpr std::size_t kSector = 512;
constexpr std::size_t kRecord = 4 + kSector;
constexpr std::size_t kMaxRecords = 64;
constexpr int kMaxListDepth = 8;

struct Setup {
  std::string folder;
  int fd = -1;
  Setup() {
    char path[] = "/tmp/pellmoor-fuzz-fatdeep-XXXXXX";
    if (mkdtemp(path)) folder = path;
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    fd = memfd_create("fat-deep-fuzz", MFD_CLOEXEC);
  }
  ~Setup() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

// A "." and ".." pair naming a cluster taken from the sector's own bytes, so
// that folder starts and geometries come often.
void MakeFolderStart(uint8_t* s) {
  static const uint8_t kDot[11] = {'.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  for (int k = 0; k < 2; ++k) {
    uint8_t* e = s + 32 * k;
    std::memcpy(e, kDot, 11);
    if (k) e[1] = '.';
    e[11] = kAttrFolder;
    std::memset(e + 28, 0, 4);
  }
  std::memcpy(s + 32 + 13, s + 13, 13);  // same time stamps as "."
}

void Walk(CProfessionalFatRecovery& engine, const FileEntryRecord* folder, int depth,
          std::vector<uint8_t>& buffer) {
  std::vector<FileEntryRecord> children;
  if (engine.ListFolder(folder, depth, &children) != 0) return;
  for (const FileEntryRecord& child : children) {
    if (child.isFolder) {
      if (depth < kMaxListDepth) Walk(engine, &child, depth + 1, buffer);
      continue;
    }
    uint32_t size = static_cast<uint32_t>(buffer.size());
    engine.ReadEntryData(&child, nullptr, buffer.data(), &size, nullptr, nullptr);
    char16_t path[260];
    engine.GetEntryPath(&child, path, 260);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (setup.fd < 0 || size < 1 + kRecord) return 0;
  const uint8_t flags = data[0];
  const std::size_t records = std::min((size - 1) / kRecord, kMaxRecords);

  std::vector<uint8_t> disk(records * kSector);
  std::vector<uint8_t> kinds(records);
  std::vector<uint64_t> numbers(records);
  for (std::size_t i = 0; i < records; ++i) {
    const uint8_t* r = data + 1 + i * kRecord;
    kinds[i] = r[0];
    numbers[i] = r[1] | r[2] << 8 | static_cast<uint64_t>(r[3]) << 16;
    std::memcpy(disk.data() + i * kSector, r + 4, kSector);
    if (kinds[i] & 2) MakeFolderStart(disk.data() + i * kSector);
  }
  if (ftruncate(setup.fd, 0) != 0 ||
      pwrite(setup.fd, disk.data(), disk.size(), 0) != static_cast<ssize_t>(disk.size()))
    return 0;

  CProfessionalFatRecovery engine;
  engine.KeepResultsInMemory();
  const std::string path = "/proc/self/fd/" + std::to_string(setup.fd);
  if (engine.OpenImage(Utf8ToUtf16(path).c_str(), u'Z') != 0) return 0;
  if (flags & 2) engine.SetMemoryBudget(4096 + flags * 64);
  if (engine.BeginFatDeepScan(u"Pro_Fat_fuzz") != 0) return 0;
  if (flags & 1) engine.SeedBootGeometry();
  for (std::size_t i = 0; i < records; ++i) {
    const std::span<const uint8_t> sector(disk.data() + i * kSector, kSector);
    if (kinds[i] & 1)
      engine.AddFolderStart(sector, numbers[i]);
    else
      engine.AddFolderSector(sector, numbers[i]);
  }
  engine.FinishFatDeepScan();
  std::vector<uint8_t> buffer(64 * 1024);
  Walk(engine, nullptr, 0, buffer);
  return 0;
}
