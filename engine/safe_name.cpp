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
    if (dot != std::string::npos && name.size() - dot <= 16) extension = name.substr(dot);
    const std::size_t keep = Utf8PrefixLength(name, kMaxComponentBytes - extension.size());
    name = name.substr(0, keep) + extension;
  }
  return name;
}

}  // namespace pellmoor
