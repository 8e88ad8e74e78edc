// The detector walk that skips detectors by their leading bytes answers, on
// every sector, what the plain walk over every row answers: the same code and
// the same row, with and without pack headers counted.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "carving_fixture.h"
#include "signatures/catalogue_internal.h"

namespace pellmoor::test {
namespace {

namespace fs = std::filesystem;

// Walks every sector of a source both ways, as FindNextFileStart and
// IdentifyAndSize present them (the source's current sector is the one examined).
// Answers the codes the plain walk found.
std::set<int> ExpectSameWalk(const SectorReader& reader, const std::string& what) {
  CarveSource source(TestSession(), reader, kSector, 0);
  std::set<int> seen;
  std::vector<uint8_t> chunk(kCarvingWorkBufferBytes);
  int mismatches = 0;
  for (uint64_t first = 0; first < reader.totalSectors; first += chunk.size() / kSector) {
    uint32_t got = 0;
    ReadSectors(static_cast<uint32_t>(chunk.size() / kSector), reader, chunk.data(), first,
                kSector, &got);
    for (uint32_t i = 0; i < got; ++i) {
      const uint8_t* sector = chunk.data() + static_cast<size_t>(i) * kSector;
      for (const bool ignoreMpeg : {false, true}) {
        source.startSector = source.currentSector = first + i;
        int fastRow = -1, plainRow = -1;
        const int fast = catalogue::RunDetectors(source, sector, kSector, ignoreMpeg, &fastRow);
        const int plain =
            catalogue::RunAllDetectors(source, sector, kSector, ignoreMpeg, &plainRow);
        seen.insert(plain);
        if ((fast != plain || fastRow != plainRow) && ++mismatches <= 10)
          ADD_FAILURE() << what << " sector " << first + i << (ignoreMpeg ? " (mpeg ignored)" : "")
                        << ": walk " << fast << " row " << fastRow << ", every row " << plain
                        << " row " << plainRow;
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << what;
  return seen;
}

void ExpectSameWalkOfImage(ImageBuilder& builder, const std::string& what, std::set<int>* seen) {
  OpenImage image(builder);
  ASSERT_EQ(image.status(), 0);
  const std::set<int> codes = ExpectSameWalk(image.reader(), what);
  seen->insert(codes.begin(), codes.end());
}

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> b;
  for (int v : values) b.push_back(static_cast<uint8_t>(v));
  return b;
}
std::vector<uint8_t> Text(const std::string& text) { return {text.begin(), text.end()}; }

// Leading bytes of every format the catalogue detects, one item per way a
// detector can match; each is laid over a sector of random bytes.
struct Header {
  std::vector<std::pair<size_t, std::vector<uint8_t>>> parts;  // bytes at offsets
};

std::vector<Header> FormatHeaders() {
  const auto pkLocal = [](const std::string& name) {
    std::vector<uint8_t> h = Bytes({0x50, 0x4B, 0x03, 0x04});
    h.resize(30, 0);
    h[26] = static_cast<uint8_t>(name.size());
    h.insert(h.end(), name.begin(), name.end());
    return h;
  };
  std::vector<uint8_t> icon = Bytes({0, 0, 1, 0, 1, 0, 32, 32, 0, 0, 1, 0, 32, 0});
  icon.resize(22, 0);
  icon[14] = 0x28;  // image size 40
  icon[18] = 22;    // image offset: right after the directory
  std::vector<uint8_t> font = Bytes({0, 1, 0, 0, 0, 1, 0, 16, 0, 1, 0, 0});
  font.resize(32, 0);
  std::memcpy(font.data() + 28, "\x00\x01\x00\x00", 4);
  const auto pe = [](int characteristics) {
    std::vector<uint8_t> h(0x80 + 24, 0);
    h[0] = 'M';
    h[1] = 'Z';
    h[60] = 0x80;
    std::memcpy(h.data() + 0x80, "PE\0\0", 4);
    h[0x80 + 22] = static_cast<uint8_t>(characteristics);
    h[0x80 + 23] = static_cast<uint8_t>(characteristics >> 8);
    return h;
  };
  return {
      {{{0, Bytes({0, 0, 1, 0xBA})}, {14, Bytes({0, 0, 1, 0xBB})}}},
      {{{0, Bytes({0, 0, 1, 0xB3})}, {20, Bytes({0, 0, 1, 0xB8})}}},
      {{{4, Text("ftypisom")}}},
      {{{4, Text("ftypmp42")}}},
      {{{0, Text(".RMF")}}},
      {{{0, Bytes({0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00,
                   0x62, 0xCE, 0x6C})}}},
      {{{0, Text("FWS\x05")}}},
      {{{0, Text("CWS\x08")}}},
      {{{0, Text("RIFF")}, {8, Text("AVI LIST")}}},
      {{{0, Bytes({'F', 'L', 'V', 1, 5, 0, 0, 0, 9})}}},
      {{{4, Text("ftyp3gp4")}}},
      {{{0, Bytes({0x1A, 0x45, 0xDF, 0xA3})}}},
      {{{0, Bytes({0, 0, 0, 0})}, {8, Bytes({0, 0, 0xB0, 0x11, 0, 0, 0xC1, 0})}}},
      {{{0, Bytes({6, 0x0E, 0x2B, 0x34, 2, 5, 1, 1, 0x0D, 1, 2, 1, 1, 2, 4, 0})}}},
      {{{0, Bytes({'I', 'D', '3', 3, 0, 0, 0, 0, 0x10, 0x20})}}},
      {{{0, Bytes({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 1, 0xE0, 'M', 'T', 'r', 'k'})}}},
      {{{0, Text("MAC ")}}},
      {{{0, Text("RIFF")}, {8, Text("WAVEfmt ")}}},
      {{{0, Text("moov")}}},
      {{{4, Text("ftypqt  ")}}},
      {{{0, Bytes({0xFF, 0xFD, 0xE4, 0x00})}}},
      {{{0, Text("MMMD")}}},
      {{{0, Bytes({0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})}}},
      {{{0, Text("GIF89a")}}},
      {{{0, Bytes({'B', 'M', 1, 2, 3, 4, 0, 0, 0, 0, 0x36, 0, 0, 0, 40, 0, 0, 0})}}},
      {{{0, Bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 16})}, {6, Text("JFIF")}}},
      {{{0, Bytes({0xFF, 0xD8, 0xFF, 0xE1, 0, 16})}, {6, Text("Exif")}}},
      {{{0, Bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})}}},
      {{{0, Text("8BPS")}}},
      {{{0, Bytes({'M', 'M', 0, 0x2A})}}},
      {{{0, Bytes({'I', 'I', 0x2A, 0})}}},
      {{{0, icon}}},
      {{{0, pkLocal("word/document.xml")}}},
      {{{0, pkLocal("xl/workbook.xml")}}},
      {{{0, pkLocal("ppt/presentation.xml")}}},
      {{{0, pkLocal("notes/read-me.txt")}}},
      // A package sector cut after its first member's header.
      {{{31, Text("[Content_Types].xml")}, {100, pkLocal("word/styles.xml")}}},
      {{{0, Text("%PDF-1.4")}}},
      {{{0, Bytes({0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 2, 3})}}},
      {{{0, Bytes({0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C})}}},
      {{{0, Bytes({'R', 'a', 'r', '!', 0x1A, 0x07, 0})}}},
      {{{0, Text("MSCF")}}},
      {{{0, pe(0x0002)}}},
      {{{0, pe(0x2002)}}},
      {{{0, pe(0x1002)}}},
      {{{0, Bytes({0xFE, 0xEF, 0, 0})}}},
      {{{0, Bytes({'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', 0})}}},
      {{{0, Bytes({0xCF, 0xAD, 0x12, 0xFE})}}},
      {{{0, Text("!BDN")}, {8, Text("SM")}}},
      {{{0, font}}},
  };
}

