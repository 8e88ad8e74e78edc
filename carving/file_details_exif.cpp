// EXIF: IFD0 names the camera (Make, Model) and the time the file was last
// written; the EXIF IFD it points to holds the time the photo was taken.

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "carving/file_details_parsers.h"
#include "carving/file_details_text.h"

namespace pellmoor {

namespace {

constexpr uint16_t kTagMake = 0x010F;
constexpr uint16_t kTagModel = 0x0110;
constexpr uint16_t kTagDateTime = 0x0132;
constexpr uint16_t kTagExifIfd = 0x8769;
constexpr uint16_t kTagDateTimeOriginal = 0x9003;
constexpr uint16_t kTypeAscii = 2;
constexpr uint16_t kTypeLong = 4;
constexpr uint32_t kIfdEntryBytes = 12;
// A directory with more entries than this is noise, not a camera's.
constexpr uint16_t kMaxIfdEntries = 1024;
constexpr std::size_t kMaxJpegSegmentsBeforeExif = 16;

class TiffView {
 public:
  explicit TiffView(ByteSpan bytes) : bytes_(bytes) {}

  bool ReadHeader(uint32_t* firstIfd) {
    if (bytes_.size() < 8) return false;
    if (bytes_[0] == 'I' && bytes_[1] == 'I') bigEndian_ = false;
    else if (bytes_[0] == 'M' && bytes_[1] == 'M') bigEndian_ = true;
    else return false;
    if (U16(2) != 42) return false;
    *firstIfd = U32(4);
    return true;
  }

  // The ASCII value of a tag of the directory at ifd; empty when absent.
  std::string Ascii(uint32_t ifd, uint16_t tag) const {
    uint32_t entry = 0;
    if (!FindEntry(ifd, tag, &entry) || U16(entry + 2) != kTypeAscii) return {};
    const uint32_t count = U32(entry + 4);
    const uint64_t at = count <= 4 ? entry + 8 : U32(entry + 8);
    if (count == 0 || at + count > bytes_.size()) return {};
    return TrimmedText(Latin1ToUtf8(bytes_.subspan(at, count)));
  }

  // The offset a LONG tag holds; 0 when absent.
  uint32_t Offset(uint32_t ifd, uint16_t tag) const {
    uint32_t entry = 0;
    if (!FindEntry(ifd, tag, &entry) || U16(entry + 2) != kTypeLong || U32(entry + 4) != 1) return 0;
    return U32(entry + 8);
  }

 private:
  bool FindEntry(uint32_t ifd, uint16_t tag, uint32_t* entry) const {
    if (ifd < 8 || uint64_t{ifd} + 2 > bytes_.size()) return false;
    const uint16_t count = U16(ifd);
    if (count > kMaxIfdEntries) return false;
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t at = uint64_t{ifd} + 2 + uint64_t{i} * kIfdEntryBytes;
      if (at + kIfdEntryBytes > bytes_.size()) return false;
      if (U16(static_cast<uint32_t>(at)) == tag) {
        *entry = static_cast<uint32_t>(at);
        return true;
      }
    }
    return false;
  }
  // Callers keep at + 2 (or + 4) inside the bytes.
  uint16_t U16(uint32_t at) const {
    if (uint64_t{at} + 2 > bytes_.size()) return 0;
    const uint8_t* p = bytes_.data() + at;
    return static_cast<uint16_t>(bigEndian_ ? (p[0] << 8) | p[1] : p[0] | (p[1] << 8));
  }
  uint32_t U32(uint32_t at) const {
    if (uint64_t{at} + 4 > bytes_.size()) return 0;
    const uint32_t high = U16(bigEndian_ ? at : at + 2), low = U16(bigEndian_ ? at + 2 : at);
    return (high << 16) | low;
  }

  ByteSpan bytes_;
  bool bigEndian_ = false;
};

// "Canon" and "Canon EOS 80D" make "Canon EOS 80D"; "NIKON CORPORATION" and
// "NIKON D750" make "NIKON D750"; a model that does not name its maker gets
// the maker in front. A maker alone names no camera.
std::string CameraName(const std::string& make, const std::string& model) {
  if (model.empty()) return {};
  const std::string firstWord = make.substr(0, make.find(' '));
  if (firstWord.empty() || strncasecmp(model.c_str(), firstWord.c_str(), firstWord.size()) == 0) return model;
  return make + " " + model;
}

}  // namespace

bool ReadTiffDetails(ByteSpan tiff, FileDetails* details) {
  TiffView view(tiff);
  uint32_t ifd0 = 0;
  if (!view.ReadHeader(&ifd0)) return false;
  const std::string camera = CameraName(view.Ascii(ifd0, kTagMake), view.Ascii(ifd0, kTagModel));
  std::string taken;
  if (const uint32_t exif = view.Offset(ifd0, kTagExifIfd))
    taken = NormalDateText(view.Ascii(exif, kTagDateTimeOriginal));
  // Without the time taken, the time the camera wrote the file is the nearest.
  if (taken.empty()) taken = NormalDateText(view.Ascii(ifd0, kTagDateTime));
  if (!camera.empty()) details->camera = camera;
  if (!taken.empty()) details->taken = taken;
  return !camera.empty() || !taken.empty();
}

bool ReadJpegDetails(ByteSpan head, FileDetails* details) {
  if (head.size() < 4 || head[0] != 0xFF || head[1] != 0xD8) return false;
  std::size_t at = 2;
  for (std::size_t segment = 0; segment < kMaxJpegSegmentsBeforeExif && at + 4 <= head.size(); ++segment) {
    if (head[at] != 0xFF) return false;
    const uint8_t marker = head[at + 1];
    // Metadata segments come before the frame: past these there is no EXIF.
    if (marker == 0xDA || marker == 0xD9 || (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xCC))
      return false;
    const std::size_t length = (head[at + 2] << 8) | head[at + 3];
    if (length < 2) return false;
    const std::size_t body = at + 4, bodyBytes = length - 2;
    if (marker == 0xE1 && bodyBytes >= 6 && body + 6 <= head.size() && std::memcmp(&head[body], "Exif\0\0", 6) == 0) {
      const std::size_t end = std::min(head.size(), body + bodyBytes);
      return ReadTiffDetails(head.subspan(body + 6, end - body - 6), details);
    }
    at = body + bodyBytes;
  }
  return false;
}

}  // namespace pellmoor
