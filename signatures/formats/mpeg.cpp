// MPEG video: program streams (packs and packets by their lengths to the
// program end code, or to where they stop) and elementary streams (to the
// first zero-tailed sequence end code).

#include "signatures/catalogue_internal.h"
#include "signatures/trailer_rules.h"
#include "signatures/size_scan.h"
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

namespace {
constexpr uint8_t kPackHeader[] = {0x00, 0x00, 0x01, 0xBA};
constexpr uint8_t kSystemHeaderCode[] = {0x00, 0x00, 0x01, 0xBB};
constexpr uint8_t kGroupOfPictures[] = {0x00, 0x00, 0x01, 0xB8};
constexpr uint8_t kMpegSequenceEnd[] = {0x00, 0x00, 0x01, 0xB7};
constexpr uint8_t kMpegProgramEnd[] = {0x00, 0x00, 0x01, 0xB9};
constexpr uint8_t kMpegSequenceHeader[] = {0x00, 0x00, 0x01, 0xB3};
}  // namespace

int DetectMpeg(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (!b || n < 16) return kNoFileType;
  const uint32_t window = n < 32 ? n : 32;
  if (At(b, n, 0, kPackHeader, 4) && FindForward(window, b, kSystemHeaderCode, 4))
    return kTypeMpeg;
  if (At(b, n, 0, kMpegSequenceHeader, 4) && FindForward(window, b, kGroupOfPictures, 4))
    return kTypeMpeg;
  return kNoFileType;
}

uint64_t SizeMpeg(CarveSource& source, const uint8_t* b, uint32_t n) {
  const bool elementary = At(b, n, 0, kMpegSequenceHeader, 4);
  ZeroTailedTrailer rule(elementary ? kMpegSequenceEnd : kMpegProgramEnd, 4);
  if (elementary) return SizeScan(source, k6GiB, &rule, true);
  MpegPackWalk walk;
  return MarkBrokenUnlessEnded(source, walk,
                               SizeByWalk(source, b, n, walk, &rule, k6GiB, -1, true));
}

namespace {
constexpr DetectorGate kMpegGates[] = {{2, 0x01}};
}  // namespace

extern const CatalogueFormat kMpegFormat{DetectMpeg, SizeMpeg, k6GiB, kMpegGates};

}  // namespace pellmoor::catalogue
