// Feeding a structure walk, and the size rule skeleton that runs a walk
// beside the format's trailer rule in one pass over the file.

#include "signatures/structure_walk.h"

#include <algorithm>
#include <cstring>

namespace pellmoor::catalogue {

StructureWalk::Verdict StructureWalk::Feed(const uint8_t* data, uint32_t bytes, uint64_t offset) {
  if (verdict_ != Verdict::kWalking) return verdict_;
  if (offset != pieceEnd_ || (bytes > 0 && !data)) return verdict_ = Verdict::kFailed;
  piece_ = data;
  pieceStart_ = offset;
  pieceEnd_ = offset + bytes;
  verdict_ = Step();
  KeepTail();
  piece_ = nullptr;
  pieceStart_ = pieceEnd_;
  return verdict_;
}

StructureWalk::Verdict StructureWalk::Finish() {
  if (verdict_ == Verdict::kWalking) verdict_ = AtDataEnd();
  return verdict_;
}

const uint8_t* StructureWalk::ByteAt(uint64_t offset) const {
  if (offset >= pieceEnd_) return nullptr;
  if (offset >= pieceStart_) return piece_ + (offset - pieceStart_);
  const uint64_t back = pieceStart_ - offset;
  return back <= carryBytes_ ? carry_ + (carryBytes_ - back) : nullptr;
}

bool StructureWalk::Peek(uint64_t offset, uint32_t count, uint8_t* out) const {
  if (count > kMaxPeek || offset + count > pieceEnd_) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = ByteAt(offset + i);
    if (!p) return false;
    out[i] = *p;
  }
  return true;
}

const uint8_t* StructureWalk::BytesAt(uint64_t offset, uint32_t* count) const {
  *count = 0;
  const uint8_t* p = ByteAt(offset);
  if (!p) return nullptr;
  const uint64_t stretchEnd = offset >= pieceStart_ ? pieceEnd_ : pieceStart_;
  *count = static_cast<uint32_t>(stretchEnd - offset);
  return p;
}

bool StructureWalk::FindByte(uint64_t from, uint8_t value, uint64_t* at) const {
  // The carried bytes first (bytes before them are gone), then the piece.
  from = std::max(from, pieceStart_ - carryBytes_);
  for (; from < pieceStart_; ++from) {
    if (*ByteAt(from) == value) {
      *at = from;
      return true;
    }
  }
  if (from >= pieceEnd_) return false;
  const uint8_t* start = piece_ + (from - pieceStart_);
  const void* hit = std::memchr(start, value, pieceEnd_ - from);
  if (!hit) return false;
  *at = from + static_cast<uint64_t>(static_cast<const uint8_t*>(hit) - start);
  return true;
}

void StructureWalk::KeepTail() {
  const uint64_t pieceBytes = pieceEnd_ - pieceStart_;
  const uint32_t capacity = sizeof carry_;
  if (pieceBytes >= capacity) {
    std::memcpy(carry_, piece_ + (pieceBytes - capacity), capacity);
    carryBytes_ = capacity;
    return;
  }
  // A short piece: the newest bytes of the old carry, then the piece.
  const uint32_t added = static_cast<uint32_t>(pieceBytes);
  const uint32_t kept = std::min(carryBytes_, capacity - added);
  std::memmove(carry_, carry_ + (carryBytes_ - kept), kept);
  if (added) std::memcpy(carry_ + kept, piece_, added);
  carryBytes_ = kept + added;
}

namespace {

// One pass over the file for both: each chunk goes to the walk, up to where
// another file starts, and then to the fallback, which keeps its state in
// case the walk fails later.
class WalkThenFallback final : public TrailerRule {
 public:
  WalkThenFallback(StructureWalk& walk, TrailerRule* fallback, int64_t startSectorEnd)
      : walk_(walk), fallback_(fallback), startSectorEnd_(startSectorEnd) {}

  bool OnChunk(const ChunkView& c, uint64_t* endSize) override {
    switch (walk_.Feed(c.data, c.bytesBeforeBoundary, c.bytesBeforeChunk)) {
      case StructureWalk::Verdict::kEnded:
        *endSize = walk_.end();
        return true;
      case StructureWalk::Verdict::kFailed:
        if (startSectorEnd_ >= 0) {
          *endSize = static_cast<uint64_t>(startSectorEnd_);
          return true;
        }
        break;
      case StructureWalk::Verdict::kWalking:
        if (walk_.AwaitsItsEnd()) return false;
        break;
    }
    return fallback_ && fallback_->OnChunk(c, endSize);
  }

  uint64_t Finish(uint64_t scannedSize) override {
    if (walk_.Finish() == StructureWalk::Verdict::kEnded) return walk_.end();
    if (startSectorEnd_ >= 0) return static_cast<uint64_t>(startSectorEnd_);
    return fallback_ ? fallback_->Finish(scannedSize) : scannedSize;
  }

 private:
  StructureWalk& walk_;
  TrailerRule* fallback_;
  int64_t startSectorEnd_;
};

}  // namespace

uint64_t MarkBrokenUnlessEnded(CarveSource& source, const StructureWalk& walk, uint64_t size) {
  if (walk.verdict() != StructureWalk::Verdict::kEnded) source.structureBroken = true;
  return size;
}

uint64_t SizeByWalk(CarveSource& source, const uint8_t* b, uint32_t n, StructureWalk& walk,
                    TrailerRule* fallback, uint64_t budget, int64_t startSectorEnd,
                    bool mpegBoundaries) {
  const uint32_t sectorSize = source.sectorSize;
  // The scan reads on from the second sector; a shorter first buffer leaves
  // a gap, which fails the walk.
  walk.Feed(b, std::min(n, sectorSize), 0);
  if (walk.verdict() == StructureWalk::Verdict::kEnded) return walk.end();
  if (walk.verdict() == StructureWalk::Verdict::kFailed && startSectorEnd >= 0)
    return static_cast<uint64_t>(startSectorEnd);
  WalkThenFallback rule(walk, fallback, startSectorEnd);
  return SizeScan(source, budget, &rule, mpegBoundaries);
}

}  // namespace pellmoor::catalogue
