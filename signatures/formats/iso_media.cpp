// ISO base media and QuickTime (mp4, 3gp, mov, and by their major brand
// heic, avif, cr3, m4a): the detectors and the walk over the top-level boxes.

#include <cstring>

#include "signatures/catalogue_internal.h"
#include "signatures/size_scan.h"
#include "signatures/structure_walk.h"

namespace pellmoor::catalogue {

namespace {

// Recognises ISO base media and QuickTime files and works out where each one ends. The detectors
// look for an ftyp box at offset 4 and a brand at offset 8; MOV also accepts a file that opens
// with a moov box. Sizing runs IsoBoxWalk through SizeByWalk. The walk hops from box to box using
// each box's stated size and stops at the first type not in the top-level list. That stop counts
// as the end only if both a movie box and an mdat box were passed. MP4 can fall back to a marker
// trailer, while the brand-named formats use source.maxSize as their limit and pass the walk's
// result through MarkBrokenUnlessEnded.
constexpr uint32_t kBoxHeaderBytes = 8;
constexpr uint32_t kLargeBoxHeaderBytes = 16;
constexpr uint32_t kTypeOffset = 4;
constexpr uint32_t kTypeBytes = 4;
constexpr uint64_t kSizeToEndOfFile = 0;  // the last box: where it ends is not recorded
constexpr uint64_t kSizeInLargeField = 1;

// Boxes that stand at the top level of a movie file.
constexpr char kTopLevelTypes[][kTypeBytes + 1] = {
    "ftyp", "moov", "mdat", "free", "skip", "wide", "uuid", "udta", "meta", "pdin",
    "moof", "mfra", "sidx", "ssix", "styp", "prft", "emsg", "pnot", "junk", "PICT"};

bool IsTopLevelType(const uint8_t* type) {
  for (const char* known : kTopLevelTypes)
    if (std::memcmp(type, known, kTypeBytes) == 0) return true;
  return false;
}

bool IsType(const uint8_t* type, const char (&name)[kTypeBytes + 1]) {
  return std::memcmp(type, name, kTypeBytes) == 0;
}

}  // namespace

StructureWalk::Verdict IsoBoxWalk::Step() {
  for (;;) {
    uint8_t h[kLargeBoxHeaderBytes];
    // A header that is not yet readable leaves the walk waiting for more data rather than failing
    // it.
    if (!Peek(pos_, kBoxHeaderBytes, h)) return Verdict::kWalking;
    const uint8_t* type = h + kTypeOffset;
    if (!IsTopLevelType(type)) return BoxesStopped();
    uint64_t size = Be32(h);
    // A box that runs to the end of the file gives no end that can be proven, so the walk gives
    // up.
    if (size == kSizeToEndOfFile) return Verdict::kFailed;
    // A size of 1 means the real size is a 64-bit field after the type. For example, 00 00 00 01
    // 'mdat' followed by 00 00 00 01 00 00 00 00 gives a box of 4 GiB.
    if (size == kSizeInLargeField) {
      if (!Peek(pos_, kLargeBoxHeaderBytes, h)) return Verdict::kWalking;
      size = Be64(h + kBoxHeaderBytes);
      if (size < kLargeBoxHeaderBytes) return Verdict::kFailed;
    } else if (size < kBoxHeaderBytes) {
      return Verdict::kFailed;
    }
    // The stated size is checked against the room left up to maxSize_ rather than by adding it to
    // pos_, so the sum cannot wrap.
    if (size > maxSize_ - pos_) return Verdict::kFailed;
    // Movies must contain a moov box, while stills must contain a meta box instead.
    if (IsType(type, kind_ == Kind::kMovie ? "moov" : "meta")) sawMovie_ = true;
    if (IsType(type, "mdat")) sawMediaData_ = true;
    pos_ += size;
  }
}

StructureWalk::Verdict IsoBoxWalk::BoxesStopped() {
  // The proven end is pos_, the first byte after the last whole box.
  return sawMovie_ && sawMediaData_ ? EndAt(pos_) : Verdict::kFailed;
}

StructureWalk::Verdict IsoBoxWalk::AtDataEnd() {
  // Running out of data only counts as an end when the last box stops exactly on the last byte. A
  // box that reaches past it fails the walk.
  return pos_ == DataEnd() ? BoxesStopped() : Verdict::kFailed;
}

namespace {
constexpr char kMp4Marker[] = "freeIsoMedia File Produced";
// MP4 files written by some muxers end with a free box holding this text.
class Mp4MarkerTrailer final : public TrailerRule {
 public:
  bool OnChunk(const ChunkView& c, uint64_t* endSize) override {
    // The sizeof count includes the terminating NUL, which is not part of the marker.
    const uint32_t markerLength = sizeof(kMp4Marker) - 1;
    const uint8_t* hit =
        FindForward(c.bytes, c.data, reinterpret_cast<const uint8_t*>(kMp4Marker), markerLength);
    if (!hit) return false;
    // The end is moved past the marker text up to the first zero byte in the chunk, or to the end
    // of the chunk. For example, a hit at 100 puts end at 126 before that scan begins.
    uint32_t end = static_cast<uint32_t>(hit - c.data) + markerLength;
    while (end < c.bytes && c.data[end] != 0) ++end;
    *endSize = c.bytesBeforeChunk + end;
    return true;
  }
};
}  // namespace

int DetectMp4(CarveSource& source, const uint8_t* b, uint32_t n) {
  // At least 32 bytes are needed before the ftyp and brand tests run.
  if (!b || n < 32 || !AtText(b, n, 4, "ftyp")) return kNoFileType;
  return AtText(b, n, 8, "iso") || AtText(b, n, 8, "mp42") ? kTypeMp4 : kNoFileType;
}

int Detect3gp(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 32 && AtText(b, n, 4, "ftyp") && AtText(b, n, 8, "3gp") ? kType3gp
                                                                           : kNoFileType;
}

int DetectMov(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (!b || n < 16) return kNoFileType;
  // The file is accepted either with a moov box at offset 0 and no ftyp, or with an ftyp box whose
  // brand is "qt  ".
  return AtText(b, n, 0, "moov") || (AtText(b, n, 4, "ftyp") && AtText(b, n, 8, "qt  "))
             ? kTypeMov
             : kNoFileType;
}

uint64_t SizeMp4(CarveSource& source, const uint8_t* b, uint32_t n) {
  // MP4 caps the walk at a fixed 6 GiB instead of using source.maxSize.
  IsoBoxWalk walk(k6GiB);
  Mp4MarkerTrailer fallback;
  return SizeByWalk(source, b, n, walk, &fallback, k6GiB);
}

uint64_t SizeIsoMedia(CarveSource& source, const uint8_t* b, uint32_t n) {
  IsoBoxWalk walk(k6GiB);
  return SizeByWalk(source, b, n, walk, nullptr, k6GiB);
}

// Formats that the file-type box names by its major brand: HEIF/HEIC and
// AVIF stills, Canon CR3 raw photos, M4A audio, sized by the same walk.
namespace {

constexpr uint32_t kBrandOffset = 8;

bool HasBrand(const uint8_t* b, uint32_t n, const char (&brand)[5]) {
  return n >= 16 && AtText(b, n, 4, "ftyp") && At(b, n, kBrandOffset, brand, 4);
}

uint64_t SizeByBoxes(CarveSource& source, const uint8_t* b, uint32_t n, IsoBoxWalk::Kind kind) {
  IsoBoxWalk walk(source.maxSize, kind);
  const uint64_t size = SizeByWalk(source, b, n, walk, nullptr, source.maxSize);
  return MarkBrokenUnlessEnded(source, walk, size);
}

}  // namespace

int DetectHeif(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (!b) return kNoFileType;
  for (const auto& brand : {"heic", "heix", "heim", "heis", "mif1", "msf1", "hevc"})
    if (n >= 16 && AtText(b, n, 4, "ftyp") && At(b, n, kBrandOffset, brand, 4)) return kTypeHeic;
  return kNoFileType;
}

int DetectAvif(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && (HasBrand(b, n, "avif") || HasBrand(b, n, "avis")) ? kTypeAvif : kNoFileType;
}

int DetectCr3(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && HasBrand(b, n, "crx ") ? kTypeCr3 : kNoFileType;
}

int DetectM4a(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && (HasBrand(b, n, "M4A ") || HasBrand(b, n, "M4B ")) ? kTypeM4a : kNoFileType;
}

uint64_t SizeIsoStill(CarveSource& source, const uint8_t* b, uint32_t n) {
  return SizeByBoxes(source, b, n, IsoBoxWalk::Kind::kStillImage);
}

uint64_t SizeIsoMovieBoxes(CarveSource& source, const uint8_t* b, uint32_t n) {
  return SizeByBoxes(source, b, n, IsoBoxWalk::Kind::kMovie);
}

namespace {
// Each gate pairs an offset with the byte that accepted files carry there. Here it is the 'f' of
// ftyp at offset 4, and MOV also allows the 'm' of a moov box at offset 0.
constexpr DetectorGate kMp4Gates[] = {{4, 'f'}};
constexpr DetectorGate kThreeGpGates[] = {{4, 'f'}};
constexpr DetectorGate kMovGates[] = {{0, 'm'}, {4, 'f'}};
constexpr DetectorGate kHeifGates[] = {{4, 'f'}};
constexpr DetectorGate kAvifGates[] = {{4, 'f'}};
constexpr DetectorGate kCr3Gates[] = {{4, 'f'}};
constexpr DetectorGate kM4aGates[] = {{4, 'f'}};
}  // namespace

extern const CatalogueFormat kMp4Format{DetectMp4, SizeMp4, k6GiB, kMp4Gates};
extern const CatalogueFormat kThreeGpFormat{Detect3gp, SizeIsoMedia, k6GiB, kThreeGpGates};
extern const CatalogueFormat kMovFormat{DetectMov, SizeIsoMedia, k6GiB, kMovGates};
extern const CatalogueFormat kHeifFormat{DetectHeif, SizeIsoStill, k4GiB, kHeifGates};
extern const CatalogueFormat kAvifFormat{DetectAvif, SizeIsoStill, k4GiB, kAvifGates};
// CR3 and M4A are sized as movies, so their walk requires a moov box, while HEIF and AVIF require
// a meta box.
extern const CatalogueFormat kCr3Format{DetectCr3, SizeIsoMovieBoxes, k4GiB, kCr3Gates};
extern const CatalogueFormat kM4aFormat{DetectM4a, SizeIsoMovieBoxes, k4GiB, kM4aGates};

}  // namespace pellmoor::catalogue
