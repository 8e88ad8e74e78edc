/*
 * Tests PrepareFilePreview, which takes a file path, its PreviewFlags and a PreviewTools set. It
 * returns a PreviewContent that says whether to show a picture or text and carries the picture
 * path, the UTF-16 text and the converter's status. A picture is shown from the file itself, a
 * document as its converted text and a PDF as its rendered first page. When the converter fails or
 * hangs, the text is a dump of the file's first bytes.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/os_error.h"
#include "preview/preview_content.h"
#include "preview_fixture.h"

namespace pellmoor {
namespace {

namespace fs = std::filesystem;
using test::kSampleFiles;

// One temporary file per kind, as the engines write them, and what the box holds.
TEST(PreviewContent, EachKindOfFileShowsWhatItIs) {
  test::TempDir dir;
  const PreviewTools tools = test::ToolsFor(dir.path());
  const fs::path picture = kSampleFiles / "pic1/debian.png";
  const fs::path docx = kSampleFiles / "text1/a-text.docx";
  const fs::path pdf = kSampleFiles / "text1/a-text.pdf";
  // Only the docx decides the skip; the PDF part also needs pdftoppm and is left out on its own
  // when that tool is missing.
  if (!fs::exists(docx)) GTEST_SKIP() << "forensics-samples-files is not installed";

  PreviewContent c = PrepareFilePreview(picture.string(), PreviewFlagsOf("debian.png"), tools);
  EXPECT_EQ(c.show, kShowPicture);
  EXPECT_EQ(c.picturePath, picture.string());

  c = PrepareFilePreview(docx.string(), PreviewFlagsOf("a-text.docx"), tools);
  EXPECT_EQ(c.show, kShowText);
  EXPECT_NE(c.text.find(u"A test only."), std::u16string::npos);

  if (test::HaveTool("pdftoppm")) {
    c = PrepareFilePreview(pdf.string(), PreviewFlagsOf("a-text.pdf"), tools);
    EXPECT_EQ(c.show, kShowPicture);
    EXPECT_EQ(c.picturePath, PdfPagePicturePath(tools));
    uint32_t width = 0, height = 0;
    EXPECT_TRUE(test::PngSize(c.picturePath, &width, &height));
  }

  // A damaged document: its first bytes, zero bytes as dots.
  test::WriteFileBytes(dir / "broken.docx", {'P', 'K', 0, 0, 'x'});
  // These five bytes cannot be read as a package, so the converter reports an error. The dump
  // shows the printable bytes, each zero as a dot and a final newline.
  c = PrepareFilePreview((dir / "broken.docx").string(), PreviewFlagsOf("broken.docx"), tools);
  EXPECT_EQ(c.show, kShowText);
  EXPECT_NE(c.converterStatus, kErrorSuccess);
  EXPECT_EQ(c.text, u"PK..x\n");
}

// A converter that hangs is ended and the box shows the file's bytes.
TEST(PreviewContent, HangingConverterFallsBackToTheDump) {
  test::TempDir dir;
  PreviewTools tools = test::ToolsFor(dir.path());
  test::WriteScript(dir / "catppt", "exec sleep 60");
  tools.catppt = (dir / "catppt").string();
  // A one-second limit keeps the test short; the script would otherwise sleep for 60 seconds.
  tools.timeoutMs = 1000;
  std::ofstream(dir / "talk.ppt") << "slides";
  const PreviewContent c =
      PrepareFilePreview((dir / "talk.ppt").string(), PreviewFlagsOf("talk.ppt"), tools);
  EXPECT_EQ(c.converterStatus, kErrorTimeout);
  EXPECT_EQ(c.show, kShowText);
  // The dump is the file's six bytes followed by a newline, the same shape as the damaged docx
  // above.
  EXPECT_EQ(c.text, u"slides\n");
}

}  // namespace
}  // namespace pellmoor
