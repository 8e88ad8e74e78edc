// File records of real mkfs.ntfs volumes: fix-up, attribute walk, the MFT's
// own runs, and damaged records that must end the walk instead of reading
// past the record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fs/ntfs/ntfs_record.h"
#include "fs/ntfs/ntfs_volume.h"
#include "platform/codepage.h"
#include "platform/endian.h"
#include "platform/os_error.h"
#include "support/test_support.h"
#include "tests/fs/ntfs/ntfs_memory_volume.h"

namespace pellmoor {
using test::InMemoryVolume;
namespace {

using test::TempDir;

// A fresh mkfs.ntfs volume opened as the engine opens an image.
class NtfsVolumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HaveTool("mkfs.ntfs")) GTEST_SKIP() << "mkfs.ntfs is not installed";
    image_ = dir_ / "plain.img";
    ASSERT_EQ(test::RunCommand("truncate -s 16M '" + image_.string() +
                               "' && PATH=$PATH:/sbin:/usr/sbin mkfs.ntfs -F -Q -q -s 512 -c 2048 -p 0 -H 255 -S 63 '" +
                               image_.string() + "'"),
              0);
    SectorReader reader;
    ASSERT_EQ(OpenImageReader(image_.string(), &reader), 0);
    std::vector<uint8_t> boot(512);
    uint32_t got = 0;
    ASSERT_EQ(ReadAt(reader.handle, 0, boot.data(), 512, &got), 0);
    NtfsGeometry geometry;
    ASSERT_TRUE(NtfsGeometryFromBoot(boot.data(), boot.size(), 0, reader.totalSectors, &geometry));
    volume_.Attach(geometry, reader);
    ASSERT_EQ(volume_.LoadMftRuns(), 0);
  }

  // Raw bytes of record n, before the fix-up.
  std::vector<uint8_t> RawRecord(uint64_t n) {
    std::vector<uint8_t> raw(volume_.geometry().recordBytes);
    uint32_t got = 0;
    EXPECT_EQ(volume_.ReadArea(volume_.RecordSector(n), volume_.geometry().recordSectors, raw.data(), &got), 0);
    return raw;
  }

  TempDir dir_;
  std::filesystem::path image_;
  NtfsVolume volume_;
};

TEST_F(NtfsVolumeTest, GeometryAndMftRunsAgreeWithTheSleuthKit) {
  const NtfsGeometry& g = volume_.geometry();
  EXPECT_EQ(g.sectorSize, 512u);
  EXPECT_EQ(g.sectorsPerCluster, 4u);
  EXPECT_EQ(g.recordBytes, 1024u);
  ASSERT_FALSE(volume_.mftRuns().empty());
  if (!test::HaveTool("istat")) GTEST_SKIP() << "sleuthkit is not installed";
  std::string out;
  test::RunCommand("istat '" + image_.string() + "' 0 | sed -n '/\\$DATA/,$p' | sed -n 2p", &out);
  const uint64_t firstCluster = std::stoull(out);
  EXPECT_EQ(volume_.mftRuns()[0].delta, static_cast<int64_t>(firstCluster));
  EXPECT_EQ(volume_.RecordSector(0), g.mftSector);
  EXPECT_EQ(volume_.RecordSector(5), g.mftSector + 10);
}

