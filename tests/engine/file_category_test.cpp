/*
 * Checks the file-type table. CategoryFolderOf picks a category folder from a name's last
 * extension without regard to case. Each row agrees with its caption and with the pattern lists
 * built from the table. The all-types filter covers every category and ends with the others item.
 * PreviewsAsDocument selects office and archive extensions.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/file_category.h"
#include "engine/file_types.h"

namespace pellmoor {
namespace {

TEST(FileCategory, FolderFollowsTheFirstCategoryHoldingTheWholeExtension) {
  struct Case {
    const char* name;
    const char* folder;
  };
  // Only the whole text after the last dot counts. odd.jp and odd.p go to others although jpg and
  // png are photos, and a trailing dot or no dot also gives others. rm goes to audio although
  // video holds it as well.
  const Case cases[] = {
      {"Beach.JPG", "photo"},   {"a.b.png", "photo"},     {"song.rm", "audio"},
      {"clip.rmvb", "video"},   {"clip.mkv", "video"},    {"letter.docx", "document"},
      {"notes.txt", "document"}, {"backup.7z", "archive"}, {"README", "others"},
      {"odd.p", "others"},      {"trailing.", "others"},  {"script.sh", "document"},
      {"macro.bas", "others"},  {"photo.webp", "photo"},  {"song.flac", "audio"},
      {"logs.xz", "archive"},
      {"beach.jpe", "photo"},   {"BEACH.JPE", "photo"},   {"odd.jp", "others"},
      {"movie.mpg", "video"},   {"MOVIE.MPG", "video"},   {"scan.ppm", "photo"},
      {"layers.xcf", "photo"},  {"table.csv", "others"},  {"x.other", "others"},
  };
  for (const auto& c : cases) EXPECT_STREQ(CategoryFolderOf(c.name), c.folder) << c.name;
}

// The table is the one source: each row names the extensions it holds in its
// caption, holds each once, and no extension is held twice within a category
// (across categories only "rm", which is audio and video).
TEST(FileTypeTable, RowsAreConsistent) {
  // Counts in how many categories each extension occurs, summed over every row of every category.
  std::map<std::string, int> categoriesOf;
  for (int c = 0; c < kFileCategoryCount; ++c) {
    const auto category = static_cast<FileCategory>(c);
    std::map<std::string, int> inCategory;
    for (const FileFormat& format : FileFormatsOf(category)) {
      EXPECT_EQ(format.category, category) << format.caption;
      std::string_view rest = format.extensions;
      while (!rest.empty()) {
        // Takes the text up to the next '|', or all of it when there is none. remove_prefix then
        // drops the item and its separator, and min keeps the last item, which has no '|' after
        // it, from overrunning. For "jpg|jpeg" the first pass yields jpg and leaves "jpeg".
        const std::string extension(rest.substr(0, rest.find('|')));
        rest.remove_prefix(std::min(rest.size(), extension.size() + 1));
        EXPECT_NE(format.caption.find("*." + extension), std::string_view::npos) << format.caption;
        // A second sighting within the same category raises the count to 2, and this check fails.
        EXPECT_EQ(++inCategory[extension], 1) << extension;
        EXPECT_TRUE(CategoryHolds(category, extension)) << extension;
        EXPECT_TRUE(PatternListHolds(CategoryPatterns(category), extension)) << extension;
        ++categoriesOf[extension];
      }
    }
  }
  // kOther has no rows of its own; it stands for whatever no row holds.
  EXPECT_TRUE(FileFormatsOf(FileCategory::kOther).empty());
  for (const auto& [extension, count] : categoriesOf)
    EXPECT_EQ(count, extension == "rm" ? 2 : 1) << extension;
  // An extension held by two categories maps to audio, the first category that holds it. Video
  // still reports holding it, without regard to case.
  EXPECT_EQ(CategoryOfExtension("rm"), FileCategory::kAudio);
  EXPECT_EQ(CategoryOfExtension(""), FileCategory::kOther);
  EXPECT_TRUE(CategoryHolds(FileCategory::kVideo, "RM"));
}

TEST(FileTypeTable, AllTypesFilterListsEveryCategoryAndTheOthers) {
  const std::u16string& all = AllTypesListFilter();
  for (const char* extension : {"jpg", "mp3", "mpg", "docx", "zip", "xcf"})
    EXPECT_TRUE(PatternListHolds(all, extension)) << extension;
  EXPECT_TRUE(PatternListHolds(all, "sh"));  // scripts are documents
  EXPECT_FALSE(PatternListHolds(all, "dat"));
  EXPECT_EQ(all.substr(all.size() - 7), u"|.other");
}

TEST(FileTypeTable, PreviewOpensOfficeFilesAndArchivesAsDocuments) {
  // The match ignores case (DOCX), and an empty extension does not preview as a document.
  for (const char* extension : {"pdf", "DOCX", "rtf", "csv", "zip", "iso"})
    EXPECT_TRUE(PreviewsAsDocument(extension)) << extension;
  for (const char* extension : {"jpg", "txt", "mp3", ""}) EXPECT_FALSE(PreviewsAsDocument(extension)) << extension;
}

}  // namespace
}  // namespace pellmoor
