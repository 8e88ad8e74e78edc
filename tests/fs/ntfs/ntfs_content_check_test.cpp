// The one content check of both NTFS engines: the record's own runs or, when
// its data attribute has none and it carries an attribute list, the runs the
// engine reads through that list; never a sector past the volume or the disk.
// A contradicting extension (".png" over zeros) shows whether a sector was
// compared at all, since "not checked" reads as "agrees".

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fs/ntfs/ntfs_content_check.h"
#include "fs/ntfs/ntfs_memory_volume.h"

namespace pellmoor {
namespace {

using test::InMemoryVolume;

constexpr uint32_t kDataCluster = 100;  // zeros in the in-memory volume

struct Layout {
  bool listAttribute = false;
  std::vector<uint8_t> runs;  // the data attribute's run list, ending in 0
  bool resident = false;
  std::string residentValue;
};

// A record of the in-memory volume laid out as asked; returns its bytes.
std::vector<uint8_t> MakeRecord(InMemoryVolume& volume, const Layout& layout) {
  uint8_t* r = volume.Record(20);
  uint32_t at = 0;
  if (layout.listAttribute) {
    uint8_t* list = volume.Attribute(r, at, kAttrAttributeList, 24, false);
    InMemoryVolume::Put(list + 20, 24, 2);
    at += 24;
  }
  if (layout.resident) {
    at += volume.AddResidentData(r, at, layout.residentValue);
  } else {
    uint8_t* data = volume.Attribute(r, at, kAttrData, 72, true);
    InMemoryVolume::Put(data + 32, 64, 2);
    for (int field : {40, 48, 56}) InMemoryVolume::Put(data + field, 512, 8);
    std::memcpy(data + 64, layout.runs.data(), layout.runs.size());
    at += 72;
  }
  volume.End(r, at);
  return std::vector<uint8_t>(r, r + 1024);
}

TEST(NtfsContentCheck, OwnRunsListRunsAndTheDiskEnd) {
  const std::vector<uint8_t> toData = {0x11, 1, kDataCluster, 0};
  const std::vector<uint8_t> pastDisk = {0x21, 1, 0x88, 0x13, 0};  // cluster 5000
  const std::vector<uint8_t> noRuns = {0};
  struct Case {
    const char* name;
    Layout layout;
    const char* extension;
    bool engineFollowsLists;
    uint64_t endSector;  // the volume's end (quick) or far beyond (deep: the disk decides)
    ContentState expected;
  };
  const Case cases[] = {
      {"own run, contradicting extension", {false, toData}, "png", false, 160, kContentContradicts},
      {"own run, no extension", {false, toData}, "", false, 160, kContentNotChecked},
      {"run past the disk", {false, pastDisk}, "png", true, ~0ull, kContentNotChecked},
      {"run past the volume", {false, toData}, "png", true, kDataCluster, kContentNotChecked},
      {"runs through the list", {true, noRuns}, "png", true, 160, kContentContradicts},
      {"list not followed by this engine", {true, noRuns}, "png", false, 160, kContentNotChecked},
      {"no list, nothing to follow", {false, noRuns}, "png", true, 160, kContentNotChecked},
      {"empty resident value", {false, {}, true, ""}, "png", false, 160, kContentContradicts},
      {"resident value", {false, {}, true, "plain text"}, "png", false, 160, kContentContradicts},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InMemoryVolume image;
    NtfsVolume volume;
    ASSERT_TRUE(image.Open(&volume));
    const std::vector<uint8_t> record = MakeRecord(image, c.layout);
    NtfsContentPlace place;
    place.reader = &volume.reader();
    place.sectorSize = 512;
    place.sectorsPerCluster = 1;
    place.volumeStart = 0;
    place.endSector = c.endSector;
    int listReads = 0;
    if (c.engineFollowsLists)
      place.runsThroughList = [&](std::vector<DataRun>* runs) {
        ++listReads;
        runs->push_back({1, kDataCluster, false});
      };
    EXPECT_EQ(CheckNtfsContent(place, c.extension, record.data(), record.size()), c.expected);
    EXPECT_EQ(listReads, c.layout.listAttribute && c.engineFollowsLists ? 1 : 0);
  }
}

}  // namespace
}  // namespace pellmoor
