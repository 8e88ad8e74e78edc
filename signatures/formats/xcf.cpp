// GIMP XCF: the "gimp xcf" header, and the size as the farthest end of any
// structure the image's pointers reach: layers and channels, their
// hierarchies and levels, and each tile's data, whose length only its
// decoding tells (RLE by its opcodes, zlib by inflating it to its end).
// GIMP writes every structure after the one that points to it, so the
// farthest end is the file's end.

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "signatures/catalogue_internal.h"
#include "signatures/file_window.h"

namespace pellmoor::catalogue {

namespace {

constexpr uint32_t kMagicBytes = 14;  // "gimp xcf " and "file", or "v" and three digits, then 0
constexpr uint32_t kTile = 64;
constexpr uint32_t kMaxProperties = 4096;
constexpr uint32_t kMaxPointers = 65536;
constexpr uint32_t kMaxSide = 1u << 18;
constexpr uint32_t kMaxBytesPerPixel = 16;
constexpr uint32_t kPropCompression = 17;
enum Compression : uint8_t { kNone = 0, kRle = 1, kZlib = 2 };

class XcfReader {
 public:
  XcfReader(FileWindow& file, int version) : file_(file), wide_(version >= 11) {}

  bool ok() const { return ok_; }
  uint64_t end() const { return end_; }
  uint8_t compression = kRle;

  uint32_t U32(uint64_t at) {
    const uint8_t* p = ok_ ? file_.At(at, 4) : nullptr;
    if (!p) return Fail(), 0;
    Reach(at + 4);
    return Be32(p);
  }
  uint64_t Pointer(uint64_t at) {
    if (!wide_) return U32(at);
    const uint8_t* p = ok_ ? file_.At(at, 8) : nullptr;
    if (!p) return Fail(), 0;
    Reach(at + 8);
    return Be64(p);
  }
  uint32_t pointerBytes() const { return wide_ ? 8 : 4; }

  // A property list from at to its end marker; the offset after it.
  uint64_t Properties(uint64_t at) {
    for (uint32_t i = 0; i < kMaxProperties && ok_; ++i) {
      const uint32_t type = U32(at);
      const uint32_t length = U32(at + 4);
      if (type == kPropCompression && length >= 1) {
        uint8_t c = 0;
        if (!file_.Byte(at + 8, &c)) Fail();
        compression = c;
      }
      at += 8 + uint64_t{length};
      Reach(at);
      if (type == 0) return at;
    }
    Fail();
    return at;
  }
  // A zero-ended list of pointers from at; the offset after it.
  uint64_t Pointers(uint64_t at, std::vector<uint64_t>* out) {
    for (uint32_t i = 0; i < kMaxPointers && ok_; ++i, at += pointerBytes()) {
      const uint64_t p = Pointer(at);
      if (p == 0) return at + pointerBytes();
      if (p >= file_.limit()) Fail();
      out->push_back(p);
    }
    Fail();
    return at;
  }
  // A counted string from at; the offset after it.
  uint64_t String(uint64_t at) {
    const uint32_t length = U32(at);
    Reach(at + 4 + uint64_t{length});
    return at + 4 + uint64_t{length};
  }

  void Hierarchy(uint64_t at) {
    const uint32_t width = U32(at);
    const uint32_t height = U32(at + 4);
    const uint32_t bpp = U32(at + 8);
    if (!ok_ || width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || bpp == 0 ||
        bpp > kMaxBytesPerPixel)
      return Fail();
    std::vector<uint64_t> levels;
    Pointers(at + 12, &levels);
    if (levels.empty()) return Fail();
    Level(levels[0], bpp);
    // The smaller levels are written empty: width, height and a 4-byte zero,
    // whatever the pointer size.
    for (size_t i = 1; i < levels.size() && ok_; ++i) {
      U32(levels[i]);
      U32(levels[i] + 4);
      if (U32(levels[i] + 8) != 0) Fail();
    }
  }

  void Level(uint64_t at, uint32_t bpp) {
    const uint32_t width = U32(at);
    const uint32_t height = U32(at + 4);
    std::vector<uint64_t> tiles;
    Pointers(at + 8, &tiles);
    if (!ok_ || width > kMaxSide || height > kMaxSide) return Fail();
    const uint32_t columns = (width + kTile - 1) / kTile;
    const uint32_t rows = (height + kTile - 1) / kTile;
    if (tiles.size() > uint64_t{columns} * rows) return Fail();
    for (size_t i = 0; i < tiles.size() && ok_; ++i) {
      const uint32_t column = static_cast<uint32_t>(i % columns);
      const uint32_t row = static_cast<uint32_t>(i / columns);
      const uint32_t w = std::min(kTile, width - column * kTile);
      const uint32_t h = std::min(kTile, height - row * kTile);
      Tile(tiles[i], uint64_t{w} * h, bpp);
    }
  }

