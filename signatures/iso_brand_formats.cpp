// Formats built on ISO base media that the file-type box names by its major
// brand: HEIF/HEIC and AVIF stills, Canon CR3 raw photos, M4A audio. They
// are sized by the walk over their top-level boxes, as MP4 movies are.

#include "signatures/catalogue_internal.h"
#include "signatures/size_scan.h"
#include "signatures/structure_walk.h"

namespace pellmoor::catalogue {

namespace {

constexpr uint32_t kBrandOffset = 8;

bool HasBrand(const uint8_t* b, uint32_t n, const char (&brand)[5]) {
  return n >= 16 && AtText(b, n, 4, "ftyp") && At(b, n, kBrandOffset, brand, 4);
}

uint64_t SizeByBoxes(CarveSource& source, const uint8_t* b, uint32_t n, IsoBoxWalk::Kind kind) {
  IsoBoxWalk walk(k4GiB, kind);
  const uint64_t size = SizeByWalk(source, b, n, walk, nullptr, k4GiB);
  if (walk.verdict() != StructureWalk::Verdict::kEnded) source.structureBroken = true;
  return size;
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

}  // namespace pellmoor::catalogue
