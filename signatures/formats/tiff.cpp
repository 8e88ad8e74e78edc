// The TIFF extent: the image file directories followed from the header
// (with their sub-directories and the Exif, GPS and interoperability
// directories), and the farthest byte any of them, their values, strips or
// tiles reach. TIFF places these anywhere in the file, so they are read
// where they point rather than in order.

#include <algorithm>
#include <vector>

#include "signatures/catalogue_internal.h"
#include "signatures/size_scan.h"
#include "platform/endian.h"

namespace pellmoor::catalogue {

namespace {

constexpr uint32_t kHeaderBytes = 8;
constexpr uint32_t kEntryBytes = 12;
constexpr uint32_t kEntryCountBytes = 2;
constexpr uint32_t kNextOffsetBytes = 4;
constexpr uint32_t kInlineValueBytes = 4;
constexpr uint32_t kMaxDirectories = 64;
constexpr uint32_t kMaxEntries = 1024;
constexpr uint32_t kMaxPieces = 65536;  // strips or tiles of one directory

enum Tag : uint16_t {
  kStripOffsets = 273,
  kStripByteCounts = 279,
  kTileOffsets = 324,
  kTileByteCounts = 325,
  kSubDirectories = 330,
  kJpegThumbnailOffset = 513,
  kJpegThumbnailLength = 514,
  kExifDirectory = 34665,
  kGpsDirectory = 34853,
  kInteroperabilityDirectory = 40965,
};

enum FieldType : uint16_t { kShort = 3, kLong = 4, kIfd = 13 };

uint32_t FieldTypeBytes(uint16_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: case 13: return 4;
    case 5: case 10: case 12: case 16: case 17: case 18: return 8;
    default: return 0;
  }
}

// Reads bytes of the file at the source's start sector by file offset, one
// sector at a time through a one-sector cache.
class FileBytes {
 public:
  FileBytes(CarveSource& source, uint64_t limit)
      : source_(source), limit_(limit), sector_(source.sectorSize) {}

  bool Read(uint64_t offset, uint32_t count, uint8_t* out) {
    // Written as count > limit_ - offset so the sum cannot wrap; with limit_ 100, offset 98 and
    // count 4, 4 > 2 rejects the read.
    if (offset > limit_ || count > limit_ - offset) return false;
    const uint32_t ss = source_.sectorSize;
    // A read may span sectors: with 512-byte sectors, offset 510 and count 4 take 2 bytes from
    // sector 0, then 2 from sector 1.
    for (uint32_t i = 0; i < count;) {
      const uint64_t at = offset + i;
      if (!Load(at / ss)) return false;
      const uint32_t within = static_cast<uint32_t>(at % ss);
      const uint32_t take = std::min(count - i, ss - within);
      std::copy_n(sector_.data() + within, take, out + i);
      i += take;
    }
    return true;
  }

 private:
  // The cache holds one sector. A failed or short read clears loaded_, so the next call reads
  // again instead of reusing a bad buffer.
  bool Load(uint64_t index) {
    if (loaded_ && index == index_) return true;
    uint32_t got = 0;
    loaded_ = source_.Read(source_.startSector + index, 1, sector_.data(),
                           static_cast<uint32_t>(sector_.size()), &got) == 0 &&
              got == sector_.size();
    index_ = index;
    return loaded_;
  }

  CarveSource& source_;
  uint64_t limit_;
  std::vector<uint8_t> sector_;
  uint64_t index_ = 0;
  bool loaded_ = false;
};

class TiffExtentWalk {
 public:
  TiffExtentWalk(CarveSource& source, bool bigEndian, uint64_t limit)
      : big_(bigEndian), file_(source, limit) {}

