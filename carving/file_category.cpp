/*
 * Sorts a file name into a folder by its extension. The text after the last dot is lowercased and
 * looked up as a whole "*.ext" item in each category's pattern list. Names with no dot, or whose
 * extension no list holds, go to "others".
 */
#include "carving/file_category.h"

#include <string>

#include "carving/category_patterns.h"

namespace pellmoor {

bool ListHoldsExtension(std::u16string_view patterns, std::string_view extension) {
  if (extension.empty()) return false;
  // Whole items only: the extension "p" is not a picture because "*.png" holds ".p".
  std::u16string item = u"*.";
  for (char c : extension) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) return false;  // no list holds non-ASCII extensions
    // Only ASCII capitals are folded, so "JPG" builds the item "*.jpg".
    item += static_cast<char16_t>(u >= 'A' && u <= 'Z' ? u + 32 : u);
  }
  std::size_t pos = 0;
  while ((pos = patterns.find(item, pos)) != std::u16string_view::npos) {
    const std::size_t end = pos + item.size();
    // A hit counts only when a '|' or the list's edge lies on both sides, so "*.jp" found inside
    // "*.jpg|" fails on the 'g' that follows.
    if ((pos == 0 || patterns[pos - 1] == u'|') && (end == patterns.size() || patterns[end] == u'|'))
      return true;
    pos = end;
  }
  return false;
}

const char* CategoryFolderOf(std::string_view utf8Name) {
  const std::size_t dot = utf8Name.rfind('.');
  if (dot == std::string_view::npos) return "others";
  const std::string_view extension = utf8Name.substr(dot + 1);
  struct Category {
    std::u16string_view list;
    const char* folder;
  };
  static constexpr Category kCategories[] = {
      {PicturePatterns, "photo"},   {AudioPatterns, "audio"},     {VideoPatterns, "video"},
      {OfficePatterns, "document"}, {ArchivePatterns, "archive"},
  };
  // The lists are tried in this order, so an extension held by two lists gets the earlier folder.
  for (const auto& c : kCategories)
    if (ListHoldsExtension(c.list, extension)) return c.folder;
  return "others";
}

}  // namespace pellmoor
