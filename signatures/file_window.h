#pragma once
// Random access to the bytes of the file being sized, from the source's
// start sector on, for size rules that jump from header to header by the
// lengths the headers state (pages, tags, archive members) instead of
// reading every byte in order.

#include <cstdint>
#include <vector>

#include "signatures/carve_source.h"

namespace pellmoor::catalogue {

class FileWindow {
 public:
  // The largest count At() serves.
  static constexpr uint32_t kMaxSpan = 96 * 1024;

  FileWindow(CarveSource& source, uint64_t limit);
  // count bytes at a file offset, valid until the next call; null when they
  // lie past the limit or the source, or cannot be read.
  const uint8_t* At(uint64_t offset, uint32_t count);
  // The bytes from a file offset on, as many as the window holds (at least
  // one); null when none can be read.
  const uint8_t* From(uint64_t offset, uint32_t* count);
  // One byte; false when it cannot be read.
  bool Byte(uint64_t offset, uint8_t* out) {
    const uint8_t* p = At(offset, 1);
    if (p) *out = *p;
    return p != nullptr;
  }
  uint64_t limit() const { return limit_; }
  CarveSource& source() const { return source_; }

 private:
  CarveSource& source_;
  uint64_t limit_;
  std::vector<uint8_t> buffer_;
  uint64_t start_ = 0;   // file offset of buffer_[0]
  uint32_t bytes_ = 0;   // valid bytes in buffer_
};

}  // namespace pellmoor::catalogue
