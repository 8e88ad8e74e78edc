#pragma once
// Readers of what a file says about itself, each over bytes already read
// (the first or last bytes of a carved file, or one part of a package).
// They check every offset against the bytes they are given, allocate no more
// than a bounded amount, and fill only the fields they find; they return
// whether they found anything.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/file_details.h"

namespace pellmoor {

using ByteSpan = std::span<const uint8_t>;

// EXIF: the date taken and the camera from a TIFF structure (a raw photo's
// start, or the inside of a JPEG's "Exif" APP1 segment).
bool ReadTiffDetails(ByteSpan tiff, FileDetails* details);
// The same from a JPEG's first bytes, through its APP1 segment.
bool ReadJpegDetails(ByteSpan head, FileDetails* details);

// ID3: artist and title from a v2.2/2.3/2.4 tag at the start of an MP3 file,
// or from the 128-byte v1 tag at its end.
bool ReadId3v2Details(ByteSpan head, FileDetails* details);
bool ReadId3v1Details(ByteSpan tail, FileDetails* details);

// Where one member of a ZIP package lies, from its central directory.
struct ZipMember {
  uint64_t localHeaderOffset = 0;
  uint64_t compressedSize = 0;
  uint16_t method = 0;
};
// tail: the package's last bytes, starting at tailOffset within the package.
std::optional<ZipMember> FindZipMember(ByteSpan tail, uint64_t tailOffset, std::string_view name);
// The member's text (stored or deflated), from the bytes that start at its
// local header; at most maxBytes of it.
std::string ZipMemberText(ByteSpan fromLocalHeader, const ZipMember& member, std::size_t maxBytes);
// Title and last change from OOXML docProps/core.xml or ODF meta.xml.
bool ReadPackageXmlDetails(std::string_view xml, FileDetails* details);

// Title and last change from a PDF's document information dictionary, when
// it is a plain object found in these bytes (its start and its end).
bool ReadPdfDetails(ByteSpan head, ByteSpan tail, FileDetails* details);

}  // namespace pellmoor
