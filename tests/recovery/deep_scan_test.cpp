// The deep-scan coordinator on images with real sample files planted in
// random bytes and on the forensics sample images: what it carves, how it
// moves over the area, and how a cancelled, killed or damaged scan ends.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "carving/file_type_recovery.h"
#include "engine/file_category.h"
#include "platform/codepage.h"
#include "platform/os_error.h"
#include "recovery/engine_factory.h"
#include "recovery/professional_recovery.h"
#include "recovery/sector_dispatcher.h"
#include "signatures/signature_catalogue.h"
#include "support/planted_image.h"
#include "support/test_support.h"

namespace pellmoor {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// What identifies a carved file: its name (start sector and type) and size.
using Carved = std::tuple<std::string, uint64_t, uint64_t>;

std::string NameOf(const FileEntryRecord& r) { return std::string(r.name, strnlen(r.name, sizeof r.name)); }

std::u16string AllTypes() { return AllTypesListFilter(); }

// Packed fields are copied out before anything binds them.
Carved CarvedOf(const FileEntryRecord& r) {
  const uint64_t size = r.size;
  const uint64_t start = r.metaSector;
  return {NameOf(r), size, start};
}

std::vector<Carved> CarvedFiles(IFileRecoveryParse& engine) {
  std::vector<FileEntryRecord> listed;
  engine.ListByType(AllTypes().c_str(), &listed);
  std::vector<Carved> carved;
  for (const auto& r : listed)
    if (r.sourceKind == kSourceCarving) carved.push_back(CarvedOf(r));
  std::sort(carved.begin(), carved.end());
  return carved;
}

// What the carver recorded, before the type listing drops carved copies of
// files that a file-system engine lists at the same place.
std::vector<Carved> CarverRecords(IFileRecoveryParse& engine) {
  std::vector<FileEntryRecord> root;
  engine.ListFolder(nullptr, 0, &root);
  std::vector<Carved> carved;
  for (const auto& r : root)
    if (r.sourceKind == kSourceCarving) carved.push_back(CarvedOf(r));
  std::sort(carved.begin(), carved.end());
  return carved;
}

std::unique_ptr<CProfessionalRecovery> OpenDeep(const fs::path& image) {
  auto engine = CreateEngineForImage(Utf8ToUtf16(image.string()), 0, kScanDeep);
  auto* deep = dynamic_cast<CProfessionalRecovery*>(engine.get());
  if (deep) engine.release();
  return std::unique_ptr<CProfessionalRecovery>(deep);
}

// Progress as the scan reports it; cancels or kills at the n-th report of
// the deep part when asked to.
struct ProgressLog {
  int cancelAt = 0;
  int killAt = 0;
  int deepReports = 0;
  std::vector<uint64_t> done;
  uint64_t total = 0;
  static int Callback(void* context, int, int, int, uint64_t done, uint64_t total, uint64_t) {
    auto* log = static_cast<ProgressLog*>(context);
    if (total == 0) return 0;
    log->done.push_back(done);
    log->total = total;
    ++log->deepReports;
    if (log->killAt && log->deepReports == log->killAt) ::raise(SIGKILL);
    return log->cancelAt && log->deepReports >= log->cancelAt ? kStatusCancelled : 0;
  }
};

class DeepScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::ExactlyCarvableSamples().empty())
      GTEST_SKIP() << "forensics-samples-files is not installed";
  }
  // Scans the image whole and recovers every planted file: each comes back
  // under its start sector, byte-exact.
  void ExpectEveryPlantedFileExact(test::PlantedImage& image, const std::string& imageName);
  fs::path WritePlanted(const std::string& name, test::PlantedImage& image) {
    const fs::path path = dir_ / name;
    image.Write(path);
    return path;
  }
  TempDir dir_;
};

void DeepScanTest::ExpectEveryPlantedFileExact(test::PlantedImage& image,
                                               const std::string& imageName) {
  const fs::path path = WritePlanted(imageName, image);
  auto deep = OpenDeep(path);
  ASSERT_NE(deep, nullptr);
  ProgressLog log;
  deep->SetScanCallbacks(ProgressLog::Callback, nullptr, &log, 100);
  ASSERT_EQ(deep->Scan(nullptr), kErrorSuccess);
  ASSERT_FALSE(log.done.empty());
  EXPECT_EQ(log.done.back(), log.total);
  EXPECT_EQ(deep->unreadableSectors(), 0u);

  std::vector<FileEntryRecord> listed;
  ASSERT_EQ(deep->ListByType(AllTypes().c_str(), &listed), 1);
  for (const auto& planted : image.planted()) {
    SCOPED_TRACE(planted.original.string());
    const std::string name = std::to_string(planted.sector) + planted.original.extension().string();
    const auto it = std::find_if(listed.begin(), listed.end(),
                                 [&](const FileEntryRecord& r) { return NameOf(r) == name; });
    ASSERT_NE(it, listed.end());
    const fs::path out = dir_ / "out" / name;
    ASSERT_EQ(deep->Recover(&*it, Utf8ToUtf16(out.string()).c_str(), 0), kErrorSuccess);
    EXPECT_EQ(test::ReadFileBytes(out), test::ReadFileBytes(planted.original));
  }
}

