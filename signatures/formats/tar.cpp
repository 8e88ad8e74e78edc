// tar (POSIX ustar, GNU, pax): a member header whose checksum holds, and the
// size by a walk over the member headers and their data in 512-byte blocks
// to the two zero blocks that end the archive, then the zero blocks that
// fill its last record (tar writes records of 20 blocks).

#include "signatures/catalogue_internal.h"
#include "signatures/file_window.h"

namespace pellmoor::catalogue {

namespace {

constexpr uint32_t kBlock = 512;
constexpr uint32_t kRecordBlocks = 20;
constexpr uint32_t kSizeOffset = 124;
constexpr uint32_t kSizeBytes = 12;
constexpr uint32_t kChecksumOffset = 148;
constexpr uint32_t kChecksumBytes = 8;
constexpr uint32_t kMagicOffset = 257;

bool IsZeroBlock(const uint8_t* b) {
  for (uint32_t i = 0; i < kBlock; ++i)
    if (b[i]) return false;
  return true;
}

// An octal field (leading spaces, digits, then a space or NUL), or the
// base-256 form GNU tar writes for large numbers. false when neither.
bool ReadNumber(const uint8_t* field, uint32_t bytes, uint64_t* value) {
  *value = 0;
  if (field[0] & 0x80) {
    for (uint32_t i = 1; i < bytes; ++i) {
      if (*value >> 55) return false;
      *value = *value << 8 | field[i];
    }
    return true;
  }
  uint32_t i = 0;
  while (i < bytes && field[i] == ' ') ++i;
  bool digits = false;
  for (; i < bytes && field[i] >= '0' && field[i] <= '7'; ++i) {
    *value = *value << 3 | static_cast<uint64_t>(field[i] - '0');
    digits = true;
  }
  for (; i < bytes; ++i)
    if (field[i] != ' ' && field[i] != 0) return false;
  return digits;
}

bool ChecksumHolds(const uint8_t* h) {
  uint64_t stated = 0;
  if (!ReadNumber(h + kChecksumOffset, kChecksumBytes, &stated)) return false;
  uint64_t sum = 0;
  for (uint32_t i = 0; i < kBlock; ++i)
    sum += i >= kChecksumOffset && i < kChecksumOffset + kChecksumBytes ? ' ' : h[i];
  return sum == stated;
}

bool IsMemberHeader(const uint8_t* h) {
  return (AtText(h, kBlock, kMagicOffset, "ustar\0") || AtText(h, kBlock, kMagicOffset, "ustar  \0")) &&
         ChecksumHolds(h);
}

}  // namespace

int DetectTar(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= kBlock && IsMemberHeader(b) ? kTypeTar : kNoFileType;
}

uint64_t SizeTar(CarveSource& source, const uint8_t*, uint32_t) {
  FileWindow file(source, source.maxSize);
  uint64_t pos = 0;
  for (;;) {
    const uint8_t* h = file.At(pos, kBlock);
    if (!h) break;
    if (IsZeroBlock(h)) {
      const uint8_t* second = file.At(pos + kBlock, kBlock);
      if (!second || !IsZeroBlock(second)) break;
      pos += 2 * kBlock;
      // The rest of the last record, when it is zeros too.
      const uint64_t record = uint64_t{kBlock} * kRecordBlocks;
      const uint64_t recordEnd = (pos + record - 1) / record * record;
      uint64_t filled = pos;
      const uint8_t* z = nullptr;
      while (filled < recordEnd && (z = file.At(filled, kBlock)) && IsZeroBlock(z)) filled += kBlock;
      return filled == recordEnd ? recordEnd : pos;
    }
    uint64_t size = 0;
    if (!IsMemberHeader(h) || !ReadNumber(h + kSizeOffset, kSizeBytes, &size)) break;
    const uint64_t dataBlocks = (size + kBlock - 1) / kBlock;
    if (dataBlocks > (file.limit() - pos) / kBlock) break;
    pos += kBlock * (1 + dataBlocks);
  }
  // The members that hold together, without the archive's end.
  source.structureBroken = true;
  return pos ? pos : source.sectorSize;
}

// The magic lies at 257, past the bytes the detector walk gates on: no gate.
extern const CatalogueFormat kTarFormat{DetectTar, SizeTar, k64GiB, {}};

}  // namespace pellmoor::catalogue
