#include "engine/file_category.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "engine/category_patterns.h"
#include "engine/text_format.h"

namespace pellmoor {

namespace {

std::u16string_view PatternsOf(CategoryList list) {
  switch (list) {
    case CategoryList::kPicture: return PicturePatterns;
    case CategoryList::kAudio: return AudioPatterns;
    case CategoryList::kVideo: return VideoPatterns;
    case CategoryList::kDocument: return DocumentPatterns;
    case CategoryList::kOffice: return OfficePatterns;
    case CategoryList::kArchive: return ArchivePatterns;
  }
  return {};
}

// The lower-cased extensions of one list, split once.
std::unordered_set<std::string> ExtensionsOf(std::u16string_view patterns) {
  std::unordered_set<std::string> extensions;
  std::size_t start = 0;
  while (start < patterns.size()) {
    std::size_t end = patterns.find(u'|', start);
    if (end == std::u16string_view::npos) end = patterns.size();
    const std::u16string_view item = patterns.substr(start, end - start);
    if (item.size() > 2 && item.substr(0, 2) == u"*.") {
      std::string extension;
      for (char16_t c : item.substr(2)) extension += static_cast<char>(LowerAscii(c));  // the lists are ASCII
      extensions.insert(std::move(extension));
    }
    start = end + 1;
  }
  return extensions;
}

const std::unordered_set<std::string>& SetOf(CategoryList list) {
  static const std::unordered_set<std::string> sets[] = {
      ExtensionsOf(PatternsOf(CategoryList::kPicture)), ExtensionsOf(PatternsOf(CategoryList::kAudio)),
      ExtensionsOf(PatternsOf(CategoryList::kVideo)),   ExtensionsOf(PatternsOf(CategoryList::kDocument)),
      ExtensionsOf(PatternsOf(CategoryList::kOffice)),  ExtensionsOf(PatternsOf(CategoryList::kArchive)),
  };
  return sets[static_cast<int>(list)];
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
    if (item.size() == lower.size() + 2 && item.substr(0, 2) == u"*." &&
        std::equal(lower.begin(), lower.end(), item.begin() + 2,
                   [](char c, char16_t u) { return static_cast<unsigned char>(c) == LowerAscii(u); }))
      return true;
    start = end + 1;
  }
  return false;
}

bool CategoryListHolds(CategoryList list, std::string_view extension) {
  if (extension.empty()) return false;
  return SetOf(list).count(LowerAscii(extension)) != 0;
}

const char* CategoryFolderOf(std::string_view utf8Name) {
  struct Folder {
    CategoryList list;
    const char* name;
  };
  static constexpr Folder kFolders[] = {
      {CategoryList::kPicture, "photo"},   {CategoryList::kAudio, "audio"},
      {CategoryList::kVideo, "video"},     {CategoryList::kOffice, "document"},
      {CategoryList::kArchive, "archive"},
  };
  const std::string_view extension = ExtensionOf(utf8Name);
  for (const Folder& folder : kFolders)
    if (CategoryListHolds(folder.list, extension)) return folder.name;
  return "others";
}

}  // namespace pellmoor