std::vector<uint8_t> RandomSector(std::mt19937& rng) {
  std::vector<uint8_t> s(kSector);
  for (auto& b : s) b = static_cast<uint8_t>(rng());
  return s;
}

std::vector<uint8_t> WithHeader(std::vector<uint8_t> sector, const Header& header) {
  for (const auto& [offset, bytes] : header.parts)
    std::copy(bytes.begin(), bytes.end(), sector.begin() + static_cast<std::ptrdiff_t>(offset));
  return sector;
}

TEST(DetectorWalk, AgreesWithEveryRowOnRealFilesAndFileSystems) {
  ResetCarvingState();
  std::set<int> seen;
  ImageBuilder originals;
  uint64_t next = 1;
  for (const auto& entry : fs::recursive_directory_iterator(kSamples))
    if (entry.is_regular_file()) next = originals.Plant(ReadFileBytes(entry.path()), next);
  ExpectSameWalkOfImage(originals, "sample files", &seen);
  for (const int code : {kTypeJpg, kTypePng, kTypePdf, kTypeMp3, kTypeWav, kTypeAvi, kTypeMp4,
                         kTypeDocx, kTypeZip, kTypeMpeg})
    EXPECT_TRUE(seen.count(code)) << "no sample file was identified as code " << code;

  TempDir work;
  for (const char* name : {"vfat", "ntfs"}) {
    const fs::path image = ForensicsSample(name, work.path());
    if (image.empty()) {
      ADD_FAILURE() << "forensics-samples-" << name << " is not installed";
      continue;
    }
    SectorReader reader;
    ASSERT_EQ(OpenImageReader(image.string(), &reader), 0);
    ExpectSameWalk(reader, std::string("fs.") + name);
    CloseReader(&reader.handle);
  }
}

