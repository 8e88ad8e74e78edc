/*
 * Answers extension and category questions from the format table. An extension-to-category bitmask
 * map and the per-category pattern strings are each built once from FileFormats and FileFormatsOf,
 * and every query reads them. Each category is one bit of a mask, so an extension held by several
 * categories keeps all of them. PatternListHolds matches whole "*.ext" items without ASCII case,
 * unlike a substring search.
 */
#include "engine/file_category.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>

#include "engine/category_patterns.h"
#include "engine/text_format.h"

namespace pellmoor {

namespace {

using CategoryMask = unsigned;

CategoryMask MaskOf(FileCategory category) { return 1u << static_cast<int>(category); }

// Calls visit for each extension of a "|"-joined list.
template <class Visit>
void ForEachExtension(std::string_view extensions, Visit visit) {
  while (!extensions.empty()) {
    const std::size_t bar = extensions.find('|');
    // Empty items, from a leading or doubled "|", are skipped; the last item, which has no bar
    // after it, is the rest of the text.
    if (bar != 0) visit(extensions.substr(0, bar));
    if (bar == std::string_view::npos) break;
    extensions.remove_prefix(bar + 1);
  }
}

// Lower-cased extension -> the categories whose formats hold it, built once.
const std::unordered_map<std::string, CategoryMask>& CategoriesByExtension() {
  // A function-local static: it is built on the first call and then shared by every later lookup.
  static const auto map = [] {
    std::unordered_map<std::string, CategoryMask> m;
    for (const FileFormat& format : FileFormats())
      ForEachExtension(format.extensions, [&](std::string_view e) { m[std::string(e)] |= MaskOf(format.category); });
    return m;
  }();
  return map;
}

CategoryMask CategoriesOf(std::string_view extension) {
  if (extension.empty()) return 0;
  const auto& map = CategoriesByExtension();
  const auto it = map.find(LowerAscii(extension));
  return it == map.end() ? 0 : it->second;
}

std::u16string PatternsOf(FileCategory category) {
  std::u16string patterns;
  for (const FileFormat& format : FileFormatsOf(category))
    ForEachExtension(format.extensions, [&](std::string_view e) {
      if (!patterns.empty()) patterns += u'|';
      patterns += u"*.";
      patterns.append(e.begin(), e.end());  // the table is ASCII
    });
  return patterns;
}

}  // namespace

std::string_view ExtensionOf(std::string_view utf8Name) {
  const std::size_t dot = utf8Name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : utf8Name.substr(dot + 1);
}

bool PatternListHolds(std::u16string_view patterns, std::string_view extension) {
  if (extension.empty()) return false;
  const std::string lower = LowerAscii(extension);
  std::size_t start = 0;
  while (start < patterns.size()) {
    std::size_t end = patterns.find(u'|', start);
    if (end == std::u16string_view::npos) end = patterns.size();
    const std::u16string_view item = patterns.substr(start, end - start);
    // An item matches only when it is exactly "*." plus the extension, so for "jpg" the item
    // "*.jpeg" already fails on length.
    if (item.size() == lower.size() + 2 && item.substr(0, 2) == u"*." &&
        std::equal(lower.begin(), lower.end(), item.begin() + 2,
                   [](char c, char16_t u) { return static_cast<unsigned char>(c) == LowerAscii(u); }))
      return true;
    // Moves past the bar; after the last item, start goes past the end and the loop stops.
    start = end + 1;
  }
  return false;
}

bool CategoryHolds(FileCategory category, std::string_view extension) {
  return (CategoriesOf(extension) & MaskOf(category)) != 0;
}

FileCategory CategoryOfExtension(std::string_view extension) {
  const CategoryMask mask = CategoriesOf(extension);
  for (int c = 0; c < kFileCategoryCount; ++c)
    if (mask & (1u << c)) return static_cast<FileCategory>(c);
  return FileCategory::kOther;
}

const char* CategoryFolderName(FileCategory category) {
  switch (category) {
    case FileCategory::kPhoto: return "photo";
    case FileCategory::kAudio: return "audio";
    case FileCategory::kVideo: return "video";
    case FileCategory::kDocument: return "document";
    case FileCategory::kArchive: return "archive";
    case FileCategory::kOther: break;
  }
  return "others";
}

const char* CategoryFolderOf(std::string_view utf8Name) {
  return CategoryFolderName(CategoryOfExtension(ExtensionOf(utf8Name)));
}

const std::u16string& CategoryPatterns(FileCategory category) {
  static const std::array<std::u16string, kFileCategoryCount> patterns = [] {
    std::array<std::u16string, kFileCategoryCount> all;
    for (int c = 0; c < kFileCategoryCount; ++c) all[c] = PatternsOf(static_cast<FileCategory>(c));
    return all;
  }();
  // Indexed by the enum's value, which must be below kFileCategoryCount.
  return patterns[static_cast<int>(category)];
}

const std::u16string& AllTypesListFilter() {
  static const std::u16string filter = [] {
    std::u16string all;
    for (int c = 0; c < kFileCategoryCount; ++c) {
      const std::u16string& patterns = CategoryPatterns(static_cast<FileCategory>(c));
      // Categories with no patterns add nothing, so the filter never holds an empty item; every
      // added list is followed by "|" before the closing ".other".
      if (!patterns.empty()) all += patterns + u"|";
    }
    return all + u".other";
  }();
  return filter;
}

bool PreviewsAsDocument(std::string_view extension) { return PatternListHolds(DocumentPatterns, extension); }

}  // namespace pellmoor
