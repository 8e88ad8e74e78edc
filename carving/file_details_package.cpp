// Office packages: the central directory at a ZIP's end finds the part that
// holds the document's properties (OOXML docProps/core.xml, ODF meta.xml);
// that part is inflated, bounded, and its title and last change read.

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "carving/file_details_parsers.h"
#include "carving/file_details_text.h"
#include "platform/codepage.h"
#include "platform/endian.h"

namespace pellmoor {

namespace {

constexpr uint32_t kEndOfDirectory = 0x06054b50;
constexpr uint32_t kDirectoryEntry = 0x02014b50;
constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr std::size_t kEndOfDirectoryBytes = 22;
constexpr std::size_t kDirectoryEntryBytes = 46;
constexpr std::size_t kLocalHeaderBytes = 30;
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;

// The last end-of-directory record whose comment runs to the tail's end.
std::optional<std::size_t> EndOfDirectory(ByteSpan tail) {
  if (tail.size() < kEndOfDirectoryBytes) return std::nullopt;
  // The scan runs from the last offset where 22 bytes fit down to 0. The comment length at +20
  // must end exactly at the tail's end, so a signature inside data does not count. For a 1000-byte
  // tail with no comment, the record sits at 978.
  for (std::size_t at = tail.size() - kEndOfDirectoryBytes + 1; at-- > 0;) {
    if (Le32(&tail[at]) == kEndOfDirectory && at + kEndOfDirectoryBytes + Le16(&tail[at + 20]) == tail.size())
      return at;
  }
  return std::nullopt;
}

// The text of the first element of that qualified name ("dc:title"), its
// entities decoded; empty when there is none.
std::string ElementText(std::string_view xml, std::string_view name) {
  // The name must be followed by '>' or whitespace, so "<dc:titleX" is passed over and searching
  // resumes after it.
  const std::string open = "<" + std::string(name);
  std::size_t at = 0;
  while ((at = xml.find(open, at)) != std::string_view::npos) {
    const std::size_t after = at + open.size();
    if (after < xml.size() && (xml[after] == '>' || xml[after] == ' ' || xml[after] == '\t' ||
                               xml[after] == '\r' || xml[after] == '\n'))
      break;
    at = after;
  }
  if (at == std::string_view::npos) return {};
  const std::size_t tagEnd = xml.find('>', at);
  // A self-closing element such as "<dc:title/>" has no text. tagEnd is past at, so tagEnd - 1
  // stays in range.
  if (tagEnd == std::string_view::npos || xml[tagEnd - 1] == '/') return {};
  const std::size_t close = xml.find("</" + std::string(name), tagEnd);
  if (close == std::string_view::npos) return {};
  const std::string_view raw = xml.substr(tagEnd + 1, close - tagEnd - 1);
  std::string text;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '&') {
      text += raw[i];
      continue;
    }
    const std::size_t semicolon = raw.find(';', i);
    // An '&' with no ';' within 10 characters is kept as it stands.
    if (semicolon == std::string_view::npos || semicolon - i > 10) {
      text += raw[i];
      continue;
    }
    const std::string_view entity = raw.substr(i + 1, semicolon - i - 1);
    // Unknown named entities are dropped whole, since i still jumps to the semicolon.
    if (entity == "amp") text += '&';
    else if (entity == "lt") text += '<';
    else if (entity == "gt") text += '>';
    else if (entity == "quot") text += '"';
    else if (entity == "apos") text += '\'';
    else if (entity.size() > 1 && entity[0] == '#') {
      const bool hex = entity[1] == 'x';
      // "&#233;" is read as decimal and "&#xE9;" as hex. Code 0, codes above 0xFFFF and unparsable
      // numbers add nothing.
      const unsigned long code = std::strtoul(std::string(entity.substr(hex ? 2 : 1)).c_str(), nullptr, hex ? 16 : 10);
      if (code > 0 && code < 0x10000) text += Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(code)));
    }
    i = semicolon;
  }
  return TrimmedText(text);
}

}  // namespace

