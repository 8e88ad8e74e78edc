// Identification and sizing cases that real files rarely show but real disks
// do: compound documents, transport streams, tiny budgets, cancellation.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "signatures/catalogue_internal.h"
#include "signatures/size_scan.h"
#include "carving_fixture.h"
#include "platform/endian.h"
#include "platform/os_error.h"

namespace pellmoor::test {
namespace {

void PutUtf16(std::vector<uint8_t>& b, size_t at, const char* text) {
  for (size_t i = 0; text[i]; ++i) b[at + 2 * i] = static_cast<uint8_t>(text[i]);
}

class CarvingEdgeCases : public ::testing::Test {
 protected:
  void SetUp() override { ResetCarvingState(); }
};

// A compound file: header, a DIFAT sector when the header's 109 slots do not
// suffice, fatCount allocation-table sectors, then the directory. usedEntries
// entries of the last table sector are in use.
std::vector<uint8_t> CompoundFile(const uint8_t* clsid, const char* streamName,
                                  uint32_t usedEntries = 10, uint32_t fatCount = 1) {
  const uint32_t difat = fatCount > 109 ? 1 : 0;
  std::vector<uint8_t> f((2 + difat + fatCount) * kSector, 0xFF);
  std::fill(f.begin(), f.begin() + kSector, 0);
  const uint8_t magic[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::memcpy(f.data(), magic, 8);
  PutLe16(f, 26, 3);
  PutLe16(f, 28, 0xFFFE);
  PutLe16(f, 30, 9);  // 512-byte sectors
  PutLe16(f, 32, 6);
  PutLe32(f, 44, fatCount);
  PutLe32(f, 48, difat + fatCount);  // the directory follows the tables
  PutLe32(f, 60, 0xFFFFFFFE);
  PutLe32(f, 68, difat ? 0 : 0xFFFFFFFE);
  PutLe32(f, 72, difat);
  for (uint32_t i = 0; i < 109; ++i) PutLe32(f, 76 + 4 * i, i < fatCount ? difat + i : 0xFFFFFFFF);
  if (difat) {
    for (uint32_t i = 0; i + 109 < fatCount; ++i) PutLe32(f, kSector + 4 * i, 1 + 109 + i);
    PutLe32(f, kSector + 508, 0xFFFFFFFE);
  }
  for (uint32_t k = 0; k < fatCount; ++k) {
    const size_t at = (1 + difat + k) * kSector;
    const uint32_t used = k + 1 == fatCount ? usedEntries : 128;
    for (uint32_t i = 0; i < used; ++i) PutLe32(f, at + 4 * i, k * 128 + i + 1);
  }
  PutLe32(f, (1 + difat) * kSector, 0xFFFFFFFD);
  std::vector<uint8_t> d(kSector, 0);
  PutUtf16(d, 0, "Root Entry");
  if (clsid) std::memcpy(d.data() + 80, clsid, 16);
  if (streamName) PutUtf16(d, 128, streamName);
  std::copy(d.begin(), d.end(), f.end() - kSector);
  return f;
}

const uint8_t kWordClsid[] = {0x06, 0x09, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                              0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
const uint8_t kExcelClsid[] = {0x20, 0x08, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                               0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
const uint8_t kPptClsid[] = {0x10, 0x8D, 0x81, 0x64, 0x9B, 0x4F, 0xCF, 0x11,
                             0x86, 0xEA, 0x00, 0xAA, 0x00, 0xB9, 0x29, 0xE8};

TEST_F(CarvingEdgeCases, CompoundDocumentsAreCarvedAndCheckedByTheirKind) {
  struct Case {
    const uint8_t* clsid;
    const char* stream;
    const char* kindExtension;  // the document extension its content agrees with
    const char* carvedName;     // named by the first row of its kind
  };
  const Case cases[] = {
      {kWordClsid, nullptr, "doc", "1.doc"},  {kExcelClsid, nullptr, "xls", "1.xls"},
      {kPptClsid, nullptr, "ppt", "1.ppt"},   {nullptr, "WordDocument", "dot", "1.doc"},
      {nullptr, "Workbook", "et", "1.xls"},   {nullptr, "wordbook", "xlt", "1.xls"},
      {nullptr, "PowerPoint Document", "pps", "1.ppt"}, {nullptr, "Contents", "ole", "1.ole"},
  };
  const char* documentExtensions[] = {"doc", "xls", "ppt", "ole"};
  const std::string kindsOf[] = {"doc dot wps wpt", "xls xlt xla et ett", "ppt pot pps dps dpt",
                                 "ole"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kindExtension);
    ImageBuilder builder;
    builder.Plant(CompoundFile(c.clsid, c.stream), 1);
    const uint64_t png = 12;
    builder.Plant({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, png);
    builder.ExtendTo(20);
    OpenImage image(builder);
    CarvedFile out;
    ASSERT_EQ(image.Carve(1, &out), 0);
    EXPECT_STREQ(out.name, c.carvedName);
    EXPECT_LE(out.size, (png - 1) * kSector);

    const std::vector<uint8_t> first = image.Sector(1);
    EXPECT_EQ(MatchesExtension(first.data(), kSector, "fla", image.reader(), kSector, 1), 1);
    for (int k = 0; k < 4; ++k) {
      const bool same = kindsOf[k].find(c.kindExtension) != std::string::npos;
      EXPECT_EQ(MatchesExtension(first.data(), kSector, documentExtensions[k], image.reader(),
                                 kSector, 1),
                same ? 1 : 0)
          << documentExtensions[k];
    }
  }
}

TEST_F(CarvingEdgeCases, WordStreamInTheFirstSectorMakesAWordDocument) {
  std::vector<uint8_t> file = CompoundFile(nullptr, nullptr);
  file[kSector] = 0xEC, file[kSector + 1] = 0xA5;
  ImageBuilder builder;
  builder.Plant(file, 0);
  builder.ExtendTo(8);
  OpenImage image(builder);
  EXPECT_EQ(MatchesExtension(file.data(), kSector, "doc", image.reader(), kSector, 0), 1);
  // The device ends right after the header: the kind cannot be read.
  ImageBuilder cut;
  cut.Plant(std::vector<uint8_t>(file.begin(), file.begin() + kSector), 0);
  OpenImage cutImage(cut);
  EXPECT_EQ(MatchesExtension(file.data(), kSector, "ole", cutImage.reader(), kSector, 0), 1);
}

TEST_F(CarvingEdgeCases, CompoundSizeComesFromTheAllocationTable) {
  struct Case {
    uint32_t usedEntries;
    uint32_t fatCount;
    uint64_t expected;
  };
  // (table sectors x 128 + 1 - trailing free entries) sectors
  const Case cases[] = {{10, 1, (128 + 1 - 118) * kSector},
                        {128, 1, 129 * kSector},
                        {1, 1, 2 * kSector},
                        {10, 3, (3 * 128 + 1 - 118) * kSector},
                        {10, 109, (109 * 128 + 1 - 118) * kSector},
                        // the last table sector is found through the DIFAT sector
                        {10, 120, (120 * 128 + 1 - 118) * kSector},
                        {128, 236, (236 * 128 + 1) * kSector}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fatCount);
    ImageBuilder builder;
    const uint64_t end = builder.Plant(CompoundFile(kWordClsid, nullptr, c.usedEntries, c.fatCount), 4);
    builder.ExtendTo(end + 4);
    OpenImage image(builder);
    const CatalogueFormat& format = *FirstRowWithCode(kTypeDoc)->format;
    CarveSource source(TestSession(), image.reader(), kSector, 4, format.maxSize);
    const std::vector<uint8_t> header = image.Sector(4);
    EXPECT_EQ(format.sizeRule(source, header.data(), kSector), c.expected)
        << c.usedEntries;
    // A header that fails its tests gives no size from the table.
    std::vector<uint8_t> bad = header;
    PutLe16(bad, 30, 10);
    EXPECT_EQ(catalogue::CompoundFileSizeFromFat(source, bad.data(), kSector), 0u);
  }
}

// Packets of 188 bytes, each starting 0x47, with a non-zero packet id.
std::vector<uint8_t> TransportStream(uint32_t packets) {
  std::vector<uint8_t> s(packets * 188u, 0x5A);
  for (uint32_t p = 0; p < packets; ++p) {
    s[p * 188] = 0x47;
    s[p * 188 + 1] = 0x01;
    s[p * 188 + 2] = 0x00;
    s[p * 188 + 3] = static_cast<uint8_t>(0x10 | (p & 0x0F));
  }
  return s;
}

TEST_F(CarvingEdgeCases, TransportStreamIsCarvedToItsLastPacketAndNotFoundAgainInside) {
  const uint32_t packets = 600;  // 112,800 bytes: more than one chunk
  ImageBuilder builder;
  const uint64_t start = 3;
  builder.Plant(TransportStream(packets), start);
  builder.ExtendTo(start + 400);
  OpenImage image(builder);
  CarvedFile out;
  ASSERT_EQ(image.Carve(start, &out), 0);
  EXPECT_EQ(out.code, kTypeTs);
  EXPECT_STREQ(out.name, "3.ts");
  EXPECT_EQ(out.size, packets * 188u);
  const TsRangeList& ranges = TestSession().tsRanges;
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0].first, start);
  EXPECT_EQ(ranges[0].last, start + SectorsFor(packets * 188u) - 1);

  // Every 47 sectors a packet starts on a sector boundary; inside the carved
  // stream that is not a new file.
  const uint64_t inside = start + 47;
  ASSERT_EQ(image.Sector(inside)[0], 0x47);
  EXPECT_EQ(image.Carve(inside, &out), 87);

  // Once another file was identified the flag is clear and the same sector
  // reads as a stream again; the range list alone still holds it back when
  // the flag is set.
  ImageBuilder other;
  other.Plant({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, 0);
  other.ExtendTo(4);
  OpenImage pngImage(other);
  ASSERT_EQ(pngImage.Carve(0, &out), 0);
  EXPECT_FALSE(TestSession().tsFlag);
  EXPECT_EQ(image.Carve(inside, &out), 0);
  EXPECT_EQ(out.code, kTypeTs);
}

TEST_F(CarvingEdgeCases, TransportStreamStartingInsideACarvedRangeIsSkipped) {
  ImageBuilder builder;
  builder.Plant(TransportStream(100), 10);
  builder.ExtendTo(60);
  OpenImage image(builder);
  CarvedFile out;
  TestSession().tsRanges.push_back({5, 12});
  EXPECT_EQ(image.Carve(10, &out), 87);
  TestSession().tsRanges.clear();
  EXPECT_EQ(image.Carve(10, &out), 0);
  EXPECT_EQ(out.code, kTypeTs);
}

TEST_F(CarvingEdgeCases, M2tsPacketInsideTheStreamBeingCarvedIsNoNewFile) {
  std::vector<uint8_t> packet(192, 0);
  const uint8_t pat[] = {0x00, 0x00, 0xB0, 0x11, 0x00, 0x00, 0xC1, 0x00};
  std::memcpy(packet.data() + 8, pat, 8);
  ImageBuilder builder;
  builder.Plant(packet, 1);
  builder.Plant(packet, 5);  // a zero time stamp: a new stream
  packet[0] = 0x12;          // a later packet carries a non-zero time stamp
  builder.Plant(packet, 3);
  builder.ExtendTo(8);
  OpenImage image(builder);
  CarvedFile out;
  ASSERT_EQ(image.Carve(1, &out), 0);
  EXPECT_EQ(out.code, kTypeMts);
  EXPECT_EQ(out.size, 4 * kSector);  // through the packet at 3, up to the new stream at 5
  EXPECT_TRUE(TestSession().mtsFlag);
  EXPECT_EQ(image.Carve(3, &out), 87);
  ResetCarvingState();
  ASSERT_EQ(image.Carve(3, &out), 0);
  EXPECT_EQ(out.code, kTypeMts);
}

TEST_F(CarvingEdgeCases, FileFollowedDirectlyByAnotherIsOneSectorLong) {
  // The ID3 header only: the next sector is a PNG.
  const uint8_t id3[] = {'I', 'D', '3', 4, 0, 0, 0, 0, 0x10, 0x00};
  ImageBuilder builder;
  builder.Plant(std::vector<uint8_t>(id3, id3 + sizeof id3), 7);
  builder.Plant({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, 8);
  builder.ExtendTo(30);
  OpenImage image(builder);
  CarvedFile out;
  ASSERT_EQ(image.Carve(7, &out), 0);
  EXPECT_EQ(out.code, kTypeMp3);
  EXPECT_EQ(out.size, kSector);
}

// Where the marker walk fails, the trailer rule decides: its FF D9 counts
// only when zeros follow it. An intact file ends at its EOI either way.
TEST_F(CarvingEdgeCases, JpegEndWithoutAZeroTailGivesNoCandidate) {
  const std::vector<uint8_t> jpeg = ReadFileBytes(kSamples / "pic1/debian_logo.jpg");
  ASSERT_GT(jpeg.size(), 24u);
  // The first segment ends where the second marker must begin.
  const size_t secondMarker = 4 + (size_t{jpeg[4]} << 8 | jpeg[5]);
  ASSERT_EQ(jpeg[secondMarker], 0xFF);
  struct Case {
    uint8_t tailByte;
    bool markersIntact;
    bool exact;
  };
  for (const Case c : {Case{0x00, true, true}, Case{0x55, true, true}, Case{0x00, false, true},
                       Case{0x55, false, false}}) {
    SCOPED_TRACE(std::to_string(c.tailByte) + (c.markersIntact ? " intact" : " broken"));
    std::vector<uint8_t> file = jpeg;
    if (!c.markersIntact) file[secondMarker] = 0x00;
    file.resize(SectorsFor(jpeg.size()) * kSector, c.tailByte);
    if (file.size() == jpeg.size()) file.resize(file.size() + kSector, c.tailByte);
    ImageBuilder builder;
    const uint64_t png = builder.Plant(file, 1);
    builder.Plant({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, png);
    builder.ExtendTo(png + 300);
    OpenImage image(builder);
    CarvedFile out;
    ASSERT_EQ(image.Carve(1, &out), 0);
    EXPECT_EQ(out.size, c.exact ? jpeg.size() : (png - 1) * kSector);
  }
}

TEST_F(CarvingEdgeCases, ScanBudgetSmallerThanAChunkReadsOnlyTheBudget) {
  ImageBuilder builder;
  std::vector<uint8_t> filler(400 * kSector);
  for (size_t i = 0; i < filler.size(); ++i) filler[i] = static_cast<uint8_t>(i * 7 + 1);
  builder.Plant(filler, 0);
  OpenImage image(builder);
  struct Case {
    uint64_t budget;
    uint64_t expected;
  };
  const Case cases[] = {{3 * kSector, 4 * kSector},
                        {3 * kSector + 100, 4 * kSector},  // whole sectors only
                        {100, kSector},
                        {200 * kSector, 201 * kSector}};
  for (const Case& c : cases) {
    CarveSource source(TestSession(), image.reader(), kSector, 10);
    EXPECT_EQ(catalogue::SizeScan(source, c.budget), c.expected) << c.budget;
    EXPECT_EQ(source.currentSector, 10 + c.expected / kSector - 1);
  }
}

TEST_F(CarvingEdgeCases, ProgramsAreNamedByTheirCharacteristicsAndGhostImagesAreNotCarved) {
  std::vector<uint8_t> pe(kSector, 0);
  pe[0] = 'M', pe[1] = 'Z', pe[60] = 0x40;
  std::memcpy(pe.data() + 0x40, "PE\0\0", 4);
  struct Case {
    uint16_t characteristics;
    const char* extension;
  };
  const Case cases[] = {{0x0102, "exe"}, {0x2102, "dll"}, {0x1002, "sys"}, {0x3002, "sys"}};
  for (const Case& c : cases) {
    PutLe16(pe, 0x40 + 22, c.characteristics);
    ImageBuilder builder;
    builder.Plant(pe, 0);
    builder.ExtendTo(4);
    OpenImage image(builder);
    CarvedFile out;
    ASSERT_EQ(image.Carve(0, &out), 0) << c.extension;
    EXPECT_EQ(std::string(out.name), std::string("0.") + c.extension);
    // No optional header or section table: sized by the scan, and damaged.
    EXPECT_EQ(out.size, 4 * kSector);
    EXPECT_TRUE(out.damaged);
    EXPECT_EQ(MatchesExtension(pe.data(), kSector, c.extension, image.reader(), kSector, 0), 1);
  }
  // Not marked executable: no program at all.
  PutLe16(pe, 0x40 + 22, 0x0100);
  CarveSource source(TestSession(), SectorReader{}, kSector, 0);
  EXPECT_EQ(catalogue::DetectExecutable(source, pe.data(), kSector), kNoFileType);
  // A header offset that would reach past the sector is refused.
  PutLe32(pe, 60, 489);
  EXPECT_EQ(catalogue::DetectExecutable(source, pe.data(), kSector), kNoFileType);

  ImageBuilder builder;
  builder.Plant({0xFE, 0xEF, 0x00, 0x00}, 0);
  builder.ExtendTo(4);
  OpenImage image(builder);
  CarvedFile out;
  EXPECT_EQ(image.Carve(0, &out), 87);
}

int CancelAtOnce(void*, int, int, int, uint64_t, uint64_t, uint64_t) { return kStatusCancelled; }
int StopOtherwise(void*, int, int, int, uint64_t, uint64_t, uint64_t) { return 5; }
struct ProgressLog {
  int calls = 0;
  int lastPercent = -1;
  int scale = 0;
};
int Record(void* context, int percent, int scale, int, uint64_t, uint64_t, uint64_t) {
  auto* log = static_cast<ProgressLog*>(context);
  ++log->calls;
  log->lastPercent = percent;
  log->scale = scale;
  return 0;
}

TEST_F(CarvingEdgeCases, ProgressCallbackCanCancelOrStopSizing) {
  ImageBuilder builder;
  builder.Plant({'I', 'D', '3', 4, 0, 0, 0, 0, 0x10, 0x00}, 0);
  builder.ExtendTo(1000);
  OpenImage image(builder);
  CarvingSession& session = TestSession();
  CarvedFile out;

  session.progress = CancelAtOnce;
  EXPECT_EQ(image.Carve(0, &out), kStatusCancelled);
  EXPECT_EQ(out.size, kSector);

  session.progress = StopOtherwise;
  EXPECT_EQ(image.Carve(0, &out), 0);
  EXPECT_EQ(out.size, kSector);

  ProgressLog log;
  session.progress = Record;
  session.callbackContext = &log;
  session.progressScale = 90;
  EXPECT_EQ(image.Carve(0, &out), 0);
  EXPECT_EQ(out.size, 1000u * kSector);
  EXPECT_EQ(log.calls, 8);  // 999 sectors in chunks of 128
  EXPECT_EQ(log.lastPercent, 999 * 100 / 1000 + 10);
  EXPECT_EQ(log.scale, 90);

  // An unknown total must not divide by zero.
  const std::vector<uint8_t> first = image.Sector(0);
  EXPECT_EQ(IdentifyAndSize(session, kSector, image.reader(), first.data(), kSector, 0, 0, 0, -1, 0,
                            &out),
            0);
  EXPECT_EQ(log.lastPercent, 10);
}

TEST_F(CarvingEdgeCases, MidiIsSizedByItsTracks) {
  // Two tracks: the first in the start sector, the second further on.
  std::vector<uint8_t> midi(1400, 0x11);
  const uint8_t header[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 96};
  std::memcpy(midi.data(), header, sizeof header);
  const uint32_t firstLength = 900, secondLength = midi.size() - 14 - 8 - firstLength - 8;
  std::memcpy(midi.data() + 14, "MTrk", 4);
  midi[18] = 0, midi[19] = 0, midi[20] = firstLength >> 8, midi[21] = firstLength & 0xFF;
  const size_t second = 14 + 8 + firstLength;
  std::memcpy(midi.data() + second, "MTrk", 4);
  midi[second + 4] = 0, midi[second + 5] = 0;
  midi[second + 6] = secondLength >> 8, midi[second + 7] = secondLength & 0xFF;
  ImageBuilder builder;
  builder.Plant(midi, 2);
  builder.ExtendTo(300);
  OpenImage image(builder);
  CarvedFile out;
  ASSERT_EQ(image.Carve(2, &out), 0);
  EXPECT_EQ(out.code, kTypeMid);
  EXPECT_EQ(out.size, midi.size());

  // A single-track file inside its first sector needs no reading at all.
  std::vector<uint8_t> small(200, 0x22);
  std::memcpy(small.data(), header, sizeof header);
  small[11] = 1;
  std::memcpy(small.data() + 14, "MTrk", 4);
  small[18] = 0, small[19] = 0, small[20] = 0, small[21] = 200 - 22;
  ImageBuilder one;
  one.Plant(small, 0);
  one.ExtendTo(10);
  OpenImage smallImage(one);
  ASSERT_EQ(smallImage.Carve(0, &out), 0);
  EXPECT_EQ(out.size, small.size());
}

TEST_F(CarvingEdgeCases, HeaderSizesAreClippedToTheirCaps) {
  struct Case {
    std::vector<uint8_t> head;
    uint32_t sizeField;
    size_t sizeAt;
    int code;
    uint64_t expected;
  };
  std::vector<uint8_t> bmp(40, 0);
  bmp[0] = 'B', bmp[1] = 'M', bmp[10] = 54, bmp[14] = 40;  // pixels right after the headers
  std::vector<uint8_t> cab(40, 0);
  std::memcpy(cab.data(), "MSCF", 4);
  std::vector<uint8_t> swf = {'F', 'W', 'S', 5, 0, 0, 0, 0};
  std::vector<uint8_t> cws = {'C', 'W', 'S', 8, 0, 0, 0, 0};
  std::vector<uint8_t> wav(16, 0);
  std::memcpy(wav.data(), "RIFF\0\0\0\0WAVEfmt ", 16);
  const Case cases[] = {
      {bmp, 1000, 2, kTypeBmp, 1000},          {bmp, 0x9000000, 2, kTypeBmp, 0x8000000},
      {bmp, 0, 2, kTypeBmp, kSector},          {cab, 0xFFFFFFFF, 8, kTypeCab, 0x40000000},
      {cab, 0, 8, kTypeCab, 0},                {swf, 0x20000000, 4, kTypeSwf, 0x10000000},
      {swf, 77, 4, kTypeSwf, 77},              {cws, 77, 4, kTypeSwf, kSector},
      {wav, 0xFFFFFFFF, 4, kTypeWav, 0xFFFFFFFFull + 8},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> sector(kSector, 0);
    std::copy(c.head.begin(), c.head.end(), sector.begin());
    PutLe32(sector, c.sizeAt, c.sizeField);
    ImageBuilder builder;
    builder.Plant(sector, 0);
    builder.ExtendTo(4);
    OpenImage image(builder);
    CarvedFile out;
    ASSERT_EQ(image.Carve(0, &out), 0);
    EXPECT_EQ(out.code, c.code);
    EXPECT_EQ(out.size, c.expected) << c.code << " " << c.sizeField;
  }
}

TEST_F(CarvingEdgeCases, RefusesUnusableSectorSizesAndMissingBuffers) {
  ImageBuilder builder;
  builder.Plant({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, 0);
  builder.ExtendTo(4);
  OpenImage image(builder);
  const std::vector<uint8_t> first = image.Sector(0);
  CarvedFile out;
  for (uint32_t sectorSize : {0u, 16u, 131072u})
    EXPECT_EQ(IdentifyAndSize(TestSession(), sectorSize, image.reader(), first.data(), kSector, 0,
                              0, 4, -1, 0, &out),
              87)
        << sectorSize;
  EXPECT_EQ(
      IdentifyAndSize(TestSession(), kSector, image.reader(), nullptr, 0, 0, 0, 4, -1, 0, &out),
      87);
  EXPECT_EQ(IdentifyAndSize(TestSession(), kSector, image.reader(), first.data(), kSector, 0, 0, 4,
                            -1, 0, nullptr),
            87);
}

}  // namespace
}  // namespace pellmoor::test

namespace pellmoor::test {
namespace {

// Zips made by Python's zipfile: a stored first member of a given size, then
// the member whose name tells the package kind, and filler that keeps the
// central directory out of reach when asked.
std::vector<uint8_t> MakeZip(const TempDir& dir, int firstMemberBytes, const char* secondName,
                             int fillerBytes) {
  const std::string path = (dir / "made.zip").string();
  const std::string script =
      "import zipfile, os\n"
      "with zipfile.ZipFile('" + path + "', 'w', zipfile.ZIP_STORED) as z:\n"
      "    z.writestr('a', b'\\x11' * " + std::to_string(firstMemberBytes) + ")\n"
      "    z.writestr('" + secondName + "', b'<xml/>')\n"
      "    z.writestr('filler.bin', os.urandom(" + std::to_string(fillerBytes) + "))\n";
  WriteFileBytes(dir / "make.py", std::vector<uint8_t>(script.begin(), script.end()));
  EXPECT_EQ(RunCommand("python3 '" + (dir / "make.py").string() + "'"), 0);
  return ReadFileBytes(path);
}

TEST(ZipPackageKind, MemberNamesAreSoughtInTheFirstTwentySectors) {
  struct Case {
    int firstMemberBytes;
    const char* name;
    int fillerBytes;
    int code;
  };
  const Case cases[] = {
      {10, "word/document.xml", 100, kTypeDocx},
      {10, "ppt/presentation.xml", 100, kTypePptx},
      {10, "xl/workbook.xml", 100, kTypeXlsx},
      {10, "WORD/document.xml", 100, kTypeDocx},
      {10, "content.xml", 100, kTypeZip},
      // Only the central directory names it, within reach.
      {3000, "word/document.xml", 100, kTypeDocx},
      // The local header straddles the border of the first two windows
      // (31 + 2015 = 2046): the carried bytes find it.
      {2015, "word/document.xml", 12000, kTypeDocx},
      // Late in the fifth window.
      {9000, "word/document.xml", 12000, kTypeDocx},
      // Beyond twenty sectors, and the central directory too: a plain zip.
      {11000, "word/document.xml", 12000, kTypeZip},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.firstMemberBytes) + " " + c.name);
    ResetCarvingState();
    ImageBuilder builder;
    const uint64_t end = builder.Plant(MakeZip(dir, c.firstMemberBytes, c.name, c.fillerBytes), 1);
    builder.ExtendTo(end + 4);
    OpenImage image(builder);
    CarvedFile out;
    ASSERT_EQ(image.Carve(1, &out), 0);
    EXPECT_EQ(out.code, c.code);
  }
}

}  // namespace
}  // namespace pellmoor::test
