/*
 * Turns names from disk into single path components and settles clashes: FirstFreeName asks
 * taken() about the name itself, then about NumberedName's name(1), name(2), ... until one is
 * free.
 */
#include "engine/safe_name.h"

#include "platform/codepage.h"

namespace pellmoor {

namespace {
constexpr std::size_t kMaxComponentBytes = 255;
}

std::string MakeSafeFileName(std::string_view utf8Name) {
  // A round trip through UTF-16 replaces every invalid sequence.
  std::string name = Utf16ToUtf8(Utf8ToUtf16(utf8Name));
  for (char& c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '/' || c == '\\') c = '_';
  }
  if (name.empty() || name == "." || name == "..") return "_";
  if (name.size() > kMaxComponentBytes) {
    const std::size_t dot = name.rfind('.');
    std::string extension;
    // An extension is kept only when it is at most 16 bytes with its dot; the stem is then cut so
    // that stem plus extension fit in 255 bytes.
    if (dot != std::string::npos && name.size() - dot <= 16) extension = name.substr(dot);
    const std::size_t keep = Utf8PrefixLength(name, kMaxComponentBytes - extension.size());
    name = name.substr(0, keep) + extension;
  }
  return name;
}

std::string NumberedName(std::string_view name, int n) {
  const std::size_t dot = name.rfind('.');
  // A dot at 0 means no extension: ".profile" gives ".profile(1)", while "a.tar.gz" gives
  // "a.tar(1).gz".
  const std::size_t cut = dot == std::string_view::npos || dot == 0 ? name.size() : dot;
  std::string numbered(name.substr(0, cut));
  numbered += "(" + std::to_string(n) + ")";
  numbered += name.substr(cut);
  return numbered;
}

std::string FirstFreeName(std::string_view name, const std::function<bool(const std::string&)>& taken) {
  std::string candidate(name);
  for (int n = 1; taken(candidate); ++n) candidate = NumberedName(name, n);
  return candidate;
}

}  // namespace pellmoor
