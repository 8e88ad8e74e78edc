// Short and long names, boot-sector fields, and chains that a damaged or
// hostile volume gives.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "fat_fixtures.h"
#include "fat_slots.h"
#include "fs/fat/fat_boot_params.h"
#include "fs/fat/fat_extract.h"
#include "fs/fat/fat_long_name.h"
#include "platform/endian.h"
#include "platform/os_error.h"

namespace pellmoor {
namespace {

std::vector<uint8_t> Entry(const char* name11, uint8_t attr) {
  std::vector<uint8_t> e(32, 0);
  std::memcpy(e.data(), name11, 11);
  e[11] = attr;
  return e;
}

TEST(FatNames, ShortNamesAsTheScanStoresThem) {
  struct Case { const char* raw; bool folder; uint8_t caseFlags; const char* expected; };
  const Case cases[] = {
      {"\xE5ILE    TXT", false, 0, "!ILE.TXT"},
      {"\xE5Y      DIR", true, 0, "!Y.DIR"},  // folders keep their extension
      {"PHOTOS  OLD", true, 0, "PHOTOS.OLD"},
      {"README     ", false, 0, "README"},
      {"A       B  ", false, 0, "A.B"},
      {"IMG_1054JPG", false, 0x08, "img_1054.JPG"},  // lowercase base
      {"IMG_1054JPG", false, 0x10, "IMG_1054.jpg"},  // lowercase extension
      {"\xE5" "EADME  TXT", false, 0x18, "!eadme.txt"},
      {"DCIM       ", true, 0x08, "dcim"},
      {"\x05" "BC     TXT", false, 0, "\xCF\x83" "BC.TXT"},  // 0x05 stands for 0xE5 (cp437 sigma)
      {"M\x81" "SIK   MP3", false, 0x18, "m\xC3\xBCsik.mp3"},  // cp437 0x81 is u-umlaut
  };
  for (const Case& c : cases) {
    auto e = Entry(c.raw, c.folder ? 0x10 : 0x20);
    e[12] = c.caseFlags;
    EXPECT_EQ(FatShortName(e.data()), c.expected) << c.raw;
  }
}

// Pieces without the last-piece mark: the assembly alone is tested here.
std::vector<std::vector<uint8_t>> Pieces(const std::u16string& name) {
  return test::LongNameSlots(name, 0, false);
}

TEST(FatNames, LongNamesOfUpTo20PiecesAssembleInOrder) {
  FatLongName name;
  const std::u16string longest(255, u'x');
  for (const auto& piece : Pieces(longest)) ASSERT_TRUE(name.Add(piece.data()));
  EXPECT_EQ(name.Take(), std::string(255, 'x'));
  EXPECT_TRUE(name.empty());

  for (const auto& piece : Pieces(u"Grüße – файл.txt")) name.Add(piece.data());
  EXPECT_EQ(name.Take(), "Grüße – файл.txt");

  // A 21st piece cannot belong to any name.
  const auto piece = Pieces(u"abc").front();
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(name.Add(piece.data()));
  EXPECT_FALSE(name.Add(piece.data()));
}

std::vector<uint8_t> BootOf(const std::filesystem::path& image) {
  auto bytes = test::ReadFileBytes(image);
  bytes.resize(512);
  return bytes;
}

TEST(FatBootParams, ReadsRealVolumesAndRefusesImpossibleFields) {
  PELLMOOR_REQUIRE_FAT_FIXTURES(dir);
  // mkfs.vfat keeps small volumes' size in the 16-bit field.
  auto boot = BootOf(dir / "fat12.img");
  ASSERT_EQ(Le32(&boot[32]), 0u);
  FatBootParams p;
  ASSERT_EQ(ParseFatBootParams(boot, &p), 0);
  EXPECT_EQ(p.totalSectors, 8192u);
  EXPECT_EQ(p.kind, FatKind::kFat12);
  EXPECT_EQ(p.rootSectors, p.rootEntries * 32 / 512);

  struct Patch { std::size_t offset; uint8_t value; };
  for (Patch patch : {Patch{11, 1}, Patch{12, 3}, Patch{13, 3}, Patch{16, 0}, Patch{22, 0}}) {
    auto bad = boot;
    bad[patch.offset] = patch.value;
    if (patch.offset == 22) bad[23] = 0;
    EXPECT_EQ(ParseFatBootParams(bad, &p), kErrorInvalidParameter) << patch.offset;
  }
  // A FAT32 root cluster that names no cluster falls back to the first one.
  auto fat32 = BootOf(dir / "fat32.img");
  std::memset(&fat32[44], 0xFF, 4);
  ASSERT_EQ(ParseFatBootParams(fat32, &p), 0);
  EXPECT_EQ(p.rootCluster, 2u);
}

// A FAT16 volume whose FAT is rewritten to loop: chains must end anyway.
TEST(FatChains, LoopsAndPointersPastTheVolumeEnd) {
  PELLMOOR_REQUIRE_FAT_FIXTURES(dir);
  test::TempDir work;
  const auto image = work / "loop.img";
  std::filesystem::copy_file(dir / "fat16-reused.img", image);
  test::OpenFatImage original(image);
  ASSERT_EQ(original.status, 0);
  const FatBootParams p = original.volume.params;
  // Clusters 10 -> 11 -> 12 -> 10, and 20 -> past the volume.
  {
    std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
    auto put = [&](uint32_t cluster, uint16_t value) {
      f.seekp(static_cast<std::streamoff>(p.reservedSectors) * 512 + cluster * 2);
      const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
      f.write(bytes, 2);
    };
    put(10, 11);
    put(11, 12);
    put(12, 10);
    put(20, 0xFFF0);
  }
  test::OpenFatImage looped(image);
  ASSERT_EQ(looped.status, 0);
  EXPECT_EQ(looped.fat.Link(12).kind, FatLinkKind::kNext);
  EXPECT_EQ(looped.fat.Link(20).kind, FatLinkKind::kEnd);  // no such cluster
  EXPECT_EQ(looped.fat.Link(p.maxCluster() + 5).kind, FatLinkKind::kEnd);

  FileEntryRecord r{};
  r.clusterBytes = p.clusterBytes();
  r.dataBase = p.dataStart;
  r.entryKey = 10;
  r.size = 0xFFFFFFFFu;  // far more than the volume holds
  int status = -1;
  const auto bytes = test::ExtractToBytes(looped, r, &status);
  EXPECT_EQ(status, 0);
  EXPECT_LE(bytes.size(), static_cast<uint64_t>(p.clusterCount + 1) * p.clusterBytes());

  r.entryKey = p.maxCluster() + 1;
  r.size = 100;
  test::ExtractToBytes(looped, r, &status);
  EXPECT_EQ(status, kErrorReadFault);  // the file's first cluster is not on the volume
  r.clusterBytes = 300;
  test::ExtractToBytes(looped, r, &status);
  EXPECT_EQ(status, kErrorInvalidParameter);
}

// A deleted file whose first cluster went to a newer one-cluster file: the
// chain ends after one cluster, and the rest is taken from the clusters that
// follow (the longer of the two guesses).
TEST(FatChains, AChainThatEndsEarlyGoesOnInSequence) {
  if (!test::HaveTool("mkfs.vfat") || !test::HaveTool("mcopy"))
    GTEST_SKIP() << "mkfs.vfat or mtools not available";
  test::TempDir work;
  const auto image = work / "v.img";
  std::vector<uint8_t> a(3 * 2048), c(100, 'c');
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>(i * 7 + i / 251);
  test::WriteFileBytes(work / "a.bin", a);
  test::WriteFileBytes(work / "c.bin", c);
  const std::string img = "'" + image.string() + "'";
  ASSERT_EQ(test::RunCommand("export PATH=$PATH:/sbin:/usr/sbin MTOOLS_SKIP_CHECK=1; set -e;"
                             " truncate -s 16M " + img + "; mkfs.vfat -F 16 -s 4 " + img +
                             " >/dev/null; mmd -i " + img + " ::/d; mcopy -i " + img + " '" + (work / "a.bin").string() +
                             "' ::/A.BIN; mdel -i " + img + " ::/A.BIN; mcopy -i " + img + " '" +
                             (work / "c.bin").string() + "' ::/d/C.BIN"),
            0);
  test::OpenFatImage opened(image);
  ASSERT_EQ(opened.status, 0);
  const auto found = test::WalkImage(opened);
  ASSERT_EQ(found.count("!.BIN"), 1u);
  const FileEntryRecord& r = found.at("!.BIN").record;
  ASSERT_EQ(opened.fat.Link(r.entryKey).kind, FatLinkKind::kEnd);  // now C's one cluster
  int status = -1;
  const auto bytes = test::ExtractToBytes(opened, r, &status);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(bytes.size(), a.size());
  EXPECT_TRUE(std::equal(bytes.begin() + 2048, bytes.end(), a.begin() + 2048));
}

}  // namespace
}  // namespace pellmoor
