// xz and bzip2: the stream header, and the size by decompressing each stream
// to its end (liblzma, libbz2) and counting the bytes the decoder took. The
// decompressed data is thrown away. Streams written back to back (xz with
// its zero padding, bzip2 from pbzip2 or cat) are one file.

#include <bzlib.h>
#include <lzma.h>

#include <vector>

#include "signatures/catalogue_internal.h"
#include "signatures/file_window.h"

namespace pellmoor::catalogue {

namespace {

constexpr uint8_t kXzMagic[] = {0xFD, '7', 'z', 'X', 'Z', 0x00};
constexpr uint8_t kBzipBlockMagic[] = {0x31, 0x41, 0x59, 0x26, 0x53, 0x59};
constexpr uint8_t kBzipEndMagic[] = {0x17, 0x72, 0x45, 0x38, 0x50, 0x90};
constexpr uint32_t kBzipHeaderBytes = 4;
constexpr uint32_t kXzStreamHeaderBytes = 12;
constexpr uint64_t kXzMemoryLimit = 256ull << 20;
constexpr uint32_t kOutputBytes = 64 * 1024;

bool IsBzipStart(const uint8_t* b, uint32_t n) {
  return n >= 10 && b[0] == 'B' && b[1] == 'Z' && b[2] == 'h' && b[3] >= '1' && b[3] <= '9' &&
         (At(b, n, kBzipHeaderBytes, kBzipBlockMagic, 6) || At(b, n, kBzipHeaderBytes, kBzipEndMagic, 6));
}

bool IsXzStart(const uint8_t* b, uint32_t n) {
  // The stream flags: a zero byte, then a check type in the low nibble.
  return n >= kXzStreamHeaderBytes && At(b, n, 0, kXzMagic, 6) && b[6] == 0 && (b[7] & 0xF0) == 0;
}

// One xz stream from offset: the offset just past it, 0 when it does not decode.
uint64_t XzStreamEnd(FileWindow& file, uint64_t offset) {
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_stream_decoder(&stream, kXzMemoryLimit, 0) != LZMA_OK) return 0;
  std::vector<uint8_t> out(kOutputBytes);
  uint64_t pos = offset;
  uint64_t end = 0;
  for (;;) {
    uint32_t count = 0;
    const uint8_t* in = file.From(pos, &count);
    if (!in) break;
    stream.next_in = in;
    stream.avail_in = count;
    lzma_ret ret = LZMA_OK;
    while (stream.avail_in > 0 && ret == LZMA_OK) {
      stream.next_out = out.data();
      stream.avail_out = out.size();
      ret = lzma_code(&stream, LZMA_RUN);
    }
    pos += count - stream.avail_in;
    if (ret == LZMA_STREAM_END) {
      end = pos;
      break;
    }
    if (ret != LZMA_OK) break;
  }
  lzma_end(&stream);
  return end;
}

// One bzip2 stream from offset: the offset just past it, 0 when it does not decode.
uint64_t BzipStreamEnd(FileWindow& file, uint64_t offset) {
  bz_stream stream{};
  if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) return 0;
  std::vector<char> out(kOutputBytes);
  uint64_t pos = offset;
  uint64_t end = 0;
  for (;;) {
    uint32_t count = 0;
    const uint8_t* in = file.From(pos, &count);
    if (!in) break;
    stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(in));
    stream.avail_in = count;
    int ret = BZ_OK;
    while (stream.avail_in > 0 && ret == BZ_OK) {
      stream.next_out = out.data();
      stream.avail_out = static_cast<unsigned>(out.size());
      ret = BZ2_bzDecompress(&stream);
    }
    pos += count - stream.avail_in;
    if (ret == BZ_STREAM_END) {
      end = pos;
      break;
    }
    if (ret != BZ_OK) break;
  }
  BZ2_bzDecompressEnd(&stream);
  return end;
}

// Streams back to back from the file start; what the first one that does not
// decode leaves, marked broken when not even the first one decodes.
template <typename StreamEnd, typename IsStart>
uint64_t SizeOfStreams(CarveSource& source, StreamEnd streamEnd, IsStart isStart,
                       bool zeroPadding) {
  FileWindow file(source, source.maxSize);
  uint64_t end = streamEnd(file, 0);
  if (end == 0) {
    source.structureBroken = true;
    return source.sectorSize;
  }
  for (;;) {
    uint64_t next = end;
    // xz streams may be followed by padding in whole 4-byte words of zeros.
    if (zeroPadding) {
      const uint8_t* word = nullptr;
      while ((word = file.At(next, 4)) && word[0] == 0 && word[1] == 0 && word[2] == 0 && word[3] == 0)
        next += 4;
    }
    const uint8_t* h = file.At(next, 12);
    if (!h || !isStart(h, 12)) return end;
    const uint64_t streamEndAt = streamEnd(file, next);
    if (streamEndAt == 0) return end;
    end = streamEndAt;
  }
}

}  // namespace

int DetectXz(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && IsXzStart(b, n) ? kTypeXz : kNoFileType;
}

int DetectBzip2(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && IsBzipStart(b, n) ? kTypeBz2 : kNoFileType;
}

uint64_t SizeXz(CarveSource& source, const uint8_t*, uint32_t) {
  return SizeOfStreams(source, XzStreamEnd, IsXzStart, true);
}

uint64_t SizeBzip2(CarveSource& source, const uint8_t*, uint32_t) {
  return SizeOfStreams(source, BzipStreamEnd, IsBzipStart, false);
}

namespace {
constexpr DetectorGate kXzGates[] = {{0, 0xFD}};
constexpr DetectorGate kBzip2Gates[] = {{0, 'B'}};
}  // namespace

extern const CatalogueFormat kXzFormat{DetectXz, SizeXz, k4GiB, kXzGates};
extern const CatalogueFormat kBzip2Format{DetectBzip2, SizeBzip2, k4GiB, kBzip2Gates};

}  // namespace pellmoor::catalogue
