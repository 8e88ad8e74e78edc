// A photo found in two pieces: real camera JPEGs (ImageMagick with EXIF and
// a thumbnail, from the "twopiece" fixtures) laid out cluster by cluster the
// way a camera writes into the holes of deleted shots, then carved. The
// continuation must be found past other photos and noise, the copy must be
// byte-exact, and a photo whose continuation is not there must be damaged.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "carving/file_type_recovery.h"
#include "carving/jpeg_seam_decode.h"
#include "platform/codepage.h"
#include "support/test_support.h"

namespace pellmoor {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

constexpr uint32_t kSector = 512;

// The photos the camera cards were made of.
std::vector<std::vector<uint8_t>> CameraPhotos() {
  std::string reason;
  bool skipped = false;
  const fs::path dir = test::CachedFixtures("twopiece", &reason, &skipped);
  std::vector<std::vector<uint8_t>> photos;
  if (dir.empty()) return photos;
  std::vector<fs::path> paths;
  for (const auto& e : fs::directory_iterator(dir / "twopiece-fat32.img-originals")) paths.push_back(e.path());
  std::sort(paths.begin(), paths.end());
  for (const auto& p : paths) photos.push_back(test::ReadFileBytes(p));
  return photos;
}

constexpr int kNoise = -1;
constexpr int kBlank = -2;

// One cluster of a layout: a stretch of a photo, seeded noise, or zeros.
struct Block {
  int photo = kNoise;  // or kBlank
  uint64_t from = 0;   // byte offset in the photo
  uint64_t bytes = 0;  // 0: to the photo's end
};

struct Layout {
  const char* name;
  uint32_t clusterBytes;   // of the card
  uint32_t toldCluster;    // what the carver is told (0: not known)
  // Clusters from the image start; the carved photo is photo 0.
  std::vector<Block> (*blocks)(const std::vector<std::vector<uint8_t>>& photos, uint32_t cluster);
  bool twoPieces;          // expected: recovered whole in two pieces
  // The cluster where photo 0 begins (none: the first).
  uint64_t (*photoCluster)(const std::vector<std::vector<uint8_t>>& photos, uint32_t cluster) = nullptr;
};

uint64_t ClustersOf(uint64_t bytes, uint32_t cluster) { return (bytes + cluster - 1) / cluster; }

// Photo 0 cut after `first` clusters, photo 1 whole in between, then noise,
// then the rest of photo 0.
std::vector<Block> AroundAnotherPhoto(const std::vector<std::vector<uint8_t>>& photos, uint32_t cluster,
                                      uint64_t first) {
  std::vector<Block> blocks;
  for (uint64_t c = 0; c < first; ++c) blocks.push_back({0, c * cluster, cluster});
  for (uint64_t c = 0; c < ClustersOf(photos[1].size(), cluster); ++c) blocks.push_back({1, c * cluster, cluster});
  blocks.push_back({});
  for (uint64_t c = first; c < ClustersOf(photos[0].size(), cluster); ++c) blocks.push_back({0, c * cluster, cluster});
  blocks.push_back({});
  return blocks;
}

std::vector<Block> HalfAroundAnotherPhoto(const std::vector<std::vector<uint8_t>>& photos, uint32_t cluster) {
  return AroundAnotherPhoto(photos, cluster, ClustersOf(photos[0].size(), cluster) / 2);
}

// Only the last bytes (the end of the data and the EOI) go on elsewhere.
std::vector<Block> OnlyTheTailElsewhere(const std::vector<std::vector<uint8_t>>& photos, uint32_t cluster) {
  return AroundAnotherPhoto(photos, cluster, ClustersOf(photos[0].size(), cluster) - 1);
}

// A clip's worth of data without a header between the pieces: far more
// clusters than the decodes a seam is allowed, so each must be turned away
// by a look at its bytes, not by decoding.
std::vector<Block> PastAClip(const std::vector<std::vector<uint8_t>>& photos, uint32_t cluster) {
  const uint64_t n = ClustersOf(photos[0].size(), cluster);
  std::vector<Block> blocks;
  for (uint64_t c = 0; c < n / 2; ++c) blocks.push_back({0, c * cluster, cluster});
  for (int i = 0; i < 200; ++i) blocks.push_back({});
  for (uint64_t c = n / 2; c < n; ++c) blocks.push_back({0, c * cluster, cluster});
  blocks.push_back({});
  return blocks;
}

// The camera reached the card's end inside photo 0 and went on in the first
// hole at the card's start: its second half lies before its first, and
// unwritten clusters follow the first half to the card's end. Decoding reads
// zeros as valid data, so the break shows only at the end, clusters past the
// seam.
std::vector<Block> WrappedToTheStart(const std::vector<std::vector<uint8_t>>& photos, uint32_t cluster) {
  const uint64_t n = ClustersOf(photos[0].size(), cluster);
  std::vector<Block> blocks = {{}};  // the card's first cluster
  for (uint64_t c = n / 2; c < n; ++c) blocks.push_back({0, c * cluster, cluster});
  for (uint64_t c = 0; c < ClustersOf(photos[1].size(), cluster); ++c) blocks.push_back({1, c * cluster, cluster});
  blocks.push_back({});
  for (uint64_t c = 0; c < n / 2; ++c) blocks.push_back({0, c * cluster, cluster});
  for (int i = 0; i < 6; ++i) blocks.push_back({kBlank});
  return blocks;
}

// Where WrappedToTheStart puts photo 0's header.
uint64_t WrappedPhotoCluster(const std::vector<std::vector<uint8_t>>& photos, uint32_t cluster) {
  const uint64_t n = ClustersOf(photos[0].size(), cluster);
  return 1 + n - n / 2 + ClustersOf(photos[1].size(), cluster) + 1;
}

// Three pieces: the middle third is nowhere.
std::vector<Block> MiddleMissing(const std::vector<std::vector<uint8_t>>& photos, uint32_t cluster) {
  const uint64_t n = ClustersOf(photos[0].size(), cluster);
  std::vector<Block> blocks;
  for (uint64_t c = 0; c < n / 3; ++c) blocks.push_back({0, c * cluster, cluster});
  blocks.push_back({});
  for (uint64_t c = 2 * n / 3; c < n; ++c) blocks.push_back({0, c * cluster, cluster});
  blocks.push_back({});
  return blocks;
}

// The markers walk to an end that is not the photo's: its first half runs
// into the second half of another photo (a piece without a header) and on
// to that photo's EOI. Only the decoder sees the splice.
std::vector<Block> IntoAnotherPhotosTail(const std::vector<std::vector<uint8_t>>& photos, uint32_t cluster) {
  const uint64_t half = ClustersOf(photos[0].size(), cluster) / 2;
  std::vector<Block> blocks;
  for (uint64_t c = 0; c < half; ++c) blocks.push_back({0, c * cluster, cluster});
  for (uint64_t c = ClustersOf(photos[1].size(), cluster) / 2; c < ClustersOf(photos[1].size(), cluster); ++c)
    blocks.push_back({1, c * cluster, cluster});
  blocks.push_back({});
  return blocks;
}

// A decoy: the first clusters of a photo, then noise and nothing more of it.
std::vector<Block> HeaderThenNoise(const std::vector<std::vector<uint8_t>>& photos, uint32_t cluster) {
  std::vector<Block> blocks = {{0, 0, cluster}, {0, cluster, cluster}};
  for (int i = 0; i < 8; ++i) blocks.push_back({});
  return blocks;
}

const Layout kLayouts[] = {
    {"ClusterSizeKnown", 4096, 4096, HalfAroundAnotherPhoto, true},
    {"CardSizeGuessed", 4096, 0, HalfAroundAnotherPhoto, true},
    {"LargeClustersKnown", 32768, 32768, HalfAroundAnotherPhoto, true},
    {"SmallClustersBySector", 1024, 0, HalfAroundAnotherPhoto, true},
    {"OnlyTheTailElsewhere", 4096, 4096, OnlyTheTailElsewhere, true},
    {"PastAClip", 4096, 4096, PastAClip, true},
    {"PastAClipLargeClusters", 32768, 32768, PastAClip, true},
    {"WrappedToTheStart", 4096, 4096, WrappedToTheStart, true, WrappedPhotoCluster},
    {"WrappedToTheStartLargeClusters", 32768, 32768, WrappedToTheStart, true, WrappedPhotoCluster},
    {"MiddleMissing", 4096, 4096, MiddleMissing, false},
    {"IntoAnotherPhotosTail", 4096, 4096, IntoAnotherPhotosTail, false},
    {"HeaderThenNoise", 4096, 0, HeaderThenNoise, false},
};

class JpegSeamTest : public ::testing::TestWithParam<Layout> {};

TEST_P(JpegSeamTest, CarvesThePhotoExactlyOrMarksItDamaged) {
  const auto photos = CameraPhotos();
  if (photos.size() < 2) GTEST_SKIP() << "the twopiece fixtures cannot be made here";
  const Layout& layout = GetParam();
  const uint32_t cluster = layout.clusterBytes;
  std::vector<uint8_t> image;
  std::mt19937 noise(cluster);
  for (const Block& b : layout.blocks(photos, cluster)) {
    std::vector<uint8_t> bytes(cluster);
    if (b.photo == kBlank) {
    } else if (b.photo == kNoise) {
      for (auto& x : bytes) x = static_cast<uint8_t>(noise());
    } else {
      const auto& photo = photos[b.photo];
      const uint64_t end = std::min<uint64_t>(photo.size(), b.from + b.bytes);
      if (b.from < end) std::copy(photo.begin() + b.from, photo.begin() + end, bytes.begin());
    }
    image.insert(image.end(), bytes.begin(), bytes.end());
  }
  TempDir dir;
  const fs::path path = dir / "card.img";
  test::WriteFileBytes(path, image);
  SectorReader reader;
  ASSERT_EQ(OpenImageReader(path.string(), &reader), kErrorSuccess);
  CFileTypeRecovery engine;
  ASSERT_EQ(engine.OpenImageForCarving(kSector, Utf8ToUtf16(std::string("File_Type_") + layout.name), 0,
                                       Utf8ToUtf16(path.string())),
            kErrorSuccess);
  engine.SetClusterLayout(layout.toldCluster, {});
  engine.BeginCarvingRun();

  const uint64_t photoAt =
      layout.photoCluster ? layout.photoCluster(photos, cluster) * (cluster / kSector) : 0;
  uint64_t consumed = 0, found = 0;
  ASSERT_EQ(engine.CarveAt(kSector, image.data() + photoAt * kSector, kSector, photoAt, 0, reader.totalSectors,
                           -1, reader, &consumed, &found),
            kErrorSuccess);
  std::vector<FileEntryRecord> records;
  ASSERT_EQ(engine.ListFolder(nullptr, 0, &records), kErrorSuccess);
  ASSERT_EQ(records.size(), 1u);
  const FileEntryRecord record = records[0];
  const fs::path out = dir / "out" / "photo.jpg";
  ASSERT_EQ(engine.Recover(&record, Utf8ToUtf16(out.string()).c_str(), 0), kErrorSuccess);
  if (layout.twoPieces) {
    EXPECT_EQ(uint32_t{record.contentState}, kContentAgrees);
    EXPECT_EQ(test::ReadFileBytes(out), photos[0]);
    // The caller moves on past the first piece only: the photo between is still to be carved.
    EXPECT_LT(consumed * kSector, photos[0].size());
  } else {
    EXPECT_EQ(uint32_t{record.contentState}, kContentDamaged);
    EXPECT_NE(test::ReadFileBytes(out), photos[0]);
  }
  CloseReader(&reader.handle);
}

INSTANTIATE_TEST_SUITE_P(Layouts, JpegSeamTest, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

// The decoder's verdicts on a whole photo, the same photo cut short, and one
// whose data carries bytes of another photo.
TEST(JpegSeamDecode, TellsAWholePhotoFromABrokenOne) {
  const auto photos = CameraPhotos();
  if (photos.size() < 2) GTEST_SKIP() << "the twopiece fixtures cannot be made here";
  auto decode = [](const std::vector<uint8_t>& bytes) {
    return DecodeJpegStream(
        [&](uint64_t offset, uint8_t* out, uint32_t count) -> uint32_t {
          if (offset >= bytes.size()) return 0;
          const auto n = static_cast<uint32_t>(std::min<uint64_t>(count, bytes.size() - offset));
          std::copy_n(bytes.begin() + offset, n, out);
          return n;
        },
        bytes.size());
  };
  const auto whole = decode(photos[0]);
  EXPECT_EQ(whole.verdict, JpegDecodeVerdict::kClean);
  EXPECT_EQ(whole.end, photos[0].size());

  std::vector<uint8_t> cut(photos[0].begin(), photos[0].begin() + photos[0].size() / 2);
  EXPECT_EQ(decode(cut).verdict, JpegDecodeVerdict::kBroken);

  std::vector<uint8_t> spliced = cut;
  spliced.insert(spliced.end(), photos[1].begin() + photos[1].size() / 2, photos[1].end());
  const auto broken = decode(spliced);
  EXPECT_EQ(broken.verdict, JpegDecodeVerdict::kBroken);
  EXPECT_GE(broken.brokeAt, cut.size() / 2);
}

}  // namespace
}  // namespace pellmoor
