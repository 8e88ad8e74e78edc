/*
 * Gives access by file offset to the bytes from the source's start sector up to a byte limit,
 * through one 128 KiB buffer. At() serves a span from the buffer when it is held, otherwise
 * refills from the sector holding the offset, reading no more sectors than the source has left;
 * each refill invalidates earlier pointers.
 */
#include "signatures/file_window.h"

#include <algorithm>

namespace pellmoor::catalogue {

namespace {
constexpr uint32_t kWindowBytes = 128 * 1024;
}  // namespace

FileWindow::FileWindow(CarveSource& source, uint64_t limit)
    : source_(source), limit_(limit), buffer_(kWindowBytes) {}

const uint8_t* FileWindow::At(uint64_t offset, uint32_t count) {
  // Tests count > limit_ - offset so offset + count cannot overflow.
  if (count == 0 || count > kMaxSpan || offset > limit_ || count > limit_ - offset) return nullptr;
  if (offset >= start_ && offset + count <= start_ + bytes_) return buffer_.data() + (offset - start_);
  const uint32_t ss = source_.sectorSize;
  if (ss == 0 || ss > kWindowBytes / 2) return nullptr;
  const uint64_t firstSector = offset / ss;
  const uint64_t left = source_.SectorsLeftFrom(source_.startSector + firstSector);
  const uint32_t sectors = static_cast<uint32_t>(std::min<uint64_t>(kWindowBytes / ss, left));
  uint32_t got = 0;
  // Cleared before reading, so an empty read leaves nothing cached.
  bytes_ = 0;
  if (sectors == 0) return nullptr;
  source_.Read(source_.startSector + firstSector, sectors, buffer_.data(), kWindowBytes, &got);
  start_ = firstSector * ss;
  bytes_ = got;
  if (offset + count > start_ + bytes_) return nullptr;
  return buffer_.data() + (offset - start_);
}

const uint8_t* FileWindow::From(uint64_t offset, uint32_t* count) {
  *count = 0;
  const uint8_t* p = At(offset, 1);
  if (!p) return nullptr;
  *count = static_cast<uint32_t>(std::min<uint64_t>(start_ + bytes_ - offset, limit_ - offset));
  return p;
}

}  // namespace pellmoor::catalogue
