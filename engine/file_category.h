#pragma once
// Extension and category rules: what a name's extension is, which category
// list holds it, and which recovery folder a file belongs to. Listing,
// preview and recovery all ask here, so a file is a picture everywhere or
// nowhere.

#include <string_view>

namespace pellmoor {

// The text after the last "." of a name; empty when there is none (a name
// ending in "." has no extension either).
std::string_view ExtensionOf(std::string_view utf8Name);

// Whether a "|"-joined text of "*.ext" items holds an item "*.<extension>":
// whole extensions, compared without ASCII case ("JPG" is held, "jp" and ""
// are not). The one membership rule of every extension list.
bool PatternListHolds(std::u16string_view patterns, std::string_view extension);

// The lists of category_patterns.h.
enum class CategoryList { kPicture, kAudio, kVideo, kDocument, kOffice, kArchive };

// PatternListHolds for one of those lists, split once.
bool CategoryListHolds(CategoryList list, std::string_view extension);

// "photo", "audio", "video", "document", "archive" or "others", tried in that
// order ("rm" is audio and video: audio wins). A name without an extension is
// "others".
const char* CategoryFolderOf(std::string_view utf8Name);

}  // namespace pellmoor