TEST_F(NtfsVolumeTest, FixupPutsBackTheSectorEndsAndTheRootParses) {
  std::vector<uint8_t> raw = RawRecord(5);
  const uint16_t sequence = Le16(raw.data() + 48);
  EXPECT_EQ(Le16(raw.data() + 510), sequence) << "on disk the sector ends hold the sequence number";
  ASSERT_TRUE(ApplyFixup(raw.data(), raw.size(), 2, 512));
  EXPECT_EQ(Le16(raw.data() + 510), Le16(raw.data() + 50));
  EXPECT_EQ(Le16(raw.data() + 1022), Le16(raw.data() + 52));

  ParsedFileRecord parsed;
  ASSERT_TRUE(ParseFileRecord(raw.data(), raw.size(), &parsed));
  EXPECT_EQ(parsed.header.flags, kRecordInUse | kRecordDirectory);
  EXPECT_EQ(parsed.header.recordNumber, 5u);
  ASSERT_TRUE(parsed.hasName);
  EXPECT_EQ(parsed.name.name, u".");
  EXPECT_EQ(parsed.name.parent, 5u);

  std::vector<uint8_t> mft;
  ASSERT_EQ(volume_.ReadRecord(volume_.RecordSector(0), &mft), 0);
  ASSERT_TRUE(ParseFileRecord(mft.data(), mft.size(), &parsed));
  EXPECT_EQ(parsed.name.name, u"$MFT");
  EXPECT_TRUE(parsed.hasData);
  EXPECT_FALSE(parsed.dataResident);
}

TEST_F(NtfsVolumeTest, ReadersReportTheirStatuses) {
  std::vector<DataRun> runs;
  // The boot sector is no file record.
  EXPECT_EQ(volume_.ReadAttributeRuns(0, kAttrData, &runs), kNtfsNoFileSignature);
  // The root folder has no data attribute.
  EXPECT_EQ(volume_.ReadAttributeRuns(volume_.RecordSector(5), kAttrData, &runs), kNtfsAttributeNotFound);
  std::vector<uint8_t> data;
  EXPECT_EQ(volume_.ReadResidentData(volume_.RecordSector(0), &data), kNtfsNoResidentData);
  EXPECT_EQ(volume_.ReadResidentData(0, &data), kNtfsNoResidentData);
  // $Volume (3) keeps an empty resident data attribute.
  EXPECT_EQ(volume_.ReadResidentData(volume_.RecordSector(3), &data), 0);
  // Reads outside the area are refused, not attempted.
  uint32_t got = 0;
  std::vector<uint8_t> buffer(1024);
  EXPECT_EQ(volume_.ReadArea(volume_.geometry().areaSectors, 1, buffer.data(), &got), kErrorInvalidParameter);
  EXPECT_EQ(volume_.ReadArea(volume_.geometry().areaSectors - 1, 2, buffer.data(), &got), kErrorInvalidParameter);
}

// Each damage is written into a real record (the root's, fixed up); parsing
// must neither crash nor read outside the record, and must end as stated.
TEST_F(NtfsVolumeTest, DamagedRecordsEndTheWalkSafely) {
  std::vector<uint8_t> good = RawRecord(5);
  ASSERT_TRUE(ApplyFixup(good.data(), good.size(), 2, 512));
  const uint16_t first = Le16(good.data() + 20);
  const struct {
    const char* what;
    std::size_t offset;
    std::vector<uint8_t> bytes;
    bool expectName;
  } cases[] = {
      {"first attribute past the record", 20, {0x00, 0x04}, false},
      {"first attribute in the last bytes", 20, {0xF8, 0x03}, false},
      {"attribute length beyond the record", first + 4u, {0x00, 0x10, 0x00, 0x00}, false},
      {"attribute length 0", first + 4u, {0, 0, 0, 0}, false},
      {"attribute length below a header", first + 4u, {8, 0, 0, 0}, false},
      {"bytes in use 0", 24, {0, 0, 0, 0}, false},
      {"bytes in use beyond the record", 24, {0xFF, 0xFF, 0xFF, 0x7F}, true},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bad = good;
    std::memcpy(bad.data() + c.offset, c.bytes.data(), c.bytes.size());
    ParsedFileRecord parsed;
    ParseFileRecord(bad.data(), bad.size(), &parsed);
    EXPECT_EQ(parsed.hasName, c.expectName) << c.what;
  }

  // A file-name attribute whose name length claims more than its value holds.
  AttributeWalker walker(good.data(), good.size());
  AttributeView attribute;
  while (walker.Next(&attribute) && attribute.type != kAttrFileName) {
  }
  ASSERT_EQ(attribute.type, kAttrFileName);
  std::vector<uint8_t> bad = good;
  const uint16_t valueOffset = Le16(bad.data() + attribute.offset + 20);
  bad[attribute.offset + valueOffset + 64] = 0xFF;
  FileNameInfo info;
  AttributeView badAttribute = attribute;
  badAttribute.record = bad.data();
  EXPECT_FALSE(ParseFileName(badAttribute, &info));
  // A value offset past the attribute.
  bad = good;
  bad[attribute.offset + 20] = 0xF0;
  badAttribute.record = bad.data();
  EXPECT_FALSE(ParseFileName(badAttribute, &info));

  // A fix-up array that would not fit the buffer is refused.
  EXPECT_FALSE(ApplyFixup(good.data(), 60, 8, 512));
  EXPECT_FALSE(ApplyFixup(good.data(), 512, 2, 512));
}