// An area with no file system is carved whole.
TEST_F(DeepScanTest, CarvesEveryPlantedFileByteExact) {
  test::PlantedImage image = test::MakePlantedImage();
  ExpectEveryPlantedFileExact(image, "planted.img");
}

// Files made by real tools whose ends only their structure tells, among
// random bytes (their last sectors' tails random too): a PDF whose
// properties exiftool rewrote (an incremental update after the first
// %%EOF), programs from the MinGW cross compiler, and text that Python's
// writers made.
TEST_F(DeepScanTest, CarvesUpdatedPdfsProgramsAndTextByTheirStructure) {
  const std::string d = dir_.path().string();
  const std::string pdf = (test::kSampleOriginals / "text1/a-text.pdf").string();
  std::vector<fs::path> made;
  if (test::HaveTool("exiftool") &&
      test::RunCommand("cp '" + pdf + "' '" + d + "/updated.pdf' && exiftool -q -overwrite_original "
                       "'-Title=Quarterly report' '" + d + "/updated.pdf'") == 0)
    made.push_back(dir_ / "updated.pdf");
  if (test::HaveTool("x86_64-w64-mingw32-gcc") &&
      test::RunCommand("cd '" + d + "' && printf 'int main(void) { return 0; }\\n' > m.c && "
                       "x86_64-w64-mingw32-gcc -O1 -Wl,--no-insert-timestamp -o m.exe m.c") == 0)
    made.push_back(dir_ / "m.exe");
  test::WriteFileBytes(dir_ / "make.py", [] {
    const std::string script =
        "import json, xml.etree.ElementTree as et\n"
        "root = et.Element('catalogue')\n"
        "for i in range(300):\n"
        "    et.SubElement(root, 'book', id=str(i)).text = 'tome %d' % i\n"
        "et.indent(root)\n"
        "et.ElementTree(root).write('made.xml', encoding='utf-8', xml_declaration=True)\n"
        "with open('made.xml', 'a') as f:\n"
        "    f.write('\\n')\n"
        "with open('made.json', 'w') as f:\n"
        "    json.dump({'photos': ['IMG_%04d.JPG' % i for i in range(700)]}, f, indent=1)\n"
        "    f.write('\\n')\n";
    return std::vector<uint8_t>(script.begin(), script.end());
  }());
  ASSERT_EQ(test::RunCommand("cd '" + d + "' && python3 make.py"), 0);
  made.push_back(dir_ / "made.xml");
  made.push_back(dir_ / "made.json");

  test::PlantedImage image(4096, 21);
  uint64_t at = 40;
  for (const fs::path& file : made)
    at = image.Plant(file, at, test::PlantedImage::Tail::kKept) + 37;
  ExpectEveryPlantedFileExact(image, "made.img");
}

// A JPEG that starts two sectors before a chunk ends and runs far into the
// next: the walk goes on right after it, where the next file starts, and
// counts every sector once.
TEST_F(DeepScanTest, FileReachingPastTheChunkMovesTheNextChunk) {
  test::PlantedImage image(2048, 3);
  const uint64_t chunkSectors = CProfessionalRecovery::kChunkBytes / 512;
  const uint64_t jpegAt = chunkSectors - 2;
  const uint64_t pdfAt = image.Plant(test::kSampleOriginals / "pic2/d-debian.jpg", jpegAt);
  image.Plant(test::kSampleOriginals / "text2/d-text.pdf", pdfAt);
  const fs::path path = WritePlanted("overrun.img", image);
  auto deep = OpenDeep(path);
  ASSERT_NE(deep, nullptr);
  ProgressLog log;
  deep->SetScanCallbacks(ProgressLog::Callback, nullptr, &log, 100);
  ASSERT_EQ(deep->Scan(nullptr), kErrorSuccess);
  const auto carved = CarvedFiles(*deep);
  const auto has = [&](uint64_t sector, const char* ext) {
    return std::any_of(carved.begin(), carved.end(), [&](const Carved& c) {
      return std::get<0>(c) == std::to_string(sector) + ext;
    });
  };
  EXPECT_TRUE(has(jpegAt, ".jpg"));
  EXPECT_TRUE(has(pdfAt, ".pdf"));
  ASSERT_FALSE(log.done.empty());
  EXPECT_TRUE(std::is_sorted(log.done.begin(), log.done.end()));
  EXPECT_EQ(log.done.back(), 2048u);
  EXPECT_EQ(log.total, 2048u);
}