  // The extent, or 0 when the directories cannot be followed.
  uint64_t Run(uint32_t firstDirectory) {
    // The extent is never less than the 8-byte header, whatever the directories reach.
    extent_ = kHeaderBytes;
    pending_.push_back(firstDirectory);
    while (!pending_.empty()) {
      // Directories are taken last-in first-out. Order does not change the result, since only the
      // farthest end is kept.
      const uint32_t at = pending_.back();
      pending_.pop_back();
      // seen_ makes a directory pointed to twice, or a chain that loops back, count only once.
      if (std::find(seen_.begin(), seen_.end(), at) != seen_.end()) continue;
      // Past 64 distinct directories, or on one that cannot be read, the whole walk gives 0 and
      // SizeTiff falls back to a scan.
      if (seen_.size() == kMaxDirectories || !Directory(at)) return 0;
      seen_.push_back(at);
    }
    return extent_;
  }

 private:
  uint16_t U16(const uint8_t* p) const { return big_ ? Be16(p) : Le16(p); }
  uint32_t U32(const uint8_t* p) const { return big_ ? Be32(p) : Le32(p); }
  void Reach(uint64_t end) { extent_ = std::max(extent_, end); }

  // One value of an array of SHORT or LONG at an entry.
  bool Value(const uint8_t* entry, uint32_t index, uint32_t* value) {
    const uint16_t type = U16(entry + 2);
    const uint32_t count = U32(entry + 4);
    const uint32_t size = type == kShort ? 2 : 4;
    if ((type != kShort && type != kLong && type != kIfd) || index >= count) return false;
    uint8_t bytes[4];
    // The product is taken in 64 bits so a huge count cannot wrap into the inline case.
    if (uint64_t{count} * size <= kInlineValueBytes) {
      std::copy_n(entry + 8 + index * size, size, bytes);
    } else if (!file_.Read(uint64_t{U32(entry + 8)} + uint64_t{index} * size, size, bytes)) {
      return false;
    }
    *value = size == 2 ? U16(bytes) : U32(bytes);
    return true;
  }

  // The farthest end of offset[i] + length[i] over a pair of arrays.
  bool Pieces(const uint8_t* offsets, const uint8_t* lengths) {
    // Offsets beyond the shorter array's count have no length and are ignored.
    const uint32_t count = std::min(U32(offsets + 4), U32(lengths + 4));
    if (count > kMaxPieces) return false;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t offset = 0, length = 0;
      if (!Value(offsets, i, &offset) || !Value(lengths, i, &length)) return false;
      // The end is summed in 64 bits, so two 32-bit values near their maximum cannot wrap to a
      // small extent.
      Reach(uint64_t{offset} + length);
    }
    return true;
  }

