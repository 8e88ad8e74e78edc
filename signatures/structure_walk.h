#pragma once
// Structure walks: size rules that follow a file's own layout (JPEG markers,
// MPEG audio frames, ISO media boxes) to the byte where it ends, instead of
// guessing the end from a trailer pattern that chance data can also hold.
//
// A walk is fed the file's bytes in the order the size scan reads them and
// answers as soon as the structure proves the end. When it cannot (damaged,
// truncated or unfamiliar layout) it fails, and the format's trailer rule
// gives the size as it always has.

#include <cstdint>

#include <zlib.h>

#include "signatures/size_scan.h"

namespace pellmoor::catalogue {

class StructureWalk {
 public:
  enum class Verdict { kWalking, kEnded, kFailed };

  // The next bytes of the file: data[0] sits at file offset `offset`, right
  // after the bytes fed before. A gap fails the walk.
  Verdict Feed(const uint8_t* data, uint32_t bytes, uint64_t offset);
  // No bytes follow those fed: the readable part of the file ends there.
  Verdict Finish();
  Verdict verdict() const { return verdict_; }
  // True while the walk holds what may be its end but waits for the bytes
  // that complete it: the fallback must not end the scan before they come.
  virtual bool AwaitsItsEnd() const { return false; }
  // The proven size once the verdict is kEnded; never past the bytes fed.
  uint64_t end() const { return end_; }

 protected:
  ~StructureWalk() = default;

  // Consumes what the bytes fed so far allow; kWalking when it needs more.
  virtual Verdict Step() = 0;
  // Called once no more bytes come while the walk still needs some.
  virtual Verdict AtDataEnd() { return Verdict::kFailed; }

  Verdict EndAt(uint64_t end) {
    end_ = end;
    return Verdict::kEnded;
  }
  // File offset just past the bytes fed so far.
  uint64_t DataEnd() const { return pieceEnd_; }
  // Copies count (at most kMaxPeek) bytes at a file offset; false when they
  // have not all arrived. Reaches back into the previous piece by up to
  // kMaxPeek - 1 bytes, so a header may straddle two pieces.
  static constexpr uint32_t kMaxPeek = 32;
  bool Peek(uint64_t offset, uint32_t count, uint8_t* out) const;
  // The bytes that have arrived from a file offset on, as far as they lie in
  // one piece of memory (the kept tail of the previous piece, or the piece);
  // null when none. For walks that checksum or inflate whole stretches.
  const uint8_t* BytesAt(uint64_t offset, uint32_t* count) const;
  // The offset of the first byte equal to value at or after from, among the
  // bytes that have arrived; false when there is none.
  bool FindByte(uint64_t from, uint8_t value, uint64_t* at) const;

 private:
  const uint8_t* ByteAt(uint64_t offset) const;
  void KeepTail();

  Verdict verdict_ = Verdict::kWalking;
  uint64_t end_ = 0;
  // The piece being stepped through.
  const uint8_t* piece_ = nullptr;
  uint64_t pieceStart_ = 0;
  uint64_t pieceEnd_ = 0;
  // The last bytes before the piece.
  uint8_t carry_[kMaxPeek - 1] = {};
  uint32_t carryBytes_ = 0;
};

// JPEG: from SOI, segment by segment (their lengths skip embedded thumbnails),
// through the entropy-coded data of each scan, to the EOI after the last scan.
class JpegMarkerWalk final : public StructureWalk {
 private:
  Verdict Step() override;
  Verdict StepMarker(bool* more);
  Verdict StepEntropy(bool* more);

  uint64_t pos_ = 0;
  bool started_ = false;
  bool inEntropy_ = false;
  bool sawFrame_ = false;
  bool sawScan_ = false;
};

// ID3-tagged MPEG audio: past the ID3v2 tag by its size, frame by frame by
// their headers while they keep the first frame's version, layer and sample
// rate, then a 128-byte ID3v1 tag only when it directly follows.
class Mp3FrameWalk final : public StructureWalk {
 private:
  Verdict Step() override;
  Verdict AtDataEnd() override;
  Verdict FramesStopped();

  enum class Stage { kTag, kFrames, kTrailingTag };
  Stage stage_ = Stage::kTag;
  uint64_t pos_ = 0;
  uint64_t frames_ = 0;
  uint8_t streamKind_ = 0;  // version, layer and sample rate bits of the first frame
};

// ISO base media and QuickTime: top-level boxes by their sizes while their
// types are ones a movie file holds at top level; the first box that is not
// ends the file, provided a movie box (for still images, HEIF and AVIF: a
// meta box) and a media-data box were seen.
class IsoBoxWalk final : public StructureWalk {
 public:
  enum class Kind { kMovie, kStillImage };
  explicit IsoBoxWalk(uint64_t maxSize, Kind kind = Kind::kMovie) : maxSize_(maxSize), kind_(kind) {}

