// Carving files whose format states where it ends: real files made by real
// tools, planted between random neighbours with random bytes to the end of
// their last sector, come back byte-exact; a header followed by noise is
// not carved past its own stretch.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "carving/file_type_recovery.h"
#include "platform/codepage.h"
#include "platform/os_error.h"
#include "support/planted_image.h"
#include "support/test_support.h"

namespace pellmoor {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

constexpr uint32_t kSector = 512;

std::string NameOf(const FileEntryRecord& r) {
  return std::string(r.name, strnlen(r.name, sizeof r.name));
}

// Files of every format whose size rule reads its own structure, made by
// the fixture script, and sample files of the formats it does not make.
class ExactEndFiles {
 public:
  ExactEndFiles() {
    const fs::path made = dir_.path() / "made";
    made_ = test::RunCommand("'" + (test::SourceDir() / "scripts/make-fixtures.sh").string() +
                             "' carving '" + made.string() + "'", &failure_) == 0;
    if (!made_) return;
    for (const auto& entry : fs::directory_iterator(made)) files_.push_back(entry.path());
    for (const char* name : {"movie2/movie-hello.mpeg", "movie2/movie-hello.avi", "audio1/debian.wav",
                             "pic1/debian_logo.png", "pic2/d-debian.png", "pic1/debian.png",
                             "audio1/debian.ogg", "movie2/movie-hello.ogg", "pic1/debian.xcf",
                             "pic2/d-debian.xcf", "pic1/debian_logo.jpg"})
      files_.push_back(test::kSampleOriginals / name);
    // A font as Debian ships it (fonts-dejavu-core).
    const fs::path font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-ExtraLight.ttf";
    if (fs::exists(font)) files_.push_back(font);
    // By name: the same layout whatever folder the made files are in.
    std::sort(files_.begin(), files_.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
  }

  bool made() const { return made_; }
  const std::string& failure() const { return failure_; }
  const std::vector<fs::path>& files() const { return files_; }
  fs::path Named(const std::string& name) const {
    const auto it = std::find_if(files_.begin(), files_.end(),
                                 [&](const fs::path& f) { return f.filename() == name; });
    return it == files_.end() ? fs::path() : *it;
  }

 private:
  TempDir dir_;
  bool made_ = false;
  std::string failure_;
  std::vector<fs::path> files_;
};

// A valid start of a format followed by noise: the header and first
// structures of a real file, then nothing that continues them.
struct Decoy {
  const char* file;
  size_t headBytes;
};
constexpr Decoy kDecoys[] = {
    {"debian_logo.png", 33},  // signature and IHDR
    {"picture.gif", 13},      // header and screen descriptor
    {"one.gz", 24},           // member header and the first deflate bytes
    {"commented.zip", 64},    // the first local header
    {"movie-hello.mpeg", 48}, // pack and system headers
    {"speech.ogg", 300},      // the first pages, the last cut short
    {"papers.tar", 1024},     // a member header and part of its data
    {"debian.flac", 4096},    // metadata and the first frames
    {"a-text.xz", 200},       // stream header and the first block's start
    {"two.bz2", 200},         // stream header and the first block's start
    {"hello.mkv", 2000},      // EBML header, Segment and its first elements
    {"debian_logo.jpg", 700}, // segments and the start of the scan
};

class ExactEndCarving : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!fs::exists(test::kSampleOriginals)) return;
    files_ = new ExactEndFiles();
  }
  static void TearDownTestSuite() {
    delete files_;
    files_ = nullptr;
  }
  void SetUp() override {
    if (!files_) GTEST_SKIP() << "forensics-samples-files is not installed";
    ASSERT_TRUE(files_->made()) << files_->failure();
  }

  // Carves every sector in order as the deep scan does: a carved file is
  // skipped by the sectors it consumes.
  std::vector<FileEntryRecord> CarveWholeImage(const fs::path& image) {
    SectorReader reader;
    EXPECT_EQ(OpenImageReader(image.string(), &reader), kErrorSuccess);
    const std::string log = std::string("File_Type_") +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    EXPECT_EQ(engine_.OpenImageForCarving(kSector, Utf8ToUtf16(log), 0, Utf8ToUtf16(image.string())),
              kErrorSuccess);
    std::vector<uint8_t> sector(kSector);
    uint64_t found = 0;
    for (uint64_t s = 0; s < reader.totalSectors;) {
      uint32_t got = 0;
      ReadSectors(1, reader, sector.data(), s, kSector, &got);
      uint64_t consumed = 1;
      engine_.CarveAt(kSector, sector.data(), kSector, s, 0, reader.totalSectors, -1, reader,
                      &consumed, &found);
      s += std::max<uint64_t>(consumed, 1);
    }
    CloseReader(&reader.handle);
    std::vector<FileEntryRecord> records;
    EXPECT_EQ(engine_.ListFolder(nullptr, 0, &records), kErrorSuccess);
    return records;
  }

  static ExactEndFiles* files_;
  TempDir dir_;
  CFileTypeRecovery engine_;
};
ExactEndFiles* ExactEndCarving::files_ = nullptr;

