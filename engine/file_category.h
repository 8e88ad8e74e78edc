#pragma once
// Extension and category rules: what a name's extension is, which category
// of the file-type table (file_types.h) holds it, and which recovery folder a
// file belongs to. Listing, preview and recovery all ask here, so a file is a
// picture everywhere or nowhere.

#include <string>
#include <string_view>

#include "engine/file_types.h"

namespace pellmoor {

// The text after the last "." of a name; empty when there is none (a name
// ending in "." has no extension either).
std::string_view ExtensionOf(std::string_view utf8Name);

// Whether a "|"-joined text of "*.ext" items holds an item "*.<extension>":
// whole extensions, compared without ASCII case ("JPG" is held, "jp" and ""
// are not). The one membership rule of every extension list.
bool PatternListHolds(std::u16string_view patterns, std::string_view extension);

// Whether a format of the category holds the extension (any case). "rm" is
// held by audio and by video.
bool CategoryHolds(FileCategory category, std::string_view extension);

// The first category, in category order, that holds the extension; kOther
// for none and for the empty extension ("rm" is audio).
FileCategory CategoryOfExtension(std::string_view extension);

// "photo", "audio", "video", "document", "archive" or "others".
const char* CategoryFolderName(FileCategory category);

// The folder of CategoryOfExtension of the name's extension.
const char* CategoryFolderOf(std::string_view utf8Name);

// "*.jpg|*.jpeg|..." of one category, the form listing filters take.
const std::u16string& CategoryPatterns(FileCategory category);

// The listing filter of every file: the patterns of every category and
// ".other" for files of none.
const std::u16string& AllTypesListFilter();

// Whether the preview opens a file of this extension as a document (office
// text, PDF page or archive listing); category_patterns.h has the list.
bool PreviewsAsDocument(std::string_view extension);

}  // namespace pellmoor
