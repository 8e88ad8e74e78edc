// The readers of what a file says about itself, over files tagged by real
// tools (exiftool, ffmpeg, Python's zipfile): each finds its fields, and a
// file cut short anywhere gives no field it does not hold (nothing, or the
// start of the true text), never a read past its bytes.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "carving/file_details_parsers.h"
#include "support/test_support.h"

namespace pellmoor {
namespace {

namespace fs = std::filesystem;

// Looks up the named member in the zip package and reads its text as package XML details. If the
// member is not found, or its local header offset lies past the end of the bytes, the details stay
// empty.
FileDetails FromPackage(ByteSpan bytes, const char* part) {
  FileDetails details;
  // The offset check keeps subspan inside the bytes when a cut file's directory names a local
  // header the file no longer holds.
  if (const auto member = FindZipMember(bytes, 0, part); member && member->localHeaderOffset < bytes.size())
    ReadPackageXmlDetails(ZipMemberText(bytes.subspan(member->localHeaderOffset), *member, 65536), &details);
  return details;
}

// A fixture file, the reader run over its bytes, and the fields it should give. Fields left out of
// expected are empty strings, so plain.jpg expects no field at all.
struct Case {
  const char* file;
  std::function<FileDetails(ByteSpan)> read;
  FileDetails expected;
};

// Built once as a function-local static and shared by both tests.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"taken.jpg", [](ByteSpan b) { FileDetails d; ReadJpegDetails(b, &d); return d; },
       {.taken = "2021-05-04 10:11:12", .camera = "Canon EOS 80D"}},
      {"plain.jpg", [](ByteSpan b) { FileDetails d; ReadJpegDetails(b, &d); return d; }, {}},
      {"raw.tif", [](ByteSpan b) { FileDetails d; ReadTiffDetails(b, &d); return d; },
       {.taken = "2019-12-24 23:48:46", .camera = "NIKON D750"}},
      {"v23.mp3", [](ByteSpan b) { FileDetails d; ReadId3v2Details(b, &d); return d; },
       {.artist = "Anna Berg", .title = "Morgenlied"}},
      {"v24.mp3", [](ByteSpan b) { FileDetails d; ReadId3v2Details(b, &d); return d; },
       {.artist = "Zoë Ünal", .title = "Čas & Zeit"}},
      {"both.mp3", [](ByteSpan b) { FileDetails d; ReadId3v1Details(b, &d); return d; },
       {.artist = "Both Tags", .title = "Twice"}},
      {"titled.pdf", [](ByteSpan b) { FileDetails d; ReadPdfDetails(b, b, &d); return d; },
       {.modified = "2022-03-01 08:00:00", .title = "Quarterly report"}},
      {"minutes.docx", [](ByteSpan b) { return FromPackage(b, "docProps/core.xml"); },
       {.modified = "2023-05-03 09:30:00", .title = "Minutes of 3 May & plans"}},
      {"journey.odt", [](ByteSpan b) { return FromPackage(b, "meta.xml"); },
       {.modified = "2024-08-15 17:05:00", .title = "Reisebericht"}},
  };
  return cases;
}

class FileDetailsReaders : public ::testing::Test {
 protected:
  // Runs the fixture script once for the whole suite with its output discarded. A nonzero exit
  // makes every test skip rather than fail.
  static void SetUpTestSuite() {
    dir_ = new test::TempDir;
    made_ = test::RunCommand("'" + (test::SourceDir() / "scripts/make-fixtures.sh").string() + "' details '" +
                                 dir_->path().string() + "' >/dev/null 2>&1") == 0;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (!made_) GTEST_SKIP() << "the tools that make the tagged files are missing";
  }
  // Reads a made file whole from the suite's temporary folder, which exists only between
  // SetUpTestSuite and TearDownTestSuite.
  static std::vector<uint8_t> Made(const char* name) { return test::ReadFileBytes(dir_->path() / name); }

  static inline test::TempDir* dir_ = nullptr;
  static inline bool made_ = false;
};

// All five fields are compared, so a reader that fills a field its case leaves empty fails too.
void ExpectSame(const FileDetails& got, const FileDetails& expected) {
  EXPECT_EQ(got.taken, expected.taken);
  EXPECT_EQ(got.modified, expected.modified);
  EXPECT_EQ(got.camera, expected.camera);
  EXPECT_EQ(got.artist, expected.artist);
  EXPECT_EQ(got.title, expected.title);
}

TEST_F(FileDetailsReaders, FindWhatTheToolsWrote) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> bytes = Made(c.file);
    ExpectSame(c.read(bytes), c.expected);
  }
}

TEST_F(FileDetailsReaders, CutFilesGiveNothingTheyDoNotHold) {
  // A field passes if it is empty or a prefix of the expected text. For example, "Canon" passes
  // for "Canon EOS 80D" but "Canon X" does not.
  auto startOf = [](const std::string& got, const std::string& expected) {
    return got.empty() || expected.starts_with(got);
  };
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> bytes = Made(c.file);
    // Cut in a copy of its own, so that a read past the end is a read past a heap block.
    for (std::size_t length = 0; length < bytes.size(); length += 1 + length / 256) {
      // Lengths grow by 1 + length / 256: every length below 256, then steps of 2, and steps of 5
      // from 1024. The whole file is left to the first test.
      const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
      const FileDetails got = c.read(cut);
      // One expectation covers all five fields, so a failing cut prints them together with its
      // length.
      EXPECT_TRUE(startOf(got.taken, c.expected.taken) && startOf(got.camera, c.expected.camera) &&
                  startOf(got.artist, c.expected.artist) && startOf(got.title, c.expected.title) &&
                  startOf(got.modified, c.expected.modified))
          << "cut at " << length << ": " << got.taken << "|" << got.camera << "|" << got.artist << "|"
          << got.title << "|" << got.modified;
    }
  }
}

}  // namespace
}  // namespace pellmoor
