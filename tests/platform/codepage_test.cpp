/*
 * Checks the conversions used for names: UTF-8 to UTF-16 and back, U+FFFD for broken input, OEM
 * code page bytes decoded under a switchable page, and trimming UTF-8 to a byte limit without
 * cutting a character.
 */
#include <gtest/gtest.h>

#include "platform/codepage.h"

namespace pellmoor {
namespace {

TEST(Codepage, Utf8AndUtf16RoundTripIncludingSurrogatePairs) {
  const std::string texts[] = {"plain.txt", "Grüße.doc", "日本語のファイル.jpg", "emoji 😀.png", ""};
  for (const auto& text : texts) EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text) << text;
  // The emoji lies above U+FFFF, so it must become a surrogate pair of two code units.
  EXPECT_EQ(Utf8ToUtf16("😀"), std::u16string({0xD83D, 0xDE00}));
}

TEST(Codepage, BrokenInputBecomesReplacementCharacters) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"a\xFF" "b", u"a\uFFFDb"},           // a byte that starts nothing
      {"\xC3", u"\uFFFD"},                  // cut short at the end
      {"\xC0\xAF", u"\uFFFD"},              // overlong "/" must not become a separator
      {"\xED\xA0\x80", u"\uFFFD"},          // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD"},      // past U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
  // A lone high surrogate at the end becomes the three UTF-8 bytes of U+FFFD.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'x', 0xD800}), "x\xEF\xBF\xBD");
}

TEST(Codepage, OemShortNamesDecodeToUtf8) {
  EXPECT_EQ(OemToUtf8("README  TXT"), "README  TXT");
  EXPECT_EQ(OemToUtf8("\x81" "BER"), "üBER");   // cp437
  EXPECT_EQ(OemToUtf8("\xE1"), "ß");
  // The page set here outlasts the call, so the test restores CP437 before it ends.
  SetOemCodePage("CP866");
  EXPECT_EQ(OemToUtf8("\x80"), "А");
  SetOemCodePage("CP437");
}

TEST(Codepage, PrefixNeverSplitsACharacter) {
  const std::string text = "ab日本";  // 2 + 3 + 3 bytes
  EXPECT_EQ(Utf8PrefixLength(text, 100), text.size());
  EXPECT_EQ(Utf8PrefixLength(text, 5), 5u);
  // A limit of 4 would cut into the three bytes of 日, so only "ab" fits; 7 likewise stops after 日
  // at 5.
  EXPECT_EQ(Utf8PrefixLength(text, 4), 2u);
  EXPECT_EQ(Utf8PrefixLength(text, 7), 5u);
}

}  // namespace
}  // namespace pellmoor
