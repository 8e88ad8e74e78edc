/*
 * Tests converter selection and conversion. ChooseDocumentView maps an extension to a converter
 * object built with a PreviewTools set, and PreviewFlagsOf classifies a file name. Each
 * converter's Convert fills a string and returns a status. Tools come from ToolsFor with a
 * temporary folder as the scan log folder, and single tool paths are then pointed at shell scripts
 * that print their arguments, write an output file, print nothing or hang. Argument passing, empty
 * results, missing programs and timeouts are checked this way. Tests that need sample files or
 * installed tools skip themselves, or single cases, when those are absent.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <typeinfo>

#include "platform/child_process.h"
#include "platform/os_error.h"
#include "preview/archive_listing.h"
#include "preview/converters.h"
#include "preview/preview_flags.h"
#include "preview_fixture.h"

namespace pellmoor {
namespace {

namespace fs = std::filesystem;
using test::kSampleFiles;

// typeid of the dereferenced view gives its dynamic type, so each case checks the concrete
// converter class rather than the IDocumentView interface.
TEST(DocumentView, ConverterIsChosenByTheFirstListHoldingTheExtension) {
  struct Case {
    const char* extension;
    const std::type_info* converter;  // nullptr: none
  };
  const Case cases[] = {
      {"doc", &typeid(CWord)},   {"docx", &typeid(CWord)},  {"rtf", &typeid(CWord)},
      {"odt", &typeid(CWord)},   {"ppt", &typeid(CPPT)},    {"pptx", &typeid(CPPT)},
      {"odp", &typeid(CPPT)},    {"xls", &typeid(CExcel)},  {"xlsx", &typeid(CExcel)},
      {"csv", &typeid(CExcel)},  {"vcf", &typeid(CExcel)},  {"msg", &typeid(CExcel)},
      {"pdf", &typeid(CPDF)},    {"zip", &typeid(CZIP)},    {"7z", &typeid(CZIP)},
      {"iso", &typeid(CZIP)},    {"tar", &typeid(CZIP)},    {"jpg", nullptr},
      {"mp3", nullptr},          {"", nullptr},             {"ods", nullptr},
      // Whole extensions only, as every list is asked: "do" is not "*.doc".
      {"do", nullptr},
  };
  // Default tools are enough here, since choosing a converter runs nothing.
  const PreviewTools tools;
  for (const Case& c : cases) {
    const auto view = ChooseDocumentView(c.extension, tools);
    if (!c.converter) {
      EXPECT_EQ(view, nullptr) << c.extension;
    } else {
      // ASSERT ends the test before a null view would be dereferenced on the next line.
      ASSERT_NE(view, nullptr) << c.extension;
      const IDocumentView& v = *view;
      EXPECT_EQ(typeid(v), *c.converter) << c.extension;
    }
  }
}

TEST(DocumentView, PreviewFlagsFromTheName) {
  struct Case {
    const char* name;
    bool media, audio, document, pdf;
  };
  // Upper-case extensions are recognised, and a name with no extension, or with only a trailing
  // dot, gets none of the flags.
  const Case cases[] = {
      {"song.MP3", true, true, false, false}, {"clip.avi", true, false, false, false},
      {"talk.rm", true, true, false, false},  {"report.PDF", false, false, true, true},
      {"a.tar.gz", false, false, true, false}, {"photo.jpg", false, false, false, false},
      {"README", false, false, false, false}, {"dot.", false, false, false, false},
  };
  for (const Case& c : cases) {
    const PreviewFlags f = PreviewFlagsOf(c.name);
    EXPECT_EQ(f.media, c.media) << c.name;
    EXPECT_EQ(f.audio, c.audio) << c.name;
    EXPECT_EQ(f.document, c.document) << c.name;
    EXPECT_EQ(f.pdf, c.pdf) << c.name;
  }
}

TEST(DocumentView, WordAndTextFiles) {
  test::TempDir dir;
  const PreviewTools tools = test::ToolsFor(dir.path());
  std::ofstream(dir / "table.csv") << "a,b\n1,2\n";
  std::ofstream(dir / "letter.rtf") << "{\\rtf1 Dear \\b reader\\b0}";
  std::ofstream(dir / "bad.csv") << "caf\xE9\n";  // Latin-1, not UTF-8
  struct Case {
    const char* extension;
    fs::path file;
    std::string needle;
  };
  const Case cases[] = {
      {"docx", kSampleFiles / "text1/a-text.docx", "A test only."},
      {"odt", kSampleFiles / "text2/d-text.odt", "This file was deleted..."},
      {"csv", dir / "table.csv", "a,b\n1,2\n"},
      {"rtf", dir / "letter.rtf", "Dear \\b reader"},
      {"csv", dir / "bad.csv", "caf\xEF\xBF\xBD\n"},
  };
  // Cases are skipped one at a time when their file is missing, so the files written into the
  // temporary folder are still converted.
  for (const Case& c : cases) {
    if (!fs::exists(c.file)) continue;
    const auto view = ChooseDocumentView(c.extension, tools);
    ASSERT_NE(view, nullptr);
    std::string text;
    ASSERT_EQ(view->Convert(c.file.string(), &text), kErrorSuccess) << c.file;
    // Only a substring is required. The rtf needle keeps the \b control word, so RTF is expected
    // to come through as its raw text.
    EXPECT_NE(text.find(c.needle), std::string::npos) << c.file << ": " << text;
  }
}

// The legacy formats go to their text programs; with catdoc itself on a file
// that it reads as plain text, and with stand-ins for what the programs say.
TEST(DocumentView, LegacyOfficeThroughItsTextProgram) {
  test::TempDir dir;
  PreviewTools tools = test::ToolsFor(dir.path());
  std::ofstream(dir / "old.doc") << "An old letter\n";
  std::string text;
  if (test::HaveTool("catdoc")) {
    // Runs only where catdoc is installed; the file is plain text, which the test expects catdoc
    // to pass through.
    ASSERT_EQ(CWord("doc", tools).Convert((dir / "old.doc").string(), &text), kErrorSuccess);
    EXPECT_NE(text.find("An old letter"), std::string::npos);
  }
  // Arguments arrive one by one, the file by its absolute path.
  test::WriteScript(dir / "xls2csv", "for a in \"$@\"; do echo \"[$a]\"; done");
  test::WriteScript(dir / "silent", "exit 1");
  tools.xls2csv = (dir / "xls2csv").string();
  tools.catppt = (dir / "silent").string();
  // no-office, and no-catdoc further down, name files that are never created, so those tools count
  // as not installed.
  tools.soffice = (dir / "no-office").string();
  std::ofstream(dir / "it's a sheet.xls") << "x";
  const fs::path cwd = fs::current_path();
  // The working directory is changed so that a relative name holding a space and an apostrophe can
  // be passed. It is restored before the ASSERT, which would otherwise leave the test in the wrong
  // folder.
  fs::current_path(dir.path());
  const int sheetStatus = CExcel("xls", tools).Convert("it's a sheet.xls", &text);
  fs::current_path(cwd);
  ASSERT_EQ(sheetStatus, kErrorSuccess);
  // The options -d and utf-8 come before the file, and the relative name arrives as one argument
  // resolved against the working directory.
  EXPECT_EQ(text, "[-d]\n[utf-8]\n[" + (dir / "it's a sheet.xls").string() + "]\n");
  // A program that prints nothing, and no office suite: the tool produced nothing.
  EXPECT_EQ(CPPT("ppt", tools).Convert((dir / "old.doc").string(), &text), kErrorInvalidParameter);
  // text still held the sheet's listing before this call, so Convert is expected to clear its
  // output when it fails.
  EXPECT_TRUE(text.empty());
  // Neither the program nor an office suite is installed.
  tools.catdoc = (dir / "no-catdoc").string();
  // kErrorNotSupported tells a program that is not installed apart from one that ran and produced
  // nothing (kErrorInvalidParameter above).
  EXPECT_EQ(CWord("doc", tools).Convert((dir / "old.doc").string(), &text), kErrorNotSupported);
}

// LibreOffice is asked with a profile of its own, so a running instance
// never takes the job; the stand-in writes what a conversion writes.
TEST(DocumentView, LibreOfficeGetsAPrivateProfileAndFolder) {
  test::TempDir dir;
  PreviewTools tools = test::ToolsFor(dir.path());
  // The script records its arguments, takes the value that follows --outdir and writes plan.txt
  // there. Convert is expected to read that file back whole as the converted text.
  test::WriteScript(dir / "soffice",
                    "echo \"$@\" > '" + (dir / "args").string() + "'\n"
                    "out=''; prev=''; for a in \"$@\"; do [ \"$prev\" = --outdir ] && out=$a; prev=$a; done\n"
                    "printf 'converted text' > \"$out/plan.txt\"");
  tools.soffice = (dir / "soffice").string();
  std::ofstream(dir / "plan.mpp") << "x";
  std::string text;
  // CExcel is built directly with the mpp extension, which is expected to go through the office
  // suite.
  ASSERT_EQ(CExcel("mpp", tools).Convert((dir / "plan.mpp").string(), &text), kErrorSuccess);
  EXPECT_EQ(text, "converted text");
  std::string args;
  std::getline(std::ifstream(dir / "args"), args);
  EXPECT_NE(args.find("--headless"), std::string::npos);
  // Only the start of the profile URL is checked, because its folder is not fixed by the test.
  EXPECT_NE(args.find("-env:UserInstallation=file:///"), std::string::npos);
  EXPECT_NE(args.find("--convert-to txt:Text"), std::string::npos);
}

TEST(DocumentView, PdfFirstPageBecomesThePicture) {
  const fs::path pdf = kSampleFiles / "text1/a-text.pdf";
  if (!fs::exists(pdf) || !test::HaveTool("pdftoppm")) GTEST_SKIP() << "samples or poppler missing";
  test::TempDir dir;
  const PreviewTools tools = test::ToolsFor(dir.path());
  std::string text;
  ASSERT_EQ(CPDF(tools).Convert(pdf.string(), &text), kErrorSuccess);
  uint32_t width = 0, height = 0;
  // The page picture is read from PdfPagePicturePath, not from the folder the renderer writes
  // into.
  ASSERT_TRUE(test::PngSize(PdfPagePicturePath(tools), &width, &height));
  // An A4 page with its longer side at 1200 pixels.
  EXPECT_EQ(height, 1200u);
  // The width follows from the A4 ratio: 1200 × 210 / 297 ≈ 848.5, so one pixel of rounding either
  // way is allowed.
  EXPECT_NEAR(width, 849u, 1u);
  EXPECT_FALSE(fs::exists(dir / "pdf-000001.png"));  // moved, not copied

  // A password-protected PDF renders nothing: no picture, and no stale one.
  fs::remove(PdfPagePicturePath(tools));
  // A leftover raw page file is planted after the picture is removed. The check below then shows
  // that a failed conversion neither leaves a picture nor moves that file into place.
  std::ofstream(dir / "pdf-000001.png") << "an old page";
  EXPECT_EQ(CPDF(tools).Convert((kSampleFiles / "text1/a-text-pass-A5d.pdf").string(), &text),
            kErrorInvalidParameter);
  EXPECT_FALSE(fs::exists(PdfPagePicturePath(tools)));
}

TEST(DocumentView, ArchiveListingFromItsTable) {
  // A reference to the cached folder; an empty path means the sample packages could not be made.
  const fs::path& samples = test::OfficeSamples();
  if (samples.empty() || !test::HaveTool("7z")) GTEST_SKIP() << "python3 or 7z missing";
  test::TempDir dir;
  const PreviewTools tools = test::ToolsFor(dir.path());
  std::string text;
  ASSERT_EQ(CZIP(tools).Convert((samples / "listing.zip").string(), &text), kErrorSuccess);
  // One line per entry, its name first.
  EXPECT_NE(text.find("photos/holiday.jpg  (103 Bytes)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("notes.txt  (18 Bytes)\n"), std::string::npos) << text;
  // The archive tool's totals line must not appear in the listing.
  EXPECT_EQ(text.find("2 files"), std::string::npos) << text;
  // No archive: no table, the tool produced nothing.
  std::ofstream(dir / "fake.zip") << "not an archive";
  EXPECT_EQ(CZIP(tools).Convert((dir / "fake.zip").string(), &text), kErrorInvalidParameter);
  // A name that looks like an option is still a file.
  fs::copy_file(samples / "listing.zip", dir / "-slt.zip");
  const fs::path cwd = fs::current_path();
  fs::current_path(dir.path());
  // Run from inside the folder, the name reaches the program starting with a dash. Success shows
  // that it was taken as a file and not as the -slt option.
  const int status = CZIP(tools).Convert("-slt.zip", &text);
  fs::current_path(cwd);
  EXPECT_EQ(status, kErrorSuccess);
  EXPECT_NE(text.find("notes.txt"), std::string::npos);
}

TEST(DocumentView, ArchiveTableBecomesNameFirstLines) {
  // The dashed rule opens and closes the table; as the last case shows, a rule with too few column
  // groups is not taken as a table.
  const std::string rule = "------------------- ----- ------------ ------------  ------------------------\n";
  struct Case {
    const char* what;
    std::string table;
    std::string readable;
  };
  // 2048 bytes becomes "2.00 KB" (2048 / 1024 with two decimals), while 2 and 7 stay in Bytes. A
  // folder, marked D in the attribute column, gets a trailing slash and no size.
  const Case cases[] = {
      {"files and a folder; the totals left out",
       rule + "2026-12-13 06:32:35 .....            2            2  readme.txt\n"
              "2026-12-13 06:32:35 D....            0            0  photos\n"
              "2026-12-13 06:32:35 .....         2048          100  photos/a b.jpg\n" + rule +
           "2026-12-13 06:32:35               2050          102  2 files, 1 folders\n",
       "readme.txt  (2 Bytes)\nphotos/\nphotos/a b.jpg  (2.00 KB)\n"},
      {"cut off before its closing rule",
       rule + "2026-12-13 06:32:35 .....            7            7  only.txt\n",
       "only.txt  (7 Bytes)\n"},
      {"a size that is no number, and a line too short for a name",
       rule + "2026-12-13 06:32:35 .....          x?!            7  odd.bin\n2026-12-13\n",
       "odd.bin\n"},
      {"not a table", "Error: cannot open\n", "Error: cannot open\n"},
      {"a rule with too few columns", "------------------- -----\nx\n", "------------------- -----\nx\n"},
  };
  // Text that is not a table comes back unchanged. A size that is not a number drops only the size
  // and keeps the entry, and a line too short to hold a name is left out.
  for (const Case& c : cases) EXPECT_EQ(ReadableArchiveListing(c.table), c.readable) << c.what;
}

// A converter program that hangs is ended after about six seconds, with what
// it started, by its own process group; the caller gets the failure.
TEST(DocumentView, HangingConverterIsEndedByItsOwnProcessId) {
  test::TempDir dir;
  PreviewTools tools = test::ToolsFor(dir.path());
  // The script records its own id, starts a background sleep, records that id as well and waits
  // for it, so it hangs for 60 seconds unless something ends it.
  test::WriteScript(dir / "catdoc", "echo $$ > '" + (dir / "pid").string() + "'\n"
                                    "sleep 60 &\necho $! > '" + (dir / "child").string() + "'\nwait");
  tools.catdoc = (dir / "catdoc").string();
  std::ofstream(dir / "stuck.doc") << "x";
  // A program of the same name that is not ours keeps running.
  ChildProcess stranger;
  // A second copy of the script runs outside Convert. Its id files are deleted afterwards, so the
  // ids read later come from the run that Convert started.
  ASSERT_EQ(stranger.Start({(dir / "catdoc").string()}, ChildOptions{false, false}), 0);
  ASSERT_NE(test::WaitForPidFile(dir / "pid"), 0);
  fs::remove(dir / "pid");
  fs::remove(dir / "child");

  // The elapsed time brackets the converter's own limit: at least 5 seconds shows it was not cut
  // short, and at most 30 shows it was ended long before the 60-second sleep.
  const auto start = std::chrono::steady_clock::now();
  std::string text;
  EXPECT_EQ(CWord("doc", tools).Convert((dir / "stuck.doc").string(), &text), kErrorTimeout);
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(seconds, 5);
  EXPECT_LE(seconds, 30);
  EXPECT_TRUE(test::ProcessEnds(test::WaitForPidFile(dir / "pid")));
  EXPECT_TRUE(test::ProcessEnds(test::WaitForPidFile(dir / "child")));
  // The copy started by the test keeps running, so the converter ended its own process and did not
  // end processes by name.
  EXPECT_TRUE(test::ProcessRunning(stranger.Id()));
  stranger.End();
}

}  // namespace
}  // namespace pellmoor
