#pragma once
// The first FAT of a volume, read through a 16 MiB window so that chain lookups
// stay in memory; the window moves when a lookup falls outside it.

#include <cstdint>
#include <memory>
#include <vector>

#include "fs/fat/fat_boot_params.h"
#include "storage/sector_reader.h"

namespace pellmoor {

// What a FAT entry says about the cluster after this one.
enum class FatLinkKind { kFree, kEnd, kNext };
struct FatLink {
  FatLinkKind kind = FatLinkKind::kEnd;
  uint32_t next = 0;  // kNext: a cluster inside the volume
};

class FatTable {
 public:
  static constexpr uint32_t kWindowBytes = 16 * 1024 * 1024;

  // fatStartSector: absolute sector of the first FAT. The reader is not owned
  // and must outlive the table. Loads the first window; returns its status.
  int Load(const SectorReader* reader, uint64_t fatStartSector, const FatBootParams& params);
  void Reset();
  bool loaded() const { return windowBytes_ != 0; }

  // The raw entry of a cluster (12, 16 or 28 bits). Without a window the answer
  // is cluster + 1, the contiguous guess. 0, kErrorReadFault when a read delivered no sector,
  // or the read's status; an entry beyond the FAT reads as end of chain.
  int ReadFatEntry(uint32_t cluster, uint32_t* entry);

  // The entry as a link: 0 is free (also when it cannot be read), a cluster
  // inside the volume is the next one, anything else ends the chain.
  FatLink Link(uint32_t cluster);
  bool IsEndOfChain(uint32_t entry) const;

 private:
  int MoveWindow(uint64_t byteOffset);

  const SectorReader* reader_ = nullptr;
  FatBootParams params_;
  uint64_t fatStart_ = 0;
  uint64_t fatBytes_ = 0;
  // Allocated by Load and not cleared: only what a read fills is ever
  // touched, so a FAT that claims far more than its volume holds costs no
  // more than the window's address space. windowBytes_ 0 means no window.
  std::unique_ptr<uint8_t[]> window_;
  uint64_t windowBytes_ = 0;
  uint64_t windowStart_ = 0;     // byte offset in the FAT of window_[0]
  uint64_t windowValid_ = 0;     // bytes of window_ that hold FAT data
};

}  // namespace pellmoor
