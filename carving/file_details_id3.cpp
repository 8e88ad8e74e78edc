// ID3 tags: v2 at a song's start (frames of text, v2.2 with three-letter
// names), v1 in its last 128 bytes (fixed Latin-1 fields).

#include <algorithm>
#include <cstring>
#include <vector>

#include "carving/file_details_parsers.h"
#include "carving/file_details_text.h"

namespace pellmoor {

namespace {

constexpr std::size_t kId3HeaderBytes = 10;
constexpr std::size_t kId3v1Bytes = 128;
constexpr std::size_t kId3v1FieldBytes = 30;
constexpr uint8_t kFlagUnsynchronised = 0x80;
constexpr uint8_t kFlagExtendedHeader = 0x40;

// Each byte gives only its low 7 bits: 00 00 02 01 reads as 2 × 128 + 1 = 257.
uint32_t SyncSafe(const uint8_t* p) {
  return (uint32_t{p[0] & 0x7Fu} << 21) | (uint32_t{p[1] & 0x7Fu} << 14) | (uint32_t{p[2] & 0x7Fu} << 7) |
         (p[3] & 0x7Fu);
}
// This is a plain big-endian value, used for v2.3 frame sizes and the v2.3 extended header size.
uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// A text frame's value: its encoding byte, then the text; of several values
// separated by zeros, the first.
std::string FrameText(ByteSpan frame) {
  if (frame.empty()) return {};
  const uint8_t encoding = frame[0];
  ByteSpan text = frame.subspan(1);
  switch (encoding) {
    // TrimmedText cuts at the first zero byte, which keeps only the first of several Latin-1 or
    // UTF-8 values.
    case 0: return TrimmedText(Latin1ToUtf8(text));
    case 3: return TrimmedText(std::string(text.begin(), text.end()));
    case 1:
    case 2: {
      // With no byte-order mark, encoding 1 is read little-endian and encoding 2 big-endian. A
      // mark, when present, decides for either encoding and is dropped.
      bool bigEndian = encoding == 2;
      if (text.size() >= 2 && ((text[0] == 0xFF && text[1] == 0xFE) || (text[0] == 0xFE && text[1] == 0xFF))) {
        bigEndian = text[0] == 0xFE;
        text = text.subspan(2);
      }
      return TrimmedText(Utf16BytesToUtf8(text, bigEndian));
    }
    // Encodings other than 0 to 3 give an empty value, so such a frame fills nothing.
    default: return {};
  }
}

// Undoes the tag-wide unsynchronisation of v2.2 and v2.3: every 0xFF 0x00 was
// written for a 0xFF.
std::vector<uint8_t> Resynchronised(ByteSpan bytes) {
  std::vector<uint8_t> out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out.push_back(bytes[i]);
    // The 0x00 after each 0xFF is skipped, so FF 00 E0 becomes FF E0; a 0xFF at the very end is
    // kept.
    if (bytes[i] == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == 0x00) ++i;
  }
  return out;
}

}  // namespace

