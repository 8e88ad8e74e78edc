/*
 * Formats byte counts and durations as UTF-16 text, counts path separators, converts between UTF-8
 * and UTF-16 buffers, trims trailing spaces and lower-cases ASCII. The two formatters build ASCII
 * text with snprintf in a 64-byte buffer and widen it through Ascii.
 */
#include "engine/text_format.h"

#include <algorithm>
#include <cstdio>

#include "platform/codepage.h"
#include "platform/os_error.h"

namespace pellmoor {

namespace {

// Widens each byte to one code unit without decoding, so it is meant only for ASCII text such as
// the snprintf output here.
std::u16string Ascii(const char* text) {
  std::u16string out;
  for (; *text; ++text) out += static_cast<char16_t>(static_cast<unsigned char>(*text));
  return out;
}

}  // namespace

std::u16string FormatSize(int64_t bytes) {
  struct Unit {
    int64_t size;
    const char* name;
  };
  // Largest unit first, so the first unit that bytes reaches is used: 1536 skips TB, GB and MB and
  // gives 1536 / 1024 = "1.50 KB". Negative counts fall through to "Bytes".
  static constexpr Unit kUnits[] = {{int64_t{1} << 40, "TB"},
                                    {int64_t{1} << 30, "GB"},
                                    {int64_t{1} << 20, "MB"},
                                    {int64_t{1} << 10, "KB"}};
  char text[64];
  for (const Unit& unit : kUnits) {
    if (bytes >= unit.size) {
      std::snprintf(text, sizeof(text), "%.2f %s",
                    static_cast<double>(bytes) / static_cast<double>(unit.size), unit.name);
      return Ascii(text);
    }
  }
  std::snprintf(text, sizeof(text), "%lld Bytes", static_cast<long long>(bytes));
  return Ascii(text);
}

std::u16string FormatDuration(int64_t seconds) {
  char text[64];
  // 3725 seconds gives 1 hour and (3725 - 3600) / 60 = 2 minutes, "1 Hour 2 Min"; the leftover 5
  // seconds are dropped.
  if (seconds >= 3600) {
    const long long hours = seconds / 3600;
    const long long minutes = (seconds - hours * 3600) / 60;
    std::snprintf(text, sizeof(text), "%lld Hour %lld Min", hours, minutes);
  } else if (seconds >= 60) {
    std::snprintf(text, sizeof(text), "%lld Min %lld Sec", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  } else {
    std::snprintf(text, sizeof(text), "%lld Sec", static_cast<long long>(seconds));
  }
  return Ascii(text);
}

int CountPathSeparators(const std::u16string& path, int32_t* count) {
  int32_t n = 0;
  // The last character is left out so that a trailing separator adds no depth.
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    if (path[i] == u'\\' || path[i] == u'/') ++n;
  }
  if (count) *count = n;
  return 0;
}

int AnsiToWide(const char* ansi, char16_t* out, int capacity) {
  if (ansi == nullptr || out == nullptr || capacity <= 0) return kErrorInvalidParameter;
  const std::u16string wide = Utf8ToUtf16(ansi);
  // The +1 keeps room for the terminating zero; when that does not fit, out is left as an empty
  // string.
  if (wide.size() + 1 > static_cast<std::size_t>(capacity)) {
    out[0] = 0;
    return kErrorInsufficientBuffer;
  }
  std::copy(wide.begin(), wide.end(), out);
  out[wide.size()] = 0;
  return 0;
}

std::string WideToAnsi(const char16_t* wide) {
  if (wide == nullptr) return std::string();
  return Utf16ToUtf8(std::u16string_view(wide, Utf16Length(wide)));
}

int TrimTrailingSpaces(char* buffer, int position) {
  if (buffer == nullptr) return -1;
  // For "ab  " with position 4, indexes 3 and 2 are zeroed and 1 is returned. Position 0, or
  // nothing but spaces, returns -1.
  int i = position - 1;
  for (; i >= 0 && buffer[i] == ' '; --i) buffer[i] = 0;
  return i < 0 ? -1 : i;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

void LowerAsciiInPlace(char* text) {
  if (text == nullptr) return;
  for (; *text; ++text) *text = LowerAscii(*text);
}

}  // namespace pellmoor
