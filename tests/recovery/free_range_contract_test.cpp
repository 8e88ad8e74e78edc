// Every engine answers the free-space walk the same way: kFreeRangeAnswered on
// every call, the run's length always written (0 ends the walk), and runs that
// lie inside the area, in order, without overlap. The coordinator walks the
// quick engine's free space this way, and a new engine must fit in unchanged.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "carving/file_type_recovery.h"
#include "engine/engine_status.h"
#include "fs/exfat/professional_exfat_recovery.h"
#include "fs/fat/professional_fat_recovery.h"
#include "fs/ntfs/professional_ntfs_recovery.h"
#include "platform/codepage.h"
#include "recovery/engine_factory.h"
#include "tests/fs/exfat/exfat_fixture.h"
#include "tests/fs/ntfs/ntfs_test_helpers.h"

namespace pellmoor {
namespace {

namespace fs = std::filesystem;

// The FAT volumes of make-fixtures.sh, made once for this program.
const fs::path& FatVolumes(std::string* skipReason) {
  static test::TempDir dir;
  static std::string reason;
  static const bool made = test::MakeNtfsFixtures("fat", dir.path(), &reason);
  static const fs::path none;
  *skipReason = reason;
  return made ? dir.path() : none;
}

enum class Volume { kNtfs, kFat12, kFat16, kFat32, kExfat, kExt4 };

// The image of a volume; empty with *skipReason set when it cannot be made.
fs::path VolumeImage(Volume volume, const fs::path& scratch, std::string* skipReason) {
  switch (volume) {
    case Volume::kNtfs: {
      const auto& fixture = test::NtfsFixtureVolume();
      *skipReason = fixture.skipReason;
      return fixture.ready ? fixture.image : fs::path();
    }
    case Volume::kFat12:
    case Volume::kFat16:
    case Volume::kFat32: {
      const fs::path& dir = FatVolumes(skipReason);
      if (dir.empty()) return {};
      return dir / (volume == Volume::kFat12 ? "fat12.img" : volume == Volume::kFat16 ? "fat16.img" : "fat32.img");
    }
    case Volume::kExfat: {
      const auto& fixture = test::ExfatFixtureVolumes();
      *skipReason = fixture.skipReason;
      return fixture.ready ? fixture.dir / "exfat.img" : fs::path();
    }
    case Volume::kExt4: {
      const fs::path image = scratch / "ext4.img";
      if (test::MakeExtImage(image, 8, "ext4")) return image;
      *skipReason = "mke2fs is not installed";
      return {};
    }
  }
  return {};
}

using EngineMaker = std::function<std::unique_ptr<IFileRecoveryParse>(const std::u16string& image)>;

std::unique_ptr<IFileRecoveryParse> FromFactory(const std::u16string& image, ScanMode mode) {
  return CreateEngineForImage(image, 0, mode);
}

template <class Engine>
std::unique_ptr<IFileRecoveryParse> Opened(const std::u16string& image) {
  auto engine = std::make_unique<Engine>();
  engine->OpenImage(image.c_str(), 0);
  return engine;
}

struct Case {
  const char* name;
  Volume volume;
  EngineMaker make;
  bool scanFirst;      // the quick engines: scanned and their allocation map loaded
  bool hasFreeSpace;   // an allocation map that shows free clusters
};

TEST(FreeRangeContract, EveryEngineAnswersTheWalkAlike) {
  const auto quick = [](const std::u16string& i) { return FromFactory(i, kScanQuick); };
  const auto deep = [](const std::u16string& i) { return FromFactory(i, kScanDeep); };
  const Case cases[] = {
      {"NTFS quick", Volume::kNtfs, quick, true, true},
      {"FAT12 quick", Volume::kFat12, quick, true, true},
      {"FAT16 quick", Volume::kFat16, quick, true, true},
      {"FAT32 quick", Volume::kFat32, quick, true, true},
      {"exFAT quick", Volume::kExfat, quick, true, true},
      {"ext4 quick", Volume::kExt4, quick, true, false},
      {"NTFS deep coordinator", Volume::kNtfs, deep, false, false},
      {"FAT32 deep coordinator", Volume::kFat32, deep, false, false},
      {"NTFS record rebuild", Volume::kNtfs, Opened<CProfessionalNtfsRecovery>, false, false},
      {"FAT folder rebuild", Volume::kFat16, Opened<CProfessionalFatRecovery>, false, false},
      {"exFAT folder rebuild", Volume::kExfat, Opened<CProfessionalExfatRecovery>, false, false},
      {"carving", Volume::kFat16, Opened<CFileTypeRecovery>, false, false},
  };
  test::TempDir scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string skipReason;
    const fs::path image = VolumeImage(c.volume, scratch.path(), &skipReason);
    if (image.empty()) {
      std::cerr << "skipped " << c.name << ": " << skipReason << "\n";
      continue;
    }
    const uint64_t areaSectors = fs::file_size(image) / 512;
    auto engine = c.make(Utf8ToUtf16(image.string()));
    ASSERT_TRUE(engine);

    // Null arguments are answered too, and change nothing.
    EXPECT_EQ(engine->NextFreeRange(nullptr, nullptr), kFreeRangeAnswered);

    if (c.scanFirst) {
      engine->SetScanCallbacks(nullptr, nullptr, nullptr, 100);
      ASSERT_EQ(engine->Scan(nullptr), 0);
      ASSERT_EQ(engine->LoadAllocationBitmap(), 0);
    }

    uint64_t sector = 0, count = 12345, freeSectors = 0;
    int runs = 0;
    for (; runs < 1000000; ++runs) {
      const uint64_t asked = sector;
      ASSERT_EQ(engine->NextFreeRange(&sector, &count), kFreeRangeAnswered) << "at sector " << asked;
      if (count == 0) break;
      EXPECT_GE(sector, asked);
      ASSERT_LE(sector + count, areaSectors) << "a run beyond the area";
      freeSectors += count;
      sector += count;
    }
    EXPECT_EQ(count, 0u) << "the walk did not end";
    if (c.hasFreeSpace) {
      EXPECT_GT(runs, 0);
      EXPECT_GT(freeSectors, 0u);
    } else {
      EXPECT_EQ(runs, 0) << "an engine without an allocation map answers an empty run";
    }

    // Past the end of the area the answer is an empty run.
    sector = areaSectors + 8;
    count = 12345;
    EXPECT_EQ(engine->NextFreeRange(&sector, &count), kFreeRangeAnswered);
    EXPECT_EQ(count, 0u);
  }
}

}  // namespace
}  // namespace pellmoor
