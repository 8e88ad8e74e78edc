// The carving engine on images with real sample files planted in random
// bytes: what CarveAt stores and skips, and byte-exact recovery and preview.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "carving/file_type_recovery.h"
#include "engine/preview_file.h"
#include "platform/codepage.h"
#include "platform/os_error.h"
#include "support/planted_image.h"
#include "support/test_support.h"

namespace pellmoor {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

constexpr uint32_t kSector = 512;

std::string NameOf(const FileEntryRecord& r) { return std::string(r.name, strnlen(r.name, sizeof r.name)); }

class CarvingEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::ExactlyCarvableSamples().empty()) GTEST_SKIP() << "forensics-samples-files is not installed";
    image_ = std::make_unique<test::PlantedImage>(test::MakePlantedImage());
    path_ = dir_ / "planted.img";
    image_->Write(path_);
    ASSERT_EQ(OpenImageReader(path_.string(), &reader_), kErrorSuccess);
    // Every test writes a log of its own into the shared history folder.
    const std::string log =
        std::string("File_Type_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_EQ(
        engine_.OpenImageForCarving(kSector, Utf8ToUtf16(log), 0, Utf8ToUtf16(path_.string())),
        kErrorSuccess);
  }
  void TearDown() override { CloseReader(&reader_.handle); }

  std::vector<uint8_t> SectorAt(uint64_t sector) {
    std::vector<uint8_t> bytes(kSector);
    uint32_t got = 0;
    ReadSectors(1, reader_, bytes.data(), sector, kSector, &got);
    return bytes;
  }
  int CarveAt(uint64_t sector, uint64_t* consumed, uint64_t* found) {
    const auto bytes = SectorAt(sector);
    return engine_.CarveAt(kSector, bytes.data(), kSector, sector, 0, reader_.totalSectors, -1,
                           reader_, consumed, found);
  }
  // Carves every planted file; the records in planting order.
  std::vector<FileEntryRecord> CarveAllPlanted() {
    uint64_t found = 0;
    for (const auto& p : image_->planted()) {
      uint64_t consumed = 1;
      EXPECT_EQ(CarveAt(p.sector, &consumed, &found), kErrorSuccess) << p.original;
    }
    std::vector<FileEntryRecord> records;
    EXPECT_EQ(engine_.ListFolder(nullptr, 0, &records), kErrorSuccess);
    return records;
  }

  TempDir dir_;
  fs::path path_;
  std::unique_ptr<test::PlantedImage> image_;
  SectorReader reader_;
  CFileTypeRecovery engine_;
};

// Files sized by a header field are searched through (consumed 1); files
// sized by scanning are skipped over whole. Nothing carvable leaves the
// caller's value and stores nothing.
TEST_F(CarvingEngineTest, CarveAtStoresTheFileAndTellsTheSectorsToSkip) {
  uint64_t found = 5;
  for (const auto& p : image_->planted()) {
    SCOPED_TRACE(p.original.string());
    uint64_t consumed = 1;
    ASSERT_EQ(CarveAt(p.sector, &consumed, &found), kErrorSuccess);
    const uint64_t size = fs::file_size(p.original);
    const bool byHeader = p.original.extension() == ".wav";
    EXPECT_EQ(consumed, byHeader ? 1 : (size + kSector - 1) / kSector);
  }
  EXPECT_EQ(found, 5 + image_->planted().size());

  uint64_t consumed = 1;
  EXPECT_EQ(CarveAt(image_->planted()[0].sector + 1, &consumed, &found), kErrorInvalidParameter);
  EXPECT_EQ(consumed, 1u);
  EXPECT_EQ(engine_.GetEntryCount(), image_->planted().size());

  std::vector<FileEntryRecord> records;
  ASSERT_EQ(engine_.ListFolder(nullptr, 0, &records), kErrorSuccess);
  ASSERT_EQ(records.size(), image_->planted().size());
  for (const auto& p : image_->planted()) {
    const std::string extension = p.original.extension().string().substr(1);
    const std::string name = std::to_string(p.sector) + "." + extension;
    const auto it = std::find_if(records.begin(), records.end(),
                                 [&](const FileEntryRecord& r) { return NameOf(r) == name; });
    ASSERT_NE(it, records.end()) << name;
    // Packed fields are copied out before the checks bind them.
    const FileEntryRecord r = *it;
    EXPECT_EQ(uint32_t{r.sourceKind}, uint32_t{kSourceCarving});
    EXPECT_EQ(uint32_t{r.isFolder}, 0u);
    EXPECT_EQ(uint32_t{r.contentState}, 1u);
    EXPECT_EQ(uint32_t{r.clusterBytes}, 0xFFFFFFFFu);
    EXPECT_EQ(uint64_t{r.metaSector}, p.sector);
    EXPECT_EQ(uint64_t{r.size}, fs::file_size(p.original));
  }
}

