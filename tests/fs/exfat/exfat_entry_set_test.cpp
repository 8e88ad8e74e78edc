// The exFAT entry-set parser and boot region on hand-made bytes: a set is
// believed only with its checksum (also after a deletion cleared the in-use
// bits), names run across File Name entries, time stamps honour their 10 ms
// parts and UTC offsets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/boot_sector.h"
#include "engine/fat_dir_rules.h"
#include "fs/exfat/exfat_boot_params.h"
#include "fs/exfat/exfat_entry_set.h"
#include "platform/endian.h"

namespace pellmoor {
namespace {

// A File entry set for a name, with its checksum; deleted clears every in-use bit.
std::vector<uint8_t> MakeSet(const std::u16string& name, uint64_t length, uint32_t cluster,
                             bool deleted, uint8_t streamFlags = 0x01) {
  const uint32_t nameEntries = (name.size() + 14) / 15;
  std::vector<uint8_t> set((2 + nameEntries) * 32, 0);
  set[0] = 0x85;
  set[1] = static_cast<uint8_t>(1 + nameEntries);
  PutLe32(&set[4], 0x20);                                         // archive
  PutLe32(&set[8], (40u << 25) | (1u << 21) | (2u << 16) | (3u << 11) | (4u << 5) | 5);  // 2020-01-02 03:04:10
  PutLe32(&set[12], (40u << 25) | (1u << 21) | (2u << 16) | (3u << 11) | (4u << 5) | 5);
  PutLe32(&set[16], (40u << 25) | (1u << 21) | (2u << 16));
  set[20] = 123;   // +1.23 s on the creation time
  set[22] = 0x80 | 4;  // created at UTC+1
  uint8_t* stream = &set[32];
  stream[0] = 0xC0;
  stream[1] = streamFlags;
  stream[3] = static_cast<uint8_t>(name.size());
  PutLe64(stream + 8, length / 2);
  PutLe32(stream + 20, cluster);
  PutLe64(stream + 24, length);
  for (std::size_t i = 0; i < name.size(); ++i) {
    uint8_t* entry = &set[(2 + i / 15) * 32];
    entry[0] = 0xC1;
    entry[2 + 2 * (i % 15)] = static_cast<uint8_t>(name[i]);
    entry[3 + 2 * (i % 15)] = static_cast<uint8_t>(name[i] >> 8);
  }
  const uint16_t sum = ExfatSetChecksum(set.data(), set[1] + 1);
  set[2] = static_cast<uint8_t>(sum);
  set[3] = static_cast<uint8_t>(sum >> 8);
  if (deleted)
    for (std::size_t at = 0; at < set.size(); at += 32) set[at] &= 0x7F;
  return set;
}

TEST(ExfatEntrySet, LiveAndDeletedSetsParseWithTheirChecksum) {
  const std::u16string name = u"A name longer than fifteen units, Zoë.jpg";
  for (bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "deleted" : "live");
    const auto bytes = MakeSet(name, 5'000'000'000ull, 77, deleted, 0x03);
    ExfatEntrySet set;
    ASSERT_EQ(ParseExfatEntrySet(bytes, &set), ExfatSetStatus::kValid);
    EXPECT_EQ(set.inUse, !deleted);
    EXPECT_EQ(set.name, name);
    EXPECT_EQ(set.entries, bytes.size() / 32);
    EXPECT_EQ(set.firstCluster, 77u);
    EXPECT_EQ(set.dataLength, 5'000'000'000ull);  // past 4 GiB
    EXPECT_EQ(set.validLength, 2'500'000'000ull);
    EXPECT_TRUE(set.noFatChain);
    EXPECT_FALSE(set.folder);
  }
}

TEST(ExfatEntrySet, DamagedSetsAreRefused) {
  const auto good = MakeSet(u"photo.jpg", 1000, 5, true);
  struct Case {
    const char* what;
    std::size_t offset;
    uint8_t value;
    ExfatSetStatus expected;
  } cases[] = {
      {"a name unit changed", 64 + 4, 'X', ExfatSetStatus::kBroken},
      {"the length changed", 32 + 24, 0x11, ExfatSetStatus::kBroken},
      {"one entry still in use", 64, 0xC1, ExfatSetStatus::kBroken},
      {"no stream entry", 32, 0x41 & 0x7F, ExfatSetStatus::kBroken},
      {"one secondary only", 1, 1, ExfatSetStatus::kBroken},
      {"no File entry", 0, 0x06, ExfatSetStatus::kNotFileEntry},
  };
  for (const Case& c : cases) {
    auto bytes = good;
    bytes[c.offset] = c.value;
    ExfatEntrySet set;
    EXPECT_EQ(ParseExfatEntrySet(bytes, &set), c.expected) << c.what;
  }
  ExfatEntrySet set;
  EXPECT_EQ(ParseExfatEntrySet(std::span(good).first(good.size() - 32), &set), ExfatSetStatus::kCut);
}

TEST(ExfatEntrySet, WalkSkipsWholeSetsAndStopsAtTheEndMark) {
  std::vector<uint8_t> folder;
  for (const char16_t* name : {u"one.txt", u"two.txt"}) {
    const auto set = MakeSet(name, 10, 9, true);
    folder.insert(folder.end(), set.begin(), set.end());
  }
  folder.insert(folder.end(), 32, 0);  // the end of the folder
  const auto after = MakeSet(u"after.txt", 10, 9, true);
  folder.insert(folder.end(), after.begin(), after.end());
  for (bool stopAtEnd : {true, false}) {
    std::vector<std::u16string> names;
    const bool ended = ForEachExfatEntrySet(folder, stopAtEnd, [&](const ExfatEntrySet& s, std::size_t) {
      names.push_back(s.name);
    });
    EXPECT_EQ(ended, stopAtEnd);
    EXPECT_EQ(names.size(), stopAtEnd ? 2u : 3u);
  }
}

TEST(ExfatEntrySet, TimeStampsHonourTenMillisecondsAndUtcOffsets) {
  const uint32_t stamp = (40u << 25) | (1u << 21) | (2u << 16) | (3u << 11) | (4u << 5) | 5;
  const uint64_t local = *DosDateTimeToFileTime(static_cast<uint16_t>(stamp >> 16),
                                                static_cast<uint16_t>(stamp), 0);
  constexpr uint64_t kMs = 10'000, kQuarter = 15ull * 60 * 1000 * kMs;
  struct Case {
    uint8_t tenMs, offset;
    uint64_t expected;
  } cases[] = {
      {0, 0x00, local},                       // no offset recorded: as stored
      {199, 0x00, local + 1990 * kMs},        // 1.99 s more
      {0, 0x80 | 4, local - 4 * kQuarter},    // UTC+1
      {50, 0x80 | 0x7C, local + 4 * kQuarter + 500 * kMs},  // UTC-1, 0.5 s
      {0, 0x04, local},                       // offset not marked valid
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExfatTimeToFileTime(stamp, c.tenMs, c.offset), c.expected)
        << int(c.tenMs) << " " << int(c.offset);
  EXPECT_EQ(ExfatTimeToFileTime(0, 0, 0), 0u);  // day 0 names no date
}

// A boot region as mkfs.exfat lays it out for 512-byte sectors.
std::vector<uint8_t> MakeBootRegion() {
  std::vector<uint8_t> region(12 * 512, 0);
  uint8_t* b = region.data();
  b[0] = 0xEB; b[1] = 0x76; b[2] = 0x90;
  std::memcpy(b + 3, "EXFAT   ", 8);
  PutLe64(b + 72, 16384);  // volume length
  PutLe32(b + 80, 2048);   // FAT offset
  PutLe32(b + 84, 64);     // FAT length
  PutLe32(b + 88, 4096);   // heap offset
  PutLe32(b + 92, 1534);   // clusters
  PutLe32(b + 96, 4);      // root
  b[104] = 0; b[105] = 1;
  b[108] = 9; b[109] = 3; b[110] = 1;
  b[510] = 0x55; b[511] = 0xAA;
  const uint32_t sum = ExfatBootChecksum(b, 512);
  for (uint32_t i = 0; i < 512; i += 4) PutLe32(b + 11 * 512 + i, sum);
  return region;
}

TEST(ExfatBootRegion, ChecksumAndFieldsDecide) {
  const auto good = MakeBootRegion();
  ExfatBootParams params;
  ASSERT_EQ(ParseExfatBootRegion(good, &params), 0);
  EXPECT_EQ(params.clusterBytes(), 4096u);
  EXPECT_EQ(params.ClusterSector(4), 4096u + 16);
  EXPECT_EQ(ClassifyArea(good), FileSystemKind::kExfat);

  // Flags and percent in use change while mounted and stay out of the sum.
  auto mounted = good;
  mounted[106] = 0x02;
  mounted[112] = 37;
  EXPECT_EQ(ParseExfatBootRegion(mounted, &params), 0);

  // Fields that contradict each other are refused even with a matching
  // checksum; any change without one is refused by the checksum.
  struct Case {
    const char* what;
    std::size_t offset;
    uint8_t value;
    bool resum;
  } cases[] = {
      {"a byte of an extended boot sector", 3 * 512 + 7, 1, false},
      {"the heap inside the FAT", 89, 0x00, true},
      {"more clusters than the FAT holds", 93, 0x40, true},
      {"the root cluster 0", 96, 0, true},
      {"a legacy field not zero", 20, 1, true},
      {"sector shift 13", 108, 13, true},
  };
  for (const Case& c : cases) {
    auto bytes = good;
    bytes[c.offset] = c.value;
    if (c.resum) {
      const uint32_t sum = ExfatBootChecksum(bytes.data(), 512);
      for (uint32_t i = 0; i < 512; i += 4) PutLe32(bytes.data() + 11 * 512 + i, sum);
    }
    EXPECT_NE(ParseExfatBootRegion(bytes, &params), 0) << c.what;
  }
  auto damaged = good;
  damaged[3 * 512 + 7] = 1;
  EXPECT_EQ(ClassifyArea(damaged), FileSystemKind::kUnrecognised);
  EXPECT_NE(ParseExfatBootRegion(std::span(good).first(11 * 512), &params), 0);
}

}  // namespace
}  // namespace pellmoor