TEST(DetectorWalk, AgreesWithEveryRowOnHeadersNearMissesAndRandomSectors) {
  ResetCarvingState();
  TestSession().tsFlag = false;
  std::mt19937 rng(2026);
  ImageBuilder builder;
  uint64_t next = 0;
  const auto plant = [&](const std::vector<uint8_t>& bytes) { next = builder.Plant(bytes, next); };
  for (const Header& header : FormatHeaders()) {
    const std::vector<uint8_t> whole = WithHeader(RandomSector(rng), header);
    plant(whole);
    // Every single byte of the first 40 changed, and the header cut short at
    // every length: the leading bytes pass, the detector may not.
    for (size_t at = 0; at < 40; ++at) {
      std::vector<uint8_t> changed = whole;
      changed[at] ^= static_cast<uint8_t>(1 + rng() % 255);
      plant(changed);
      std::vector<uint8_t> cut = RandomSector(rng);
      std::copy(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(at), cut.begin());
      plant(cut);
    }
  }
  // A transport stream: packets of 188 bytes for 8 KiB.
  std::vector<uint8_t> stream(8192);
  for (size_t i = 0; i < stream.size(); ++i) stream[i] = i % 188 == 0 ? 0x47 : 0x11;
  plant(std::vector<uint8_t>(kSector, 0));
  plant(stream);
  // Zeros, one repeated byte of every value, and random sectors.
  plant(std::vector<uint8_t>(kSector, 0));
  for (int value = 0; value < 256; ++value)
    plant(std::vector<uint8_t>(kSector, static_cast<uint8_t>(value)));
  for (int i = 0; i < 20000; ++i) plant(RandomSector(rng));

  std::set<int> seen;
  ExpectSameWalkOfImage(builder, "made headers", &seen);
  // Every code a first match can give was given, so no detector's leading
  // bytes were left untried. The made headers hold no compound directory,
  // and no detector answers mso07.
  for (int code = 0; code < kNoFileType; ++code) {
    if (code == kTypeDoc || code == kTypeOle || code == kTypeXls || code == kTypePpt ||
        code == kTypeMso07)
      continue;
    EXPECT_TRUE(seen.count(code)) << "no made header was identified as code " << code;
  }
}

TEST(DetectorWalk, AgreesWithEveryRowOnBuffersShorterThanTheLeadingBytes) {
  ResetCarvingState();
  // No device behind the buffers: detectors that read on find nothing.
  CarveSource source(TestSession(), SectorReader{}, kSector, 0);
  std::mt19937 rng(9);
  for (const Header& header : FormatHeaders()) {
    const std::vector<uint8_t> sector = WithHeader(RandomSector(rng), header);
    for (uint32_t length = 0; length <= 40; ++length) {
      int fastRow = -1, plainRow = -1;
      EXPECT_EQ(catalogue::RunDetectors(source, sector.data(), length, false, &fastRow),
                catalogue::RunAllDetectors(source, sector.data(), length, false, &plainRow))
          << length;
      EXPECT_EQ(fastRow, plainRow) << length;
    }
  }
  EXPECT_EQ(catalogue::RunDetectors(source, nullptr, kSector, false, nullptr), kNoFileType);
}

}  // namespace
}  // namespace pellmoor::test
