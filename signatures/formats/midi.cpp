// MIDI: the header's track count against the tracks found, each adding its
// header and length.

#include "signatures/catalogue_internal.h"
#include "signatures/size_scan.h"

namespace pellmoor::catalogue {

namespace {

// MIDI: the header's track count against the tracks found, each adding its
// 8-byte header and length to the total.
class MidiTrailer final : public TrailerRule {
 public:
  MidiTrailer(uint32_t tracks, const uint8_t* first, uint32_t firstLength) : tracks_(tracks) {
    // The first track header sits in the start sector (the detector demands
    // it at 14); its tracks count too, or the count could never be reached.
    Count(first, firstLength, 14);
  }
  bool Complete() const { return tracksFound_ >= tracks_ && tracks_ > 0; }
  uint64_t total() const { return total_; }
  bool OnChunk(const ChunkView& c, uint64_t* endSize) override {
    if (!Count(c.data, c.bytes, 0)) return false;
    const uint64_t scanned = c.bytesBeforeChunk + c.bytesBeforeBoundary;
    *endSize = std::min(total_, scanned);
    return true;
  }

 private:
  // Adds the tracks found in data[from, bytes); true once the count is reached.
  bool Count(const uint8_t* data, uint32_t bytes, uint32_t from) {
    static constexpr uint8_t kTrack[] = {'M', 'T', 'r', 'k'};
    while (from < bytes && !Complete()) {
      const uint8_t* hit = FindForward(bytes - from, data + from, kTrack, 4);
      if (!hit) break;
      const uint32_t at = static_cast<uint32_t>(hit - data);
      if (at + 8 <= bytes) total_ += 8 + uint64_t{Be32(hit + 4)};
      ++tracksFound_;
      from = at + 4;
    }
    return Complete();
  }

  uint32_t tracks_;
  uint32_t tracksFound_ = 0;
  uint64_t total_ = 14;
};

}  // namespace

int DetectMidi(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 16 && AtText(b, n, 0, "MThd") && Be32(b + 4) == 6 && AtText(b, n, 14, "MTrk")
             ? kTypeMid
             : kNoFileType;
}

uint64_t SizeMidi(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (n < 16) return source.sectorSize;
  MidiTrailer rule(Be16(b + 10), b, n);
  if (rule.Complete()) return std::min<uint64_t>(rule.total(), n);
  return SizeScan(source, source.maxSize, &rule);
}

namespace {
constexpr DetectorGate kMidiGates[] = {{0, 'M'}};
}  // namespace

extern const CatalogueFormat kMidiFormat{DetectMidi, SizeMidi, k8MiB, kMidiGates};

}  // namespace pellmoor::catalogue
