#pragma once
// The one table of file types: every format the program names, with its
// category and extensions. Listing, the type tree, the type filters, preview
// and recovery all take an extension's category from here (through
// file_category.h), so a file is a picture everywhere or nowhere. A new format
// is one more row.

#include <span>
#include <string_view>

namespace pellmoor {

// The categories in the order they are tried, shown and offered: "rm" is held
// by an audio and a video format, and files as audio.
enum class FileCategory : int { kPhoto = 0, kAudio, kVideo, kDocument, kArchive, kOther };
inline constexpr int kFileCategoryCount = 6;

struct FileFormat {
  std::string_view caption;     // format name and patterns: "JPEG (*.jpg, *.jpeg, *.jpe)"
  std::string_view extensions;  // "|"-joined, lower case: "jpg|jpeg|jpe"
  FileCategory category = FileCategory::kOther;
};

// Every row, grouped by category in category order.
std::span<const FileFormat> FileFormats();
// The rows of one category; none for kOther, which is every other extension.
std::span<const FileFormat> FileFormatsOf(FileCategory category);

}  // namespace pellmoor
