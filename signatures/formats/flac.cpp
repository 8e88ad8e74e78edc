// FLAC: the stream marker and its STREAMINFO block, and the size by a walk
// over the metadata blocks and then the audio frames. A frame states no
// length: it ends where the CRC-16 of its bytes, its own closing CRC
// included, comes to zero and either the next frame's header (with a valid
// CRC-8) follows or the samples counted reach the stream's total.

#include <array>

#include "signatures/catalogue_internal.h"
#include "signatures/file_window.h"

namespace pellmoor::catalogue {

namespace {

constexpr uint32_t kMarkerBytes = 4;
constexpr uint32_t kBlockHeaderBytes = 4;
constexpr uint32_t kStreamInfoBytes = 34;
constexpr uint8_t kLastBlockFlag = 0x80;
constexpr uint8_t kInvalidBlockType = 127;
constexpr uint32_t kMaxFrameHeaderBytes = 16;
constexpr uint64_t kUnknownFrameCap = 16 * 1024 * 1024;
constexpr int kMaxMetadataBlocks = 4096;

template <uint32_t Poly, int Width>
std::array<uint16_t, 256> MakeCrcTable() {
  std::array<uint16_t, 256> t{};
  constexpr uint32_t top = 1u << (Width - 1);
  constexpr uint32_t mask = (1u << Width) - 1;
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i << (Width - 8);
    for (int k = 0; k < 8; ++k) r = (r & top ? (r << 1) ^ Poly : r << 1) & mask;
    t[i] = static_cast<uint16_t>(r);
  }
  return t;
}

const std::array<uint16_t, 256>& Crc8Table() {
  static const auto table = MakeCrcTable<0x07, 8>();
  return table;
}
const std::array<uint16_t, 256>& Crc16Table() {
  static const auto table = MakeCrcTable<0x8005, 16>();
  return table;
}

uint16_t Crc16Step(uint16_t crc, uint8_t byte) {
  return static_cast<uint16_t>((crc << 8) ^ Crc16Table()[((crc >> 8) ^ byte) & 0xFF]);
}

// A frame header at offset whose CRC-8 holds: its block size in samples and
// its length; false otherwise.
bool ReadFrameHeader(FileWindow& file, uint64_t offset, uint32_t* blockSize, uint32_t* length) {
  const uint8_t* h = file.At(offset, 4);
  if (!h || h[0] != 0xFF || (h[1] & 0xFE) != 0xF8) return false;
  const uint32_t sizeCode = h[2] >> 4;
  const uint32_t rateCode = h[2] & 0x0F;
  if (sizeCode == 0 || rateCode == 15 || (h[3] >> 4) > 10 || ((h[3] >> 1) & 7) == 3 || (h[3] & 1))
    return false;
  uint8_t first = 0;
  if (!file.Byte(offset + 4, &first)) return false;
  uint32_t numberBytes = 1;
  if (first >= 0x80) {
    if (first == 0xFF || (first & 0xC0) == 0x80) return false;
    while (first & (0x80 >> numberBytes)) ++numberBytes;
  }
  uint32_t extra = 0;
  if (sizeCode == 6) extra += 1;
  if (sizeCode == 7) extra += 2;
  if (rateCode == 12) extra += 1;
  if (rateCode == 13 || rateCode == 14) extra += 2;
  const uint32_t bytes = 4 + numberBytes + extra;  // before the CRC-8
  const uint8_t* all = file.At(offset, bytes + 1);
  if (!all) return false;
  for (uint32_t i = 1; i < numberBytes; ++i)
    if ((all[4 + i] & 0xC0) != 0x80) return false;
  uint8_t crc = 0;
  for (uint32_t i = 0; i < bytes; ++i) crc = static_cast<uint8_t>(Crc8Table()[crc ^ all[i]]);
  if (crc != all[bytes]) return false;
  const uint8_t* e = all + 4 + numberBytes;
  if (sizeCode == 1) *blockSize = 192;
  else if (sizeCode <= 5) *blockSize = 576u << (sizeCode - 2);
  else if (sizeCode == 6) *blockSize = e[0] + 1u;
  else if (sizeCode == 7) *blockSize = Be16(e) + 1u;
  else *blockSize = 256u << (sizeCode - 8);
  *length = bytes + 1;
  return true;
}

}  // namespace

int DetectFlac(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (!b || n < kMarkerBytes + kBlockHeaderBytes + kStreamInfoBytes || !AtText(b, n, 0, "fLaC"))
    return kNoFileType;
  // STREAMINFO comes first, 34 bytes long.
  const uint8_t* block = b + kMarkerBytes;
  return (block[0] & 0x7F) == 0 && (uint32_t{block[1]} << 16 | Be16(block + 2)) == kStreamInfoBytes
             ? kTypeFlac
             : kNoFileType;
}

uint64_t SizeFlac(CarveSource& source, const uint8_t*, uint32_t) {
  FileWindow file(source, source.maxSize);
  uint64_t pos = kMarkerBytes;
  uint64_t totalSamples = 0;
  uint64_t maxFrame = 0;
  bool lastBlock = false;
  for (int blocks = 0; !lastBlock; ++blocks) {
    const uint8_t* h = file.At(pos, kBlockHeaderBytes);
    if (!h || blocks >= kMaxMetadataBlocks || (h[0] & 0x7F) == kInvalidBlockType) {
      source.structureBroken = true;
      return source.sectorSize;
    }
    lastBlock = h[0] & kLastBlockFlag;
    const uint32_t length = uint32_t{h[1]} << 16 | Be16(h + 2);
    if (blocks == 0) {
      const uint8_t* info = file.At(pos + kBlockHeaderBytes, kStreamInfoBytes);
      if (!info) return source.sectorSize;
      maxFrame = uint32_t{info[7]} << 16 | Be16(info + 8);
      totalSamples = Be64(info + 10) & ((uint64_t{1} << 36) - 1);
    }
    pos += kBlockHeaderBytes + length;
  }

  const uint64_t frameCap = maxFrame ? maxFrame + kMaxFrameHeaderBytes : kUnknownFrameCap;
  uint64_t samples = 0;
  uint32_t blockSize = 0;
  uint32_t headerBytes = 0;
  while (ReadFrameHeader(file, pos, &blockSize, &headerBytes)) {
    const bool lastFrame = totalSamples && samples + blockSize >= totalSamples;
    uint16_t crc = 0;
    uint64_t end = 0;
    for (uint64_t p = pos; p < pos + frameCap && !end; ++p) {
      uint8_t byte = 0;
      if (!file.Byte(p, &byte)) break;
      crc = Crc16Step(crc, byte);
      if (crc != 0 || p + 1 < pos + headerBytes + 3) continue;
      uint32_t nextSize = 0;
      uint32_t nextHeader = 0;
      if (lastFrame || ReadFrameHeader(file, p + 1, &nextSize, &nextHeader)) end = p + 1;
    }
    if (!end) break;
    samples += blockSize;
    pos = end;
    if (lastFrame) return pos;
  }
  // The frames that hold together, short of the stream's stated length.
  source.structureBroken = true;
  return pos;
}

namespace {
constexpr DetectorGate kFlacGates[] = {{0, 'f'}};
}  // namespace

extern const CatalogueFormat kFlacFormat{DetectFlac, SizeFlac, k2GiB, kFlacGates};

}  // namespace pellmoor::catalogue
