// gzip: the detector and the member walk (each member's header, its deflate
// data inflated to the end of the stream, its trailer checked against what
// came out; another member may follow directly).

#include <algorithm>

#include "signatures/catalogue_internal.h"
#include "signatures/structure_walk.h"
#include "platform/endian.h"

namespace pellmoor::catalogue {

namespace {

// ID1, ID2 and compression method 8; a member with any other method is not taken as a member
// start.
constexpr uint8_t kMagic[] = {0x1F, 0x8B, 0x08};  // with the deflate method
constexpr uint32_t kMagicBytes = sizeof kMagic;
constexpr uint32_t kHeaderBytes = 10;
constexpr uint32_t kFlagsOffset = 3;
constexpr uint8_t kHeaderCrcFlag = 0x02;
constexpr uint8_t kExtraFlag = 0x04;
constexpr uint8_t kNameFlag = 0x08;
constexpr uint8_t kCommentFlag = 0x10;
// Bits 5 to 7 are reserved; a header with any of them set fails.
constexpr uint8_t kReservedFlags = 0xE0;
constexpr uint32_t kExtraLengthBytes = 2;
constexpr uint32_t kHeaderCrcBytes = 2;
constexpr uint32_t kTrailerBytes = 8;  // CRC-32 and length of the inflated data
// Negative window bits make zlib inflate raw deflate data, with a 32 KiB window and no zlib
// wrapper, which is what gzip members carry.
constexpr int kRawDeflateWindowBits = -15;
constexpr uint32_t kInflateOutputBytes = 32768;

bool IsMemberStart(const uint8_t* h) { return std::equal(h, h + kMagicBytes, kMagic); }

}  // namespace

GzipMemberWalk::~GzipMemberWalk() {
  if (streamReady_) inflateEnd(&stream_);
}

// A handler sets more when it has finished a stage and the next can run at once, so one call may
// cross header, data, trailer and further members; a handler that runs out of bytes leaves more
// false, and the call returns kWalking.
StructureWalk::Verdict GzipMemberWalk::Step() {
  for (bool more = true; more;) {
    more = false;
    Verdict v = Verdict::kWalking;
    switch (stage_) {
      case Stage::kHeader:
      case Stage::kName:
      case Stage::kComment:
      case Stage::kHeaderCrc:
        v = StepHeader(&more);
        break;
      case Stage::kInflate:
        v = StepInflate(&more);
        break;
      case Stage::kTrailer:
      case Stage::kBetween:
        v = StepTrailer(&more);
        break;
    }
    if (v != Verdict::kWalking) return v;
  }
  return Verdict::kWalking;
}

// When no terminating zero is available yet, pos_ moves to the data's end and never back, so the
// next call resumes the search there rather than at the string's start.
bool GzipMemberWalk::SkipText() {
  uint64_t zero = 0;
  if (!FindByte(pos_, 0, &zero)) {
    pos_ = std::max(pos_, DataEnd());
    return false;
  }
  pos_ = zero + 1;
  return true;
}

StructureWalk::Verdict GzipMemberWalk::StepHeader(bool* more) {
  if (stage_ == Stage::kHeader) {
    uint8_t h[kHeaderBytes + kExtraLengthBytes];
    if (!Peek(pos_, kHeaderBytes, h)) return Verdict::kWalking;
    if (!IsMemberStart(h)) return Verdict::kFailed;
    flags_ = h[kFlagsOffset];
    if (flags_ & kReservedFlags) return Verdict::kFailed;
    if (flags_ & kExtraFlag) {
      if (!Peek(pos_, kHeaderBytes + kExtraLengthBytes, h)) return Verdict::kWalking;
      // pos_ still points at the member's start here, so XLEN is read at offset 10 and added
      // before the fixed header: XLEN 6 moves pos_ by 8 now and by 10 below.
      pos_ += kExtraLengthBytes + Le16(h + kHeaderBytes);
    }
    pos_ += kHeaderBytes;
    stage_ = Stage::kName;
  }
  if (stage_ == Stage::kName) {
    if ((flags_ & kNameFlag) && !SkipText()) return Verdict::kWalking;
    stage_ = Stage::kComment;
  }
  if (stage_ == Stage::kComment) {
    if ((flags_ & kCommentFlag) && !SkipText()) return Verdict::kWalking;
    stage_ = Stage::kHeaderCrc;
  }
  // The two header CRC bytes are skipped.
  if (flags_ & kHeaderCrcFlag) pos_ += kHeaderCrcBytes;
  // One zlib stream serves every member: the first is initialised and later ones reset it, which
  // also zeroes total_out for the trailer check.
  if (streamReady_ ? inflateReset(&stream_) != Z_OK
                   : inflateInit2(&stream_, kRawDeflateWindowBits) != Z_OK)
    return Verdict::kFailed;
  streamReady_ = true;
  crc_ = static_cast<uint32_t>(crc32(0L, nullptr, 0));
  stage_ = Stage::kInflate;
  *more = true;
  return Verdict::kWalking;
}

StructureWalk::Verdict GzipMemberWalk::StepInflate(bool* more) {
  static uint8_t output[kInflateOutputBytes];  // only its checksum is kept
  uint32_t available = 0;
  const uint8_t* p = BytesAt(pos_, &available);
  while (p) {
    stream_.next_in = const_cast<Bytef*>(p);
    stream_.avail_in = available;
    int status = Z_OK;
    // Output is drained while inflate reports Z_OK; once all input is taken and the buffer was not
    // filled, inflate has nothing more to give for these bytes.
    while (status == Z_OK) {
      stream_.next_out = output;
      stream_.avail_out = kInflateOutputBytes;
      status = inflate(&stream_, Z_NO_FLUSH);
      crc_ = static_cast<uint32_t>(crc32(crc_, output, kInflateOutputBytes - stream_.avail_out));
      if (status == Z_OK && stream_.avail_in == 0 && stream_.avail_out != 0) break;
    }
    // pos_ advances only by the bytes inflate consumed, so at Z_STREAM_END it rests on the
    // trailer's first byte.
    const uint32_t consumed = available - stream_.avail_in;
    pos_ += consumed;
    if (status == Z_STREAM_END) {
      stage_ = Stage::kTrailer;
      *more = true;
      return Verdict::kWalking;
    }
    // Z_BUF_ERROR only means more input is needed; a pass that consumed nothing would just fetch
    // the same bytes again, so it fails.
    if ((status != Z_OK && status != Z_BUF_ERROR) || consumed == 0) return Verdict::kFailed;
    p = BytesAt(pos_, &available);
  }
  return Verdict::kWalking;
}

StructureWalk::Verdict GzipMemberWalk::StepTrailer(bool* more) {
  uint8_t h[kTrailerBytes];
  if (stage_ == Stage::kTrailer) {
    if (!Peek(pos_, kTrailerBytes, h)) return Verdict::kWalking;
    // ISIZE holds the inflated length modulo 2^32, hence the truncation of total_out.
    if (Le32(h) != crc_ || Le32(h + 4) != static_cast<uint32_t>(stream_.total_out))
      return Verdict::kFailed;
    pos_ += kTrailerBytes;
    ++members_;
    stage_ = Stage::kBetween;
  }
  // Another member may follow directly; anything else ends the file.
  if (!Peek(pos_, kMagicBytes, h)) return Verdict::kWalking;
  if (!IsMemberStart(h)) return EndAt(pos_);
  stage_ = Stage::kHeader;
  *more = true;
  return Verdict::kWalking;
}

StructureWalk::Verdict GzipMemberWalk::AtDataEnd() {
  // Data that ends mid-member fails; between members, after at least one whole member, the file
  // ends at pos_.
  return stage_ == Stage::kBetween && members_ > 0 ? EndAt(pos_) : Verdict::kFailed;
}

namespace {
constexpr uint8_t kGzip[] = {0x1F, 0x8B, 0x08};
}  // namespace

int DetectGzip(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (!b || n < 16 || !At(b, n, 0, kGzip, 3)) return kNoFileType;
  // No reserved flag bits; extra flags: default, best or fastest compression.
  if (b[3] & 0xE0) return kNoFileType;
  if (b[8] != 0 && b[8] != 2 && b[8] != 4) return kNoFileType;
  // OS codes 0 to 13, or 255 for unknown.
  return b[9] <= 13 || b[9] == 0xFF ? kTypeGz : kNoFileType;
}

uint64_t SizeGzip(CarveSource& source, const uint8_t* b, uint32_t n) {
  GzipMemberWalk walk;
  return MarkBrokenUnlessEnded(source, walk,
                               SizeByWalk(source, b, n, walk, nullptr, source.maxSize));
}

namespace {
constexpr DetectorGate kGzipGates[] = {{0, 0x1F}};
}  // namespace

extern const CatalogueFormat kGzipFormat{DetectGzip, SizeGzip, k6GiB, kGzipGates};

}  // namespace pellmoor::catalogue