// Each file at a 4 KiB or a 512-byte boundary among random bytes, its last
// sector's tail random too, and a decoy of some formats between them.
TEST_F(ExactEndCarving, FilesBetweenRandomNeighboursComeBackByteExactAndDecoysStayShort) {
  const auto& files = files_->files();
  uint64_t sectors = 64;
  for (const fs::path& f : files) sectors += (fs::file_size(f) + kSector - 1) / kSector + 64;
  test::PlantedImage image(sectors, 19);

  std::map<uint64_t, fs::path> planted;
  std::map<uint64_t, std::string> decoyAt;
  std::vector<uint64_t> starts;  // of everything planted, in order
  uint64_t at = 40;
  for (size_t i = 0; i < files.size(); ++i) {
    const uint64_t next = image.Plant(files[i], at, test::PlantedImage::Tail::kKept);
    planted[at] = files[i];
    starts.push_back(at);
    at = (next + 24) / 8 * 8 + (i % 2 ? 0 : 3);  // 4 KiB-aligned, then 512-aligned
    if (i < std::size(kDecoys)) {
      const fs::path source = files_->Named(kDecoys[i].file);
      if (source.empty()) continue;
      const auto head = test::ReadFileHead(source, kDecoys[i].headBytes);
      std::copy(head.begin(), head.end(), image.bytes().begin() + static_cast<std::ptrdiff_t>(at * kSector));
      decoyAt[at] = kDecoys[i].file;
      starts.push_back(at);
      at += 24;
    }
  }
  starts.push_back(at);
  const fs::path path = dir_.path() / "planted.img";
  image.Write(path);

  const auto records = CarveWholeImage(path);
  std::map<uint64_t, FileEntryRecord> bySector;
  for (const auto& r : records) bySector[uint64_t{r.metaSector}] = r;

  for (const auto& [sector, original] : planted) {
    SCOPED_TRACE(original.filename().string() + " at sector " + std::to_string(sector));
    const auto it = bySector.find(sector);
    if (it == bySector.end()) {
      ADD_FAILURE() << "not carved";
      continue;
    }
    const FileEntryRecord record = it->second;
    EXPECT_EQ(NameOf(record), std::to_string(sector) + original.extension().string());
    EXPECT_EQ(+record.contentState, static_cast<uint32_t>(kContentAgrees));
    const fs::path out = dir_.path() / "out" / NameOf(record);
    ASSERT_EQ(engine_.Recover(&record, Utf8ToUtf16(out.string()).c_str(), 0), kErrorSuccess);
    EXPECT_EQ(test::Sha256Of(out), test::Sha256Of(original)) << record.size << " bytes carved for "
                                                              << fs::file_size(original);
  }
  for (const auto& [sector, name] : decoyAt) {
    SCOPED_TRACE("decoy of " + name + " at sector " + std::to_string(sector));
    const auto it = bySector.find(sector);
    if (it == bySector.end()) continue;  // not carved at all
    const uint64_t next = *std::upper_bound(starts.begin(), starts.end(), sector);
    EXPECT_LE(uint64_t{it->second.size}, (next - sector) * kSector);
    // What is carved of a decoy is listed as damaged, never as a good file.
    EXPECT_EQ(+it->second.contentState, static_cast<uint32_t>(kContentDamaged));
  }
  EXPECT_EQ(decoyAt.size(), std::size(kDecoys));
}

// A TIFF whose only strip lies 1 MiB ahead: its size is what its directory
// says, but the picture planted inside that stretch is still found.
TEST_F(ExactEndCarving, FilesInsideAStretchADirectoryClaimsAreStillCarved) {
  test::PlantedImage image(4096, 23);
  std::vector<uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 2, 0};
  const auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
    const uint8_t e[] = {uint8_t(tag), uint8_t(tag >> 8), uint8_t(type), 0, 1, 0, 0, 0,
                         uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    tiff.insert(tiff.end(), std::begin(e), std::end(e));
  };
  entry(273, 4, 1 << 20);  // the strip's offset
  entry(279, 4, 4096);     // and its length
  tiff.resize(tiff.size() + 4, 0);  // no next directory
  std::copy(tiff.begin(), tiff.end(), image.bytes().begin() + 8 * kSector);
  const fs::path png = test::kSampleOriginals / "pic1/debian.png";
  image.Plant(png, 40, test::PlantedImage::Tail::kKept);
  const fs::path path = dir_.path() / "inside.img";
  image.Write(path);

  std::map<uint64_t, FileEntryRecord> bySector;
  for (const auto& r : CarveWholeImage(path)) bySector[uint64_t{r.metaSector}] = r;
  ASSERT_TRUE(bySector.count(8));
  EXPECT_EQ(uint64_t{bySector[8].size}, (1u << 20) + 4096);
  ASSERT_TRUE(bySector.count(40));
  const FileEntryRecord record = bySector[40];
  const fs::path out = dir_.path() / NameOf(record);
  ASSERT_EQ(engine_.Recover(&record, Utf8ToUtf16(out.string()).c_str(), 0), kErrorSuccess);
  EXPECT_EQ(test::Sha256Of(out), test::Sha256Of(png));
}

}  // namespace
}  // namespace pellmoor
