#pragma once
// Names found on disk become parts of output paths only through this, so that
// a hostile name can never lead outside the chosen output folder.

#include <functional>
#include <string>
#include <string_view>

namespace pellmoor {

// One path component: "/" and "\" become "_", NUL and control characters "_",
// "." and ".." (and an empty name) become "_"; invalid UTF-8 is replaced; the
// result is at most 255 bytes, cut at a character boundary, keeping the
// extension where it can.
std::string MakeSafeFileName(std::string_view utf8Name);

// "name(n).ext": the number goes before the last "."; a name whose only "."
// leads it (".profile") has no extension and gets the number at its end.
std::string NumberedName(std::string_view name, int n);

// The name itself when taken() refuses it, else the first of "name(1).ext",
// "name(2).ext", ... that taken() refuses: how clashes are numbered wherever
// recovered files are written.
std::string FirstFreeName(std::string_view name, const std::function<bool(const std::string&)>& taken);

}  // namespace pellmoor