TEST(NtfsGeometryTest, BootValuesOutsideWhatTheEngineReadsAreRefused) {
  std::vector<uint8_t> boot(512, 0);
  auto set = [&](uint16_t bytesPerSector, uint8_t perCluster, uint64_t mftCluster) {
    boot[11] = bytesPerSector & 0xFF;
    boot[12] = bytesPerSector >> 8;
    boot[13] = perCluster;
    for (int i = 0; i < 8; ++i) boot[48 + i] = static_cast<uint8_t>(mftCluster >> (8 * i));
  };
  NtfsGeometry g;
  set(512, 8, 4);
  EXPECT_TRUE(NtfsGeometryFromBoot(boot.data(), boot.size(), 100, 1000, &g));
  EXPECT_EQ(g.mftSector, 132u);
  set(0, 8, 4);
  EXPECT_TRUE(NtfsGeometryFromBoot(boot.data(), boot.size(), 0, 1000, &g));
  EXPECT_EQ(g.sectorSize, 512u);
  set(4096, 1, 4);
  ASSERT_TRUE(NtfsGeometryFromBoot(boot.data(), boot.size(), 0, 1000, &g));
  EXPECT_EQ(g.recordBytes, 4096u);
  EXPECT_EQ(g.fixupCount, 1);
  set(512, 0xF4, 4);  // a negative power: outside what this engine reads
  EXPECT_FALSE(NtfsGeometryFromBoot(boot.data(), boot.size(), 0, 1000, &g));
  set(512, 3, 4);
  EXPECT_FALSE(NtfsGeometryFromBoot(boot.data(), boot.size(), 0, 1000, &g));
  set(1536, 8, 4);
  EXPECT_FALSE(NtfsGeometryFromBoot(boot.data(), boot.size(), 0, 1000, &g));
  set(512, 8, 1ull << 62);  // the product overflows
  EXPECT_FALSE(NtfsGeometryFromBoot(boot.data(), boot.size(), 0, 1000, &g));
  set(512, 8, 200);  // MFT past the area
  EXPECT_FALSE(NtfsGeometryFromBoot(boot.data(), boot.size(), 0, 1000, &g));
}

TEST(NtfsNamesTest, NamesAreCutAtACharacterBoundaryToFitTheRecord) {
  std::u16string name;
  for (int i = 0; i < 255; ++i) name += u'日';  // the longest NTFS name, 3 UTF-8 bytes each
  const std::string utf8 = NameToUtf8(name, 259);
  EXPECT_EQ(utf8.size(), 258u);
  EXPECT_EQ(Utf8ToUtf16(utf8), name.substr(0, 86));
  EXPECT_EQ(NameToUtf8(u"a\xD800" u"b", 259), "a\xEF\xBF\xBD" "b") << "an unpaired surrogate is replaced";
}

