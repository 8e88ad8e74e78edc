// ID3-tagged MPEG audio: the detector and the frame walk (the ID3v2 tag, the
// frames, an ID3v1 tag directly after the last frame); where the walk
// breaks, the last ID3v1 tag.

#include "signatures/catalogue_internal.h"
#include "signatures/size_scan.h"
#include "signatures/structure_walk.h"

namespace pellmoor::catalogue {

namespace {

constexpr uint32_t kId3v2HeaderBytes = 10;
constexpr uint32_t kId3v2FlagsOffset = 5;
constexpr uint32_t kId3v2SizeOffset = 6;  // four bytes of 7 bits each
constexpr uint32_t kId3v2FooterBytes = 10;
constexpr uint8_t kId3v2FooterFlag = 0x10;
constexpr uint32_t kSyncSafeBits = 7;
constexpr uint8_t kSyncSafeLimit = 0x80;
constexpr uint32_t kId3v1Bytes = 128;
constexpr uint8_t kId3v1Tag[] = {'T', 'A', 'G'};
// Fewer frames than this after the ID3v2 tag prove nothing about the stream.
constexpr uint64_t kMinFrames = 2;

constexpr uint32_t kFrameHeaderBytes = 4;
constexpr uint8_t kSyncHigh = 0xFF;
constexpr uint8_t kSyncLowMask = 0xE0;
constexpr uint32_t kBitsPerKilobit = 1000;
// Frame bytes = factor * bitrate / sample rate (+ padding): samples per frame
// over 8 bits. Layer I counts in slots of 4 bytes.
constexpr uint64_t kLayer1Factor = 12;
constexpr uint64_t kLayer1SlotBytes = 4;
constexpr uint64_t kFullFrameFactor = 144;  // 1152 samples
constexpr uint64_t kHalfFrameFactor = 72;   // 576 samples: layer III outside MPEG-1

enum Version : uint8_t { kMpeg25 = 0, kVersionReserved = 1, kMpeg2 = 2, kMpeg1 = 3 };
enum Layer : uint8_t { kLayerReserved = 0, kLayer3 = 1, kLayer2 = 2, kLayer1 = 3 };
constexpr uint8_t kFreeBitrate = 0;
constexpr uint8_t kBadBitrate = 15;
constexpr uint8_t kReservedSampleRate = 3;
constexpr uint8_t kReservedEmphasis = 2;

// Kilobits per second by table and bitrate index. MPEG-1 tables are indexed
// by kLayer1 - layer; MPEG-2 and 2.5 share the last two.
constexpr int kLowRateLayer1 = 3;
constexpr int kLowRateLayer23 = 4;
constexpr uint16_t kBitrates[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG-1 layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG-1 layer III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2/2.5 layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2/2.5 II, III
};
// Hertz by version and sample rate index.
constexpr uint32_t kSampleRates[4][3] = {
    {11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};

// Bytes of the frame whose header is h, or 0 when h is no frame header.
// *kind receives the bits every frame of one stream shares.
uint32_t FrameBytes(const uint8_t* h, uint8_t* kind) {
  // AAAAAAAA AAABBCCD EEEEFFGH IIJJKLMM: A sync, B version, C layer, E bitrate,
  // F sample rate, G padding, M emphasis.
  if (h[0] != kSyncHigh || (h[1] & kSyncLowMask) != kSyncLowMask) return 0;
  const uint8_t version = (h[1] >> 3) & 3;
  const uint8_t layer = (h[1] >> 1) & 3;
  const uint8_t bitrateIndex = h[2] >> 4;
  const uint8_t rateIndex = (h[2] >> 2) & 3;
  const uint32_t padding = (h[2] >> 1) & 1;
  if (version == kVersionReserved || layer == kLayerReserved || bitrateIndex == kFreeBitrate ||
      bitrateIndex == kBadBitrate || rateIndex == kReservedSampleRate ||
      (h[3] & 3) == kReservedEmphasis)
    return 0;
  const bool mpeg1 = version == kMpeg1;
  const int table = mpeg1 ? kLayer1 - layer : (layer == kLayer1 ? kLowRateLayer1 : kLowRateLayer23);
  const uint64_t bitsPerSecond = uint64_t{kBitrates[table][bitrateIndex]} * kBitsPerKilobit;
  const uint32_t sampleRate = kSampleRates[version][rateIndex];
  *kind = static_cast<uint8_t>((version << 4) | (layer << 2) | rateIndex);
  if (layer == kLayer1)
    return static_cast<uint32_t>((kLayer1Factor * bitsPerSecond / sampleRate + padding) *
                                 kLayer1SlotBytes);
  const uint64_t factor = layer == kLayer3 && !mpeg1 ? kHalfFrameFactor : kFullFrameFactor;
  return static_cast<uint32_t>(factor * bitsPerSecond / sampleRate + padding);
}

}  // namespace

StructureWalk::Verdict Mp3FrameWalk::Step() {
  for (;;) {
    switch (stage_) {
      case Stage::kTag: {
        uint8_t h[kId3v2HeaderBytes];
        if (!Peek(0, kId3v2HeaderBytes, h)) return Verdict::kWalking;
        if (!AtText(h, kId3v2HeaderBytes, 0, "ID3")) return Verdict::kFailed;
        uint64_t size = 0;
        for (uint32_t i = kId3v2SizeOffset; i < kId3v2HeaderBytes; ++i) {
          if (h[i] >= kSyncSafeLimit) return Verdict::kFailed;
          size = (size << kSyncSafeBits) | h[i];
        }
        pos_ = kId3v2HeaderBytes + size + (h[kId3v2FlagsOffset] & kId3v2FooterFlag ? kId3v2FooterBytes : 0);
        stage_ = Stage::kFrames;
        break;
      }
      case Stage::kFrames: {
        uint8_t h[kFrameHeaderBytes];
        if (!Peek(pos_, kFrameHeaderBytes, h)) return Verdict::kWalking;
        uint8_t kind = 0;
        const uint32_t bytes = FrameBytes(h, &kind);
        if (bytes < kFrameHeaderBytes || (frames_ > 0 && kind != streamKind_))
          return FramesStopped();
        streamKind_ = kind;
        pos_ += bytes;
        ++frames_;
        break;
      }
      case Stage::kTrailingTag:
        return DataEnd() >= pos_ + kId3v1Bytes ? EndAt(pos_ + kId3v1Bytes) : Verdict::kWalking;
    }
  }
}

// Called with the four bytes at pos_ at hand, which are no frame of the stream.
StructureWalk::Verdict Mp3FrameWalk::FramesStopped() {
  if (frames_ < kMinFrames) return Verdict::kFailed;
  uint8_t tag[sizeof kId3v1Tag];
  if (Peek(pos_, sizeof tag, tag) && At(tag, sizeof tag, 0, kId3v1Tag, sizeof kId3v1Tag)) {
    stage_ = Stage::kTrailingTag;
    return Step();
  }
  return EndAt(pos_);
}

StructureWalk::Verdict Mp3FrameWalk::AtDataEnd() {
  // Frames that run to the last byte read end there; a cut ID3v1 tag is left out.
  if (stage_ == Stage::kTrailingTag || (stage_ == Stage::kFrames && pos_ == DataEnd()))
    return frames_ >= kMinFrames ? EndAt(pos_) : Verdict::kFailed;
  return Verdict::kFailed;
}

namespace {
// ID3v1: a "TAG" record of 128 bytes closes the file.
class Id3v1Trailer final : public CandidateRule {
 public:
  bool OnChunk(const ChunkView& c, uint64_t* endSize) override {
    static constexpr uint8_t kTag[] = {'T', 'A', 'G'};
    if (const uint8_t* hit = FindForward(c.bytesBeforeBoundary, c.data, kTag, 3))
      Offer(c.bytesBeforeChunk + static_cast<uint64_t>(hit - c.data) + 128);
    return false;
  }
};
}  // namespace

int DetectMp3(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (!b || n < 10 || !AtText(b, n, 0, "ID3") || b[3] == 0xFF || b[4] == 0xFF ||
      (b[5] & 0x1F) != 0)
    return kNoFileType;
  for (int i = 6; i < 10; ++i)
    if (b[i] >= 0x80) return kNoFileType;
  return kTypeMp3;
}

uint64_t SizeMp3(CarveSource& source, const uint8_t* b, uint32_t n) {
  Mp3FrameWalk walk;
  Id3v1Trailer fallback;
  return SizeByWalk(source, b, n, walk, &fallback, source.maxSize);
}

namespace {
constexpr DetectorGate kMp3Gates[] = {{0, 'I'}};
}  // namespace

extern const CatalogueFormat kMp3Format{DetectMp3, SizeMp3, k2GiB, kMp3Gates};

}  // namespace pellmoor::catalogue
