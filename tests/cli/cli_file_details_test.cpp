// What carved files say about themselves: photos tagged by exiftool, songs
// tagged by ffmpeg, office packages and a PDF with their properties, planted
// between random neighbours (random bytes to the end of their last sector)
// in an image with no file system. `scan --deep --json` lists the date
// taken, camera, artist, title and the document's last change, and
// `recover --tree` sorts the carved files by category and that day.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "support/planted_image.h"
#include "support/test_support.h"

namespace pellmoor {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

struct Expected {
  const char* file;
  const char* taken;
  const char* camera;
  const char* artist;
  const char* title;
  const char* documentModified;
  const char* treeFolder;  // below the output folder
};

constexpr Expected kCases[] = {
    {"taken.jpg", "2021-05-04 10:11:12", "Canon EOS 80D", "", "", "", "Carved/photo/2021-05-04"},
    {"plain.jpg", "", "", "", "", "", "Carved/photo"},
    {"raw.tif", "2019-12-24 23:48:46", "NIKON D750", "", "", "", "Carved/photo/2019-12-24"},
    {"v23.mp3", "", "", "Anna Berg", "Morgenlied", "", "Carved/audio"},
    {"v24.mp3", "", "", "Zoë Ünal", "Čas & Zeit", "", "Carved/audio"},
    {"both.mp3", "", "", "Both Tags", "Twice", "", "Carved/audio"},
    {"titled.pdf", "", "", "", "Quarterly report", "2022-03-01 08:00:00", "Carved/document/2022-03-01"},
    {"minutes.docx", "", "", "", "Minutes of 3 May & plans", "2023-05-03 09:30:00", "Carved/document/2023-05-03"},
    {"journey.odt", "", "", "", "Reisebericht", "2024-08-15 17:05:00", "Carved/archive/2024-08-15"},
};

TEST(CliFileDetails, CarvedFilesListTheirDetailsAndRecoverIntoDayFolders) {
  TempDir dir;
  const fs::path made = dir / "made";
  std::string failure;
  if (test::RunCommand("'" + (test::SourceDir() / "scripts/make-fixtures.sh").string() + "' details '" +
                           made.string() + "'",
                       &failure) != 0)
    GTEST_SKIP() << "the tools that make the tagged files are missing: " << failure;

  test::PlantedImage image(4096, 19);
  std::map<uint64_t, const Expected*> bySector;
  uint64_t at = 64;
  for (const Expected& c : kCases) {
    bySector[at] = &c;
    const uint64_t next = image.Plant(made / c.file, at, test::PlantedImage::Tail::kKept);
    at = (next + 16) / 8 * 8;
  }
  const fs::path imagePath = dir / "planted.img";
  image.Write(imagePath);
  const std::string env = "XDG_DATA_HOME='" + (dir / "data").string() + "' '" + test::CliPath().string() + "' ";

  std::string json;
  ASSERT_EQ(test::RunCommand("(" + env + "scan --deep --json '" + imagePath.string() + "' 2>/dev/null)", &json), 0);
  std::map<uint64_t, nlohmann::json> listed;
  for (const auto& entry : nlohmann::json::parse(json))
    if (!entry["startSector"].is_null()) listed[entry["startSector"].get<uint64_t>()] = entry;

  std::string output;
  const fs::path tree = dir / "tree";
  ASSERT_EQ(test::RunCommand(env + "recover --deep '" + imagePath.string() + "' --tree --out '" + tree.string() + "'",
                             &output),
            0)
      << output;

  for (const auto& [sector, c] : bySector) {
    SCOPED_TRACE(c->file);
    ASSERT_TRUE(listed.count(sector)) << "not carved at " << sector;
    const nlohmann::json& entry = listed[sector];
    EXPECT_EQ(entry["taken"], c->taken);
    EXPECT_EQ(entry["camera"], c->camera);
    EXPECT_EQ(entry["artist"], c->artist);
    EXPECT_EQ(entry["title"], c->title);
    EXPECT_EQ(entry["documentModified"], c->documentModified);
    const fs::path recovered = tree / c->treeFolder / entry["name"].get<std::string>();
    ASSERT_TRUE(fs::exists(recovered)) << recovered;
    EXPECT_EQ(test::ReadFileBytes(recovered), test::ReadFileBytes(made / c->file));
  }
}

}  // namespace
}  // namespace pellmoor
