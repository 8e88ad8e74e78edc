// The ISO media / QuickTime structure walk over the top-level boxes.

#include <cstring>

#include "signatures/catalogue_internal.h"
#include "signatures/structure_walk.h"

namespace pellmoor::catalogue {

namespace {

constexpr uint32_t kBoxHeaderBytes = 8;
constexpr uint32_t kLargeBoxHeaderBytes = 16;
constexpr uint32_t kTypeOffset = 4;
constexpr uint32_t kTypeBytes = 4;
constexpr uint64_t kSizeToEndOfFile = 0;  // the last box: where it ends is not recorded
constexpr uint64_t kSizeInLargeField = 1;

// Boxes that stand at the top level of a movie file.
constexpr char kTopLevelTypes[][kTypeBytes + 1] = {
    "ftyp", "moov", "mdat", "free", "skip", "wide", "uuid", "udta", "meta", "pdin",
    "moof", "mfra", "sidx", "ssix", "styp", "prft", "emsg", "pnot", "junk", "PICT"};

bool IsTopLevelType(const uint8_t* type) {
  for (const char* known : kTopLevelTypes)
    if (std::memcmp(type, known, kTypeBytes) == 0) return true;
  return false;
}

bool IsType(const uint8_t* type, const char (&name)[kTypeBytes + 1]) {
  return std::memcmp(type, name, kTypeBytes) == 0;
}

}  // namespace

// Walks the top-level boxes from pos_, moving pos_ by each box's size. When a header's bytes are
// not yet available it returns kWalking with pos_ unchanged, so the next call reads the same box
// again.
StructureWalk::Verdict IsoBoxWalk::Step() {
  for (;;) {
    uint8_t h[kLargeBoxHeaderBytes];
    if (!Peek(pos_, kBoxHeaderBytes, h)) return Verdict::kWalking;
    const uint8_t* type = h + kTypeOffset;
    if (!IsTopLevelType(type)) return BoxesStopped();
    uint64_t size = Be32(h);
    // A box whose end is not recorded gives no end to carve to, so the walk fails.
    if (size == kSizeToEndOfFile) return Verdict::kFailed;
    // Size field 1: the real size is the 64-bit field after the type, and the header is then 16
    // bytes.
    if (size == kSizeInLargeField) {
      if (!Peek(pos_, kLargeBoxHeaderBytes, h)) return Verdict::kWalking;
      size = Be64(h + kBoxHeaderBytes);
      // A size smaller than its own header would never move pos_ past it.
      if (size < kLargeBoxHeaderBytes) return Verdict::kFailed;
    } else if (size < kBoxHeaderBytes) {
      return Verdict::kFailed;
    }
    // Written as a subtraction so that a huge 64-bit size cannot wrap pos_ + size. Each box that
    // passes keeps pos_ within maxSize_.
    if (size > maxSize_ - pos_) return Verdict::kFailed;
    // A movie needs a moov box; any other kind needs meta instead.
    if (IsType(type, kind_ == Kind::kMovie ? "moov" : "meta")) sawMovie_ = true;
    if (IsType(type, "mdat")) sawMediaData_ = true;
    pos_ += size;
  }
}

StructureWalk::Verdict IsoBoxWalk::BoxesStopped() {
  // The first non-box ends the file only once both the movie (or meta) box and media data were
  // seen.
  return sawMovie_ && sawMediaData_ ? EndAt(pos_) : Verdict::kFailed;
}

StructureWalk::Verdict IsoBoxWalk::AtDataEnd() {
  // At the data's end the file counts as ended only if the last box stopped exactly there.
  return pos_ == DataEnd() ? BoxesStopped() : Verdict::kFailed;
}

}  // namespace pellmoor::catalogue
