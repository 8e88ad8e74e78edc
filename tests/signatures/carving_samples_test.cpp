// Real files, planted in image files, identified by their first sector and
// sized by their format's rule.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "carving_fixture.h"

namespace pellmoor::test {
namespace {

namespace fs = std::filesystem;

// Samples the forensics package lacks, made once by real tools.
class CarvingSamples : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    const std::string d = dir_->path().string();
    const std::string ppm = (kSamples / "pic1/debian.ppm").string();
    if (HaveTool("pnmquant") && HaveTool("pamtogif"))
      RunCommand("(pnmquant 256 '" + ppm + "' | pamtogif > '" + d + "/made.gif') 2>/dev/null");
    if (HaveTool("ppmtobmp")) RunCommand("(ppmtobmp '" + ppm + "' > '" + d + "/made.bmp') 2>/dev/null");
    if (HaveTool("ppmtowinicon") && HaveTool("pamscale"))
      RunCommand("(pamscale -width 32 -height 32 '" + ppm + "' | pnmquant 256 | ppmtowinicon > '" + d +
                 "/made.ico') 2>/dev/null");
    if (HaveTool("pamtotiff")) RunCommand("(pamtotiff '" + ppm + "' > '" + d + "/made.tif') 2>/dev/null");
    RunCommand("gzip -9c '" + (kSamples / "text1/a-text.odt").string() + "' > '" + d + "/made.gz'");
    // A zip of ordinary members: no Office part names.
    RunCommand("cd '" + d + "' && python3 -c \"import zipfile\n"
               "with zipfile.ZipFile('made.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
               "    z.write('" + (kSamples / "text1/a-text.pdf").string() + "', 'papers/a-text.pdf')\n"
               "    z.writestr('notes.txt', 'recovered notes\\n' * 400)\n\"");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override { ResetCarvingState(); }

  // A sample by its path below the originals, or a made one by "made.<ext>".
  static fs::path Sample(const std::string& name) {
    return name.rfind("made.", 0) == 0 ? dir_->path() / name : kSamples / name;
  }
  static bool Available(const fs::path& path) { return fs::exists(path) && fs::file_size(path) > 0; }
  // GIF, bitmap, icon and TIFF samples need netpbm; without it those rows are left out,
  // loudly. Any other missing sample is a failure.
  static bool Usable(const fs::path& path) {
    if (Available(path)) return true;
    const std::string ext = path.extension().string();
    if ((ext == ".gif" || ext == ".bmp" || ext == ".ico" || ext == ".tif") &&
        !(HaveTool("pamtogif") && HaveTool("ppmtobmp") && HaveTool("ppmtowinicon"))) {
      std::cerr << "[ SKIPPED  ] rows with " << path.filename() << ": netpbm is not installed\n";
      return false;
    }
    ADD_FAILURE() << "sample missing: " << path;
    return false;
  }

