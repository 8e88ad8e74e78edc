/*
 * Text helpers shared by the engine and the command line. Sizes and durations are built with
 * snprintf into a byte buffer and then widened to UTF-16 one character at a time. Narrow text
 * converts to and from UTF-16 through the codepage layer. Small in-place edits work on C strings.
 * None of the functions share any state.
 */
#include "carving/text_format.h"

#include <cstdio>
#include <cstring>

#include "platform/codepage.h"
#include "platform/os_error.h"

namespace pellmoor {

namespace {

// Widens each byte to one char16_t with no decoding, so the result is only right for ASCII, which
// is all the formatters below produce.
std::u16string Ascii16(const char* text) {
  std::u16string out;
  for (const char* p = text; *p; ++p) out += static_cast<char16_t>(static_cast<unsigned char>(*p));
  return out;
}

}  // namespace

std::u16string FormatSize(int64_t bytes) {
  struct Unit {
    double divisor;
    const char* suffix;
  };
  // Tried from largest to smallest, so the first divisor the size reaches picks the unit; e.g.
  // 1536 bytes reaches only 1024 and prints "1.50 KB".
  static const Unit kUnits[] = {
      {1099511627776.0, " TB"}, {1073741824.0, " GB"}, {1048576.0, " MB"}, {1024.0, " KB"}};
  char buf[64];
  for (const auto& unit : kUnits) {
    if (static_cast<double>(bytes) >= unit.divisor) {
      std::snprintf(buf, sizeof buf, "%.2f%s", static_cast<double>(bytes) / unit.divisor, unit.suffix);
      return Ascii16(buf);
    }
  }
  // Sizes below 1024, and any negative size, print as a raw byte count.
  std::snprintf(buf, sizeof buf, "%lld Bytes", static_cast<long long>(bytes));
  return Ascii16(buf);
}

std::u16string FormatDuration(int64_t seconds) {
  char buf[64];
  if (seconds >= 3600) {
    const long long hours = seconds / 3600;
    std::snprintf(buf, sizeof buf, "%lld Hour %lld Min", hours,
                  static_cast<long long>((seconds - hours * 3600) / 60));
  } else if (seconds >= 60) {
    std::snprintf(buf, sizeof buf, "%lld Min %lld Sec", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  } else {
    std::snprintf(buf, sizeof buf, "%lld Sec", static_cast<long long>(seconds));
  }
  return Ascii16(buf);
}

// Only path[0] through path[size-2] are scanned, so a trailing separator is not counted: "a/b/"
// counts 1. The return value is always 0.
int CountPathSeparators(const std::u16string& path, int32_t* count) {
  *count = 0;
  for (std::size_t i = 0; i + 1 < path.size(); ++i)
    if (path[i] == u'\\' || path[i] == u'/') ++*count;
  return 0;
}

int AnsiToWide(const char* ansi, char16_t* out, int capacity) {
  if (!ansi || !out || capacity <= 0) return kErrorInvalidParameter;
  const std::u16string wide = Utf8ToUtf16(ansi);
  // The buffer needs room for the terminator too; when it is short, nothing is written.
  if (wide.size() + 1 > static_cast<std::size_t>(capacity)) return kErrorInsufficientBuffer;
  std::memcpy(out, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
  return kErrorSuccess;
}

std::string WideToAnsi(const char16_t* wide) {
  if (!wide) return {};
  return Utf16ToUtf8(std::u16string_view(wide, Utf16Length(wide)));
}

// Clears spaces backwards from position-1 and returns the index of the last non-space character,
// or -1 when every character was a space.
int TrimTrailingSpaces(char* buffer, int position) {
  int i = position - 1;
  while (i >= 0 && buffer[i] == ' ') buffer[i--] = 0;
  return i;
}

void LowerAsciiInPlace(char* text) {
  // 32 is the ASCII distance from 'A' to 'a'; every other byte, non-ASCII ones included, is left
  // as it is.
  for (char* p = text; *p; ++p)
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p + 32);
}

}  // namespace pellmoor
