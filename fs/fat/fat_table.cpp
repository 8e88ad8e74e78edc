/*
 * Keeps up to 16 MiB of the first FAT in memory and answers cluster lookups from it. Load sizes
 * and fills the window. ReadFatEntry decodes 12-, 16- or 28-bit entries, calling MoveWindow when
 * an entry lies outside the window's valid bytes. Link turns a raw entry into free, next or end.
 * With no window, every entry reads as the following cluster.
 */
#include "fs/fat/fat_table.h"

#include <algorithm>
#include <new>

#include "platform/endian.h"
#include "platform/os_error.h"

namespace pellmoor {

int FatTable::Load(const SectorReader* reader, uint64_t fatStartSector,
                   const FatBootParams& params) {
  Reset();
  reader_ = reader;
  params_ = params;
  fatStart_ = fatStartSector;
  fatBytes_ = static_cast<uint64_t>(params.sectorsPerFat) * params.bytesPerSector;
  // A FAT smaller than the window needs no more memory than itself.
  windowBytes_ = std::min<uint64_t>(kWindowBytes, fatBytes_);
  // With nothrow, a failed allocation leaves window_ null, and windowBytes_ set to 0 makes
  // ReadFatEntry give the contiguous guess.
  window_.reset(windowBytes_ ? new (std::nothrow) uint8_t[windowBytes_] : nullptr);
  if (!window_) windowBytes_ = 0;
  return MoveWindow(0);
}

void FatTable::Reset() {
  window_.reset();
  windowBytes_ = 0;
  windowStart_ = windowValid_ = 0;
}

int FatTable::MoveWindow(uint64_t byteOffset) {
  const uint32_t ss = params_.bytesPerSector;
  // The window starts on the sector that holds byteOffset, so the entry sought is never before
  // windowStart_.
  const uint64_t firstSector = byteOffset / ss;
  const uint64_t sectorsLeft = params_.sectorsPerFat - firstSector;
  const auto count =
      static_cast<uint32_t>(std::min<uint64_t>(windowBytes_ / ss, sectorsLeft));
  windowStart_ = firstSector * ss;
  windowValid_ = 0;
  uint32_t got = 0;
  int status =
      ReadSectors(count, *reader_, window_.get(), fatStart_ + firstSector, ss, &got, kMaxTableIoBytes);
  windowValid_ = static_cast<uint64_t>(got) * ss;
  // Only a read that delivered no sector fails; one that failed without a status still reports
  // kErrorReadFault.
  if (got == 0) return status ? status : kErrorReadFault;
  return kErrorSuccess;  // a partial window still answers what it holds
}

int FatTable::ReadFatEntry(uint32_t cluster, uint32_t* entry) {
  if (windowBytes_ == 0) {
    *entry = cluster + 1;
    return kErrorSuccess;
  }
  uint64_t offset;
  uint32_t width;
  switch (params_.kind) {
    // FAT12 entries take 1.5 bytes: cluster 5 starts at byte 7, and two bytes are read to cover
    // its 12 bits.
    case FatKind::kFat12: offset = cluster + cluster / 2ULL; width = 2; break;
    case FatKind::kFat16: offset = cluster * 2ULL; width = 2; break;
    default: offset = cluster * 4ULL; width = 4; break;
  }
  if (offset + width > fatBytes_) {
    *entry = 0x0FFFFFFF;  // beyond the FAT: the chain ends
    return kErrorSuccess;
  }
  if (offset < windowStart_ || offset + width > windowStart_ + windowValid_) {
    if (int status = MoveWindow(offset)) return status;
    // After a partial read the window can still end short of the entry.
    if (offset + width > windowStart_ + windowValid_) return kErrorReadFault;
  }
  const uint8_t* p = window_.get() + (offset - windowStart_);
  switch (params_.kind) {
    case FatKind::kFat12: {
      const uint16_t pair = Le16(p);
      *entry = (cluster & 1) ? pair >> 4 : pair & 0x0FFF;
      break;
    }
    case FatKind::kFat16: *entry = Le16(p); break;
    default: *entry = Le32(p) & 0x0FFFFFFF; break;
  }
  return kErrorSuccess;
}

bool FatTable::IsEndOfChain(uint32_t entry) const {
  switch (params_.kind) {
    case FatKind::kFat12: return (entry & 0x0FFF) >= 0x0FF8;
    case FatKind::kFat16: return (entry & 0xFFFF) >= 0xFFF8;
    default: return (entry & 0x0FFFFFFF) >= 0x0FFFFFF8;
  }
}

FatLink FatTable::Link(uint32_t cluster) {
  // A cluster past the volume has no entry worth reading: its chain ends.
  if (!params_.IsDataCluster(cluster)) return {FatLinkKind::kEnd, 0};
  uint32_t entry = 0;
  if (ReadFatEntry(cluster, &entry) != kErrorSuccess) entry = 0;
  if (entry == 0) return {FatLinkKind::kFree, 0};
  // Bad-cluster marks, reserved values and pointers past the volume end the chain.
  if (params_.IsDataCluster(entry)) return {FatLinkKind::kNext, entry};
  return {FatLinkKind::kEnd, 0};
}

}  // namespace pellmoor
