/*
 * Turns tag bytes into trimmed UTF-8, and dates into "YYYY-MM-DD" with an optional " HH:MM:SS".
 * Latin-1 and UTF-16 bytes are first widened to UTF-16 code units, then passed to Utf16ToUtf8.
 */
#include "carving/file_details_text.h"

#include "platform/codepage.h"

namespace pellmoor {

namespace {

bool Digits(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return false;
  for (std::size_t i = at; i < at + count; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

}  // namespace

std::string Latin1ToUtf8(std::span<const uint8_t> bytes) {
  // Each Latin-1 byte equals its code point, so widening byte by byte converts it.
  std::u16string wide(bytes.begin(), bytes.end());
  return Utf16ToUtf8(wide);
}

std::string Utf16BytesToUtf8(std::span<const uint8_t> bytes, bool bigEndian) {
  std::u16string wide;
  wide.reserve(bytes.size() / 2);
  // An odd last byte has no partner and is dropped.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    wide += static_cast<char16_t>(bigEndian ? (bytes[i] << 8) | bytes[i + 1] : bytes[i] | (bytes[i + 1] << 8));
  return Utf16ToUtf8(wide);
}

std::string TrimmedText(std::string_view text) {
  // Text stops at the first zero byte, so zero padding and any later values go.
  text = text.substr(0, text.find('\0'));
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::string NormalDateText(std::string_view text) {
  if (text.starts_with("D:")) {
    // PDF: D:YYYYMMDDHHmmSS, every part after the year optional.
    text.remove_prefix(2);
    if (!Digits(text, 0, 8)) return {};
    // "D:20190305" gives "2019-03-05". "D:201903051423" lacks seconds, so it stays date-only.
    std::string out = std::string(text.substr(0, 4)) + "-" + std::string(text.substr(4, 2)) + "-" +
                      std::string(text.substr(6, 2));
    if (Digits(text, 8, 6))
      out += " " + std::string(text.substr(8, 2)) + ":" + std::string(text.substr(10, 2)) + ":" +
             std::string(text.substr(12, 2));
    return out;
  }
  // EXIF and ISO 8601 differ only in their separators.
  if (!Digits(text, 0, 4) || !Digits(text, 5, 2) || !Digits(text, 8, 2)) return {};
  const char dateSeparator = text[4];
  if ((dateSeparator != ':' && dateSeparator != '-') || text[7] != dateSeparator) return {};
  std::string out = std::string(text.substr(0, 4)) + "-" + std::string(text.substr(5, 2)) + "-" +
                    std::string(text.substr(8, 2));
  // An all-zero date gives nothing rather than a date.
  if (out == "0000-00-00") return {};
  if (text.size() >= 19 && (text[10] == ' ' || text[10] == 'T') && Digits(text, 11, 2) && text[13] == ':' &&
      Digits(text, 14, 2) && text[16] == ':' && Digits(text, 17, 2))
    out += " " + std::string(text.substr(11, 8));
  return out;
}

}  // namespace pellmoor
