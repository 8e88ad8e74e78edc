// MPEG transport streams (ts) and M2TS: packets of 188 bytes from the file
// start, to the first that does not begin 0x47. A packet inside a stream
// already carved, or inside the stream being carved, is no new file.

#include "signatures/catalogue_internal.h"
#include "platform/endian.h"
#include "signatures/size_scan.h"

namespace pellmoor::catalogue {

namespace {

constexpr uint8_t kM2tsPat[] = {0x00, 0x00, 0xB0, 0x11, 0x00, 0x00, 0xC1, 0x00};
constexpr uint32_t kTsPacket = 188;
constexpr uint32_t kTsProbeBytes = 4096;
constexpr uint32_t kTsProbePackets = 22;

// Transport stream: packets of 188 bytes from the file start; the first packet
// that does not begin with 0x47 ends the stream.
class TransportStreamTrailer final : public CandidateRule {
 public:
  explicit TransportStreamTrailer(uint32_t sectorSize)
      : next_((sectorSize + kPacket - 1) / kPacket * kPacket) {}
  bool OnChunk(const ChunkView& c, uint64_t* endSize) override {
    if (hasCandidate_) return false;
    const uint64_t chunkEnd = c.bytesBeforeChunk + c.bytes;
    while (next_ < c.bytesBeforeChunk) next_ += kPacket;  // a packet across chunks is skipped
    for (; next_ + kPacket <= chunkEnd; next_ += kPacket) {
      if (c.data[next_ - c.bytesBeforeChunk] != 0x47) {
        Offer(next_);
        return false;
      }
    }
    return false;
  }

 private:
  static constexpr uint64_t kPacket = 188;
  uint64_t next_;
};

}  // namespace

int DetectM2ts(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (!b || n < 16 || !At(b, n, 8, kM2tsPat, 8)) return kNoFileType;
  // A packet inside the stream being carved is not a new file.
  if (Le32(b) != 0 && source.session.mtsFlag) return kNoFileType;
  return kTypeMts;
}

int DetectTransportStream(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (!b || n < kTsPacket || b[0] != 0x47 || (b[1] == 0 && b[2] == 0 && b[3] == 0))
    return kNoFileType;
  for (uint32_t pos = kTsPacket; pos < n; pos += kTsPacket)
    if (b[pos] != 0x47) return kNoFileType;

  const uint32_t ss = source.sectorSize;
  uint8_t* scratch = source.DetectorScratch();
  const uint32_t probeSectors = (kTsProbeBytes + ss - 1) / ss;
  uint32_t got = 0;
  if (source.Read(source.currentSector, probeSectors, scratch, kDetectorScratchBytes, &got) ||
      got < (kTsProbePackets - 1) * kTsPacket + 1)
    return kNoFileType;
  for (uint32_t k = 0; k < kTsProbePackets; ++k)
    if (scratch[k * kTsPacket] != 0x47) return kNoFileType;

  if (source.session.tsFlag) {
    // A sector whose predecessor holds packet starts continues an earlier
    // stream. The first sector of the source has no predecessor.
    if (source.currentSector > 0) {
      if (source.Read(source.currentSector - 1, 1, scratch, kDetectorScratchBytes, &got) ||
          got < ss)
        return kNoFileType;
      for (uint32_t k = 1; k <= ss / kTsPacket; ++k)
        if (scratch[ss - kTsPacket * k] == 0x47) return kNoFileType;
    }
    for (const TsRange& range : source.session.tsRanges)
      if (source.startSector >= range.first && source.startSector <= range.last) return kNoFileType;
  }
  return kTypeTs;
}

uint64_t SizeTransportStream(CarveSource& source, const uint8_t*, uint32_t) {
  TransportStreamTrailer rule(source.sectorSize);
  const uint64_t size = SizeScan(source, source.maxSize, &rule);
  const uint64_t sectors = (size + source.sectorSize - 1) / source.sectorSize;
  source.session.tsRanges.push_back(
      {source.startSector, source.startSector + (sectors ? sectors - 1 : 0)});
  return size;
}

namespace {
constexpr DetectorGate kTransportStreamGates[] = {{0, 0x47}};
constexpr DetectorGate kM2tsGates[] = {{10, 0xB0}};
}  // namespace

extern const CatalogueFormat kTransportStreamFormat{DetectTransportStream, SizeTransportStream,
                                                    k64GiB, kTransportStreamGates};
extern const CatalogueFormat kM2tsFormat{DetectM2ts, SizeScanToMax, k6GiB, kM2tsGates};

}  // namespace pellmoor::catalogue
