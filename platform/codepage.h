#pragma once
// Text conversions of the Linux layer. UTF-8 is the "ANSI" code page: names are
// stored as UTF-8 in records, and UTF-16 is the wide text of the interfaces.

#include <cstddef>
#include <string>
#include <string_view>

namespace pellmoor {

// UTF-8 to UTF-16. Invalid sequences become U+FFFD so that nothing is lost silently.
std::u16string Utf8ToUtf16(std::string_view utf8);

// UTF-16 to UTF-8. Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// Length of a zero-terminated UTF-16 text.
std::size_t Utf16Length(const char16_t* text);

// Decodes bytes of an OEM code page (FAT short names) to UTF-8 through iconv.
// Bytes below 0x80 are ASCII and pass unchanged. The code page defaults to
// CP437 and can be changed with SetOemCodePage ("CP850", "CP866", ...).
std::string OemToUtf8(std::string_view oem);
void SetOemCodePage(const std::string& iconvName);

// The longest prefix of a UTF-8 text that fits in maxBytes without splitting
// a character, for fixed-size name fields.
std::size_t Utf8PrefixLength(std::string_view utf8, std::size_t maxBytes);

}  // namespace pellmoor
