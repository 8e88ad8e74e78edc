#include "engine/safe_name.h"

#include "platform/codepage.h"

namespace pellmoor {

namespace {
constexpr std::size_t kMaxComponentBytes = 255;
}

std::string MakeSafeFileName(std::string_view name) {
  std::string safe;
  safe.reserve(name.size() + 1);
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    safe += (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\') ? '_' : c;
  }
  if (safe.empty() || safe == "." || safe == "..") safe.insert(0, "_");
  safe.resize(Utf8PrefixLength(safe, kMaxComponentBytes));
  return safe;
}

std::u16string MakeSafeFileName(std::u16string_view name) {
  return Utf8ToUtf16(MakeSafeFileName(Utf16ToUtf8(name)));
}

}  // namespace pellmoor
