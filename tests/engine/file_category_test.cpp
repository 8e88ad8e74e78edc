#include <gtest/gtest.h>

#include "engine/file_category.h"

namespace pellmoor {
namespace {

TEST(FileCategory, FolderFollowsTheFirstListHoldingTheWholeExtension) {
  struct Case {
    const char* name;
    const char* folder;
  };
  const Case cases[] = {
      {"Beach.JPG", "photo"},   {"a.b.png", "photo"},     {"song.rm", "audio"},
      {"clip.rmvb", "video"},   {"clip.mkv", "video"},    {"letter.docx", "document"},
      {"notes.txt", "document"}, {"backup.7z", "archive"}, {"README", "others"},
      {"odd.p", "others"},      {"trailing.", "others"},  {"script.sh", "document"},
      {"macro.bas", "others"},  {"photo.webp", "photo"},  {"song.flac", "audio"},
      {"logs.xz", "archive"},
      {"beach.jpe", "photo"},   {"BEACH.JPE", "photo"},   {"odd.jp", "others"},
  };
  for (const auto& c : cases) EXPECT_STREQ(CategoryFolderOf(c.name), c.folder) << c.name;
}

}  // namespace
}  // namespace pellmoor