bool ReadId3v2Details(ByteSpan head, FileDetails* details) {
  if (head.size() < kId3HeaderBytes || std::memcmp(head.data(), "ID3", 3) != 0) return false;
  const uint8_t version = head[3], flags = head[5];
  if (version < 2 || version > 4) return false;
  // The declared size is capped to the bytes read: a tag that claims 100000 bytes in a 4096-byte
  // head is parsed over 4086 bytes.
  const std::size_t tagBytes = std::min<std::size_t>(SyncSafe(&head[6]), head.size() - kId3HeaderBytes);
  ByteSpan tag = head.subspan(kId3HeaderBytes, tagBytes);
  std::vector<uint8_t> resynchronised;
  // Version 4 is not resynchronised here, only 2 and 3. The vector must outlive tag, which then
  // points into it.
  if ((flags & kFlagUnsynchronised) && version < 4) {
    resynchronised = Resynchronised(tag);
    tag = resynchronised;
  }
  std::size_t at = 0;
  // Only versions 3 and 4 step over an extended header. A size larger than the tag rejects the
  // whole tag.
  if ((flags & kFlagExtendedHeader) && version >= 3) {
    if (tag.size() < 4) return false;
    // v2.3 counts the header without its size field, v2.4 with it.
    const uint64_t extended = version == 3 ? uint64_t{Be32(tag.data())} + 4 : SyncSafe(tag.data());
    if (extended > tag.size()) return false;
    at = static_cast<std::size_t>(extended);
  }
  const std::size_t idBytes = version == 2 ? 3 : 4, headerBytes = version == 2 ? 6 : 10;
  const char* artistId = version == 2 ? "TP1" : "TPE1";
  const char* titleId = version == 2 ? "TT2" : "TIT2";
  bool found = false;
  // A zero byte where a frame id should start is padding and ends the frames.
  while (at + headerBytes <= tag.size() && tag[at] != 0) {
    const uint8_t* frame = tag.data() + at;
    // Version 2 frames have a 3-byte id and a 3-byte big-endian size. Versions 3 and 4 use a
    // 4-byte id, a 4-byte size and two flag bytes, with the size plain in version 3 and sync-safe
    // in version 4.
    uint64_t frameBytes = version == 2   ? (uint32_t{frame[3]} << 16) | (uint32_t{frame[4]} << 8) | frame[5]
                          : version == 4 ? SyncSafe(frame + 4)
                                         : Be32(frame + 4);
    // A frame that would run past the tag stops the walk, keeping what was found. The subtraction
    // cannot wrap because the loop condition holds.
    if (frameBytes > tag.size() - at - headerBytes) break;
    ByteSpan body = tag.subspan(at + headerBytes, static_cast<std::size_t>(frameBytes));
    // Compressed, encrypted or frame-wise unsynchronised frames are left alone;
    // a data-length field before the text is stepped over.
    bool readable = true;
    // In version 3's second flag byte, 0x80 and 0x40 are the compression and encryption bits.
    if (version == 3) readable = (frame[9] & 0xC0) == 0;
    if (version == 4) {
      // In version 4, bits 0x08, 0x04 and 0x02 bar reading. Bit 0x01 means a 4-byte data length
      // comes before the text.
      readable = (frame[9] & 0x0E) == 0;
      if (readable && (frame[9] & 0x01)) body = body.size() >= 4 ? body.subspan(4) : ByteSpan();
    }
    std::string* field = nullptr;
    if (std::memcmp(frame, artistId, idBytes) == 0) field = &details->artist;
    if (std::memcmp(frame, titleId, idBytes) == 0) field = &details->title;
    if (field && readable) {
      std::string text = FrameText(body);
      // An empty value leaves an earlier frame's value in place, while a later non-empty frame
      // with the same id replaces it.
      if (!text.empty()) {
        *field = std::move(text);
        found = true;
      }
    }
    at += headerBytes + static_cast<std::size_t>(frameBytes);
  }
  return found;
}

bool ReadId3v1Details(ByteSpan tail, FileDetails* details) {
  // The v1 tag is "TAG", then a 30-byte title and a 30-byte artist, found in the last 128 bytes of
  // tail.
  if (tail.size() < kId3v1Bytes) return false;
  const ByteSpan tag = tail.subspan(tail.size() - kId3v1Bytes);
  if (std::memcmp(tag.data(), "TAG", 3) != 0) return false;
  const std::string title = TrimmedText(Latin1ToUtf8(tag.subspan(3, kId3v1FieldBytes)));
  const std::string artist = TrimmedText(Latin1ToUtf8(tag.subspan(3 + kId3v1FieldBytes, kId3v1FieldBytes)));
  // Blank fields leave whatever details already held.
  if (!title.empty()) details->title = title;
  if (!artist.empty()) details->artist = artist;
  return !title.empty() || !artist.empty();
}

}  // namespace pellmoor
