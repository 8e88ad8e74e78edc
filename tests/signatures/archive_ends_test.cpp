// Where RAR archives end: the block walk to the end-of-archive block. No
// Debian tool writes RAR, so the archives are built here block by block as
// the RAR 4 and RAR 5 formats lay them out, with their header CRCs.

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "carving_fixture.h"

namespace pellmoor::test {
namespace {

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

// A RAR 4 block: CRC-16, type, flags, size, then the rest of the header.
std::vector<uint8_t> Rar4Block(uint8_t type, uint16_t flags, const std::vector<uint8_t>& rest) {
  std::vector<uint8_t> h(7);
  h[2] = type;
  PutLe16(h, 3, flags);
  PutLe16(h, 5, static_cast<uint16_t>(7 + rest.size()));
  Append(h, rest);
  PutLe16(h, 0, static_cast<uint16_t>(crc32(0L, h.data() + 2, static_cast<uInt>(h.size() - 2))));
  return h;
}

// A stored member: the file header (a long block whose data size is the
// packed size) and the member's bytes.
std::vector<uint8_t> Rar4Member(const std::string& name, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> rest(25);
  PutLe32(rest, 0, static_cast<uint32_t>(data.size()));  // packed size
  PutLe32(rest, 4, static_cast<uint32_t>(data.size()));  // unpacked size
  rest[8] = 3;                                           // host: Unix
  PutLe32(rest, 9, static_cast<uint32_t>(crc32(0L, data.data(), static_cast<uInt>(data.size()))));
  rest[17] = 29;    // version to unpack
  rest[18] = 0x30;  // stored
  PutLe16(rest, 19, static_cast<uint16_t>(name.size()));
  rest.insert(rest.end(), name.begin(), name.end());
  std::vector<uint8_t> block = Rar4Block(0x74, 0x8000, rest);
  Append(block, data);
  return block;
}

std::vector<uint8_t> Rar4(const std::vector<std::vector<uint8_t>>& members, bool withEnd = true) {
  std::vector<uint8_t> a = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
  Append(a, Rar4Block(0x73, 0, std::vector<uint8_t>(6)));
  for (size_t i = 0; i < members.size(); ++i)
    Append(a, Rar4Member("m" + std::to_string(i), members[i]));
  if (withEnd) Append(a, Rar4Block(0x7B, 0x4000, {}));
  return a;
}

void PutVint(std::vector<uint8_t>& b, uint64_t v) {
  do {
    b.push_back(static_cast<uint8_t>((v & 0x7F) | (v > 0x7F ? 0x80 : 0)));
    v >>= 7;
  } while (v);
}

// A RAR 5 block: CRC-32 of what follows it, the header size, the header
// (type, flags, data size when given, the fields), then the data.
std::vector<uint8_t> Rar5Block(uint64_t type, const std::vector<uint8_t>& fields,
                               const std::vector<uint8_t>& data = {}) {
  std::vector<uint8_t> header;
  PutVint(header, type);
  PutVint(header, data.empty() ? 0 : 0x0002);
  if (!data.empty()) PutVint(header, data.size());
  Append(header, fields);
  std::vector<uint8_t> sized;
  PutVint(sized, header.size());
  Append(sized, header);
  std::vector<uint8_t> block(4);
  PutLe32(block, 0,
          static_cast<uint32_t>(crc32(0L, sized.data(), static_cast<uInt>(sized.size()))));
  Append(block, sized);
  Append(block, data);
  return block;
}

std::vector<uint8_t> Rar5(const std::vector<std::vector<uint8_t>>& members, bool withEnd = true) {
  std::vector<uint8_t> a = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};
  Append(a, Rar5Block(1, {0}));  // main header: archive flags 0
  for (size_t i = 0; i < members.size(); ++i) {
    std::vector<uint8_t> fields = {0};   // file flags
    PutVint(fields, members[i].size());  // unpacked size
    fields.push_back(0x24);              // attributes
    PutVint(fields, 0);                  // compression: stored
    fields.push_back(1);                 // host: Unix
    const std::string name = "m" + std::to_string(i);
    PutVint(fields, name.size());
    fields.insert(fields.end(), name.begin(), name.end());
    Append(a, Rar5Block(2, fields, members[i]));
  }
  if (withEnd) Append(a, Rar5Block(5, {0}));
  return a;
}

// Member bytes that hold the RAR 4 end block's bytes at the end of a sector,
// zeros after it: the bytes the old end search stops at.
std::vector<uint8_t> EndLookalike() {
  std::vector<uint8_t> m = RandomBytes(3000, 5);
  const uint8_t end[] = {0xC4, 0x3D, 0x7B, 0x00, 0x40, 0x07, 0x00};
  std::fill(m.begin() + 1000, m.begin() + 2000, 0);
  std::copy(std::begin(end), std::end(end), m.begin() + 1000);
  return m;
}

CarvedFile CarveAmongRandom(const std::vector<uint8_t>& file, uint64_t randomSectorsAfter = 300) {
  ImageBuilder builder;
  builder.Plant(RandomBytes((3 + SectorsFor(file.size()) + randomSectorsAfter) * kSector, 1), 0);
  builder.Plant(file, 3);
  OpenImage image(builder);
  EXPECT_EQ(image.status(), 0);
  CarvedFile out;
  EXPECT_EQ(image.Carve(3, &out), 0);
  return out;
}

TEST(ArchiveEnds, RarIsWalkedBlockByBlockToItsEndBlock) {
  ResetCarvingState();
  const std::vector<uint8_t> small = RandomBytes(700, 2), large = RandomBytes(200000, 3);
  struct Case {
    const char* what;
    std::vector<uint8_t> archive;
  };
  const Case cases[] = {
      {"RAR 4, one member", Rar4({small})},
      {"RAR 4, members across chunks", Rar4({large, small, large})},
      {"RAR 4, end block's bytes inside a member", Rar4({EndLookalike(), small})},
      {"RAR 5, one member", Rar5({small})},
      {"RAR 5, members across chunks", Rar5({large, small, large})},
      {"RAR 5, RAR 4 end block's bytes inside a member", Rar5({EndLookalike()})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CarvedFile out = CarveAmongRandom(c.archive);
    EXPECT_EQ(out.code, kTypeRar);
    EXPECT_STREQ(out.name, "3.rar");
    EXPECT_EQ(out.size, c.archive.size());
    EXPECT_FALSE(out.damaged);
  }
}

TEST(ArchiveEnds, RarWhoseWalkBreaksIsMarkedDamaged) {
  ResetCarvingState();
  const std::vector<uint8_t> member = RandomBytes(5000, 4);
  std::vector<uint8_t> badCrc = Rar4({member});
  badCrc[7 + 13] ^= 1;  // the member header's CRC
  for (const std::vector<uint8_t>& archive :
       {Rar4({member}, false), Rar5({member}, false), badCrc}) {
    const CarvedFile out = CarveAmongRandom(archive, 4);
    EXPECT_EQ(out.code, kTypeRar);
    EXPECT_TRUE(out.damaged);
  }
}

}  // namespace
}  // namespace pellmoor::test
