#pragma once
// Text forms shared by the readers of file details: the encodings that tags
// and properties use, and their dates in the one form a list shows.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pellmoor {

std::string Latin1ToUtf8(std::span<const uint8_t> bytes);
std::string Utf16BytesToUtf8(std::span<const uint8_t> bytes, bool bigEndian);
// Leading and trailing blanks and zeros dropped; the text ends at an inner zero.
std::string TrimmedText(std::string_view text);
// "YYYY-MM-DD HH:MM:SS" from EXIF's "YYYY:MM:DD HH:MM:SS", ISO 8601
// ("2021-05-04T10:11:12Z") or PDF's "D:20210504101112"; as much of it as the
// source gives (at least the day), empty when it is no date.
std::string NormalDateText(std::string_view text);

}  // namespace pellmoor