  static TempDir* dir_;
};
TempDir* CarvingSamples::dir_ = nullptr;

struct IdentityCase {
  const char* sample;
  int code;           // 49: nothing carvable
  const char* name;   // expected carved name at sector 1
};

TEST_F(CarvingSamples, FirstSectorIdentifiesTheFormatAndNamesTheFile) {
  const IdentityCase cases[] = {
      {"audio1/debian.mp3", kTypeMp3, "1.mp3"},
      {"audio2/deleted.mp3", kTypeMp3, "1.mp3"},
      {"audio1/debian.wav", kTypeWav, "1.wav"},
      {"audio2/deleted.wav", kTypeWav, "1.wav"},
      {"audio1/debian.ogg", kTypeOgg, "1.ogg"},
      {"movie2/movie-hello.ogg", kTypeOgg, "1.ogg"},
      {"movie1/VID_20191220_170832.mp4", kTypeMp4, "1.mp4"},
      {"movie2/movie-hello.mp4", kTypeMp4, "1.mp4"},
      {"movie2/movie-hello.avi", kTypeAvi, "1.avi"},
      {"movie2/movie-hello.mpeg", kTypeMpeg, "1.mpeg"},
      {"pic1/IMG-20191006-WA0002.jpg", kTypeJpg, "1.jpg"},
      {"pic1/IMG_1054.JPG", kTypeJpg, "1.jpg"},
      {"pic1/IMG_20200827_231612.jpg", kTypeJpg, "1.jpg"},
      {"pic1/empty.jpg", kTypeJpg, "1.jpg"},
      {"pic1/debian.png", kTypePng, "1.png"},
      {"pic2/d-debian.png", kTypePng, "1.png"},
      {"pic1/debian.ppm", kNoFileType, ""},
      {"pic1/debian.xcf", kTypeXcf, "1.xcf"},
      {"text1/a-text.pdf", kTypePdf, "1.pdf"},
      {"text1/a-text.docx", kTypeDocx, "1.docx"},
      {"text2/d-text.docx", kTypeDocx, "1.docx"},
      {"text1/a-text.odt", kTypeZip, "1.zip"},  // a zip without Office parts
      {"text2/test.sh", kTypeScript, "1.sh"},
      {"made.gif", kTypeGif, "1.gif"},
      {"made.bmp", kTypeBmp, "1.bmp"},
      {"made.zip", kTypeZip, "1.zip"},
      {"made.ico", kTypeIco, "1.ico"},
      {"made.tif", kTypeTif, "1.tif"},
      {"made.gz", kTypeGz, "1.gz"},
  };
  for (const IdentityCase& c : cases) {
    SCOPED_TRACE(c.sample);
    const fs::path path = Sample(c.sample);
    if (!Usable(path)) continue;
    ImageBuilder builder;
    const uint64_t end = builder.Plant(ReadFileBytes(path), 1);
    builder.ExtendTo(end + 8);
    OpenImage image(builder);
    ASSERT_EQ(image.status(), 0);
    CarvedFile out;
    const int status = image.Carve(1, &out);
    if (c.code == kNoFileType) {
      EXPECT_EQ(status, 87);
      continue;
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.code, c.code);
    EXPECT_STREQ(out.name, c.name);
    // The content check agrees with the sample's own extension.
    const std::vector<uint8_t> first = image.Sector(1);
    const std::string ext = path.extension().string().substr(1);
    EXPECT_EQ(MatchesExtension(first.data(), kSector, ext.c_str(), image.reader(), kSector, 1), 1);
  }
}

struct SizeCase {
  const char* sample;
  uint64_t zeroSectorsAfter;  // zeros between the file and the image's end
};

// Formats whose end the size rule can know are carved byte-exact, whether
// zeros run on for several chunks or the image ends just after the file.
TEST_F(CarvingSamples, FilesFollowedByZerosAreCarvedByteExact) {
  const SizeCase cases[] = {
      {"pic1/debian.png", 300},        {"pic2/d-debian.png", 3},
      {"pic1/debian_logo.png", 300},   {"made.gif", 300},
      {"made.gif", 1},                 {"made.bmp", 10},
      {"pic1/IMG-20191006-WA0002.jpg", 300}, {"pic1/IMG_1054.JPG", 300},
      {"pic1/IMG_20200827_231612.jpg", 300}, {"pic1/debian_logo.jpg", 2},
      {"pic1/empty.jpg", 300},         {"pic2/IMG_20200124_231153.jpg", 300},
      {"pic2/d-debian.jpg", 300},      {"audio1/debian.wav", 10},
      {"audio2/deleted.wav", 0},       {"movie2/movie-hello.avi", 10},
      {"text1/a-text.pdf", 300},       {"text2/d-text.pdf", 2},
      {"text1/a-text-pass-A5d.pdf", 300}, {"made.zip", 300},
      {"made.zip", 1},                 {"text1/a-text.docx", 300},
      {"text1/a-text.odt", 300},       {"made.ico", 300},
      {"audio1/debian.mp3", 300},      {"audio2/deleted.mp3", 0},
      {"movie2/movie-hello.mp4", 10},  {"movie1/VID_20191220_170832.mp4", 0},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(std::string(c.sample) + " +" + std::to_string(c.zeroSectorsAfter));
    const fs::path path = Sample(c.sample);
    if (!Usable(path)) continue;
    const std::vector<uint8_t> original = ReadFileBytes(path);
    ImageBuilder builder;
    const uint64_t end = builder.Plant(original, 5);
    builder.ExtendTo(end + c.zeroSectorsAfter);
    OpenImage image(builder);
    ASSERT_EQ(image.status(), 0);
    CarvedFile out;
    ASSERT_EQ(image.Carve(5, &out), 0);
    EXPECT_EQ(out.size, original.size());
    const auto& bytes = builder.bytes();
    ASSERT_LE(5 * kSector + out.size, bytes.size());
    EXPECT_TRUE(std::equal(original.begin(), original.end(), bytes.begin() + 5 * kSector));
  }
}

struct FollowerCase {
  const char* sample;
  const char* follower;
  bool exactEnd;  // true: the rule finds the end; false: the carve stops at the follower
};

// Without a known end a file runs to the next file's start; with one, a
// file directly followed by another still ends where it really ends.
TEST_F(CarvingSamples, FilesFollowedByAnotherFileStopAtItsStartOrTheirOwnEnd) {
  const FollowerCase cases[] = {
      {"audio1/debian.mp3", "pic1/debian_logo.png", true},
      {"audio2/deleted.mp3", "text1/a-text.pdf", true},
      {"movie2/movie-hello.mp4", "pic1/debian.png", true},
      {"movie1/VID_20191220_170832.mp4", "made.zip", true},
      {"movie2/movie-hello.mpeg", "pic1/debian_logo.jpg", true},
      {"pic1/debian_logo.jpg", "pic1/debian.png", true},
      {"pic1/debian.png", "made.gif", true},
      {"made.gif", "pic1/debian_logo.jpg", true},
      {"text1/a-text.pdf", "text2/d-text.pdf", true},
      {"made.zip", "made.zip", true},
      {"text1/a-text.docx", "text2/d-text.docx", true},
      {"audio1/debian.wav", "audio2/deleted.mp3", true},
      {"made.tif", "made.zip", true},
      {"made.gz", "pic1/debian_logo.png", true},
      {"made.ico", "made.ico", true},
  };
  for (const FollowerCase& c : cases) {
    SCOPED_TRACE(std::string(c.sample) + " then " + c.follower);
    const fs::path path = Sample(c.sample), next = Sample(c.follower);
    if (!Usable(path) || !Usable(next)) continue;
    const std::vector<uint8_t> original = ReadFileBytes(path);
    ImageBuilder builder;
    const uint64_t followerSector = builder.Plant(original, 2);
    const uint64_t end = builder.Plant(ReadFileBytes(next), followerSector);
    builder.ExtendTo(end + 4);
    OpenImage image(builder);
    ASSERT_EQ(image.status(), 0);
    CarvedFile out;
    ASSERT_EQ(image.Carve(2, &out), 0);
    EXPECT_EQ(out.size, c.exactEnd ? original.size() : (followerSector - 2) * kSector);
  }
}

}  // namespace
}  // namespace pellmoor::test
