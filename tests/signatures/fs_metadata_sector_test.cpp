// File-system structures that end a carved file: NTFS records, boot sectors
// and FAT directory sectors, these from a volume made by mkfs.vfat and mtools.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "carving_fixture.h"

namespace pellmoor::test {
namespace {

// Returns one kSector-byte sector filled with 0x33, with the head bytes written from offset 0 and,
// if given, the text written at textAt. For example, Sector({0xEB, 0x3C, 0x90}, "MSDOS5.0", 3)
// puts the jump at bytes 0-2 and the eight-character name at bytes 3-10.
std::vector<uint8_t> Sector(std::initializer_list<uint8_t> head, const char* text = nullptr,
                            size_t textAt = 0) {
  std::vector<uint8_t> s(kSector, 0x33);
  std::copy(head.begin(), head.end(), s.begin());
  // strlen leaves out the terminator, so no NUL is written. "NTFS" fills bytes 3-6 and leaves 0x33
  // in bytes 7-10 instead of spaces, which is what the "OEM name not padded" case depends on.
  if (text) std::memcpy(s.data() + textAt, text, std::strlen(text));
  return s;
}

TEST(FileSystemMetadataSector, RecognisesNtfsRecordsAndBootSectors) {
  struct Case {
    std::vector<uint8_t> sector;
    int expected;
    const char* what;
  };
  // A restart page is expected to count only when "NTFS" in UTF-16LE appears in it, here at offset
  // 300. The same RSTR header without that name is listed below with an expected 0.
  std::vector<uint8_t> restart = Sector({'R', 'S', 'T', 'R'});
  const uint8_t ntfs16[] = {'N', 0, 'T', 0, 'F', 0, 'S', 0};
  std::memcpy(restart.data() + 300, ntfs16, sizeof ntfs16);
  const Case cases[] = {
      {Sector({'F', 'I', 'L', 'E'}), 1, "file record"},
      {Sector({'I', 'N', 'D', 'X'}), 1, "index record"},
      {restart, 1, "log restart page"},
      {Sector({'R', 'S', 'T', 'R'}), 0, "restart page without NTFS"},
      {Sector({0x24, 0x00, 0x53, 0x00, 0x54, 0x00, 0x41, 0x00}), 1, "attribute definitions"},
      {Sector({0xEB, 0x3C, 0x90}, "MSDOS5.0", 3), 1, "FAT boot sector"},
      {Sector({0xEB, 0x58, 0x90}, "MSWIN4.1", 3), 1, "FAT32 boot sector"},
      {Sector({0xEB, 0x3C, 0x90}, "MSWIN4.0", 3), 1, "FAT boot sector"},
      {Sector({0xEB, 0x52, 0x90}, "NTFS    ", 3), 1, "NTFS boot sector"},
      {Sector({0xEB, 0x76, 0x90}, "EXFAT   ", 3), 1, "exFAT boot sector"},
      {Sector({0xEB, 0x3C, 0x90}, "NTFS", 3), 0, "OEM name not padded"},
      {Sector({0xE9, 0x3C, 0x90}, "MSDOS5.0", 3), 0, "no short jump"},
      {std::vector<uint8_t>(kSector, 0), 0, "zeros"},
  };
  // Every case is checked at the full sector length, and the case's label is printed on failure.
  for (const Case& c : cases)
    EXPECT_EQ(IsFileSystemMetadataSector(c.sector.data(), kSector), c.expected) << c.what;
  // Even a valid FILE record must give 0 when only 31 bytes are offered.
  EXPECT_EQ(IsFileSystemMetadataSector(cases[0].sector.data(), 31), 0);
  EXPECT_EQ(IsFileSystemMetadataSector(nullptr, kSector), 0);
}

// A FAT16 volume with a label, long and short names, a folder and a deleted file.
class FatDirectorySector : public ::testing::Test {
 protected:
  // Builds a real volume in the order its slots are wanted: label, long-named file, PIC.PNG, the
  // deleted GONE.TXT, then the folder. The slot offsets in DamagedSlotsAreRejected rely on this
  // order.
  void SetUp() override {
    // The test is skipped rather than failed when either tool is absent.
    if (!HaveTool("mkfs.vfat") || !HaveTool("mcopy")) GTEST_SKIP() << "mkfs.vfat or mtools missing";
    const std::string img = (dir_ / "fat.img").string();
    const std::string note = (dir_ / "a long file name.txt").string();
    WriteFileBytes(note, {'h', 'i', '\n'});
    // Setting MTOOLS_SKIP_CHECK to 1 makes mtools skip its sanity checks on the image.
    const std::string mtools = "MTOOLS_SKIP_CHECK=1 ";
    // -C creates the image file with 4096 one-KiB blocks, and -n PELLTEST gives the root directory
    // its volume-label slot. /sbin is added to PATH because mkfs.vfat may be installed there.
    ASSERT_EQ(RunCommand("PATH=$PATH:/sbin:/usr/sbin mkfs.vfat -C -n PELLTEST '" + img + "' 4096"), 0);
    ASSERT_EQ(RunCommand(mtools + "mcopy -i '" + img + "' '" + note + "' ::/"), 0);
    ASSERT_EQ(RunCommand(mtools + "mcopy -i '" + img + "' '" + (kSamples / "pic1/debian.png").string() +
                         "' ::/PIC.PNG"),
              0);
    ASSERT_EQ(RunCommand(mtools + "mcopy -i '" + img + "' '" + note + "' ::/GONE.TXT"), 0);
    // Copying and then deleting the file leaves a slot marked free with 0xE5 between live entries.
    ASSERT_EQ(RunCommand(mtools + "mdel -i '" + img + "' ::/GONE.TXT"), 0);
    ASSERT_EQ(RunCommand(mtools + "mmd -i '" + img + "' ::/Folder"), 0);
    image_ = ReadFileBytes(img);
    ASSERT_GE(image_.size(), 64u * kSector);
    const uint8_t* boot = image_.data();
    // Boot-sector fields: bytes 14-15 are the reserved sectors, byte 16 the number of FATs and
    // bytes 22-23 the sectors per FAT. The root directory follows the FATs; for example, 4
    // reserved sectors plus 2 FATs of 16 sectors puts it at sector 36.
    const uint32_t reserved = boot[14] | (boot[15] << 8);
    const uint32_t fatSectors = boot[22] | (boot[23] << 8);
    rootSector_ = reserved + boot[16] * fatSectors;
    // root_ holds only the first sector of the root directory.
    root_.assign(image_.begin() + rootSector_ * kSector, image_.begin() + (rootSector_ + 1) * kSector);
  }

