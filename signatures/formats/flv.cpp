// Flash video: tag by tag, each followed by the size of the tag before it,
// to the last tag whose back-size agrees.

#include "signatures/catalogue_internal.h"
#include "signatures/file_window.h"
#include "signatures/size_scan.h"

namespace pellmoor::catalogue {

namespace {

// The header's own length field, at offset 5, is where the walk starts; the detector accepts only
// the value 9.
constexpr uint32_t kFlvHeaderBytes = 9;
constexpr uint32_t kFlvTagHeaderBytes = 11;
constexpr uint32_t kBackSizeBytes = 4;
constexpr DetectorGate kFlvGates[] = {{0, 'F'}};

// Tag types 8, 9 and 18 are audio, video and script data; any other type byte ends the walk.
bool IsFlvTagType(uint8_t type) { return type == 8 || type == 9 || type == 18; }

}  // namespace

int DetectFlv(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 16 && AtText(b, n, 0, "FLV") && b[3] == 1 && Be32(b + 5) == 9 ? kTypeFlv
                                                                                 : kNoFileType;
}

uint64_t SizeFlv(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (n < kFlvHeaderBytes + kBackSizeBytes) return source.sectorSize;
  FileWindow file(source, source.maxSize);
  // With the usual header length of 9, the first tag starts at 13.
  uint64_t pos = Be32(b + 5) + uint64_t{kBackSizeBytes};  // past the header and back-size 0
  uint64_t end = 0;
  for (;;) {
    const uint8_t* tag = file.At(pos, kFlvTagHeaderBytes);
    // Only the low five bits give the type; the bits above them are masked off.
    if (!tag || !IsFlvTagType(tag[0] & 0x1F)) break;
    const uint32_t dataBytes = uint32_t{tag[1]} << 16 | Be16(tag + 2);
    const uint64_t backAt = pos + kFlvTagHeaderBytes + dataBytes;
    const uint8_t* back = file.At(backAt, kBackSizeBytes);
    // A tag with 100 data bytes must be followed by a back-size of 111.
    if (!back || Be32(back) != kFlvTagHeaderBytes + dataBytes) break;
    pos = end = backAt + kBackSizeBytes;
  }
  // end stays 0 only when not even the first tag checked out; the file is then sized by the scan
  // and marked broken.
  if (end) return end;
  source.structureBroken = true;
  return SizeScan(source, source.maxSize);
}

extern const CatalogueFormat kFlvFormat{DetectFlv, SizeFlv, k6GiB, kFlvGates};

}  // namespace pellmoor::catalogue
