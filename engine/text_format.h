#pragma once
// Small text routines shared by the engines and the front ends.

#include <cstdint>
#include <string>
#include <string_view>

namespace pellmoor {

std::u16string FormatSize(int64_t bytes);        // "1.50 KB", "1023 Bytes"
std::u16string FormatDuration(int64_t seconds);  // "1 Hour 2 Min", "2 Min 5 Sec", "7 Sec"
// Separators ("\" and "/") of all characters but the last; returns 0.
int CountPathSeparators(const std::u16string& path, int32_t* count);
// UTF-8 ("ANSI") to UTF-16 into a buffer of capacity characters (with its zero).
int AnsiToWide(const char* ansi, char16_t* out, int capacity);
std::string WideToAnsi(const char16_t* wide);
// Replaces trailing spaces before position by zeros; index of the last byte kept, -1 if none.
int TrimTrailingSpaces(char* buffer, int position);

// ASCII lower-casing, the only case folding names and extensions get: bytes
// and code units outside A-Z stay as they are (UTF-8 sequences are untouched).
constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
constexpr char16_t LowerAscii(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}
std::string LowerAscii(std::string_view text);
void LowerAsciiInPlace(char* text);

}  // namespace pellmoor
