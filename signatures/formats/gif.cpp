// GIF: the detector and the block walk (the blocks of the data stream to
// the trailer); where the walk breaks, the first zero-tailed trailer.

#include <algorithm>

#include "signatures/catalogue_internal.h"
#include "signatures/trailer_rules.h"
#include "signatures/size_scan.h"
#include "signatures/structure_walk.h"

namespace pellmoor::catalogue {

namespace {

// Six bytes of signature and version, then the seven-byte logical screen descriptor.
constexpr uint32_t kHeaderBytes = 13;  // signature, version, logical screen descriptor
constexpr uint32_t kScreenFlagsOffset = 10;
constexpr uint32_t kImageDescriptorBytes = 10;
constexpr uint32_t kImageFlagsOffset = 9;
constexpr uint8_t kColourTablePresent = 0x80;
constexpr uint8_t kColourTableSizeMask = 0x07;
constexpr uint8_t kExtensionIntroducer = 0x21;
constexpr uint8_t kImageSeparator = 0x2C;
constexpr uint8_t kTrailer = 0x3B;
constexpr uint8_t kMaxCodeSize = 12;

// The low three bits give a table of 2^(bits+1) three-byte colours, so flags 0x87 give 3 << 8 =
// 768 bytes; without the present bit there is no table.
uint64_t ColourTableBytes(uint8_t flags) {
  return flags & kColourTablePresent ? 3ull << ((flags & kColourTableSizeMask) + 1) : 0;
}

}  // namespace

// A stage that lacks bytes returns kWalking with stage_ and pos_ untouched, so a later call picks
// up at the same point; otherwise the loop runs stage after stage within one call.
StructureWalk::Verdict GifBlockWalk::Step() {
  for (;;) {
    switch (stage_) {
      case Stage::kHeader: {
        uint8_t h[kHeaderBytes];
        if (!Peek(0, kHeaderBytes, h)) return Verdict::kWalking;
        // Only 87a and 89a pass, which is stricter than the detector: it takes any two digits and
        // a lower-case letter.
        if (!std::equal(h, h + 4, "GIF8") || (h[4] != '7' && h[4] != '9') || h[5] != 'a')
          return Verdict::kFailed;
        pos_ = kHeaderBytes + ColourTableBytes(h[kScreenFlagsOffset]);
        stage_ = Stage::kBlock;
        break;
      }
      case Stage::kBlock: {
        uint8_t h[kImageDescriptorBytes];
        if (!Peek(pos_, 1, h)) return Verdict::kWalking;
        // A trailer before any image descriptor fails the walk; otherwise the file ends just past
        // the 0x3B.
        if (h[0] == kTrailer) return sawImage_ ? EndAt(pos_ + 1) : Verdict::kFailed;
        if (h[0] == kExtensionIntroducer) {
          // The label byte is not checked; every extension is skipped as sub-blocks.
          if (!Peek(pos_, 2, h)) return Verdict::kWalking;  // introducer and label
          pos_ += 2;
          stage_ = Stage::kSubBlocks;
        } else if (h[0] == kImageSeparator) {
          if (!Peek(pos_, kImageDescriptorBytes, h)) return Verdict::kWalking;
          pos_ += kImageDescriptorBytes + ColourTableBytes(h[kImageFlagsOffset]);
          sawImage_ = true;
          stage_ = Stage::kCodeSize;
        } else {
          return Verdict::kFailed;
        }
        break;
      }
      case Stage::kCodeSize: {
        uint8_t codeSize = 0;
        if (!Peek(pos_, 1, &codeSize)) return Verdict::kWalking;
        // The LZW minimum code size must lie between 1 and 12.
        if (codeSize == 0 || codeSize > kMaxCodeSize) return Verdict::kFailed;
        ++pos_;
        stage_ = Stage::kSubBlocks;
        break;
      }
      case Stage::kSubBlocks: {
        uint8_t length = 0;
        if (!Peek(pos_, 1, &length)) return Verdict::kWalking;
        // Each sub-block is its length byte and that many bytes; a zero length is the terminator
        // that returns to block parsing.
        pos_ += 1 + length;
        if (length == 0) stage_ = Stage::kBlock;  // the block terminator
        break;
      }
    }
  }
}

namespace {
// A zero block terminator followed by the trailer byte.
constexpr uint8_t kGifEnd[] = {0x00, 0x3B};
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
}  // namespace

int DetectGif(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 8 && AtText(b, n, 0, "GIF") && IsDigit(b[3]) && IsDigit(b[4]) && b[5] >= 'a' &&
                 b[5] <= 'z'
             ? kTypeGif
             : kNoFileType;
}

uint64_t SizeGif(CarveSource& source, const uint8_t* b, uint32_t n) {
  GifBlockWalk walk;
  ZeroTailedTrailer fallback(kGifEnd, sizeof kGifEnd);
  // The 128 MiB passed here matches the row's maximum below.
  return MarkBrokenUnlessEnded(
      source, walk,
      SizeByWalk(source, b, n, walk, &fallback, k128MiB,
                 TrailerInStartSector(b, n, kGifEnd, sizeof kGifEnd, true)));
}

namespace {
constexpr DetectorGate kGifGates[] = {{0, 'G'}};
}  // namespace

extern const CatalogueFormat kGifFormat{DetectGif, SizeGif, k128MiB, kGifGates};

}  // namespace pellmoor::catalogue