// Builds record 20 with a resident attribute list naming its file name and
// two data extents in records 21 and 22; listedVcn is what the list says the
// second extent starts at.
void BuildListedFile(InMemoryVolume& image, uint64_t listedVcn) {
  uint8_t* base = image.Record(20);
  uint8_t* list = image.Attribute(base, 0, kAttrAttributeList, 24 + 3 * 32, false);
  InMemoryVolume::Put(list + 16, 3 * 32, 4);
  InMemoryVolume::Put(list + 20, 24, 2);
  const struct {
    uint32_t type;
    uint64_t vcn;
    uint64_t record;
  } entries[] = {{kAttrFileName, 0, 20}, {kAttrData, 0, 21}, {kAttrData, listedVcn, 22}};
  for (int i = 0; i < 3; ++i) {
    uint8_t* e = list + 24 + 32 * i;
    InMemoryVolume::Put(e, entries[i].type, 4);
    InMemoryVolume::Put(e + 4, 32, 2);
    InMemoryVolume::Put(e + 8, entries[i].vcn, 8);
    InMemoryVolume::Put(e + 16, entries[i].record, 8);
  }
  image.End(base, 24 + 3 * 32);
  const uint8_t firstRuns[] = {0x11, 2, 100, 0x01, 2, 0, 0};        // clusters 100-101, then 2 sparse
  const uint8_t secondRuns[] = {0x11, 3, 120, 0x11, 1, 0xF6, 0};    // 120-122, then 110
  const std::pair<int, const uint8_t*> extents[] = {{21, firstRuns}, {22, secondRuns}};
  for (int i = 0; i < 2; ++i) {
    uint8_t* r = image.Record(extents[i].first, 20);
    uint8_t* data = image.Attribute(r, 0, kAttrData, 80, true);
    InMemoryVolume::Put(data + 16, i == 0 ? 0 : 4, 8);  // first VCN of the extent
    InMemoryVolume::Put(data + 32, 64, 2);
    std::memcpy(data + 64, extents[i].second, 7);
    image.End(r, 80);
  }
}

// The runs of both extents come back in order, the second extent's first run
// counted from cluster 0 as each extent's are.
TEST(AttributeListTest, ResidentListGathersTheExtentsInOrder) {
  InMemoryVolume image;
  BuildListedFile(image, 4);
  NtfsVolume volume;
  ASSERT_TRUE(image.Open(&volume));
  std::vector<DataRun> runs;
  ASSERT_EQ(volume.ReadAttributeRuns(volume.RecordSector(20), kAttrData, &runs), 0);
  const auto placed = PlaceRuns(runs);
  ASSERT_EQ(placed.size(), 4u);
  EXPECT_EQ(placed[0].start, 100);
  EXPECT_TRUE(placed[1].sparse);
  EXPECT_EQ(placed[2].start, 120);
  EXPECT_EQ(placed[3].start, 110);
  EXPECT_EQ(TotalClusters(runs), 8u);
}

// An extent the list places elsewhere than where the runs so far end would
// list clusters twice or leave a gap: it is left out.
TEST(AttributeListTest, AnExtentOutOfSequenceIsLeftOut) {
  InMemoryVolume image;
  BuildListedFile(image, 2);
  NtfsVolume volume;
  ASSERT_TRUE(image.Open(&volume));
  std::vector<DataRun> runs;
  ASSERT_EQ(volume.ReadAttributeRuns(volume.RecordSector(20), kAttrData, &runs), 0);
  EXPECT_EQ(TotalClusters(runs), 4u);
}

TEST(AppendExtentRunsTest, LaterExtentsAreRebasedOntoTheClustersListed) {
  std::vector<DataRun> runs = {{4, 100, false}, {2, 50, false}};  // starts 100, 150
  // The next extent counts from cluster 0: its first run starts at 400.
  ASSERT_TRUE(AppendExtentRuns({{1, 0, true}, {3, 400, false}, {2, -10, false}}, &runs));
  const auto placed = PlaceRuns(runs);
  ASSERT_EQ(placed.size(), 5u);
  EXPECT_TRUE(placed[2].sparse);
  EXPECT_EQ(placed[3].start, 400);
  EXPECT_EQ(placed[4].start, 390);
}

}  // namespace
}  // namespace pellmoor
