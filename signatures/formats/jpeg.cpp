// JPEG (JFIF and Exif): the detector, the marker walk (segments skipped by
// their lengths, the entropy-coded data of each scan searched for the next
// marker) and, where the walk breaks, the last zero-tailed FF D9 as the end.

#include "signatures/catalogue_internal.h"
#include "signatures/trailer_rules.h"
#include "signatures/size_scan.h"
#include "signatures/structure_walk.h"

namespace pellmoor::catalogue {

namespace {

constexpr uint8_t kMarkerPrefix = 0xFF;
constexpr uint8_t kStuffedZero = 0x00;  // FF 00 in entropy data is a data byte
constexpr uint8_t kTemporary = 0x01;
constexpr uint8_t kFirstRestart = 0xD0;
constexpr uint8_t kLastRestart = 0xD7;
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kEndOfImage = 0xD9;
constexpr uint8_t kStartOfScan = 0xDA;
constexpr uint8_t kFirstFrameMarker = 0xC0;
constexpr uint8_t kLastFrameMarker = 0xCF;
constexpr uint8_t kHuffmanTables = 0xC4;
constexpr uint8_t kReservedExtension = 0xC8;
constexpr uint8_t kArithmeticConditioning = 0xCC;
constexpr uint32_t kMarkerBytes = 2;
constexpr uint32_t kSegmentHeaderBytes = 4;  // marker and length
constexpr uint32_t kMinSegmentLength = 2;    // the length counts itself

bool IsRestart(uint8_t marker) { return marker >= kFirstRestart && marker <= kLastRestart; }

// SOF0 to SOF15; the other markers of that range are tables.
bool IsFrameStart(uint8_t marker) {
  return marker >= kFirstFrameMarker && marker <= kLastFrameMarker && marker != kHuffmanTables &&
         marker != kReservedExtension && marker != kArithmeticConditioning;
}

}  // namespace

StructureWalk::Verdict JpegMarkerWalk::Step() {
  if (!started_) {
    uint8_t soi[kMarkerBytes];
    if (!Peek(0, kMarkerBytes, soi)) return Verdict::kWalking;
    if (soi[0] != kMarkerPrefix || soi[1] != kStartOfImage) return Verdict::kFailed;
    pos_ = kMarkerBytes;
    started_ = true;
  }
  for (bool more = true; more;) {
    more = false;
    const Verdict v = inEntropy_ ? StepEntropy(&more) : StepMarker(&more);
    if (v != Verdict::kWalking) return v;
  }
  return Verdict::kWalking;
}

StructureWalk::Verdict JpegMarkerWalk::StepMarker(bool* more) {
  uint8_t head[kSegmentHeaderBytes];
  if (!Peek(pos_, kMarkerBytes, head)) return Verdict::kWalking;
  if (head[0] != kMarkerPrefix) return Verdict::kFailed;
  const uint8_t marker = head[1];
  if (marker == kMarkerPrefix) {  // a fill byte before the marker
    ++pos_;
    *more = true;
    return Verdict::kWalking;
  }
  if (marker == kEndOfImage) return sawScan_ ? EndAt(pos_ + kMarkerBytes) : Verdict::kFailed;
  // Markers without a length belong inside entropy data, not between segments.
  if (marker == kStartOfImage || marker == kTemporary || marker == kStuffedZero ||
      IsRestart(marker))
    return Verdict::kFailed;
  if (!Peek(pos_, kSegmentHeaderBytes, head)) return Verdict::kWalking;
  const uint32_t length = Be16(head + kMarkerBytes);
  if (length < kMinSegmentLength) return Verdict::kFailed;
  if (IsFrameStart(marker)) sawFrame_ = true;
  if (marker == kStartOfScan) {
    if (!sawFrame_) return Verdict::kFailed;
    sawScan_ = inEntropy_ = true;
  }
  pos_ += kMarkerBytes + length;
  *more = true;
  return Verdict::kWalking;
}

StructureWalk::Verdict JpegMarkerWalk::StepEntropy(bool* more) {
  uint64_t prefix = 0;
  if (!FindByte(pos_, kMarkerPrefix, &prefix)) {
    if (DataEnd() > pos_) pos_ = DataEnd();
    return Verdict::kWalking;
  }
  uint8_t pair[kMarkerBytes];
  if (!Peek(prefix, kMarkerBytes, pair)) {
    pos_ = prefix;
    return Verdict::kWalking;
  }
  if (pair[1] == kStuffedZero || IsRestart(pair[1])) {
    pos_ = prefix + kMarkerBytes;
  } else if (pair[1] == kMarkerPrefix) {
    pos_ = prefix + 1;  // fill bytes: the marker starts at the last FF
  } else {
    pos_ = prefix;
    inEntropy_ = false;
  }
  *more = true;
  return Verdict::kWalking;
}

namespace {

constexpr uint8_t kJfif[] = {0xFF, 0xD8, 0xFF, 0xE0};
constexpr uint8_t kExif[] = {0xFF, 0xD8, 0xFF, 0xE1};
constexpr uint8_t kJpegEnd[] = {0xFF, 0xD9};

// The JPEG end: the first FF D9 of a chunk, when zero-tailed, is the latest
// candidate. The part of a chunk after another file's start is not searched:
// an end found there belongs to that file.
class JpegTrailer final : public CandidateRule {
 public:
  bool OnChunk(const ChunkView& c, uint64_t* endSize) override {
    const uint8_t* hit = FindForward(c.bytesBeforeBoundary, c.data, kJpegEnd, 2);
    if (!hit) return false;
    const uint32_t end = static_cast<uint32_t>(hit - c.data) + 2;
    if (HasZeroTail(c.data, c.bytesBeforeBoundary, end, c.sectorSize))
      Offer(c.bytesBeforeChunk + end);
    return false;
  }
};

}  // namespace

int DetectJpeg(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (!b || n < 16) return kNoFileType;
  if (At(b, n, 0, kJfif, 4) && AtText(b, n, 6, "JFIF")) return kTypeJpg;
  if (At(b, n, 0, kExif, 4) && AtText(b, n, 6, "Exif")) return kTypeJpg;
  return kNoFileType;
}

// Formats with a structure walk: the walk's end when it proves one, else the
// trailer rule.
uint64_t SizeJpeg(CarveSource& source, const uint8_t* b, uint32_t n) {
  JpegMarkerWalk walk;
  JpegTrailer fallback;
  return MarkBrokenUnlessEnded(
      source, walk,
      SizeByWalk(source, b, n, walk, &fallback, k128MiB,
                 TrailerInStartSector(b, n, kJpegEnd, sizeof kJpegEnd, false)));
}

namespace {
constexpr DetectorGate kJpegGates[] = {{1, 0xD8}};
}  // namespace

extern const CatalogueFormat kJpegFormat{DetectJpeg, SizeJpeg, k128MiB, kJpegGates};

}  // namespace pellmoor::catalogue
