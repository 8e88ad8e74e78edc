// Text formats: RTF, sized by matching its braces to the one that closes the
// first; scripts ("#!" on the first line) and text with another clear start
// (XML, HTML, JSON, vCard, iCalendar), sized as the run of UTF-8 text they
// begin. A text run has no stated end: it ends at the last line
// end before the first byte that text cannot hold, or exactly at that byte
// when only zeros follow it in its sector.

#include "signatures/catalogue_internal.h"
#include "signatures/file_window.h"

namespace pellmoor::catalogue {

namespace {

constexpr uint64_t kTextCap = 64ull << 20;
constexpr uint32_t kMaxShebangLine = 256;
constexpr uint8_t kUtf8Mark[] = {0xEF, 0xBB, 0xBF};

// Text starts that name their format; HTML's are compared ignoring case. A
// JSON object's first key may follow its brace on the next line.
struct TextStart {
  const char* text;
  int code;
  bool anyCase;
};
constexpr TextStart kTextStarts[] = {
    {"<?xml", kTypeXml, false},          {"<!doctype html", kTypeHtml, true},
    {"<html", kTypeHtml, true},          {"{", kTypeJson, false},
    {"BEGIN:VCARD", kTypeVcard, false},  {"BEGIN:VCALENDAR", kTypeIcalendar, false},
};

bool IsTextControl(uint8_t c) { return c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The bytes of one UTF-8 character of text at offset (1 to 4); 0 when the
// bytes there are not text.
uint32_t TextCharBytes(FileWindow& file, uint64_t offset) {
  uint8_t c = 0;
  if (!file.Byte(offset, &c)) return 0;
  if (c < 0x80) return c >= 0x20 && c != 0x7F ? 1 : (IsTextControl(c) ? 1 : 0);
  uint32_t bytes = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
  if (bytes == 0) return 0;
  const uint8_t* p = file.At(offset, bytes);
  if (!p) return 0;
  for (uint32_t i = 1; i < bytes; ++i)
    if ((p[i] & 0xC0) != 0x80) return 0;
  return bytes;
}

// True when the buffer holds nothing but UTF-8 text, up to zeros that fill
// its end (a file shorter than the buffer); a character cut by the buffer's
// end counts as text.
bool IsTextBuffer(const uint8_t* b, uint32_t n) {
  uint32_t end = n;
  while (end > 0 && b[end - 1] == 0) --end;
  for (uint32_t i = 0; i < end;) {
    const uint8_t c = b[i];
    if (c < 0x80) {
      if ((c < 0x20 || c == 0x7F) && !IsTextControl(c)) return false;
      ++i;
      continue;
    }
    const uint32_t bytes = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (bytes == 0) return false;
    for (uint32_t k = 1; k < bytes && i + k < end; ++k)
      if ((b[i + k] & 0xC0) != 0x80) return false;
    i += bytes;
  }
  return true;
}

bool StartsWith(const uint8_t* b, uint32_t n, const TextStart& start) {
  for (uint32_t i = 0; start.text[i]; ++i) {
    if (i >= n) return false;
    const char c = static_cast<char>(b[i]);
    if (c != start.text[i] && !(start.anyCase && c >= 'A' && c <= 'Z' && c - 'A' + 'a' == start.text[i]))
      return false;
  }
  return true;
}

// "{", white space, then the quote of the first key.
bool OpensJsonObject(const uint8_t* b, uint32_t n) {
  uint32_t i = 1;
  while (i < n && (b[i] == ' ' || b[i] == '\t' || b[i] == '\r' || b[i] == '\n')) ++i;
  return i < n && b[i] == '"';
}

// True when the bytes from offset to the end of its sector are all zero.
bool ZerosToSectorEnd(FileWindow& file, uint64_t offset) {
  const uint32_t ss = file.source().sectorSize;
  const uint64_t sectorEnd = (offset / ss + 1) * ss;
  for (uint64_t p = offset; p < sectorEnd; ++p) {
    uint8_t c = 0;
    if (!file.Byte(p, &c)) return true;
    if (c) return false;
  }
  return true;
}

// Where a text run from offset ends, by the rule above.
uint64_t TextRunEnd(FileWindow& file, uint64_t from) {
  uint64_t pos = from;
  uint64_t afterLastLine = 0;
  while (pos < file.limit()) {
    const uint32_t bytes = TextCharBytes(file, pos);
    if (bytes == 0) break;
    uint8_t c = 0;
    file.Byte(pos, &c);
    pos += bytes;
    if (c == '\n') afterLastLine = pos;
  }
  if (ZerosToSectorEnd(file, pos) || afterLastLine == 0) return pos;
  return afterLastLine;
}

}  // namespace

int DetectRtf(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 8 && AtText(b, n, 0, "{\\rtf") ? kTypeRtf : kNoFileType;
}

int DetectScript(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (!b || n < 16 || !AtText(b, n, 0, "#!")) return kNoFileType;
  uint32_t i = 2;
  while (i < n && b[i] == ' ') ++i;
  if (i >= n || b[i] != '/') return kNoFileType;
  for (; i < n && i < kMaxShebangLine; ++i) {
    if (b[i] == '\n') return kTypeScript;
    if (b[i] < 0x20 || b[i] >= 0x7F) return kNoFileType;
  }
  return kNoFileType;
}

// A clear text start, after a UTF-8 byte order mark if any, and nothing but
// text in the buffer: a tag, an object or a record in the middle of binary
// data is no file.
int DetectMarkupText(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (!b || n < 16) return kNoFileType;
  const uint32_t skip = At(b, n, 0, kUtf8Mark, sizeof kUtf8Mark) ? sizeof kUtf8Mark : 0;
  for (const TextStart& start : kTextStarts) {
    if (!StartsWith(b + skip, n - skip, start)) continue;
    if (start.code == kTypeJson && !OpensJsonObject(b + skip, n - skip)) return kNoFileType;
    return IsTextBuffer(b, n) ? start.code : kNoFileType;
  }
  return kNoFileType;
}

uint64_t SizeRtf(CarveSource& source, const uint8_t*, uint32_t) {
  FileWindow file(source, kTextCap);
  uint64_t depth = 0;
  for (uint64_t pos = 0; pos < file.limit(); ++pos) {
    uint8_t c = 0;
    if (!file.Byte(pos, &c) || c == 0) break;
    if (c == '\\') {
      ++pos;  // an escaped brace or backslash is text, not structure
      continue;
    }
    if (c == '{') ++depth;
    if (c != '}' || depth == 0 || --depth != 0) continue;
    // Writers close the last line of the file too.
    uint64_t end = pos + 1;
    uint8_t next = 0;
    if (file.Byte(end, &next) && next == '\r') ++end;
    if (file.Byte(end, &next) && next == '\n') ++end;
    return end;
  }
  source.structureBroken = true;
  return TextRunEnd(file, 0);
}

uint64_t SizeTextRun(CarveSource& source, const uint8_t*, uint32_t) {
  FileWindow file(source, source.maxSize);
  return TextRunEnd(file, 0);
}

namespace {
constexpr DetectorGate kRtfGates[] = {{0, '{'}};
constexpr DetectorGate kScriptGates[] = {{0, '#'}};
constexpr DetectorGate kMarkupTextGates[] = {{0, '<'}, {0, '{'}, {0, 'B'}, {0, 0xEF}};
}  // namespace

extern const CatalogueFormat kRtfFormat{DetectRtf, SizeRtf, kTextCap, kRtfGates};
extern const CatalogueFormat kScriptFormat{DetectScript, SizeTextRun, kTextCap, kScriptGates};
extern const CatalogueFormat kMarkupTextFormat{DetectMarkupText, SizeTextRun, kTextCap,
                                               kMarkupTextGates};

}  // namespace pellmoor::catalogue
