#pragma once
// Data without a better view shown as text, one character per byte.

#include <cstddef>
#include <cstdint>
#include <string>

namespace pellmoor {

// Every byte becomes the character of the same code (0 to 255), a zero byte
// becomes "."; a line break follows every 1024 bytes and ends the text.
std::u16string BytesAsText(const uint8_t* data, std::size_t size);

// The first 8192 bytes of a file as BytesAsText; 0 or the read status.
int FileHeadAsText(const std::string& path, std::u16string* text);

}  // namespace pellmoor
