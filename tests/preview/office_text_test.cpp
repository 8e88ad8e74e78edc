#include <gtest/gtest.h>

#include "platform/os_error.h"
#include "preview/office_text.h"
#include "preview_fixture.h"

namespace pellmoor {
namespace {

namespace fs = std::filesystem;
using test::kSampleFiles;
using test::OfficeSamples;

// Real documents of the samples package: Writer's own docx and odt.
TEST(OfficeText, RealDocumentsGiveTheirParagraphs) {
  struct Case {
    const char* file;
    OfficeFormat format;
  };
  const Case cases[] = {{"text1/a-text.docx", kOfficeWordprocessing},
                        {"text1/a-text.odt", kOfficeOpenDocument},
                        {"text2/d-text.docx", kOfficeWordprocessing},
                        {"text2/d-text.odt", kOfficeOpenDocument}};
  for (const Case& c : cases) {
    const fs::path path = kSampleFiles / c.file;
    if (!fs::exists(path)) GTEST_SKIP() << "forensics-samples-files is not installed";
    std::string text;
    ASSERT_EQ(ExtractOfficeText(path.string(), c.format, &text), kErrorSuccess) << c.file;
    EXPECT_NE(text.find("This is a text from LibreOffice Writer...\n"), std::string::npos) << c.file;
    EXPECT_NE(text.find("A test only."), std::string::npos) << c.file;
    EXPECT_NE(text.find("This is the second page."), std::string::npos) << c.file;
    EXPECT_EQ(text.find('<'), std::string::npos) << c.file;  // no markup
  }
}

TEST(OfficeText, WorkbooksSlidesAndOpenDocumentTables) {
  const fs::path& samples = OfficeSamples();
  if (samples.empty()) GTEST_SKIP() << "python3 is missing";
  struct Case {
    const char* file;
    OfficeFormat format;
    std::string expected;
  };
  const Case cases[] = {
      // Shared strings (one of two runs), numbers, inline strings, sheets in
      // order; an index past the shared strings is an empty cell.
      {"sheet.xlsx", kOfficeSpreadsheet, "Name\t42\nPellmoor\tinline text\n\n3.5\n\n"},
      // slide2 before slide10.
      {"slides.pptx", kOfficePresentation, "First slide\nSecond line\n\nLast slide\n\n"},
      // Cells apart by tabs, trailing empty cells dropped, spaces of text:s.
      {"calc.ods", kOfficeOpenDocument, "Alpha\t7\nBeta  Gamma\n"},
      {"impress.odp", kOfficeOpenDocument, "Title of page one\n\nPage two\ttabbed\n\n"},
  };
  for (const Case& c : cases) {
    std::string text;
    ASSERT_EQ(ExtractOfficeText((samples / c.file).string(), c.format, &text), kErrorSuccess) << c.file;
    EXPECT_EQ(text, c.expected) << c.file;
  }
}

// Recovered files may be anything: each of these is refused with a status,
// quickly and without inflating what it claims.
TEST(OfficeText, HostilePackagesAreRefused) {
  const fs::path& samples = OfficeSamples();
  if (samples.empty()) GTEST_SKIP() << "python3 is missing";
  test::TempDir dir;
  const fs::path docx = kSampleFiles / "text1/a-text.docx";
  if (fs::exists(docx)) {
    const std::vector<uint8_t> whole = test::ReadFileBytes(docx);
    test::WriteFileBytes(dir / "truncated.docx",
                         std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2));
  }
  test::WriteFileBytes(dir / "text.docx", {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't'});
  test::WriteFileBytes(dir / "empty.docx", {});

  struct Case {
    fs::path path;
    int status;
  };
  const Case cases[] = {
      {samples / "bomb.docx", kErrorFileTooLarge},     // 40 MiB of XML, a few KiB zipped
      {samples / "crowded.docx", kErrorFileTooLarge},  // 10,001 entries
      {dir / "text.docx", kErrorInvalidParameter},     // no zip at all
      {dir / "empty.docx", kErrorInvalidParameter},
      {dir / "missing.docx", kErrorFileNotFound},
  };
  for (const Case& c : cases) {
    std::string text = "stale";
    EXPECT_EQ(ExtractOfficeText(c.path.string(), kOfficeWordprocessing, &text), c.status) << c.path;
    EXPECT_TRUE(text.empty()) << c.path;
  }
  // A header that understates the inflated size does not get past the limit.
  std::string text;
  EXPECT_NE(ExtractOfficeText((samples / "liar.docx").string(), kOfficeWordprocessing, &text),
            kErrorSuccess);
  EXPECT_TRUE(text.empty());
  if (fs::exists(dir / "truncated.docx")) {
    EXPECT_NE(ExtractOfficeText((dir / "truncated.docx").string(), kOfficeWordprocessing, &text),
              kErrorSuccess);
  }
}

TEST(OfficeText, EntitiesAreNotExpanded) {
  const fs::path& samples = OfficeSamples();
  if (samples.empty()) GTEST_SKIP() << "python3 is missing";
  std::string text;
  const int status = ExtractOfficeText((samples / "laughs.docx").string(), kOfficeWordprocessing, &text);
  // The text around the entity may show; a billion laughs may not.
  if (status == kErrorSuccess) {
    EXPECT_LT(text.size(), 1000u);
    EXPECT_EQ(text.find("hahaha"), std::string::npos);
  }
}

TEST(OfficeText, FormatsByExtension) {
  struct Case {
    const char* extension;
    OfficeFormat format;
  };
  const Case cases[] = {{"docx", kOfficeWordprocessing}, {"dotm", kOfficeWordprocessing},
                        {"xlsm", kOfficeSpreadsheet},    {"ppsx", kOfficePresentation},
                        {"odt", kOfficeOpenDocument},    {"ods", kOfficeOpenDocument},
                        {"odp", kOfficeOpenDocument},    {"doc", kOfficeNone},
                        {"DOCX", kOfficeNone},           {"", kOfficeNone}};
  for (const Case& c : cases) EXPECT_EQ(OfficeFormatOf(c.extension), c.format) << c.extension;
}

}  // namespace
}  // namespace pellmoor