  bool Directory(uint32_t at) {
    uint8_t countBytes[kEntryCountBytes];
    // A directory below offset 8 would overlap the header.
    if (at < kHeaderBytes || !file_.Read(at, kEntryCountBytes, countBytes)) return false;
    const uint32_t count = U16(countBytes);
    // The entry cap bounds the buffer below at 1024 * 12 + 4 = 12292 bytes.
    if (count == 0 || count > kMaxEntries) return false;
    std::vector<uint8_t> entries(count * kEntryBytes + kNextOffsetBytes);
    if (!file_.Read(uint64_t{at} + kEntryCountBytes, static_cast<uint32_t>(entries.size()),
                    entries.data()))
      return false;
    // This reaches past the count, the entries and the next-directory offset: at 8 with 10
    // entries, 8 + 2 + 124 = 134.
    Reach(uint64_t{at} + kEntryCountBytes + entries.size());
    const uint8_t* stripOffsets = nullptr;
    const uint8_t* stripLengths = nullptr;
    const uint8_t* tileOffsets = nullptr;
    const uint8_t* tileLengths = nullptr;
    uint32_t thumbnail = 0, thumbnailLength = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* e = entries.data() + i * kEntryBytes;
      const uint16_t tag = U16(e);
      const uint32_t typeBytes = FieldTypeBytes(U16(e + 2));
      // One entry of unknown type rejects the directory, because its value size cannot be known.
      if (typeBytes == 0) return false;
      const uint64_t valueBytes = uint64_t{typeBytes} * U32(e + 4);
      // Every out-of-line value counts, even for tags not read here: an ASCII entry of 20 bytes at
      // offset 500 reaches 520.
      if (valueBytes > kInlineValueBytes) Reach(uint64_t{U32(e + 8)} + valueBytes);
      switch (tag) {
        case kStripOffsets: stripOffsets = e; break;
        case kStripByteCounts: stripLengths = e; break;
        case kTileOffsets: tileOffsets = e; break;
        case kTileByteCounts: tileLengths = e; break;
        // If Value fails, the field stays 0, and the thumbnail is counted only when both of its
        // fields are nonzero.
        case kJpegThumbnailOffset: Value(e, 0, &thumbnail); break;
        case kJpegThumbnailLength: Value(e, 0, &thumbnailLength); break;
        case kSubDirectories:
        case kExifDirectory:
        case kGpsDirectory:
        case kInteroperabilityDirectory: {
          // Each child is pushed without checks; Directory validates it when it is popped.
          const uint32_t children = std::min<uint32_t>(U32(e + 4), kMaxDirectories);
          for (uint32_t c = 0; c < children; ++c) {
            uint32_t child = 0;
            if (!Value(e, c, &child)) return false;
            pending_.push_back(child);
          }
          break;
        }
        default: break;
      }
    }
    // Strips or tiles count only when both their offsets and lengths are present, and bad values
    // in either reject the directory.
    if (stripOffsets && stripLengths && !Pieces(stripOffsets, stripLengths)) return false;
    if (tileOffsets && tileLengths && !Pieces(tileOffsets, tileLengths)) return false;
    if (thumbnail && thumbnailLength) Reach(uint64_t{thumbnail} + thumbnailLength);
    // The next-directory offset follows the last entry; 0 ends the chain.
    const uint32_t next = U32(entries.data() + count * kEntryBytes);
    if (next) pending_.push_back(next);
    return true;
  }

  bool big_;
  FileBytes file_;
  uint64_t extent_ = 0;
  std::vector<uint32_t> pending_;
  std::vector<uint32_t> seen_;
};

}  // namespace

uint64_t TiffSizeFromDirectories(CarveSource& source, const uint8_t* b, uint32_t n,
                                 uint64_t limit) {
  if (n < kHeaderBytes) return 0;
  // DetectTiff accepts only "MM" or "II", so a first byte other than 'M' means little-endian.
  const bool big = b[0] == 'M';
  const uint32_t first = big ? Be32(b + 4) : Le32(b + 4);
  // The walk may not read past the sectors the source has left from the start sector.
  limit = std::min(limit, source.SectorsLeftFrom(source.startSector) * source.sectorSize);
  const uint64_t extent = TiffExtentWalk(source, big, limit).Run(first);
  // Reach also counts value, strip and tile ends that are never read, so the extent can pass the
  // limit; that gives 0.
  return extent <= limit ? extent : 0;
}

uint64_t SizeTiff(CarveSource& source, const uint8_t* b, uint32_t n) {
  // A walk that gives 0 falls back to a plain scan with the same 128 MiB cap.
  if (const uint64_t size = TiffSizeFromDirectories(source, b, n, k128MiB)) return size;
  return SizeScan(source, k128MiB);
}

namespace {
constexpr uint8_t kTiffBig[] = {'M', 'M', 0x00, 0x2A};
constexpr uint8_t kTiffLittle[] = {'I', 'I', 0x2A, 0x00};
}  // namespace

int DetectTiff(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 4 && (At(b, n, 0, kTiffBig, 4) || At(b, n, 0, kTiffLittle, 4)) ? kTypeTif
                                                                                   : kNoFileType;
}

namespace {
// These gates admit only sectors whose first byte is 'M' or 'I', the first bytes of the two
// headers.
constexpr DetectorGate kTiffGates[] = {{0, 'M'}, {0, 'I'}};
}  // namespace

extern const CatalogueFormat kTiffFormat{DetectTiff, SizeTiff, k128MiB, kTiffGates};

}  // namespace pellmoor::catalogue
