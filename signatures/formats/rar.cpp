// RAR archives, versions 4 and 5: block by block from the marker, each
// header's CRC checked, the data of file blocks skipped by their stated
// size, to the end of the end-of-archive block. Where the walk cannot go on
// (a header that fails its check, headers encrypted in RAR 5), the first
// zero-tailed RAR 4 end block, as before, and the archive is marked damaged.

#include <zlib.h>

#include "platform/endian.h"
#include "signatures/catalogue_internal.h"
#include "signatures/file_window.h"
#include "signatures/size_scan.h"
#include "signatures/trailer_rules.h"

namespace pellmoor::catalogue {

namespace {

constexpr uint8_t kRar4[] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
constexpr uint8_t kRar5[] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};
constexpr uint8_t kRarEnd[] = {0xC4, 0x3D, 0x7B, 0x00, 0x40, 0x07, 0x00};
constexpr uint64_t kMaxBlocks = 1u << 20;

// RAR 4 block header: CRC-16 (the low half of the CRC-32 of the rest of the
// header), type, flags, header size; a long block adds a 32-bit data size.
constexpr uint32_t kRar4HeadBytes = 7;
constexpr uint8_t kRar4FirstType = 0x73;  // archive header
constexpr uint8_t kRar4FileType = 0x74;
constexpr uint8_t kRar4EndType = 0x7B;
constexpr uint16_t kRar4LongBlock = 0x8000;
constexpr uint16_t kRar4LargeFile = 0x0100;  // a file block with a high 32 bits of size
constexpr uint32_t kRar4HighPackSizeOffset = 32;

// RAR 5 block header: CRC-32 of the rest, then variable-length header size,
// type, flags, optional extra-area and data sizes.
constexpr uint32_t kRar5CrcBytes = 4;
constexpr uint64_t kRar5EncryptionType = 4;
constexpr uint64_t kRar5EndType = 5;
constexpr uint64_t kRar5HasExtra = 0x0001;
constexpr uint64_t kRar5HasData = 0x0002;
constexpr uint32_t kMaxVintBytes = 10;

bool CrcHolds(const uint8_t* p, uint32_t bytes, uint32_t expected, uint32_t mask) {
  return (crc32(0L, p, bytes) & mask) == expected;
}

// The end of a RAR 4 archive whose marker block ends at 7; 0 when the walk
// breaks before the end block.
uint64_t Rar4End(FileWindow& file) {
  uint64_t pos = sizeof kRar4;
  for (uint64_t blocks = 0; blocks < kMaxBlocks; ++blocks) {
    const uint8_t* h = file.At(pos, kRar4HeadBytes);
    if (!h) return 0;
    const uint8_t type = h[2];
    const uint16_t flags = Le16(h + 3);
    const uint32_t headBytes = Le16(h + 5);
    if (type < kRar4FirstType || type > kRar4EndType || headBytes < kRar4HeadBytes) return 0;
    h = file.At(pos, headBytes);
    if (!h || !CrcHolds(h + 2, headBytes - 2, Le16(h), 0xFFFF)) return 0;
    uint64_t dataBytes = 0;
    if (flags & kRar4LongBlock) {
      if (headBytes < kRar4HeadBytes + 4) return 0;
      dataBytes = Le32(h + kRar4HeadBytes);
      if (type == kRar4FileType && (flags & kRar4LargeFile)) {
        if (headBytes < kRar4HighPackSizeOffset + 4) return 0;
        dataBytes |= uint64_t{Le32(h + kRar4HighPackSizeOffset)} << 32;
      }
    }
    if (dataBytes > file.limit()) return 0;
    pos += headBytes + dataBytes;
    if (type == kRar4EndType) return pos <= file.limit() ? pos : 0;
  }
  return 0;
}

// A RAR 5 variable-length number: 7 bits a byte, low first.
bool ReadVint(const uint8_t* p, uint32_t n, uint32_t* i, uint64_t* value) {
  *value = 0;
  for (uint32_t shift = 0, k = 0; k < kMaxVintBytes && *i < n; ++k, shift += 7) {
    const uint8_t byte = p[(*i)++];
    *value |= uint64_t{byte & 0x7Fu} << shift;
    if (!(byte & 0x80)) return true;
  }
  return false;
}

uint64_t Rar5End(FileWindow& file) {
  uint64_t pos = sizeof kRar5;
  for (uint64_t blocks = 0; blocks < kMaxBlocks; ++blocks) {
    const uint8_t* p = file.At(pos, kRar5CrcBytes + kMaxVintBytes);
    if (!p) return 0;
    uint32_t i = kRar5CrcBytes;
    uint64_t headerBytes = 0;
    if (!ReadVint(p, kRar5CrcBytes + kMaxVintBytes, &i, &headerBytes) || headerBytes == 0) return 0;
    const uint64_t checked = (i - kRar5CrcBytes) + headerBytes;  // the size field and the header
    if (kRar5CrcBytes + checked > FileWindow::kMaxSpan) return 0;
    const uint32_t blockHead = static_cast<uint32_t>(kRar5CrcBytes + checked);
    p = file.At(pos, blockHead);
    if (!p || !CrcHolds(p + kRar5CrcBytes, static_cast<uint32_t>(checked), Le32(p), 0xFFFFFFFF))
      return 0;
    uint64_t type = 0, flags = 0, extraBytes = 0, dataBytes = 0;
    if (!ReadVint(p, blockHead, &i, &type) || !ReadVint(p, blockHead, &i, &flags)) return 0;
    if ((flags & kRar5HasExtra) && !ReadVint(p, blockHead, &i, &extraBytes)) return 0;
    if ((flags & kRar5HasData) && !ReadVint(p, blockHead, &i, &dataBytes)) return 0;
    if (type == kRar5EncryptionType || dataBytes > file.limit()) return 0;
    pos += blockHead + dataBytes;
    if (type == kRar5EndType) return pos <= file.limit() ? pos : 0;
  }
  return 0;
}

}  // namespace

int DetectRar(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && (At(b, n, 0, kRar4, sizeof kRar4) || At(b, n, 0, kRar5, sizeof kRar5)) ? kTypeRar
                                                                                     : kNoFileType;
}

uint64_t SizeRar(CarveSource& source, const uint8_t* b, uint32_t n) {
  FileWindow file(source, source.maxSize);
  const uint64_t end = At(b, n, 0, kRar5, sizeof kRar5) ? Rar5End(file) : Rar4End(file);
  if (end) return end;
  source.structureBroken = true;
  ZeroTailedTrailer rule(kRarEnd, sizeof kRarEnd);
  return SizeScan(source, source.maxSize, &rule);
}

namespace {
constexpr DetectorGate kRarGates[] = {{0, 'R'}};
}  // namespace

extern const CatalogueFormat kRarFormat{DetectRar, SizeRar, k4GiB, kRarGates};

}  // namespace pellmoor::catalogue