TEST_F(CarvingEngineTest, RecoverWritesExactlyTheCarvedBytesIntoNewFolders) {
  const auto records = CarveAllPlanted();
  for (const auto& record : records) {
    SCOPED_TRACE(NameOf(record));
    const auto original = std::find_if(image_->planted().begin(), image_->planted().end(),
                                       [&](const test::PlantedFile& p) { return p.sector == record.metaSector; });
    ASSERT_NE(original, image_->planted().end());
    const fs::path out = dir_ / "a" / "b" / NameOf(record);
    ASSERT_EQ(engine_.Recover(&record, Utf8ToUtf16(out.string()).c_str(), 0), kErrorSuccess);
    EXPECT_EQ(test::ReadFileBytes(out), test::ReadFileBytes(original->original));
  }
  // Carved files form one flat list without folder paths.
  std::vector<FileEntryRecord> children;
  EXPECT_EQ(engine_.ListFolder(&records[0], 1, &children), kErrorSuccess);
  EXPECT_TRUE(children.empty());
  char16_t path[16] = u"x";
  EXPECT_EQ(engine_.GetEntryPath(&records[0], path, 16), kErrorSuccess);
}

// Pictures and documents are previewed through a file, other types through
// the caller's buffer, limited to its size.
TEST_F(CarvingEngineTest, ReadEntryDataFillsTheTemporaryFileOrTheBuffer) {
  const auto records = CarveAllPlanted();
  auto byExtension = [&](const std::string& ext) {
    return *std::find_if(records.begin(), records.end(), [&](const FileEntryRecord& r) {
      return NameOf(r).ends_with("." + ext);
    });
  };
  const FileEntryRecord pdf = byExtension("pdf");
  char16_t temp[kTempPathChars] = {};
  uint32_t size = 0;
  ASSERT_EQ(engine_.ReadEntryData(&pdf, temp, nullptr, &size, nullptr, nullptr), kErrorSuccess);
  EXPECT_EQ(Utf16ToUtf8(temp), ScanLogFolderPath() + NameOf(pdf));
  EXPECT_EQ(fs::file_size(Utf16ToUtf8(temp)), uint64_t{pdf.size});

  const FileEntryRecord jpg = byExtension("jpg");
  ASSERT_EQ(engine_.ReadEntryData(&jpg, temp, nullptr, &size, nullptr, nullptr), kErrorSuccess);
  EXPECT_EQ(Utf16ToUtf8(temp), ScanLogFolderPath() + "tmp.jpg");

  FileEntryRecord other = pdf;
  std::strcpy(other.name, "9.db");
  std::vector<uint8_t> buffer(1000);
  size = static_cast<uint32_t>(buffer.size());
  ASSERT_EQ(engine_.ReadEntryData(&other, temp, buffer.data(), &size, nullptr, nullptr), kErrorSuccess);
  EXPECT_EQ(size, 1000u);
  const auto original = test::ReadFileHead(test::kSampleOriginals / "text2/d-text.pdf", 1000);
  EXPECT_EQ(buffer, original);
}

// A resumed scan continues from a sector: the files carved at or after it
// are cut from the log, the ones before stay.
TEST_F(CarvingEngineTest, DropRecordsFromCutsFilesCarvedFromThatSectorOn) {
  const auto records = CarveAllPlanted();
  ASSERT_EQ(engine_.FlushLog(), kErrorSuccess);
  const std::u16string log = engine_.logName();
  const uint64_t cut = image_->planted()[2].sector;
  CFileTypeRecovery reopened;
  // The log lives in the current history folder; find it by name.
  std::u16string path;
  for (const auto& e : fs::recursive_directory_iterator(ScanLogFolderPath()))
    if (e.path().filename() == Utf16ToUtf8(log)) path = Utf8ToUtf16(e.path().string());
  ASSERT_FALSE(path.empty());
  ASSERT_EQ(engine_.OpenImageForCarving(kSector, u"File_Type_other", 0, Utf8ToUtf16(path_.string())),
            kErrorSuccess);  // closes the first log
  ASSERT_EQ(CFileTypeRecovery::DropRecordsFrom(path, cut), kErrorSuccess);
  ASSERT_EQ(reopened.OpenImageForCarving(kSector, log, 0, Utf8ToUtf16(path_.string())), kErrorSuccess);
  EXPECT_EQ(reopened.GetEntryCount(), 2u);
  std::vector<FileEntryRecord> kept;
  ASSERT_EQ(reopened.ListFolder(nullptr, 0, &kept), kErrorSuccess);
  for (const auto& r : kept) EXPECT_LT(uint64_t{r.metaSector}, cut);
}

}  // namespace
}  // namespace pellmoor
