// PNG: the detector and the chunk walk (chunks by their lengths, each CRC
// checked, to IEND); where the walk breaks, the first zero-tailed IEND.

#include <zlib.h>

#include <algorithm>

#include "signatures/catalogue_internal.h"
#include "signatures/trailer_rules.h"
#include "signatures/size_scan.h"
#include "signatures/structure_walk.h"

namespace pellmoor::catalogue {

namespace {

// Signature bytes that Step compares, all eight of them, before it walks any chunk.
constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint32_t kSignatureBytes = sizeof kSignature;
constexpr uint32_t kLengthBytes = 4;
constexpr uint32_t kTypeBytes = 4;
constexpr uint32_t kCrcBytes = 4;
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFF;

bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsType(const uint8_t* type, const char (&name)[kTypeBytes + 1]) {
  return std::equal(type, type + kTypeBytes, name);
}

}  // namespace

// Each call resumes from pos_, inChunk_ and crc_. When Peek cannot yet supply the bytes, the call
// returns kWalking so that it can be called again once more data arrives.
StructureWalk::Verdict PngChunkWalk::Step() {
  if (!started_) {
    uint8_t signature[kSignatureBytes];
    if (!Peek(0, kSignatureBytes, signature)) return Verdict::kWalking;
    if (!std::equal(signature, signature + kSignatureBytes, kSignature)) return Verdict::kFailed;
    pos_ = kSignatureBytes;
    started_ = true;
  }
  for (;;) {
    if (inChunk_) {
      const Verdict v = StepChunkData();
      // kWalking with inChunk_ still set means the chunk's data or CRC is not all available yet.
      // Only after its CRC matches does the loop go on to the next header.
      if (v != Verdict::kWalking || inChunk_) return v;
      continue;
    }
    uint8_t h[kLengthBytes + kTypeBytes];
    if (!Peek(pos_, sizeof h, h)) return Verdict::kWalking;
    const uint32_t length = Be32(h);
    const uint8_t* type = h + kLengthBytes;
    // Lengths above 2^31-1 are refused, and so is a type byte that is not an ASCII letter.
    if (length > kMaxChunkLength) return Verdict::kFailed;
    if (!std::all_of(type, type + kTypeBytes, IsLetter)) return Verdict::kFailed;
    // The first chunk must be IHDR, and no later chunk may be IHDR.
    if ((chunks_ == 0) != IsType(type, "IHDR")) return Verdict::kFailed;
    lastChunk_ = IsType(type, "IEND");
    if (lastChunk_ && length != 0) return Verdict::kFailed;
    ++chunks_;
    // The CRC covers the type and the data.
    crc_ = static_cast<uint32_t>(crc32(0L, type, kTypeBytes));
    pos_ += kLengthBytes + kTypeBytes;
    // The chunk's data ends here and its 4-byte CRC starts. For example, after IHDR (13 bytes,
    // ending at 33), IEND's header spans 33..41 and chunkCrcEnd_ is 41. Its CRC then ends at 45,
    // the size EndAt gets.
    chunkCrcEnd_ = pos_ + length;
    inChunk_ = true;
  }
}

StructureWalk::Verdict PngChunkWalk::StepChunkData() {
  // Data goes into crc32 piece by piece, as much as BytesAt yields contiguously, capped at the
  // chunk's end.
  while (pos_ < chunkCrcEnd_) {
    uint32_t available = 0;
    const uint8_t* p = BytesAt(pos_, &available);
    if (!p) return Verdict::kWalking;
    const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(available, chunkCrcEnd_ - pos_));
    crc_ = static_cast<uint32_t>(crc32(crc_, p, take));
    pos_ += take;
  }
  uint8_t stored[kCrcBytes];
  if (!Peek(pos_, kCrcBytes, stored)) return Verdict::kWalking;
  if (Be32(stored) != crc_) return Verdict::kFailed;
  pos_ += kCrcBytes;
  inChunk_ = false;
  return lastChunk_ ? EndAt(pos_) : Verdict::kWalking;
}

namespace {
constexpr uint8_t kPng[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint8_t kPngEnd[] = {'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
}  // namespace

int DetectPng(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 8 && At(b, n, 0, kPng, 8) ? kTypePng : kNoFileType;
}

// When the chunk walk breaks, a scan for the zero-tailed IEND pattern takes over, within 128 MiB.
uint64_t SizePng(CarveSource& source, const uint8_t* b, uint32_t n) {
  PngChunkWalk walk;
  ZeroTailedTrailer fallback(kPngEnd, sizeof kPngEnd);
  return MarkBrokenUnlessEnded(
      source, walk,
      SizeByWalk(source, b, n, walk, &fallback, k128MiB,
                 TrailerInStartSector(b, n, kPngEnd, sizeof kPngEnd, true)));
}

namespace {
constexpr DetectorGate kPngGates[] = {{0, 0x89}};
}  // namespace

extern const CatalogueFormat kPngFormat{DetectPng, SizePng, k128MiB, kPngGates};

}  // namespace pellmoor::catalogue
