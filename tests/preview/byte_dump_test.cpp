/*
 * Checks the raw-byte preview: each byte becomes a UTF-16 code unit of the same value, zero bytes
 * show as dots, a line break follows every 1024 bytes and ends the text, and files are cut to
 * their first 8192 bytes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/os_error.h"
#include "preview/byte_dump.h"
#include "preview_fixture.h"

namespace pellmoor {
namespace {

std::vector<uint8_t> Bytes(std::size_t n, uint8_t value) { return std::vector<uint8_t>(n, value); }

TEST(ByteDump, ZeroBytesShowAsDotsAndEveryByteKeepsItsCode) {
  const std::vector<uint8_t> data = {'P', 0, 'K', 0xFF, 0x80, '\n'};
  // 0xFF and 0x80 map to U+00FF and U+0080, and a closing newline follows the data's own.
  EXPECT_EQ(BytesAsText(data.data(), data.size()), std::u16string(u"P.K\u00FF\u0080\n\n"));
}

TEST(ByteDump, ALineBreakFollowsEvery1024BytesAndEndsTheText) {
  struct Case {
    std::size_t bytes;
    std::size_t breaks;  // line breaks in the text
  };
  // Breaks count the 1024-byte lines, at least one: 2049 bytes make lines of 1024, 1024 and 1,
  // hence 3.
  const Case cases[] = {{0, 1}, {1, 1}, {1023, 1}, {1024, 1}, {1025, 2}, {2048, 2}, {2049, 3}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> data = Bytes(c.bytes, 'a');
    const std::u16string text = BytesAsText(data.data(), data.size());
    EXPECT_EQ(text.size(), c.bytes + c.breaks) << c.bytes;
    EXPECT_EQ(std::count(text.begin(), text.end(), u'\n'), static_cast<long>(c.breaks)) << c.bytes;
    EXPECT_EQ(text.back(), u'\n');
  }
  // Bytes 1 to 1024 form the first line.
  std::vector<uint8_t> data = Bytes(1030, 'a');
  data[1023] = 'L';
  data[1024] = 'N';
  const std::u16string text = BytesAsText(data.data(), data.size());
  EXPECT_EQ(text.substr(1023, 3), u"L\nN");
}

TEST(ByteDump, AFileShowsAtMostItsFirst8192Bytes) {
  test::TempDir dir;
  std::vector<uint8_t> data = Bytes(20000, 'x');
  data[8191] = 'E';
  data[8192] = 'Z';
  test::WriteFileBytes(dir / "big.bin", data);
  std::u16string text;
  ASSERT_EQ(FileHeadAsText((dir / "big.bin").string(), &text), kErrorSuccess);
  // 8192 bytes in eight full lines give 8192 + 8 units; the Z at offset 8192 falls outside, and
  // the E ends the last line.
  EXPECT_EQ(text.size(), 8192u + 8u);
  EXPECT_EQ(text.find(u'Z'), std::u16string::npos);
  EXPECT_EQ(text.substr(text.size() - 2), u"E\n");

  EXPECT_EQ(FileHeadAsText((dir / "missing").string(), &text), kErrorFileNotFound);
  EXPECT_NE(FileHeadAsText(dir.path().string(), &text), kErrorSuccess);  // a folder
}

}  // namespace
}  // namespace pellmoor