std::optional<ZipMember> FindZipMember(ByteSpan tail, uint64_t tailOffset, std::string_view name) {
  const auto end = EndOfDirectory(tail);
  if (!end) return std::nullopt;
  const uint16_t entries = Le16(&tail[*end + 10]);
  const uint64_t directoryOffset = Le32(&tail[*end + 16]);
  // The directory offset counts from the package start. It must fall inside tail and before the
  // end record: with tailOffset 10000 and offset 12000, reading starts 2000 bytes in.
  if (directoryOffset < tailOffset || directoryOffset - tailOffset >= *end) return std::nullopt;
  std::size_t at = static_cast<std::size_t>(directoryOffset - tailOffset);
  // Reading stops at the declared entry count, or when a 46-byte fixed part would reach the end
  // record.
  for (uint32_t i = 0; i < entries && at + kDirectoryEntryBytes <= *end; ++i) {
    if (Le32(&tail[at]) != kDirectoryEntry) return std::nullopt;
    const std::size_t nameBytes = Le16(&tail[at + 28]);
    // An entry is 46 fixed bytes plus its name, extra and comment lengths, read at +28, +30 and
    // +32.
    const std::size_t entryBytes = kDirectoryEntryBytes + nameBytes + Le16(&tail[at + 30]) + Le16(&tail[at + 32]);
    // Only the name is checked against the end. The loop condition then bounds the next entry's
    // fixed part.
    if (at + kDirectoryEntryBytes + nameBytes > *end) return std::nullopt;
    const std::string_view entryName(reinterpret_cast<const char*>(&tail[at + kDirectoryEntryBytes]), nameBytes);
    if (entryName == name) {
      ZipMember member;
      // The method is at +10, the compressed size at +20 and the local header offset at +42. That
      // offset counts from the package start, so the caller must read the bytes there.
      member.method = Le16(&tail[at + 10]);
      member.compressedSize = Le32(&tail[at + 20]);
      member.localHeaderOffset = Le32(&tail[at + 42]);
      return member;
    }
    at += entryBytes;
  }
  return std::nullopt;
}

std::string ZipMemberText(ByteSpan bytes, const ZipMember& member, std::size_t maxBytes) {
  if (bytes.size() < kLocalHeaderBytes || Le32(bytes.data()) != kLocalHeader) return {};
  // The local header's own name and extra lengths, at +26 and +28, place the data. They can differ
  // from the central directory's.
  const uint64_t dataStart = kLocalHeaderBytes + uint64_t{Le16(&bytes[26])} + Le16(&bytes[28]);
  if (dataStart > bytes.size()) return {};
  const ByteSpan data = bytes.subspan(static_cast<std::size_t>(dataStart),
                                   static_cast<std::size_t>(std::min<uint64_t>(member.compressedSize, bytes.size() - dataStart)));
  if (member.method == kStored) return std::string(data.begin(), data.begin() + std::min(data.size(), maxBytes));
  if (member.method != kDeflated) return {};
  std::string text(maxBytes, '\0');
  z_stream stream {};
  // Negative window bits select raw deflate with no zlib header, which is how ZIP stores members.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return {};
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(text.data());
  stream.avail_out = static_cast<uInt>(text.size());
  // A single call into a maxBytes buffer never yields more than maxBytes. Z_BUF_ERROR means the
  // output filled up or the input ran out.
  const int status = inflate(&stream, Z_FINISH);
  // total_out trims the buffer to what was actually inflated.
  text.resize(stream.total_out);
  inflateEnd(&stream);
  // A part cut short still gives what it holds; a corrupt one gives nothing.
  return status == Z_STREAM_END || status == Z_BUF_ERROR || status == Z_OK ? text : std::string();
}

bool ReadPackageXmlDetails(std::string_view xml, FileDetails* details) {
  const std::string title = ElementText(xml, "dc:title");
  std::string modified = NormalDateText(ElementText(xml, "dcterms:modified"));
  // dcterms:modified comes from OOXML core properties; dc:date serves ODF meta.xml.
  if (modified.empty()) modified = NormalDateText(ElementText(xml, "dc:date"));
  if (!title.empty()) details->title = title;
  if (!modified.empty()) details->modified = modified;
  return !title.empty() || !modified.empty();
}

}  // namespace pellmoor