  void Fail() { ok_ = false; }

 private:
  void Reach(uint64_t at) { end_ = std::max(end_, at); }

  void Tile(uint64_t at, uint64_t pixels, uint32_t bpp) {
    switch (compression) {
      case kNone: Reach(at + pixels * bpp); return;
      case kRle: return RleTile(at, pixels, bpp);
      case kZlib: return ZlibTile(at, pixels * bpp);
      default: return Fail();
    }
  }

  // One run-length stream per byte of a pixel, each of pixels bytes.
  void RleTile(uint64_t at, uint64_t pixels, uint32_t bpp) {
    for (uint32_t plane = 0; plane < bpp && ok_; ++plane) {
      uint64_t left = pixels;
      while (left > 0 && ok_) {
        uint8_t op = 0;
        if (!file_.Byte(at, &op)) return Fail();
        uint64_t count = 0;
        uint64_t stored = 0;  // bytes after the opcode and its count
        uint32_t countBytes = 0;
        if (op >= 128) {
          if (op == 128) countBytes = 2;
          else count = 256u - op;
        } else {
          if (op == 127) countBytes = 2;
          else count = op + 1u;
        }
        if (countBytes) {
          const uint8_t* c = file_.At(at + 1, 2);
          if (!c) return Fail();
          count = Be16(c);
        }
        stored = op >= 128 ? count : 1;
        if (count == 0 || count > left) return Fail();
        left -= count;
        at += 1 + countBytes + stored;
      }
    }
    Reach(at);
  }

  void ZlibTile(uint64_t at, uint64_t bytes) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return Fail();
    std::vector<uint8_t> out(bytes + 1);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    int ret = Z_OK;
    while (ret == Z_OK) {
      uint32_t count = 0;
      const uint8_t* in = file_.From(at, &count);
      if (!in) break;
      stream.next_in = const_cast<Bytef*>(in);
      stream.avail_in = count;
      ret = inflate(&stream, Z_NO_FLUSH);
      at += count - stream.avail_in;
      if (ret == Z_BUF_ERROR && stream.avail_in == 0) ret = Z_OK;
    }
    inflateEnd(&stream);
    if (ret != Z_STREAM_END) return Fail();
    Reach(at);
  }

  FileWindow& file_;
  bool wide_;
  bool ok_ = true;
  uint64_t end_ = 0;
};

// "gimp xcf file" is version 0; "gimp xcf v" and three digits the others.
int XcfVersion(const uint8_t* b, uint32_t n) {
  if (n < kMagicBytes || !AtText(b, n, 0, "gimp xcf ") || b[kMagicBytes - 1] != 0) return -1;
  if (AtText(b, n, 9, "file")) return 0;
  if (b[9] != 'v') return -1;
  int version = 0;
  for (int i = 10; i < 13; ++i) {
    if (b[i] < '0' || b[i] > '9') return -1;
    version = version * 10 + (b[i] - '0');
  }
  return version;
}

}  // namespace

int DetectXcf(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && XcfVersion(b, n) >= 0 ? kTypeXcf : kNoFileType;
}

uint64_t SizeXcf(CarveSource& source, const uint8_t* b, uint32_t n) {
  const int version = XcfVersion(b, n);
  FileWindow file(source, source.maxSize);
  XcfReader xcf(file, version);
  uint64_t at = kMagicBytes + 12 + (version >= 4 ? 4 : 0);  // size, base type, precision
  at = xcf.Properties(at);
  std::vector<uint64_t> layers;
  std::vector<uint64_t> channels;
  at = xcf.Pointers(at, &layers);
  xcf.Pointers(at, &channels);
  const uint32_t pointer = xcf.pointerBytes();
  for (size_t i = 0; i < layers.size() && xcf.ok(); ++i) {
    uint64_t p = xcf.String(layers[i] + 12);  // width, height, type, then the name
    p = xcf.Properties(p);
    const uint64_t hierarchy = xcf.Pointer(p);
    const uint64_t mask = xcf.Pointer(p + pointer);
    xcf.Hierarchy(hierarchy);
    if (mask) channels.push_back(mask);
  }
  for (size_t i = 0; i < channels.size() && xcf.ok(); ++i) {
    uint64_t p = xcf.String(channels[i] + 8);  // width, height, then the name
    p = xcf.Properties(p);
    xcf.Hierarchy(xcf.Pointer(p));
  }
  if (xcf.ok() && xcf.end() > 0) return xcf.end();
  source.structureBroken = true;
  return source.sectorSize;
}

namespace {
constexpr DetectorGate kXcfGates[] = {{0, 'g'}};
}  // namespace

extern const CatalogueFormat kXcfFormat{DetectXcf, SizeXcf, k2GiB, kXcfGates};

}  // namespace pellmoor::catalogue
