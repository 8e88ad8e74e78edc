/*
 * Table-driven tests for the text helpers: size and duration strings, path separator counts,
 * conversion between multi-byte text and UTF-16, trimming of a fixed eight-byte field, and ASCII
 * lowercasing. Each test walks a case array, and each failure names the input that caused it.
 */
#include "engine/text_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "platform/codepage.h"

namespace pellmoor {
namespace {

// The unit follows the byte count, not the rounded figure. 1048575 stays in KB even though it
// prints as 1024.00, while 1536 / 1024 gives 1.50 KB.
TEST(TextFormat, FormatSize) {
  const struct {
    int64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 Bytes"},
      {1023, "1023 Bytes"},
      {-5, "-5 Bytes"},
      {1024, "1.00 KB"},
      {1536, "1.50 KB"},
      {1048575, "1024.00 KB"},  // rounded, but still below the MB threshold
      {1048576, "1.00 MB"},
      {1073741823, "1024.00 MB"},
      {5368709120, "5.00 GB"},
      {int64_t{1} << 40, "1.00 TB"},
      {(int64_t{3} << 40) + (int64_t{1} << 39), "3.50 TB"},
      {std::numeric_limits<int64_t>::min(), "-9223372036854775808 Bytes"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf16ToUtf8(FormatSize(c.bytes)), c.text) << c.bytes;
}

// Once hours appear, seconds are dropped. For example, 3725 is 1 hour, 2 min and 5 sec, and it
// prints as "1 Hour 2 Min".
TEST(TextFormat, FormatDuration) {
  const struct {
    int64_t seconds;
    const char* text;
  } cases[] = {
      {7, "7 Sec"},        {0, "0 Sec"},           {-1, "-1 Sec"},
      {59, "59 Sec"},      {60, "1 Min 0 Sec"},    {125, "2 Min 5 Sec"},
      {3599, "59 Min 59 Sec"}, {3600, "1 Hour 0 Min"}, {3725, "1 Hour 2 Min"},
      {90061, "25 Hour 1 Min"},  // days stay hours
      {int64_t{1} << 40, "305419896 Hour 36 Min"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf16ToUtf8(FormatDuration(c.seconds)), c.text) << c.seconds;
}

// The expected counts leave out a separator in the last position, so "//" gives 1 and "/" gives 0.
TEST(TextFormat, CountPathSeparators) {
  const struct {
    const char16_t* path;
    int32_t count;
  } cases[] = {
      {u"D:\\out\\a\\", 2}, {u"D:/out/a", 2}, {u"D:/out\\a/b", 3}, {u"", 0},
      {u"/", 0},             {u"//", 1},       {u"name", 0},
  };
  for (const auto& c : cases) {
    // Starting from -7 catches a call that returns 0 without writing a count.
    int32_t count = -7;
    EXPECT_EQ(CountPathSeparators(c.path, &count), 0);
    EXPECT_EQ(count, c.count) << Utf16ToUtf8(c.path);
  }
}

// The capacity counts UTF-16 units including the terminating zero. Status 122 means the buffer is
// too small, and 87 means a null source or zero capacity.
TEST(TextFormat, AnsiToWide) {
  const struct {
    const char* ansi;
    int capacity;
    int status;
    const char16_t* wide;
  } cases[] = {
      {"photo.jpg", 10, 0, u"photo.jpg"},   // exactly fits with its zero
      {"photo.jpg", 9, 122, u""},           // one short: nothing half-written
      {"", 1, 0, u""},
      {"Gr\xC3\xBC\xC3\x9F" "e", 6, 0, u"Grüße"},
      {"\xF0\x9F\x93\xB7", 3, 0, u"\U0001F4F7"},  // a surrogate pair
      {"\xF0\x9F\x93\xB7", 2, 122, u""},
      {"a\xFF" "b", 4, 0, u"a\uFFFDb"},  // a stray byte is replaced, not dropped
      {"x", 0, 87, nullptr},
      {nullptr, 4, 87, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ansi ? c.ansi : "(null)");
    char16_t out[16];
    // Filling with '#' makes any write past the capacity show up in the loop below.
    std::fill(std::begin(out), std::end(out), u'#');
    EXPECT_EQ(AnsiToWide(c.ansi, out, c.capacity), c.status);
    if (c.wide) {
      EXPECT_EQ(std::u16string(out), c.wide);
    }
    // Nothing is written past the capacity.
    for (int i = std::max(c.capacity, 0); i < 16; ++i) EXPECT_EQ(out[i], u'#') << i;
  }
}

// A null input gives an empty string. An unpaired surrogate becomes the three-byte UTF-8
// replacement character.
TEST(TextFormat, WideToAnsi) {
  const struct {
    const char16_t* wide;
    std::string ansi;
  } cases[] = {
      {u"report.doc", "report.doc"},
      {u"", ""},
      {nullptr, ""},
      {u"Grüße", "Gr\xC3\xBC\xC3\x9F" "e"},
      {u"\U0001F4F7", "\xF0\x9F\x93\xB7"},
      {u"a\xD800" u"b", "a\xEF\xBF\xBD" "b"},  // an unpaired surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(WideToAnsi(c.wide), c.ansi);
}

// Only bytes before the position are trimmed. The return value is the index of the last byte kept,
// or -1 when none remain or the position is not positive.
TEST(TextFormat, TrimTrailingSpaces) {
  const struct {
    const char* bytes;  // eight bytes
    int position;
    int last;
    const char* kept;
  } cases[] = {
      {"FILE    ", 8, 3, "FILE"},
      {"        ", 8, -1, ""},
      {"README  ", 6, 5, "README  "},  // nothing to trim before the position
      {"AB  CD  ", 4, 1, "AB"},  // only bytes before the position are touched
      {"NAME    ", 0, -1, "NAME    "},
      {"NAME    ", -3, -1, "NAME    "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    // The ninth byte stays zero, so EXPECT_STREQ always finds an end even when nothing is trimmed.
    char buffer[9] = {};
    std::memcpy(buffer, c.bytes, 8);
    EXPECT_EQ(TrimTrailingSpaces(buffer, c.position), c.last);
    EXPECT_STREQ(buffer, c.kept);
    if (c.position >= 0) {
      // Bytes from the position to the end of the field must come through unchanged.
      EXPECT_EQ(std::memcmp(buffer + c.position, c.bytes + c.position, 8 - c.position), 0);
    }
  }
}

TEST(TextFormat, LowerAsciiInPlace) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"FILE.TXT", "file.txt"},
      {"AZ@[`{az09", "az@[`{az09"},
      {"\xC3\x84" "BC", "\xC3\x84" "bc"},  // multi-byte characters are kept
      {"", ""},
  };
  for (const auto& c : cases) {
    char buffer[32];
    std::strcpy(buffer, c.in);
    LowerAsciiInPlace(buffer);
    EXPECT_STREQ(buffer, c.out);
  }
  // A null pointer must be accepted without a crash; the test only passes if this returns.
  LowerAsciiInPlace(nullptr);
}

}  // namespace
}  // namespace pellmoor
