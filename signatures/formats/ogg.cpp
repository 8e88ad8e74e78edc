// Ogg (Vorbis, Opus, Theora, FLAC in Ogg): the first page of a logical
// stream, and the size by a walk from page to page, each page's checksum
// checked, to the page that ends the last stream begun.

#include <algorithm>
#include <array>
#include <vector>

#include "signatures/catalogue_internal.h"
#include "signatures/file_window.h"
#include "platform/endian.h"

namespace pellmoor::catalogue {

namespace {

constexpr uint32_t kPageHeaderBytes = 27;
constexpr uint32_t kSegmentCountOffset = 26;
constexpr uint32_t kChecksumOffset = 22;
constexpr uint32_t kSerialOffset = 14;
constexpr uint8_t kFlagFirstPage = 0x02;
constexpr uint8_t kFlagLastPage = 0x04;
constexpr size_t kMaxStreams = 64;

// The page checksum: CRC-32 with polynomial 04C11DB7, not reflected, zero start.
const std::array<uint32_t, 256>& OggCrcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i << 24;
      for (int k = 0; k < 8; ++k) r = r & 0x80000000u ? (r << 1) ^ 0x04C11DB7u : r << 1;
      t[i] = r;
    }
    return t;
  }();
  return table;
}

bool PageChecksumHolds(const uint8_t* page, uint32_t bytes) {
  const auto& table = OggCrcTable();
  uint32_t crc = 0;
  for (uint32_t i = 0; i < bytes; ++i) {
    const uint8_t byte = i >= kChecksumOffset && i < kChecksumOffset + 4 ? 0 : page[i];
    crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xFF];
  }
  return crc == Le32(page + kChecksumOffset);
}

bool IsPageStart(const uint8_t* b) { return b[0] == 'O' && b[1] == 'g' && b[2] == 'g' && b[3] == 'S' && b[4] == 0; }

}  // namespace

int DetectOgg(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (!b || n < kPageHeaderBytes + 1 || !IsPageStart(b)) return kNoFileType;
  // The first page of a stream: begins it, does not continue a packet, granule 0.
  return b[5] == kFlagFirstPage && Le64(b + 6) == 0 && b[kSegmentCountOffset] > 0 ? kTypeOgg
                                                                                  : kNoFileType;
}

uint64_t SizeOgg(CarveSource& source, const uint8_t*, uint32_t) {
  FileWindow file(source, source.maxSize);
  std::vector<uint32_t> open;  // serials of streams begun and not yet ended
  uint64_t pos = 0;
  bool anyStream = false;
  for (;;) {
    const uint8_t* h = file.At(pos, kPageHeaderBytes);
    if (!h || !IsPageStart(h)) break;
    const uint32_t segments = h[kSegmentCountOffset];
    const uint8_t* table = file.At(pos + kPageHeaderBytes, segments);
    if (segments && !table) break;
    uint32_t body = 0;
    for (uint32_t i = 0; i < segments; ++i) body += table[i];
    const uint32_t pageBytes = kPageHeaderBytes + segments + body;
    const uint8_t* page = file.At(pos, pageBytes);
    if (!page || !PageChecksumHolds(page, pageBytes)) break;
    const uint8_t flags = page[5];
    const uint32_t serial = Le32(page + kSerialOffset);
    const auto it = std::find(open.begin(), open.end(), serial);
    if (flags & kFlagFirstPage) {
      if (it != open.end() || open.size() >= kMaxStreams) break;
      open.push_back(serial);
      anyStream = true;
    } else if (it == open.end()) {
      break;  // a page of a stream not begun here: another file
    }
    pos += pageBytes;
    if (flags & kFlagLastPage) {
      open.erase(std::find(open.begin(), open.end(), serial));
      if (open.empty()) return pos;
    }
  }
  // The pages that hold together, short of the end they never reached.
  source.structureBroken = true;
  return anyStream && pos > 0 ? pos : source.sectorSize;
}

namespace {
constexpr DetectorGate kOggGates[] = {{0, 'O'}};
}  // namespace

extern const CatalogueFormat kOggFormat{DetectOgg, SizeOgg, k4GiB, kOggGates};

}  // namespace pellmoor::catalogue
