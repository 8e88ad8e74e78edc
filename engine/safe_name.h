#pragma once
// Names found on disk become parts of output paths only through this, so that
// a hostile name can never lead outside the chosen output folder.

#include <string>
#include <string_view>

namespace pellmoor {

// One path component: "/" and "\" become "_", NUL and control characters "_",
// "." and ".." (and an empty name) become "_"; invalid UTF-8 is replaced; the
// result is at most 255 bytes, cut at a character boundary, keeping the
// extension where it can.
std::string MakeSafeFileName(std::string_view utf8Name);

}  // namespace pellmoor
