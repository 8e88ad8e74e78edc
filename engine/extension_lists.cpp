/*
 * Takes a name's extension and tests it against "|"-joined pattern text by a plain substring
 * search.
 */
#include "engine/extension_lists.h"

namespace pellmoor {

std::string LowerExtensionOf(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string extension(name.substr(dot + 1));
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return extension;
}

bool ExtensionListHolds(std::u16string_view list, std::string_view lowerExtension) {
  if (lowerExtension.empty()) return false;
  std::u16string dotted = u".";
  // Bytes of 0x80 and above never match the ASCII lists.
  for (unsigned char c : lowerExtension) {
    if (c >= 0x80) return false;
    dotted.push_back(static_cast<char16_t>(c));
  }
  return list.find(dotted) != std::u16string_view::npos;
}

}  // namespace pellmoor
