// Size rules that scan the sectors after the start sector, each with the
// trailer that tells where its format ends.

#include <algorithm>
#include <cstring>

#include "signatures/catalogue_internal.h"
#include "signatures/size_scan.h"
#include "signatures/structure_walk.h"

namespace pellmoor::catalogue {

namespace {

constexpr uint8_t kJpegEnd[] = {0xFF, 0xD9};
constexpr uint8_t kGifEnd[] = {0x00, 0x3B};
constexpr uint8_t kPngEnd[] = {'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
constexpr uint8_t kMpegSequenceEnd[] = {0x00, 0x00, 0x01, 0xB7};
constexpr uint8_t kMpegProgramEnd[] = {0x00, 0x00, 0x01, 0xB9};
constexpr uint8_t kMpegSequenceHeader[] = {0x00, 0x00, 0x01, 0xB3};
constexpr char kMp4Marker[] = "freeIsoMedia File Produced";
constexpr uint8_t kRealMediaIndex[] = {'I', 'N', 'D', 'X', 0, 0, 0, 0x14, 0, 0,
                                       0,   0,   0,   0,   0, 2, 0, 0,    0, 0};
constexpr uint8_t kApeTag[] = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X', 0xD0, 0x07};
constexpr uint8_t kZipEnd[] = {0x50, 0x4B, 0x05, 0x06};
constexpr uint8_t k7zTail[] = {0x00, 0x07, 0x0B, 0x01, 0x00, 0x01,
                               0x23, 0x03, 0x01, 0x01, 0x05, 0x5D};
constexpr uint8_t kRarEnd[] = {0xC4, 0x3D, 0x7B, 0x00, 0x40, 0x07, 0x00};

// First occurrence of pattern in data[from, bytes) whose end has a zero tail;
// returns the end offset or -1.
int64_t FirstZeroTailed(const uint8_t* data, uint32_t bytes, uint32_t from, const uint8_t* pattern,
                        uint32_t patternLength, uint32_t sectorSize) {
  while (from < bytes) {
    const uint8_t* hit = FindForward(bytes - from, data + from, pattern, patternLength);
    if (!hit) return -1;
    const uint32_t end = static_cast<uint32_t>(hit - data) + patternLength;
    if (HasZeroTail(data, bytes, end, sectorSize)) return end;
    from = static_cast<uint32_t>(hit - data) + 1;
  }
  return -1;
}

// Rules whose trailer is the first zero-tailed occurrence of a pattern and
// which end the scan where it is found (GIF, PNG, MPEG, RAR).
class ZeroTailedTrailer final : public TrailerRule {
 public:
  ZeroTailedTrailer(const uint8_t* pattern, uint32_t length) : pattern_(pattern), length_(length) {}
  bool OnChunk(const ChunkView& c, uint64_t* endSize) override {
    const int64_t end = FirstZeroTailed(c.data, c.bytes, 0, pattern_, length_, c.sectorSize);
    if (end < 0) return false;
    *endSize = c.bytesBeforeChunk + static_cast<uint64_t>(end);
    return true;
  }

 private:
  const uint8_t* pattern_;
  uint32_t length_;
};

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

// MP4 files written by some muxers end with a free box holding this text.
class Mp4MarkerTrailer final : public TrailerRule {
 public:
  bool OnChunk(const ChunkView& c, uint64_t* endSize) override {
    const uint32_t markerLength = sizeof(kMp4Marker) - 1;
    const uint8_t* hit =
        FindForward(c.bytes, c.data, reinterpret_cast<const uint8_t*>(kMp4Marker), markerLength);
    if (!hit) return false;
    uint32_t end = static_cast<uint32_t>(hit - c.data) + markerLength;
    while (end < c.bytes && c.data[end] != 0) ++end;
    *endSize = c.bytesBeforeChunk + end;
    return true;
  }
};

// The first occurrence of a pattern ends the scan at a fixed distance after it.
class FirstOccurrenceTrailer final : public TrailerRule {
 public:
  FirstOccurrenceTrailer(const uint8_t* pattern, uint32_t length, uint32_t endAfter)
      : pattern_(pattern), length_(length), endAfter_(endAfter) {}
  bool OnChunk(const ChunkView& c, uint64_t* endSize) override {
    const uint8_t* hit = FindForward(c.bytes, c.data, pattern_, length_);
    if (!hit) return false;
    *endSize = c.bytesBeforeChunk + static_cast<uint64_t>(hit - c.data) + endAfter_;
    return true;
  }

 private:
  const uint8_t* pattern_;
  uint32_t length_;
  uint32_t endAfter_;
};

// The last occurrence of a pattern ends the scan at a fixed distance after it.
// When another file starts inside the chunk, an occurrence before its start
// is preferred: a later one would be that file's own.
class LastOccurrenceTrailer final : public TrailerRule {
 public:
  LastOccurrenceTrailer(const uint8_t* pattern, uint32_t length, uint32_t endAfter)
      : pattern_(pattern), length_(length), endAfter_(endAfter) {}
  bool OnChunk(const ChunkView& c, uint64_t* endSize) override {
    const uint8_t* hit = nullptr;
    if (c.boundaryFound) hit = FindBackward(c.bytesBeforeBoundary, c.data, pattern_, length_);
    if (!hit) hit = FindBackward(c.bytes, c.data, pattern_, length_);
    if (!hit) return false;
    *endSize = c.bytesBeforeChunk + static_cast<uint64_t>(hit - c.data) + endAfter_;
    return true;
  }

 private:
  const uint8_t* pattern_;
  uint32_t length_;
  uint32_t endAfter_;
};

// APE: a tag header and its footer; the scan ends 32 bytes after the footer.
class ApeTrailer final : public TrailerRule {
 public:
  bool OnChunk(const ChunkView& c, uint64_t* endSize) override {
    const uint8_t* first = FindForward(c.bytes, c.data, kApeTag, sizeof kApeTag);
    if (!first) return false;
    const uint32_t after = static_cast<uint32_t>(first - c.data) + 1;
    const uint8_t* second = FindForward(c.bytes - after, c.data + after, kApeTag, sizeof kApeTag);
    *endSize = second ? c.bytesBeforeChunk + static_cast<uint64_t>(second - c.data) + 32
                      : c.bytesBeforeChunk + c.bytes;
    return true;
  }
};

// ZIP whose end record the walk could not take: the last end record, as
// LastOccurrenceTrailer finds it, except that when another ZIP archive starts
// in the chunk and no end record precedes it, the records after it are that
// archive's: this one ends where that one starts, its own end missing.
class ZipFallbackTrailer final : public TrailerRule {
 public:
  ZipFallbackTrailer(CarveSource& source, uint64_t cap)
      : source_(source), last_(kZipEnd, sizeof kZipEnd, 22), cap_(cap) {}
  bool OnChunk(const ChunkView& c, uint64_t* endSize) override {
    static constexpr uint8_t kLocalHeader[] = {0x50, 0x4B, 0x03, 0x04};
    const bool zipFollows = c.boundaryFound && c.bytesBeforeBoundary + 4 <= c.bytes &&
                            std::memcmp(c.data + c.bytesBeforeBoundary, kLocalHeader, 4) == 0;
    if (zipFollows && !FindBackward(c.bytesBeforeBoundary, c.data, kZipEnd, sizeof kZipEnd)) {
      *endSize = std::min(cap_, c.bytesBeforeChunk + c.bytesBeforeBoundary);
      source_.structureBroken = true;
      return true;
    }
    return last_.OnChunk(c, endSize);
  }

 private:
  CarveSource& source_;
  LastOccurrenceTrailer last_;
  uint64_t cap_;
};

// PDF: the last "%%EOF" of a chunk, or failing that its last "trailer".
class PdfTrailer final : public TrailerRule {
 public:
  bool OnChunk(const ChunkView& c, uint64_t* endSize) override {
    if (c.boundaryFound && Search(c.data, c.bytesBeforeBoundary, c.bytesBeforeChunk, endSize))
      return true;
    return Search(c.data, c.bytes, c.bytesBeforeChunk, endSize);
  }

 private:
  static bool Search(const uint8_t* data, uint32_t bytes, uint64_t before, uint64_t* endSize) {
    static constexpr uint8_t kEof[] = {'%', '%', 'E', 'O', 'F'};
    static constexpr uint8_t kTrailer[] = {'t', 'r', 'a', 'i', 'l', 'e', 'r'};
    if (const uint8_t* hit = FindBackward(bytes, data, kEof, sizeof kEof)) {
      // Writers end the marker with a line end; it belongs to the file.
      uint32_t end = static_cast<uint32_t>(hit - data) + sizeof kEof;
      if (end < bytes && data[end] == '\r') ++end;
      if (end < bytes && data[end] == '\n') ++end;
      *endSize = before + end;
      return true;
    }
    if (const uint8_t* hit = FindBackward(bytes, data, kTrailer, sizeof kTrailer)) {
      *endSize = before + static_cast<uint64_t>(hit - data) + sizeof kTrailer;
      return true;
    }
    return false;
  }
};

// Searches the start sector for a zero-tailed trailer (JPEG: the first one
// only; GIF and PNG: every one). Returns the end or -1.
int64_t TrailerInStartSector(const uint8_t* b, uint32_t n, const uint8_t* pattern,
                             uint32_t length, bool everyOccurrence) {
  if (!everyOccurrence) {
    const uint8_t* hit = FindForward(n, b, pattern, length);
    if (!hit) return -1;
    const uint32_t end = static_cast<uint32_t>(hit - b) + length;
    return HasZeroTail(b, n, end, n) ? int64_t{end} : -1;
  }
  return FirstZeroTailed(b, n, 0, pattern, length, n);
}

// A walk that did not prove the file's end leaves it marked broken.
uint64_t MarkBrokenUnlessEnded(CarveSource& source, const StructureWalk& walk, uint64_t size) {
  if (walk.verdict() != StructureWalk::Verdict::kEnded) source.structureBroken = true;
  return size;
}

}  // namespace

uint64_t SizeScan6GiB(CarveSource& source, const uint8_t*, uint32_t) {
  return SizeScan(source, k6GiB);
}
uint64_t SizeScan64GiB(CarveSource& source, const uint8_t*, uint32_t) {
  return SizeScan(source, k64GiB);
}
uint64_t SizeScan4GiB(CarveSource& source, const uint8_t*, uint32_t) {
  return SizeScan(source, k4GiB);
}
uint64_t SizeScan2GiB(CarveSource& source, const uint8_t*, uint32_t) {
  return SizeScan(source, k2GiB);
}
uint64_t SizeScan256MiB(CarveSource& source, const uint8_t*, uint32_t) {
  return SizeScan(source, k256MiB);
}
uint64_t SizeScan128MiB(CarveSource& source, const uint8_t*, uint32_t) {
  return SizeScan(source, k128MiB);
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

uint64_t SizeGif(CarveSource& source, const uint8_t* b, uint32_t n) {
  GifBlockWalk walk;
  ZeroTailedTrailer fallback(kGifEnd, sizeof kGifEnd);
  return MarkBrokenUnlessEnded(
      source, walk,
      SizeByWalk(source, b, n, walk, &fallback, k128MiB,
                 TrailerInStartSector(b, n, kGifEnd, sizeof kGifEnd, true)));
}

uint64_t SizePng(CarveSource& source, const uint8_t* b, uint32_t n) {
  PngChunkWalk walk;
  ZeroTailedTrailer fallback(kPngEnd, sizeof kPngEnd);
  return MarkBrokenUnlessEnded(
      source, walk,
      SizeByWalk(source, b, n, walk, &fallback, k128MiB,
                 TrailerInStartSector(b, n, kPngEnd, sizeof kPngEnd, true)));
}

uint64_t SizeGzip(CarveSource& source, const uint8_t* b, uint32_t n) {
  GzipMemberWalk walk;
  return MarkBrokenUnlessEnded(source, walk, SizeByWalk(source, b, n, walk, nullptr, k6GiB));
}

uint64_t SizeMp3(CarveSource& source, const uint8_t* b, uint32_t n) {
  Mp3FrameWalk walk;
  Id3v1Trailer fallback;
  return SizeByWalk(source, b, n, walk, &fallback, k2GiB);
}

uint64_t SizeMidi(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (n < 16) return source.sectorSize;
  MidiTrailer rule(Be16(b + 10), b, n);
  if (rule.Complete()) return std::min<uint64_t>(rule.total(), n);
  return SizeScan(source, k8MiB, &rule);
}

uint64_t SizeMpeg(CarveSource& source, const uint8_t* b, uint32_t n) {
  const bool elementary = At(b, n, 0, kMpegSequenceHeader, 4);
  ZeroTailedTrailer rule(elementary ? kMpegSequenceEnd : kMpegProgramEnd, 4);
  if (elementary) return SizeScan(source, k6GiB, &rule, true);
  MpegPackWalk walk;
  return MarkBrokenUnlessEnded(source, walk,
                               SizeByWalk(source, b, n, walk, &rule, k6GiB, -1, true));
}

uint64_t SizeMp4(CarveSource& source, const uint8_t* b, uint32_t n) {
  IsoBoxWalk walk(k6GiB);
  Mp4MarkerTrailer fallback;
  return SizeByWalk(source, b, n, walk, &fallback, k6GiB);
}

uint64_t SizeIsoMedia(CarveSource& source, const uint8_t* b, uint32_t n) {
  IsoBoxWalk walk(k6GiB);
  return SizeByWalk(source, b, n, walk, nullptr, k6GiB);
}

uint64_t SizeRealMedia(CarveSource& source, const uint8_t*, uint32_t) {
  FirstOccurrenceTrailer rule(kRealMediaIndex, sizeof kRealMediaIndex, sizeof kRealMediaIndex);
  return SizeScan(source, k6GiB, &rule);
}

uint64_t SizeApe(CarveSource& source, const uint8_t*, uint32_t) {
  ApeTrailer rule;
  return SizeScan(source, k2GiB, &rule);
}

uint64_t SizePdf(CarveSource& source, const uint8_t*, uint32_t) {
  PdfTrailer rule;
  return SizeScan(source, k1GiB, &rule);
}

uint64_t SizeZipPackage(CarveSource& source, const uint8_t* b, uint32_t n) {
  ZipEndWalk walk;
  ZipFallbackTrailer fallback(source, kJustUnder128MiB);
  return MarkBrokenUnlessEnded(source, walk,
                               SizeByWalk(source, b, n, walk, &fallback, kJustUnder128MiB));
}

uint64_t SizeZip(CarveSource& source, const uint8_t* b, uint32_t n) {
  ZipEndWalk walk;
  ZipFallbackTrailer fallback(source, k4GiB);
  return MarkBrokenUnlessEnded(source, walk, SizeByWalk(source, b, n, walk, &fallback, k4GiB));
}

uint64_t Size7z(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (const uint64_t size = SevenZipSizeFromStartHeader(b, n)) return size;
  LastOccurrenceTrailer rule(k7zTail, sizeof k7zTail, 27);
  return SizeScan(source, k4GiB, &rule);
}

uint64_t SizeRar(CarveSource& source, const uint8_t*, uint32_t) {
  ZeroTailedTrailer rule(kRarEnd, sizeof kRarEnd);
  return SizeScan(source, k4GiB, &rule);
}

uint64_t SizeTransportStream(CarveSource& source, const uint8_t*, uint32_t) {
  TransportStreamTrailer rule(source.sectorSize);
  const uint64_t size = SizeScan(source, k64GiB, &rule);
  const uint64_t sectors = (size + source.sectorSize - 1) / source.sectorSize;
  source.session.tsRanges.push_back(
      {source.startSector, source.startSector + (sectors ? sectors - 1 : 0)});
  return size;
}

// Compound files whose allocation table cannot be followed: a Word document
// whose summary names its producer ends after that text, in whole sectors.
namespace {
class CompoundFallbackTrailer final : public TrailerRule {
 public:
  bool OnChunk(const ChunkView& c, uint64_t* endSize) override {
    static constexpr uint8_t kPropertySet[] = {0x01, 0x00, 0xFE, 0xFF, 0x03, 0x0A};
    static constexpr uint8_t kProducer[] = {'M', 'i', 'c', 'r', 'o', 's', 'o', 'f', 't',
                                            ' ', 'O', 'f', 'f', 'i', 'c', 'e', ' ', 'W',
                                            'o', 'r', 'd', ' ', 0xCE, 0xC4, 0xB5, 0xB5};
    if (!FindForward(c.bytes, c.data, kPropertySet, sizeof kPropertySet)) return false;
    const uint8_t* hit = FindForward(c.bytes, c.data, kProducer, sizeof kProducer);
    if (!hit) return false;
    const uint64_t end = static_cast<uint64_t>(hit - c.data) + sizeof kProducer;
    *endSize = c.bytesBeforeChunk + (end + c.sectorSize - 1) / c.sectorSize * c.sectorSize;
    return true;
  }
};
}  // namespace

uint64_t SizeCompoundFile(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (const uint64_t size = CompoundFileSizeFromFat(source, b, n)) return size;
  CompoundFallbackTrailer rule;
  return SizeScan(source, kJustUnder128MiB, &rule);
}

}  // namespace pellmoor::catalogue
