// Names from disk as path components: nothing may lead outside the output folder.
#include <gtest/gtest.h>

#include "engine/safe_name.h"

namespace pellmoor {
namespace {

TEST(MakeSafeFileNameTest, NamesThatCouldLeaveTheFolderAreDefused) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"report.pdf", "report.pdf"},
      {"..", "_.."},
      {".", "_."},
      {"", "_"},
      {"../../etc/passwd", ".._.._etc_passwd"},
      {"a\\b", "a_b"},
      {std::string("nul\0byte", 8), "nul_byte"},
      {"tab\there\x7f", "tab_here_"},
      {"Grüße 日本.txt", "Grüße 日本.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeSafeFileName(c.in), c.out) << c.in;
}

TEST(MakeSafeFileNameTest, LongNamesAreCutAtACharacterBoundary) {
  std::string name;
  for (int i = 0; i < 100; ++i) name += "日";  // 3 bytes each
  const std::string safe = MakeSafeFileName(name);
  EXPECT_LE(safe.size(), 255u);
  EXPECT_EQ(safe.size() % 3, 0u);
  EXPECT_EQ(MakeSafeFileName(std::u16string(u"..")), u"_..");
}

}  // namespace
}  // namespace pellmoor
