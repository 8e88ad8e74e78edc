// The catalogue's rows and the content check of extensions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "signatures/signature_catalogue.h"
#include "carving_fixture.h"

namespace pellmoor::test {
namespace {

// The list is compared by position, not as a set, because an extension may sit in more than one
// row ("xlsx" and "ico" each appear twice). Each row must also carry a format with a detector and
// a code in 0..kLastFileTypeCode other than kNoFileType.
TEST(SignatureCatalogueRows, AreInDetectionOrderAndEndWithTheTerminator) {
  // The order decides which row wins a sector (the zip packages before
  // plain zip).
  const std::vector<std::string> expected = {
      "mpeg", "mpg",  "vob",  "mp4",  "rmvb", "rm",   "wmv",  "asf",  "wma",  "swf",  "avi",
      "flv",  "3gp",  "mkv",  "ts",   "mts",  "mxf",  "mp3",  "mid",  "ape",  "wav",  "mov",
      "mp2",  "mmf",  "gif",  "bmp",  "dib",  "jpg",  "jpeg", "jpe",  "jfif", "png",
      "psd",  "tif",  "tiff", "ico",  "doc",  "dot",  "wps",  "wpt",  "xls",  "xlt",  "xla",
      "et",   "ett",  "ppt",  "pot",  "pps",  "dps",  "dpt",  "ole",  "docx", "docm", "dotm",
      "dotx", "xlsx", "xlsb", "xlsm", "xlsx", "xlam", "xltx", "xltm", "pptx", "pptm", "potx",
      "potm", "ppsx", "ppsm", "mso07", "pdf", "gz",   "gzip", "7z",   "zip",  "rar",  "cab",
      "exe",  "dll",  "sys",  "gho",  "db",   "dbx",  "pst",  "fla",  "ttf",  "ico",  "ogg",
      "flac", "xz",   "bz2",  "tar",  "rtf",  "sh",   "webp", "heic", "avif", "cr3",  "m4a",  "xcf",
      "xml",  "html", "json", "vcf",  "ics"};
  // The size check is an ASSERT, so expected[i] below never indexes past the list when the
  // catalogue has grown.
  ASSERT_EQ(expected.size(), static_cast<size_t>(kSignatureRowCount));
  for (int i = 0; i < kSignatureRowCount; ++i) {
    // This must stop the test before the next line, since comparing a null const char* with a
    // std::string is undefined.
    ASSERT_NE(SignatureCatalogue[i].extension, nullptr) << i;
    EXPECT_EQ(SignatureCatalogue[i].extension, expected[i]) << i;
    const CatalogueFormat* format = SignatureCatalogue[i].format;
    ASSERT_NE(format, nullptr) << i;
    EXPECT_NE(format->detector, nullptr) << i;
    // A carved format without a maximum would scan nothing past its first sector.
    if (format->sizeRule) EXPECT_GT(format->maxSize, 0u) << expected[i];
    EXPECT_GE(SignatureCatalogue[i].code, 0);
    EXPECT_LE(SignatureCatalogue[i].code, kLastFileTypeCode);
    EXPECT_NE(SignatureCatalogue[i].code, kNoFileType);
  }
  // The terminator sits one past the counted rows. Loops such as the category test's stop on its
  // null extension, so all three of its fields must be empty.
  const SignatureEntry& end = SignatureCatalogue[kSignatureRowCount];
  EXPECT_EQ(end.extension, nullptr);
  EXPECT_EQ(end.code, kNoFileType);
  EXPECT_EQ(end.format, nullptr);
}

// Several rows share a code, and the first one in catalogue order names the files. kTypeRm gives
// "rmvb" because rmvb precedes rm. carved states whether that row's format has a sizeRule; gho is
// detected but not carved.
TEST(SignatureCatalogueRows, FirstRowOfACodeNamesItsFilesAndUncarvedFormatsHaveNoSizeRule) {
  struct Case {
    int code;
    const char* extension;
    bool carved;
  };
  const Case cases[] = {{kTypeMpeg, "mpeg", true}, {kTypeJpg, "jpg", true},
                        {kTypeRm, "rmvb", true},   {kTypeWmv, "wmv", true},
                        {kTypeXlsx, "xlsx", true}, {kTypeFla, "fla", true},
                        {kTypeIco, "ico", true},   {kTypeGz, "gz", true},
                        {kTypeExe, "exe", true},   {kTypeDll, "dll", true},
                        {kTypeSys, "sys", true},  {kTypeGho, "gho", false}};
  for (const Case& c : cases) {
    const SignatureEntry* row = FirstRowWithCode(c.code);
    ASSERT_NE(row, nullptr) << c.code;
    EXPECT_STREQ(row->extension, c.extension);
    EXPECT_EQ(row->format->sizeRule != nullptr, c.carved) << c.extension;
  }
  // The terminator holds kNoFileType, yet the lookup must not return it.
  EXPECT_EQ(FirstRowWithCode(kNoFileType), nullptr);
  // Every code in range must be reachable by some row.
  for (int code = 0; code <= kLastFileTypeCode; ++code)
    if (code != kNoFileType) EXPECT_NE(FirstRowWithCode(code), nullptr) << code;
}

// FindForward returns the first match and FindBackward the last, or null when there is none. In
// data, "ab" starts at 0, 3 and 6, so the first is data and the last is data + 6.
TEST(ByteSearch, FindsFirstAndLastOccurrenceWithinBounds) {
  const uint8_t data[] = {'a', 'b', 'x', 'a', 'b', 'y', 'a', 'b'};
  const uint8_t ab[] = {'a', 'b'};
  const uint8_t aby[] = {'a', 'b', 'y'};
  EXPECT_EQ(FindForward(sizeof data, data, ab, 2), data);
  EXPECT_EQ(FindBackward(sizeof data, data, ab, 2), data + 6);
  EXPECT_EQ(FindForward(sizeof data, data, aby, 3), data + 3);
  EXPECT_EQ(FindBackward(sizeof data, data, aby, 3), data + 3);
  // A match may end exactly at the buffer's end, never past it.
  EXPECT_EQ(FindForward(7, data, ab, 2), data);
  // With length 7 the "ab" at 6 would end at byte 8, past the end, so the last match drops back to
  // 3.
  EXPECT_EQ(FindBackward(7, data, ab, 2), data + 3);
  // A buffer shorter than the pattern, a null buffer, a null pattern and an empty pattern all give
  // null rather than a match at the start.
  EXPECT_EQ(FindForward(1, data, ab, 2), nullptr);
  EXPECT_EQ(FindBackward(1, data, ab, 2), nullptr);
  EXPECT_EQ(FindForward(sizeof data, nullptr, ab, 2), nullptr);
  EXPECT_EQ(FindBackward(sizeof data, data, nullptr, 2), nullptr);
  EXPECT_EQ(FindForward(sizeof data, data, ab, 0), nullptr);
}

// Buffers of two letters hold the pattern, its first and last byte without
// its middle, and near misses everywhere; the search tests many places at
// once, so every buffer length around its block size and every pattern length
// is held to a plain search. Buffers have their exact size, so a read past
// the end shows under the sanitizers.
TEST(ByteSearch, AgreesWithAPlainSearchAtEveryLengthAndPlace) {
  // A fixed seed makes any failing length and pattern replay identically.
  std::mt19937 rng(4);
  for (const uint32_t patternLength : {1u, 2u, 3u, 5u, 8u, 26u}) {
    for (uint32_t length = 0; length <= 300; ++length) {
      for (int round = 0; round < 4; ++round) {
        std::vector<uint8_t> buffer(length), pattern(patternLength);
        // Each byte is 'b' one time in eight and otherwise 'a', so mostly-'a' patterns match often
        // and near misses are common.
        for (auto& b : buffer) b = static_cast<uint8_t>('a' + (rng() % 8 == 0));
        for (auto& b : pattern) b = static_cast<uint8_t>('a' + (rng() % 8 == 0));
        const auto first = std::search(buffer.begin(), buffer.end(), pattern.begin(), pattern.end());
        const auto last = std::find_end(buffer.begin(), buffer.end(), pattern.begin(), pattern.end());
        // std::search and std::find_end return end() when there is no match; that maps to the null
        // the byte search returns.
        const uint8_t* expectedFirst = first == buffer.end() ? nullptr : buffer.data() + (first - buffer.begin());
        const uint8_t* expectedLast = last == buffer.end() ? nullptr : buffer.data() + (last - buffer.begin());
        ASSERT_EQ(FindForward(length, buffer.data(), pattern.data(), patternLength), expectedFirst)
            << "length " << length << " pattern " << patternLength;
        ASSERT_EQ(FindBackward(length, buffer.data(), pattern.data(), patternLength), expectedLast)
            << "length " << length << " pattern " << patternLength;
      }
    }
  }
}

// Builds a zeroed sector with head copied at offset at. at plus the head's size must not exceed
// kSector.
std::vector<uint8_t> SectorWith(std::initializer_list<uint8_t> head, size_t at = 0) {
  std::vector<uint8_t> s(kSector, 0);
  std::copy(head.begin(), head.end(), s.begin() + static_cast<std::ptrdiff_t>(at));
  return s;
}

// Known extensions answer 1 only when the content check passes. Unknown, empty or null extensions
// answer 1. Case does not matter ("JPG"), and a trailing dot is accepted ("jpeg.").
TEST(MatchesExtension, AnswersForKnownExtensionsAndAcceptsUnknownOnes) {
  ImageBuilder builder;
  builder.ExtendTo(64);
  OpenImage image(builder);
  ASSERT_EQ(image.status(), 0);

  std::vector<uint8_t> jpeg = SectorWith({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F'});
  std::vector<uint8_t> png = SectorWith({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
  std::vector<uint8_t> zeros(kSector, 0);
  std::vector<uint8_t> pe(kSector, 0);
  // A minimal PE layout: "MZ", the offset 0x80 stored at byte 60, then "PE\0\0" at 0x80, with the
  // characteristics 22 bytes after it.
  pe[0] = 'M', pe[1] = 'Z', pe[60] = 0x80;
  std::memcpy(pe.data() + 0x80, "PE\0\0", 4);
  pe[0x80 + 22] = 0x02;  // executable, neither library nor system
  struct Case {
    const std::vector<uint8_t>* sector;
    const char* extension;
    int expected;
  };
  const Case cases[] = {
      {&jpeg, "jpg", 1},  {&jpeg, "JPG", 1},   {&jpeg, "jfif", 1}, {&jpeg, "png", 0},
      {&png, "png", 1},   {&png, "jpg", 0},    {&zeros, "pdf", 0}, {&zeros, "abc", 1},
      {&zeros, "", 1},    {&zeros, "txt", 1},  {&pe, "exe", 1},    {&pe, "dll", 0},
      {&pe, "sys", 0},    {&zeros, "mso07", 0}, {&jpeg, "jpeg.", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesExtension(c.sector->data(), kSector, c.extension, image.reader(), kSector, 3),
              c.expected)
        << c.extension;
  EXPECT_EQ(MatchesExtension(jpeg.data(), kSector, nullptr, image.reader(), kSector, 3), 1);
  // With no bytes even a known extension answers 0.
  EXPECT_EQ(MatchesExtension(nullptr, 0, "jpg", image.reader(), kSector, 3), 0);
  // A short buffer (resident data) is judged on what it holds.
  EXPECT_EQ(MatchesExtension(jpeg.data(), 12, "jpg", image.reader(), kSector, 0), 0);
  EXPECT_EQ(MatchesExtension(png.data(), 8, "png", image.reader(), kSector, 0), 1);
}

}  // namespace
}  // namespace pellmoor::test
