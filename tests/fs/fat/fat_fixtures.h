#pragma once
// The FAT test volumes of scripts/make-fixtures.sh, made once per test program,
// and the helpers the FAT tests share.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/file_entry_record.h"
#include "fs/fat/fat_folder_walk.h"
#include "fs/fat/fat_table.h"
#include "fs/fat/fat_volume.h"
#include "storage/sector_reader.h"
#include "support/test_support.h"

namespace pellmoor::test {

// The folder holding fat12.img, fat16.img, fat32.img, fat32-4k.img,
// fat16-reused.img and originals/; empty when mkfs.vfat or mtools is missing.
// Made once per version of the script and kept beside the test program, so
// that the test processes CTest starts share one set.
std::filesystem::path FatFixtures();

// The deep-scan volumes of scripts/make-fixtures.sh (mode fat-deep).
std::filesystem::path FatDeepFixtures();

// The entry-set placement volumes of scripts/make-fixtures.sh (mode fat-placement).
std::filesystem::path FatPlacementFixtures();

#define PELLMOOR_REQUIRE_FAT_FIXTURES(dir)                                   \
  const std::filesystem::path dir = ::pellmoor::test::FatFixtures();        \
  if (dir.empty()) GTEST_SKIP() << "mkfs.vfat, mtools or perl not available"

// Where an image's originals are (the FAT16 set is the top folder).
inline std::filesystem::path OriginalsOf(const std::filesystem::path& fixtures,
                                         const std::string& image) {
  if (image == "fat12.img") return fixtures / "originals/12";
  if (image == "fat32.img") return fixtures / "originals/32";
  if (image == "fat32-4k.img") return fixtures / "originals/32k";
  return fixtures / "originals";
}

// An image volume opened for the walk without the engine.
struct OpenFatImage {
  SectorReader reader;
  FatTable fat;
  FatVolume volume;
  int status = -1;
  explicit OpenFatImage(const std::filesystem::path& image);
  ~OpenFatImage() { CloseReader(&reader.handle); }
};

// Every file the walk stores, with its path of folder names from the root.
struct FoundFile {
  FileEntryRecord record;
  uint32_t parentCluster;
  uint32_t parentDepth;
};

class CollectingSink final : public FatFileSink {
 public:
  void OnFile(const FileEntryRecord& record, uint32_t parentCluster,
              uint32_t parentDepth) override {
    files.push_back({record, parentCluster, parentDepth});
  }
  std::vector<FoundFile> files;
};

// The walk's result: files keyed by "folder/folder/name".
std::map<std::string, FoundFile> WalkImage(OpenFatImage& image, FatContentCheck check = {},
                                           std::vector<std::string>* folders = nullptr);

// First 3 bytes FF D8 FF for jpg: a small stand-in for the catalogue's check.
int JpegOnlyCheck(const uint8_t* sector, uint32_t length, const char* ext, uint64_t);

std::vector<uint8_t> ExtractToBytes(OpenFatImage& image, const FileEntryRecord& record,
                                    int* status = nullptr);

}  // namespace pellmoor::test