  TempDir dir_;
  std::vector<uint8_t> image_;
  std::vector<uint8_t> root_;
  uint64_t rootSector_ = 0;
};

TEST_F(FatDirectorySector, OnlyTheRootDirectoryOfARealVolumeReadsAsDirectorySlots) {
  EXPECT_EQ(IsFatDirectorySector(root_.data(), kSector), 1);
  EXPECT_EQ(IsFileSystemMetadataSector(root_.data(), kSector), 1);
  int hits = 0;
  // Every whole sector of the volume is checked, and exactly one, the root's first, may pass.
  for (size_t s = 0; s + 1 <= image_.size() / kSector; ++s)
    hits += IsFatDirectorySector(image_.data() + s * kSector, kSector);
  // The folder's own sector begins with "." entries, which are no plain slots.
  EXPECT_EQ(hits, 1);
}

// Offsets of the root directory's slots: 0 label, 1-2 long name, 3 its short
// entry, 4 PIC.PNG, then the deleted file and the folder.
TEST_F(FatDirectorySector, DamagedSlotsAreRejected) {
  // These lines confirm the layout the offsets below assume: slot 0 carries the volume-label
  // attribute, slot 1 the long-name attribute, and slot 4 is PIC.PNG.
  ASSERT_EQ(root_[11], 0x08);
  ASSERT_EQ(root_[32 + 11], 0x0F);
  ASSERT_EQ(std::memcmp(root_.data() + 4 * 32, "PIC     PNG", 11), 0);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    int expected;
  };
  // Byte 13 of a long-name slot is its checksum. Creation-date bytes 00 50 form the word 0x5000,
  // whose month bits ((0x5000 >> 5) & 0xF) are 0.
  const Case cases[] = {
      {"unchanged", [](auto&) {}, 1},
      {"long-name checksum differs", [](auto& s) { s[32 + 13] ^= 0x01; }, 0},
      {"short name no longer matches the long name", [](auto& s) { s[3 * 32 + 1] = 'X'; }, 0},
      {"long name's short entry deleted", [](auto& s) { s[3 * 32] = 0xE5; }, 1},
      {"lower-case short name", [](auto& s) { s[4 * 32] = 'p'; }, 0},
      {"space inside the name", [](auto& s) { s[4 * 32 + 1] = ' '; }, 0},
      {"space inside the extension", [](auto& s) { s[4 * 32 + 9] = ' '; }, 0},
      {"dot in the name", [](auto& s) { s[4 * 32 + 3] = '.'; }, 0},
      {"lead byte without its trail byte", [](auto& s) { s[4 * 32] = 0x81; }, 0},
      {"double-byte character", [](auto& s) { s[4 * 32] = 0x81, s[4 * 32 + 1] = 0x82; }, 1},
      {"creation month 0", [](auto& s) { s[4 * 32 + 16] = 0x00, s[4 * 32 + 17] = 0x50; }, 0},
      {"bytes 1-14 repeat at 17-30",
       [](auto& s) { std::memcpy(s.data() + 4 * 32 + 17, s.data() + 4 * 32 + 1, 14); }, 0},
      {"data after the end slot", [](auto& s) { s[kSector - 1] = 0x01; }, 0},
      {"first slot free", [](auto& s) { std::fill(s.begin(), s.begin() + 32, 0); }, 0},
      {"full sector of entries",
       [](auto& s) {
         // Slot 4 is copied into slots 5-15, so the sector has no end slot at all and must still
         // pass.
         for (int i = 5; i < 16; ++i) std::memcpy(s.data() + i * 32, s.data() + 4 * 32, 32);
       },
       1},
      // The rest of the name lies in the folder's next sector.
      {"long name cut by the sector's end",
       [](auto& s) {
         // Slot 15 is a copy of the long-name piece from slot 2, so the sector ends partway
         // through a long name.
         for (int i = 5; i < 15; ++i) std::memcpy(s.data() + i * 32, s.data() + 4 * 32, 32);
         std::memcpy(s.data() + 15 * 32, s.data() + 2 * 32, 32);
       },
       1},
      {"cut long name whose pieces disagree",
       [](auto& s) {
         for (int i = 5; i < 14; ++i) std::memcpy(s.data() + i * 32, s.data() + 4 * 32, 32);
         std::memcpy(s.data() + 14 * 32, s.data() + 1 * 32, 32);
         std::memcpy(s.data() + 15 * 32, s.data() + 2 * 32, 32);
         // Flipping slot 15's checksum makes the two pieces of the long name disagree.
         s[15 * 32 + 13] ^= 0x01;
       },
       0},
  };
  for (const Case& c : cases) {
    // Each change is applied to a fresh copy of the root sector.
    std::vector<uint8_t> s = root_;
    c.change(s);
    EXPECT_EQ(IsFatDirectorySector(s.data(), kSector), c.expected) << c.what;
  }
  EXPECT_EQ(IsFatDirectorySector(nullptr, kSector), 0);
  // 16 bytes are fewer than one 32-byte slot.
  EXPECT_EQ(IsFatDirectorySector(root_.data(), 16), 0);
}

TEST_F(FatDirectorySector, DirectorySectorEndsACarvedFile) {
  // An MP3 (no end of its own) whose sectors run into a directory sector.
  ImageBuilder builder;
  // next is the first sector after the planted MP3, and the directory sector is placed there.
  const uint64_t next = builder.Plant(ReadFileBytes(kSamples / "audio2/deleted.mp3"), 1);
  builder.Plant(root_, next);
  builder.ExtendTo(next + 10);
  OpenImage image(builder);
  ResetCarvingState();
  CarvedFile out;
  ASSERT_EQ(image.Carve(1, &out), 0);
  // The carve must stop at the directory sector. For example, if the MP3 fills sectors 1-5, next
  // is 6 and the size is 5 * kSector.
  EXPECT_EQ(out.size, (next - 1) * kSector);
}

}  // namespace
}  // namespace pellmoor::test