 private:
  Verdict Step() override;
  Verdict AtDataEnd() override;
  Verdict BoxesStopped();

  uint64_t maxSize_;
  Kind kind_;
  uint64_t pos_ = 0;
  bool sawMovie_ = false;
  bool sawMediaData_ = false;
};

// PNG: the signature, then chunk by chunk by their lengths, each chunk's CRC
// checked, to the end of the IEND chunk. The first chunk must be IHDR.
class PngChunkWalk final : public StructureWalk {
 private:
  Verdict Step() override;
  Verdict StepChunkData();

  uint64_t pos_ = 0;
  bool started_ = false;
  bool inChunk_ = false;  // pos_ lies in a chunk's type and data, before its CRC
  bool lastChunk_ = false;
  uint64_t chunkCrcEnd_ = 0;  // where the chunk's CRC begins
  uint32_t crc_ = 0;
  uint64_t chunks_ = 0;
};

// GIF: header, screen descriptor and colour table, then extensions and images
// with their data sub-blocks, to the trailer byte after at least one image.
class GifBlockWalk final : public StructureWalk {
 private:
  Verdict Step() override;

  enum class Stage { kHeader, kBlock, kSubBlocks, kCodeSize };
  Stage stage_ = Stage::kHeader;
  uint64_t pos_ = 0;
  bool sawImage_ = false;
};

// MPEG program stream: pack headers (MPEG-1 or MPEG-2), system headers and
// packets by their lengths, to the program end code, or, after a few packs,
// to the first place where no start code follows a packet.
class MpegPackWalk final : public StructureWalk {
 private:
  Verdict Step() override;
  Verdict AtDataEnd() override;
  Verdict PacksStopped();

  uint64_t pos_ = 0;
  uint64_t packs_ = 0;
};

// gzip: member by member, the deflate data inflated to its end, the CRC and
// length of the trailer checked; another member may follow directly.
class GzipMemberWalk final : public StructureWalk {
 public:
  GzipMemberWalk() = default;
  ~GzipMemberWalk();
  GzipMemberWalk(const GzipMemberWalk&) = delete;
  GzipMemberWalk& operator=(const GzipMemberWalk&) = delete;

 private:
  Verdict Step() override;
  Verdict AtDataEnd() override;
  Verdict StepHeader(bool* more);
  Verdict StepInflate(bool* more);
  Verdict StepTrailer(bool* more);
  // Moves past a zero-terminated header field; false while its end has not arrived.
  bool SkipText();

  enum class Stage { kHeader, kName, kComment, kHeaderCrc, kInflate, kTrailer, kBetween };
  Stage stage_ = Stage::kHeader;
  uint64_t pos_ = 0;
  uint8_t flags_ = 0;
  z_stream stream_{};
  bool streamReady_ = false;
  uint32_t crc_ = 0;
  uint64_t members_ = 0;
};

// ZIP: the end-of-central-directory record whose central directory ends
// right before it, counted from the file start, plus its comment.
class ZipEndWalk final : public StructureWalk {
 public:
  bool AwaitsItsEnd() const override { return awaiting_ && verdict() == Verdict::kWalking; }

 private:
  Verdict Step() override;

  uint64_t pos_ = 0;
  uint64_t end_ = 0;  // once found: the record's end with its comment
  bool awaiting_ = false;  // a record's signature, or its comment, is not complete
};

// Sizes the file at the source's start sector (first sector b, n bytes) by
// its walk, reading at most budget bytes. The walk's end is taken only when
// no other file starts before it. Otherwise fallback decides (null: the
// scanned size); startSectorEnd (-1: none) is the fallback's answer from the
// first sector alone, which needs no further reading once the walk fails.
// mpegBoundaries: MPEG pack headers in the data are not other files' starts.
uint64_t SizeByWalk(CarveSource& source, const uint8_t* b, uint32_t n, StructureWalk& walk,
                    TrailerRule* fallback, uint64_t budget, int64_t startSectorEnd = -1,
                    bool mpegBoundaries = false);

// A walk that did not prove the file's end leaves it marked broken; answers size.
uint64_t MarkBrokenUnlessEnded(CarveSource& source, const StructureWalk& walk, uint64_t size);

}  // namespace pellmoor::catalogue
