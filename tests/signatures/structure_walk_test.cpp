// Structure walks (JPEG, MP3, MP4, PNG, GIF, MPEG program streams, gzip, ZIP)
// and header sizes: real files followed by data that holds their trailer
// patterns by chance end where their structure ends; damaged, truncated and
// hostile layouts leave the size to the trailer rule.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "carving_fixture.h"
#include "signatures/catalogue_internal.h"
#include "signatures/structure_walk.h"

namespace pellmoor::test {
namespace {

using catalogue::StructureWalk;
using Verdict = StructureWalk::Verdict;

enum class Walk { kJpeg, kMp3, kIsoMedia, kPng, kGif, kMpegPacks, kGzip, kZipEnd };

const std::vector<uint8_t> kPngStart = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
const uint8_t kJpegEnd[] = {0xFF, 0xD9};
const char kMp4Marker[] = "freeIsoMedia File Produced";

void Put(std::vector<uint8_t>& b, size_t at, const void* bytes, size_t count) {
  if (b.size() < at + count) b.resize(at + count);
  std::memcpy(b.data() + at, bytes, count);
}
void PutBe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  const uint8_t bytes[] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  Put(b, at, bytes, sizeof bytes);
}
void PutBe64(std::vector<uint8_t>& b, size_t at, uint64_t v) {
  PutBe32(b, at, static_cast<uint32_t>(v >> 32));
  PutBe32(b, at + 4, static_cast<uint32_t>(v));
}

// Random bytes that hold each format's trailer patterns and box-like bytes
// (none in the first eight bytes: what directly follows a file decides
// whether its structure goes on, and chance rarely continues it there).
std::vector<uint8_t> DecoyData(size_t bytes, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> d(bytes);
  for (auto& x : d) x = static_cast<uint8_t>(rng());
  if (bytes < 4096) return d;
  for (size_t at : {size_t{8}, size_t{700}, bytes / 2}) {
    Put(d, at, kJpegEnd, sizeof kJpegEnd);
    Put(d, at + 2, "TAG", 3);
    PutBe32(d, at + 16, 64);
    Put(d, at + 20, "mdat", 4);
    Put(d, at + 40, kMp4Marker, sizeof kMp4Marker);
  }
  return d;
}

// Feeds bytes to a fresh walk in pieces of a given size, then tells it they ended.
template <class W, class... Args>
std::pair<Verdict, uint64_t> FeedInPieces(const std::vector<uint8_t>& bytes, size_t piece,
                                          Args... args) {
  W walk(args...);
  for (size_t at = 0; at < bytes.size() && walk.verdict() == Verdict::kWalking; at += piece)
    walk.Feed(bytes.data() + at, static_cast<uint32_t>(std::min(piece, bytes.size() - at)), at);
  walk.Finish();
  return {walk.verdict(), walk.end()};
}

std::pair<Verdict, uint64_t> RunWalk(Walk kind, const std::vector<uint8_t>& bytes, size_t piece) {
  switch (kind) {
    case Walk::kJpeg:
      return FeedInPieces<catalogue::JpegMarkerWalk>(bytes, piece);
    case Walk::kMp3:
      return FeedInPieces<catalogue::Mp3FrameWalk>(bytes, piece);
    case Walk::kIsoMedia:
      return FeedInPieces<catalogue::IsoBoxWalk>(bytes, piece, catalogue::k6GiB);
    case Walk::kPng:
      return FeedInPieces<catalogue::PngChunkWalk>(bytes, piece);
    case Walk::kGif:
      return FeedInPieces<catalogue::GifBlockWalk>(bytes, piece);
    case Walk::kMpegPacks:
      return FeedInPieces<catalogue::MpegPackWalk>(bytes, piece);
    case Walk::kGzip:
      return FeedInPieces<catalogue::GzipMemberWalk>(bytes, piece);
    case Walk::kZipEnd:
      return FeedInPieces<catalogue::ZipEndWalk>(bytes, piece);
  }
  return {Verdict::kFailed, 0};
}

struct SampleCase {
  const char* sample;  // below the originals, or "made/..." (SampleBytes)
  Walk walk;
};

// Samples the forensics package lacks, made once by the fixture script, and
// a ZIP made for one case here.
std::vector<uint8_t> SampleBytes(const std::string& name) {
  static TempDir* made = nullptr;
  if (name.rfind("made/", 0) != 0) return ReadFileBytes(kSamples / name);
  if (!made) {
    made = new TempDir();
    std::string script(1, '\'');
    script += (SourceDir() / "scripts/make-fixtures.sh").string();
    script += "' carving '";
    script += made->path().string();
    script += '\'';
    RunCommand(script);
    // One stored member sized so that the end record sits 10 bytes before the
    // end of the first chunk the size scan reads: its comment runs into the next.
    RunCommand("cd '" + made->path().string() + "' && python3 -c \"import zipfile\n"
               "with zipfile.ZipFile('comment.zip', 'w', zipfile.ZIP_STORED) as z:\n"
               "    z.comment = b'c' * 2000\n"
               "    z.writestr(zipfile.ZipInfo('a', (2020, 1, 1, 0, 0, 0)), b'x' * (66038 - 78))\n\"");
  }
  return ReadFileBytes(made->path() / name.substr(5));
}

const SampleCase kSamplesWithAStructure[] = {
    {"pic1/IMG-20191006-WA0002.jpg", Walk::kJpeg},  // several scans
    {"pic1/IMG_1054.JPG", Walk::kJpeg},             // an EXIF thumbnail with its own FF D9
    {"pic1/IMG_20200827_231612.jpg", Walk::kJpeg},
    {"pic1/debian_logo.jpg", Walk::kJpeg},
    {"pic1/empty.jpg", Walk::kJpeg},
    {"pic2/IMG_20191224_234846.jpg", Walk::kJpeg},
    {"pic2/IMG_20200124_231153.jpg", Walk::kJpeg},
    {"pic2/IMG_20200608_111614.jpg", Walk::kJpeg},
    {"pic2/d-debian.jpg", Walk::kJpeg},
    {"audio1/debian.mp3", Walk::kMp3},
    {"audio2/deleted.mp3", Walk::kMp3},
    {"movie1/VID_20191220_170832.mp4", Walk::kIsoMedia},  // no "freeIsoMedia" marker
    {"movie2/movie-hello.mp4", Walk::kIsoMedia},
    {"pic1/debian_logo.png", Walk::kPng},
    {"pic1/debian.png", Walk::kPng},
    {"pic2/d-debian.png", Walk::kPng},
    {"made/picture.gif", Walk::kGif},
    {"movie2/movie-hello.mpeg", Walk::kMpegPacks},  // no end code: the packs stop
    {"made/one.gz", Walk::kGzip},
    {"made/two.gz", Walk::kGzip},  // two members
    {"text1/a-text.docx", Walk::kZipEnd},
    {"text2/d-text.odt", Walk::kZipEnd},
    {"made/comment.zip", Walk::kZipEnd},  // a comment across two chunks
};

// Pieces of one byte up to whole chunks: headers and markers straddle them.
TEST(StructureWalk, RealFilesEndAtTheirLastByteHoweverTheBytesArrive) {
  for (const SampleCase& c : kSamplesWithAStructure) {
    const std::vector<uint8_t> original = SampleBytes(c.sample);
    ASSERT_FALSE(original.empty()) << c.sample;
    std::vector<uint8_t> bytes = original;
    const std::vector<uint8_t> decoys = DecoyData(64 * 1024, 3);
    bytes.insert(bytes.end(), decoys.begin(), decoys.end());
    const bool small = original.size() < 1000000;
    for (const size_t piece : {size_t{1}, size_t{3}, size_t{15}, size_t{16}, size_t{17},
                               size_t{31}, size_t{33}, size_t{512}, size_t{65536}}) {
      if (piece == 1 && !small) continue;  // one byte at a time: the smaller files suffice
      SCOPED_TRACE(std::string(c.sample) + " in pieces of " + std::to_string(piece));
      const auto [verdict, end] = RunWalk(c.walk, bytes, piece);
      EXPECT_EQ(verdict, Verdict::kEnded);
      EXPECT_EQ(end, original.size());
    }
    // Nothing after the file: the structure ends with the data.
    SCOPED_TRACE(std::string(c.sample) + " alone");
    const auto [verdict, end] = RunWalk(c.walk, original, 4096);
    EXPECT_EQ(verdict, Verdict::kEnded);
    EXPECT_EQ(end, original.size());
  }
}

TEST(StructureWalk, TruncatedFilesProveNoEnd) {
  for (const SampleCase& c : kSamplesWithAStructure) {
    std::vector<uint8_t> bytes = SampleBytes(c.sample);
    ASSERT_GT(bytes.size(), 1000u) << c.sample;
    for (const size_t kept : {size_t{1}, size_t{9}, bytes.size() / 2, bytes.size() - 1}) {
      SCOPED_TRACE(std::string(c.sample) + " cut to " + std::to_string(kept));
      const auto [verdict, end] =
          RunWalk(c.walk, std::vector<uint8_t>(bytes.begin(), bytes.begin() + kept), 4096);
      // A cut that happens to fall on a frame boundary is an end the data proves.
      if (verdict == Verdict::kEnded) {
        EXPECT_EQ(end, kept);
      }
      EXPECT_LE(end, kept);
    }
  }
}

TEST(StructureWalk, AGapInTheBytesFailsTheWalk) {
  const std::vector<uint8_t> jpeg = ReadFileBytes(kSamples / "pic1/debian_logo.jpg");
  catalogue::JpegMarkerWalk walk;
  EXPECT_EQ(walk.Feed(jpeg.data(), 512, 0), Verdict::kWalking);
  EXPECT_EQ(walk.Feed(jpeg.data() + 1024, 512, 1024), Verdict::kFailed);
}

// Identification and sizing over an image: the file, decoy data for several
// chunks (with a zero-tailed FF D9 a chunk later, which the trailer rule
// alone would take), then a PNG.
TEST(StructureWalk, PlantedFilesBetweenDecoysAreCarvedByteExact) {
  for (const SampleCase& c : kSamplesWithAStructure) {
    SCOPED_TRACE(c.sample);
    ResetCarvingState();
    const std::vector<uint8_t> original = SampleBytes(c.sample);
    std::vector<uint8_t> file = original;
    std::vector<uint8_t> decoys = DecoyData(300 * kSector, 11);
    const size_t zeroTailed = 200 * kSector - sizeof kJpegEnd;
    Put(decoys, zeroTailed, kJpegEnd, sizeof kJpegEnd);
    std::fill(decoys.begin() + zeroTailed + sizeof kJpegEnd, decoys.begin() + 201 * kSector, 0);
    file.insert(file.end(), decoys.begin(), decoys.end());
    ImageBuilder builder;
    const uint64_t png = builder.Plant(file, 3);
    builder.Plant(kPngStart, png);
    builder.ExtendTo(png + 8);
    OpenImage image(builder);
    ASSERT_EQ(image.status(), 0);
    CarvedFile out;
    ASSERT_EQ(image.Carve(3, &out), 0);
    EXPECT_EQ(out.size, original.size());
  }
}

// A file whose structure cannot be followed to its end, written at sector 1
// with a PNG right after it: the trailer rule's answer stands, here the
// PNG's start unless noted.
constexpr uint64_t kFourthMp3Frame = 1820;  // in audio2/deleted.mp3
struct FallbackCase {
  const char* what;
  std::vector<uint8_t> (*make)();
  uint64_t size;  // 0: up to the PNG
};

std::vector<uint8_t> Head(const char* sample, size_t bytes) {
  std::vector<uint8_t> b = ReadFileBytes(kSamples / sample);
  b.resize(bytes);
  return b;
}

// The movie sample's file-type box, then hand-made boxes.
std::vector<uint8_t> MovieWith(uint32_t size, const char* type, uint64_t largeSize) {
  std::vector<uint8_t> b = Head("movie1/VID_20191220_170832.mp4", 24);
  PutBe32(b, 24, 16);
  Put(b, 28, "moov", 4);
  PutBe32(b, 40, size);
  Put(b, 44, type, 4);
  if (size == 1) PutBe64(b, 48, largeSize);
  b.resize(4 * kSector, 0x5A);
  return b;
}

// JFIF, a frame header and a scan header, then entropy data.
std::vector<uint8_t> JpegScanThen(const std::vector<uint8_t>& entropy) {
  std::vector<uint8_t> b = Head("pic1/debian_logo.jpg", 20);
  const uint8_t frame[] = {0xFF, 0xC0, 0x00, 0x0B, 8, 0, 1, 0, 1, 1, 1, 0x11, 0};
  const uint8_t scan[] = {0xFF, 0xDA, 0x00, 0x08, 1, 1, 0, 0, 0x3F, 0};
  b.insert(b.end(), std::begin(frame), std::end(frame));
  b.insert(b.end(), std::begin(scan), std::end(scan));
  b.insert(b.end(), entropy.begin(), entropy.end());
  return b;
}

const FallbackCase kFallbackCases[] = {
    {"jpeg cut inside its scan data", [] { return Head("pic2/d-debian.jpg", 100 * kSector); }, 0},
    {"mp3 cut inside a frame", [] { return Head("audio2/deleted.mp3", 20 * kSector); }, 0},
    {"mp4 cut inside its media data",
     [] { return Head("movie2/movie-hello.mp4", 200 * kSector); }, 0},
    {"mp4 whose media data runs to the end of the file",
     [] {
       std::vector<uint8_t> b = ReadFileBytes(kSamples / "movie1/VID_20191220_170832.mp4");
       PutBe32(b, 24 + 1770 + 403379, 0);
       return b;
     },
     0},
    {"mp4 box of 2^63 bytes", [] { return MovieWith(1, "mdat", uint64_t{1} << 63); }, 0},
    {"mp4 box of 2^64 - 1 bytes", [] { return MovieWith(1, "mdat", ~uint64_t{0}); }, 0},
    {"mp4 large size below its header", [] { return MovieWith(1, "mdat", 15); }, 0},
    {"mp4 size below its header", [] { return MovieWith(7, "mdat", 0); }, 0},
    {"mp4 without media data", [] { return MovieWith(16, "zzzz", 0); }, 0},
    {"jpeg segment length below its own two bytes",
     [] {
       std::vector<uint8_t> b = Head("pic1/debian_logo.jpg", 20);
       const uint8_t tables[] = {0xFF, 0xDB, 0x00, 0x01};
       Put(b, 20, tables, sizeof tables);
       return b;
     },
     0},
    {"jpeg scan before any frame header",
     [] {
       std::vector<uint8_t> b = Head("pic1/debian_logo.jpg", 20);
       const uint8_t scan[] = {0xFF, 0xDA, 0x00, 0x08, 1, 1, 0, 0, 0x3F, 0, 0x12, 0xFF, 0xD9};
       Put(b, 20, scan, sizeof scan);
       b.resize(3 * kSector, 0x5A);
       return b;
     },
     0},
    {"jpeg entropy data of fill bytes only",
     [] { return JpegScanThen(std::vector<uint8_t>(5 * kSector, 0xFF)); }, 0},
    {"jpeg restart marker between segments",
     [] {
       std::vector<uint8_t> b = Head("pic1/debian_logo.jpg", 20);
       const uint8_t restart[] = {0xFF, 0xD0, 0xFF, 0xD9};
       Put(b, 20, restart, sizeof restart);
       b.resize(2 * kSector, 0x5A);
       return b;
     },
     0},
    // The trailer rule's own answer: FF D9 with zeros after it in the first sector.
    {"jpeg end before any scan",
     [] {
       std::vector<uint8_t> b = Head("pic1/debian_logo.jpg", 20);
       Put(b, 20, kJpegEnd, sizeof kJpegEnd);
       return b;
     },
     22},
    {"mp3 tag claiming 256 MiB before real frames",
     [] {
       std::vector<uint8_t> b = Head("audio2/deleted.mp3", 28970);
       const uint8_t huge[] = {0x7F, 0x7F, 0x7F, 0x7F};
       Put(b, 6, huge, sizeof huge);
       return b;
     },
     0},
    {"mp3 tag followed by a single frame",
     [] {
       std::vector<uint8_t> b = Head("audio2/deleted.mp3", 46 + 417);
       b.resize(3 * kSector, 0x5A);
       return b;
     },
     0},
    {"gzip member whose trailer CRC does not match",
     [] {
       std::vector<uint8_t> b = SampleBytes("made/one.gz");
       b[b.size() - 8] ^= 1;
       return b;
     },
     0},
    {"mpeg pack and system header, then noise",
     [] {
       std::vector<uint8_t> b = Head("movie2/movie-hello.mpeg", 48);
       b.resize(6 * kSector, 0x5A);
       return b;
     },
     0},
    {"7-Zip start header whose CRC does not match",
     [] {
       std::vector<uint8_t> b = SampleBytes("made/archive.7z");
       b[12] ^= 1;
       return b;
     },
     0},
    {"sqlite page count older than the last change",
     [] {
       std::vector<uint8_t> b(3 * kSector, 0x5A);
       Put(b, 0, "SQLite format 3", 16);
       PutBe32(b, 16, 0x10000000);  // page size 4096 and the format bytes
       PutBe32(b, 24, 5);           // change counter
       PutBe32(b, 28, 1);           // pages
       PutBe32(b, 92, 4);           // valid for change 4
       return b;
     },
     0},
    {"tiff directory beyond the source",
     [] {
       std::vector<uint8_t> b(3 * kSector, 0x5A);
       Put(b, 0, "II*\0", 4);
       b[4] = 0xF0, b[5] = 0xFF, b[6] = 0xFF, b[7] = 0x7F;
       return b;
     },
     0},
    // Not the trailer rule's: a frame of another stream is where this one stops.
    {"mp3 frames that change their sample rate",
     [] {
       std::vector<uint8_t> b = Head("audio2/deleted.mp3", 28970);
       b[kFourthMp3Frame + 2] ^= 0x04;  // sample rate index 0 -> 1
       return b;
     },
     kFourthMp3Frame},
};

TEST(StructureWalk, DamagedAndHostileLayoutsAreSizedWithoutCrossingTheNextFile) {
  for (const FallbackCase& c : kFallbackCases) {
    SCOPED_TRACE(c.what);
    ResetCarvingState();
    ImageBuilder builder;
    const uint64_t png = builder.Plant(c.make(), 1);
    builder.Plant(kPngStart, png);
    builder.ExtendTo(png + 8);
    OpenImage image(builder);
    ASSERT_EQ(image.status(), 0);
    CarvedFile out;
    ASSERT_EQ(image.Carve(1, &out), 0);
    EXPECT_EQ(out.size, c.size ? c.size : (png - 1) * kSector);
  }
}

}  // namespace
}  // namespace pellmoor::test
