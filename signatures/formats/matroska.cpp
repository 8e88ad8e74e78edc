// Matroska and WebM: the EBML header and the Segment's stated size, checked
// by walking the Segment's top-level elements to that end. Streams that
// never state their length (live Matroska) keep the scan.

#include "signatures/catalogue_internal.h"
#include "signatures/file_window.h"
#include "signatures/size_scan.h"

namespace pellmoor::catalogue {

namespace {

constexpr uint8_t kMatroska[] = {0x1A, 0x45, 0xDF, 0xA3};
constexpr uint32_t kSegmentId = 0x18538067;
constexpr uint64_t kMaxElementsWalked = 1u << 20;
constexpr DetectorGate kMatroskaGates[] = {{0, 0x1A}};

// An EBML variable-length number at offset: its value and length. Ids keep
// their marker bit; sizes lose it, and an all-ones size means "unknown".
bool ReadVint(FileWindow& file, uint64_t offset, bool keepMarker, uint64_t* value, uint32_t* length,
              bool* unknown) {
  uint8_t first = 0;
  if (!file.Byte(offset, &first) || first == 0) return false;
  uint32_t bytes = 1;
  while (!(first & (0x80 >> (bytes - 1)))) ++bytes;
  const uint8_t* p = file.At(offset, bytes);
  if (!p) return false;
  uint64_t v = keepMarker ? first : first & (0xFFu >> bytes);
  bool allOnes = (first & (0xFFu >> bytes)) == (0xFFu >> bytes);
  for (uint32_t i = 1; i < bytes; ++i) {
    v = v << 8 | p[i];
    allOnes = allOnes && p[i] == 0xFF;
  }
  *value = v;
  *length = bytes;
  if (unknown) *unknown = allOnes;
  return true;
}

// One element's header at offset: where its data begins and its size.
bool ReadElement(FileWindow& file, uint64_t offset, uint64_t* id, uint64_t* dataStart,
                 uint64_t* size, bool* unknown) {
  uint32_t idBytes = 0;
  uint32_t sizeBytes = 0;
  if (!ReadVint(file, offset, true, id, &idBytes, nullptr) || idBytes > 4) return false;
  if (!ReadVint(file, offset + idBytes, false, size, &sizeBytes, unknown)) return false;
  *dataStart = offset + idBytes + sizeBytes;
  return true;
}

}  // namespace

int DetectMkv(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 16 && At(b, n, 0, kMatroska, 4) ? kTypeMkv : kNoFileType;
}

uint64_t SizeMatroska(CarveSource& source, const uint8_t*, uint32_t) {
  FileWindow file(source, source.maxSize);
  uint64_t id = 0, data = 0, size = 0;
  bool unknown = false;
  // The EBML header, then the Segment right after it.
  if (ReadElement(file, 0, &id, &data, &size, &unknown) && !unknown &&
      ReadElement(file, data + size, &id, &data, &size, &unknown) && id == kSegmentId && !unknown &&
      size <= file.limit() - data) {
    const uint64_t segmentEnd = data + size;
    uint64_t pos = data;
    uint64_t walked = 0;
    while (pos < segmentEnd && walked++ < kMaxElementsWalked) {
      uint64_t childData = 0, childSize = 0;
      if (!ReadElement(file, pos, &id, &childData, &childSize, &unknown) || unknown ||
          childSize > segmentEnd - childData)
        break;
      pos = childData + childSize;
    }
    if (pos == segmentEnd) return segmentEnd;
    // The Segment states its end, but its elements do not reach it.
    source.structureBroken = true;
  }
  return SizeScan(source, source.maxSize);
}

extern const CatalogueFormat kMatroskaFormat{DetectMkv, SizeMatroska, k64GiB, kMatroskaGates};

}  // namespace pellmoor::catalogue