// Cancelled at different moments (between chunks, or while a file is being
// sized) and resumed: the result is the uninterrupted scan's, file for file.
TEST_F(DeepScanTest, CancelAndResumeEqualsAnUninterruptedScan) {
  test::PlantedImage image = test::MakePlantedImage(11);
  const fs::path whole = WritePlanted("whole.img", image);
  auto reference = OpenDeep(whole);
  ASSERT_NE(reference, nullptr);
  ASSERT_EQ(reference->Scan(nullptr), kErrorSuccess);
  const auto expected = CarvedFiles(*reference);
  ASSERT_GE(expected.size(), image.planted().size());

  for (int cancelAt : {1, 4, 9, 30}) {
    SCOPED_TRACE(cancelAt);
    const fs::path path = WritePlanted("cancel" + std::to_string(cancelAt) + ".img", image);
    {
      auto first = OpenDeep(path);
      ASSERT_NE(first, nullptr);
      EXPECT_FALSE(first->resumeFlag());
      ProgressLog log;
      log.cancelAt = cancelAt;
      first->SetScanCallbacks(ProgressLog::Callback, nullptr, &log, 100);
      ASSERT_EQ(first->Scan(nullptr), kStatusCancelled);
    }
    auto second = OpenDeep(path);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(second->resumeFlag());
    EXPECT_LT(+second->resumeEntry().totalDone, image.bytes().size() / 512);
    ASSERT_EQ(second->Scan(nullptr), kErrorSuccess);
    EXPECT_EQ(CarvedFiles(*second), expected);

    // Finished: taken over as it is, without reading the area again.
    auto third = OpenDeep(path);
    ASSERT_TRUE(third->resumeFlag());
    ProgressLog quiet;
    third->SetScanCallbacks(ProgressLog::Callback, nullptr, &quiet, 100);
    ASSERT_EQ(third->Scan(nullptr), kErrorSuccess);
    EXPECT_EQ(quiet.deepReports, 1);  // only the closing 100 %
    EXPECT_EQ(CarvedFiles(*third), expected);
  }
}

// The area shrinks under the scan (an image cut short, as a failing medium
// answers): the unreadable chunks are skipped and counted, the rest is found.
TEST_F(DeepScanTest, UnreadableChunksAreSkippedAndCounted) {
  test::PlantedImage image = test::MakePlantedImage(5);
  const fs::path path = WritePlanted("short.img", image);
  auto deep = OpenDeep(path);
  ASSERT_NE(deep, nullptr);
  const uint64_t keptSectors = 4096;
  fs::resize_file(path, keptSectors * 512);
  ASSERT_EQ(deep->Scan(nullptr), kErrorSuccess);
  EXPECT_EQ(deep->unreadableSectors(), image.bytes().size() / 512 - keptSectors);
  const auto carved = CarvedFiles(*deep);
  for (const auto& planted : image.planted()) {
    const std::string name = std::to_string(planted.sector) + planted.original.extension().string();
    const bool listed = std::any_of(carved.begin(), carved.end(),
                                    [&](const Carved& c) { return std::get<0>(c) == name; });
    const bool whole = planted.sector + fs::file_size(planted.original) / 512 < keptSectors;
    if (whole) {
      EXPECT_TRUE(listed) << name;
    }
    if (planted.sector >= keptSectors) {
      EXPECT_FALSE(listed) << name;
    }
  }
}

