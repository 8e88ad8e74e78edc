/*
 * Converts between UTF-8, UTF-16 and a settable OEM code page, turning bad input into U+FFFD
 * instead of dropping it. The UTF paths decode one code point at a time with DecodeUtf8 and encode
 * with AppendUtf8. OemToUtf8 reads the code page name under g_oemMutex, which SetOemCodePage
 * changes, and converts through iconv. Utf8PrefixLength cuts UTF-8 text on a character boundary.
 */
#include "platform/codepage.h"

#include <iconv.h>

#include <mutex>

namespace pellmoor {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point starting at utf8[i]; advances i. Overlong forms,
// surrogates and values past U+10FFFF are rejected as invalid.
char32_t DecodeUtf8(std::string_view s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) { ++i; return b0; }
  int extra;
  char32_t cp;
  char32_t minimum;
  // The lead byte gives the count of continuation bytes and the smallest value that length may
  // encode; a bare continuation byte or 0xF8 and above is replaced at once.
  if ((b0 & 0xE0) == 0xC0) { extra = 1; cp = b0 & 0x1F; minimum = 0x80; }
  else if ((b0 & 0xF0) == 0xE0) { extra = 2; cp = b0 & 0x0F; minimum = 0x800; }
  else if ((b0 & 0xF8) == 0xF0) { extra = 3; cp = b0 & 0x07; minimum = 0x10000; }
  else { ++i; return kReplacement; }
  for (int k = 1; k <= extra; ++k) {
    // For a truncated or broken sequence, i moves past the lead byte and the good continuation
    // bytes only, so the offending byte starts the next decode; E2 82 41 gives U+FFFD then 'A'.
    if (i + k >= s.size() || (byte(i + k) & 0xC0) != 0x80) { i += k; return kReplacement; }
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  i += extra + 1;
  // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80, so it becomes U+FFFD.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::mutex g_oemMutex;
std::string g_oemCodePage = "CP437";

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = DecodeUtf8(utf8, i);
    // Code points above the BMP become a surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving
    // 0xD800+0x3D = D83D and 0xDC00+0x200 = DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    // A high surrogate is joined only with a low one directly after it; any other surrogate
    // becomes U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

std::size_t Utf16Length(const char16_t* text) {
  std::size_t n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

void SetOemCodePage(const std::string& iconvName) {
  std::lock_guard lock(g_oemMutex);
  g_oemCodePage = iconvName;
}

std::string OemToUtf8(std::string_view oem) {
  bool ascii = true;
  for (unsigned char c : oem) ascii = ascii && c < 0x80;
  // Pure ASCII text is returned unchanged without opening iconv.
  if (ascii) return std::string(oem);

  std::string codePage;
  {
    std::lock_guard lock(g_oemMutex);
    // The name is copied out so the lock is not held during the conversion.
    codePage = g_oemCodePage;
  }
  std::string out;
  iconv_t cd = iconv_open("UTF-8", codePage.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // No converter: keep ASCII and mark the rest, so the name stays valid UTF-8.
    for (unsigned char c : oem) {
      if (c < 0x80) out += static_cast<char>(c);
      else AppendUtf8(out, kReplacement);
    }
    return out;
  }
  // Byte by byte, so that an unmapped byte costs one replacement character only.
  for (unsigned char c : oem) {
    if (c < 0x80) { out += static_cast<char>(c); continue; }
    char in[1] = {static_cast<char>(c)};
    char buf[8];
    char* inPtr = in;
    char* outPtr = buf;
    std::size_t inLeft = 1, outLeft = sizeof buf;
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
      AppendUtf8(out, kReplacement);
    else
      out.append(buf, outPtr);
    // Resetting the converter's state after each byte keeps one byte's failure from affecting the
    // next.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return out;
}

std::size_t Utf8PrefixLength(std::string_view utf8, std::size_t maxBytes) {
  if (utf8.size() <= maxBytes) return utf8.size();
  std::size_t n = maxBytes;
  // Step back over continuation bytes to the start of the cut character.
  while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) --n;
  return n;
}

}  // namespace pellmoor
