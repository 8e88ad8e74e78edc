#include "engine/file_category.h"

#include <string>
#include <unordered_map>

#include "engine/category_patterns.h"

namespace pellmoor {

namespace {

// Lower-cased extension -> folder, built once from the lists in the order
// photo, audio, video, document, archive, so the first list holding an
// extension wins ("rm" is audio).
const std::unordered_map<std::string, const char*>& CategoryTable() {
  static const auto table = [] {
    std::unordered_map<std::string, const char*> map;
    struct Category {
      std::u16string_view list;
      const char* folder;
    };
    const Category categories[] = {
        {PicturePatterns, "photo"},   {AudioPatterns, "audio"},     {VideoPatterns, "video"},
        {OfficePatterns, "document"}, {ArchivePatterns, "archive"},
    };
    for (const auto& c : categories) {
      std::size_t start = 0;
      while (start < c.list.size()) {
        std::size_t end = c.list.find(u'|', start);
        if (end == std::u16string_view::npos) end = c.list.size();
        const std::u16string_view item = c.list.substr(start, end - start);
        if (item.size() > 2 && item.substr(0, 2) == u"*.")
          map.emplace(std::string(item.begin() + 2, item.end()), c.folder);  // the lists are ASCII
        start = end + 1;
      }
    }
    return map;
  }();
  return table;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

}  // namespace

const char* CategoryFolderOf(std::string_view utf8Name) {
  const std::size_t dot = utf8Name.rfind('.');
  if (dot == std::string_view::npos) return "others";
  // Whole extensions only: "p" is no picture although "*.png" holds ".p".
  const auto& table = CategoryTable();
  const auto it = table.find(LowerAscii(utf8Name.substr(dot + 1)));
  return it == table.end() ? "others" : it->second;
}

}  // namespace pellmoor