// Killed without warning in the middle of the scan: the next scan of the
// same image goes on from the last saved position and ends with the
// uninterrupted scan's files. The kill happens in a child process; the
// command line (a fresh process) resumes.
TEST_F(DeepScanTest, KilledScanResumesFromItsLastSavedPosition) {
  test::PlantedImage image = test::MakePlantedImage(13);
  const fs::path killed = WritePlanted("killed.img", image);
  const fs::path whole = WritePlanted("whole.img", image);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto deep = OpenDeep(killed);
    if (!deep) ::_exit(2);
    deep->SetCheckpointInterval(0);
    ProgressLog log;
    log.killAt = 20;
    deep->SetScanCallbacks(ProgressLog::Callback, nullptr, &log, 100);
    deep->Scan(nullptr);
    ::_exit(3);  // not reached: the scan is killed first
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

  auto listCarved = [&](const fs::path& image, std::string* err) {
    std::string out;
    const std::string command = "('" + test::CliPath().string() + "' scan --deep --json '" +
                                image.string() + "' 2>'" + (dir_ / "stderr").string() + "')";
    EXPECT_EQ(test::RunCommand(command, &out), 0);
    const auto errBytes = test::ReadFileBytes(dir_ / "stderr");
    err->assign(errBytes.begin(), errBytes.end());
    std::vector<std::pair<std::string, uint64_t>> files;
    for (const auto& e : nlohmann::json::parse(out))
      if (e["sourceKind"] == kSourceCarving) files.emplace_back(e["name"], e["size"]);
    std::sort(files.begin(), files.end());
    return files;
  };
  std::string resumedErr, wholeErr;
  const auto resumed = listCarved(killed, &resumedErr);
  EXPECT_NE(resumedErr.find("resuming the deep scan of"), std::string::npos) << resumedErr;
  const auto expected = listCarved(whole, &wholeErr);
  EXPECT_EQ(wholeErr.find("resuming"), std::string::npos) << wholeErr;
  EXPECT_EQ(resumed, expected);
  EXPECT_GE(expected.size(), image.planted().size());
}

// What the plain rules give when applied one sector at a time: every sector
// read alone, every detector tried on it.
class RecordingSink final : public DeepSectorSink {
 public:
  RecordingSink(CFileTypeRecovery* carver, const SectorReader& reader)
      : carver_(carver), reader_(reader) {}
  void OnFileRecord(const uint8_t*, uint32_t, uint64_t sector) override { calls.emplace_back('N', sector); }
  void OnFolderStart(const uint8_t*, uint64_t sector) override { calls.emplace_back('S', sector); }
  void OnFolderSector(const uint8_t*, uint64_t sector) override { calls.emplace_back('D', sector); }
  int Carve(const uint8_t* sector, uint32_t length, uint64_t number, uint64_t* consumed) override {
    return carver_->CarveAt(512, sector, length, number, 0, reader_.totalSectors, -1, reader_,
                            consumed, &found_);
  }
  std::vector<std::pair<char, uint64_t>> calls;

 private:
  CFileTypeRecovery* carver_;
  SectorReader reader_;
  uint64_t found_ = 0;
};

std::vector<Carved> PlainWalk(const fs::path& image, const std::u16string& logName,
                              std::vector<std::pair<char, uint64_t>>* calls) {
  SectorReader reader;
  EXPECT_EQ(OpenImageReader(image.string(), &reader), kErrorSuccess);
  CFileTypeRecovery carver;
  EXPECT_EQ(carver.OpenImageForCarving(512, logName, 0, Utf8ToUtf16(image.string())),
            kErrorSuccess);
  SetDetectorPrefilter(false);
  RecordingSink sink(&carver, reader);
  std::vector<uint8_t> sector(512);
  for (uint64_t at = 0; at < reader.totalSectors;) {
    uint32_t got = 0;
    ReadSectors(1, reader, sector.data(), at, 512, &got);
    const ChunkOutcome outcome = DispatchChunk(sector.data(), 1, 512, at, reader, sink);
    at += 1 + outcome.overrun;
  }
  SetDetectorPrefilter(true);
  CloseReader(&reader.handle);
  *calls = sink.calls;
  std::vector<FileEntryRecord> records;
  carver.ListFolder(nullptr, 0, &records);
  std::vector<Carved> carved;
  for (const auto& r : records) carved.push_back(CarvedOf(r));
  std::sort(carved.begin(), carved.end());
  return carved;
}

// The deep scan reads 64 KiB chunks and passes over sectors no format can
// start with; on real file systems and on planted files it must find exactly
// what the plain sector-by-sector rules find.
TEST_F(DeepScanTest, OptimisedDispatchEqualsAPlainSectorBySectorWalk) {
  test::PlantedImage planted = test::MakePlantedImage(17);
  std::vector<fs::path> images = {WritePlanted("planted.img", planted)};
  for (const char* sample : {"vfat", "ntfs"}) {
    const fs::path image = test::ForensicsSample(sample, dir_.path());
    if (!image.empty()) images.push_back(image);
  }
  int n = 0;
  for (const auto& image : images) {
    SCOPED_TRACE(image.string());
    std::vector<std::pair<char, uint64_t>> calls;
    const auto plain = PlainWalk(image, u"File_Type_plain" + Utf8ToUtf16(std::to_string(n++)), &calls);
    auto deep = OpenDeep(image);
    ASSERT_NE(deep, nullptr);
    ASSERT_EQ(deep->Scan(nullptr), kErrorSuccess);
    EXPECT_EQ(CarverRecords(deep->carver()), plain);
    EXPECT_FALSE(plain.empty());
  }
}

}  // namespace
}  // namespace pellmoor
