#pragma once
// Names found on disk become parts of output paths. A name must never lead
// outside the output folder, whatever the disk holds.

#include <string>
#include <string_view>

namespace pellmoor {

// One path component made from a name found on disk (UTF-8): "/" and "\" and
// control characters (NUL included) become "_", a name that is empty, "." or
// ".." becomes "_" followed by itself, and the result is cut at a character
// boundary to 255 bytes (the longest name Linux file systems take).
std::string MakeSafeFileName(std::string_view name);

// The same for UTF-16 names.
std::u16string MakeSafeFileName(std::u16string_view name);

}  // namespace pellmoor
