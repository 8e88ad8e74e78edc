// The MPEG program stream walk: packs and packets by their lengths to the
// program end code, or to where they stop.

#include "signatures/catalogue_internal.h"
#include "signatures/structure_walk.h"

namespace pellmoor::catalogue {

namespace {

// Streams cut for disc sectors often end without the end code, right after
// their last pack: where the packs stop after this many, the stream ends.
constexpr uint64_t kMinPacksWithoutEndCode = 2;
constexpr uint32_t kStartCodeBytes = 4;  // 00 00 01 and the code
constexpr uint8_t kProgramEnd = 0xB9;
constexpr uint8_t kPackStart = 0xBA;
constexpr uint8_t kSystemHeader = 0xBB;  // the first code followed by a 16-bit length
constexpr uint32_t kPacketHeaderBytes = 6;
constexpr uint32_t kMpeg1PackBytes = 12;
constexpr uint32_t kMpeg2PackBytes = 14;
constexpr uint32_t kMpeg2StuffingOffset = 13;
constexpr uint8_t kMpeg2StuffingMask = 0x07;
// The bits after the pack start code tell the two pack layouts apart.
constexpr uint8_t kMpeg2MarkerMask = 0xC0;
constexpr uint8_t kMpeg2Marker = 0x40;
constexpr uint8_t kMpeg1MarkerMask = 0xF0;
constexpr uint8_t kMpeg1Marker = 0x20;

}  // namespace

StructureWalk::Verdict MpegPackWalk::Step() {
  for (;;) {
    uint8_t h[kMpeg2PackBytes];
    if (!Peek(pos_, kStartCodeBytes, h)) return Verdict::kWalking;
    if (h[0] != 0 || h[1] != 0 || h[2] != 1) return PacksStopped();
    const uint8_t code = h[3];
    if (code == kProgramEnd) return packs_ ? EndAt(pos_ + kStartCodeBytes) : Verdict::kFailed;
    if (code == kPackStart) {
      if (!Peek(pos_, kStartCodeBytes + 1, h)) return Verdict::kWalking;
      const uint8_t marker = h[kStartCodeBytes];
      if ((marker & kMpeg2MarkerMask) == kMpeg2Marker) {
        if (!Peek(pos_, kMpeg2PackBytes, h)) return Verdict::kWalking;
        pos_ += kMpeg2PackBytes + (h[kMpeg2StuffingOffset] & kMpeg2StuffingMask);
      } else if ((marker & kMpeg1MarkerMask) == kMpeg1Marker) {
        pos_ += kMpeg1PackBytes;
      } else {
        return PacksStopped();
      }
      ++packs_;
    } else if (code >= kSystemHeader && packs_ > 0) {
      if (!Peek(pos_, kPacketHeaderBytes, h)) return Verdict::kWalking;
      pos_ += kPacketHeaderBytes + Be16(h + kStartCodeBytes);
    } else {
      return PacksStopped();
    }
  }
}

StructureWalk::Verdict MpegPackWalk::PacksStopped() {
  return packs_ >= kMinPacksWithoutEndCode ? EndAt(pos_) : Verdict::kFailed;
}

StructureWalk::Verdict MpegPackWalk::AtDataEnd() {
  return pos_ == DataEnd() ? PacksStopped() : Verdict::kFailed;
}

}  // namespace pellmoor::catalogue
