/*
 * Builds scanned disk images for the preview tests. Each Scan* function makes or finds an image,
 * returning null when a tool or sample is missing or a step fails. It then creates a quick-scan
 * engine over the image and hands it to Scanned. ScannedArea::Scan walks every folder the engine
 * reports and keys each record by name, so a test can pick a file with Find.
 */
#include "gui/preview_images.h"

#include <fstream>
#include <vector>

#include "platform/codepage.h"
#include "platform/disk_table.h"
#include "preview/preview_fixture.h"
#include "recovery/engine_factory.h"
#include "storage/partition_table.h"
#include "support/test_support.h"

namespace pellmoor::test {

namespace fs = std::filesystem;

namespace {

// Progress and message callbacks that ignore their arguments and return 0. The scans run without
// any window.
int NoScanProgress(void*, int, int, int, uint64_t, uint64_t, uint64_t) { return 0; }
int NoMessage(void*, int, int, int, const char16_t*) { return 0; }

// Returns null rather than an empty area when the scan fails or finds no records. A null engine is
// rejected inside Scan.
std::unique_ptr<ScannedArea> Scanned(std::unique_ptr<IFileRecoveryParse> engine) {
  auto area = std::make_unique<ScannedArea>();
  area->engine = std::move(engine);
  if (!area->Scan()) return nullptr;
  return area;
}

// A PNG whose header claims 20000 x 20000 pixels (400 million): its rows
// are zeros, so the file is small while a decode would take gigabytes.
bool WriteBombPng(const fs::path& path, const fs::path& scratch) {
  // Each of the 20000 rows is a filter byte plus 20000 / 8 bits, so 2501 zero bytes and about 50
  // MB raw. At level 9 this compresses to a small file.
  const std::string script =
      "import struct, sys, zlib\n"
      "w = h = 20000\n"
      "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
      "c = zlib.compressobj(9)\n"
      "row = b'\\0' * (1 + w // 8)\n"
      "data = b''.join(c.compress(row) for _ in range(h)) + c.flush()\n"
      "open(sys.argv[1], 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 1, 0, 0, 0, 0))"
      " + chunk(b'IDAT', data) + chunk(b'IEND', b''))\n";
  const fs::path py = scratch / "bomb.py";
  std::ofstream(py) << script;
  // Fails when python3 is missing or the script exits with a non-zero status.
  return RunCommand("python3 '" + py.string() + "' '" + path.string() + "'") == 0;
}

}  // namespace

bool ScannedArea::Scan() {
  // Records are cleared first, so a failed scan leaves none behind, as the header promises.
  records.clear();
  if (!engine) return false;
  engine->SetScanCallbacks(NoScanProgress, NoMessage, nullptr, 100);
  if (engine->Scan(nullptr) != 0) return false;
  std::vector<FileEntryRecord> all;
  if (engine->ListFolder(nullptr, 0, &all) != 0) return false;
  // The loop runs by index because folder contents are appended to all while it runs. An iterator
  // would be invalidated by insert.
  for (std::size_t i = 0; i < all.size(); ++i) {
    // The record is a copy because insert may reallocate all, and a reference could then dangle.
    const FileEntryRecord record = all[i];
    // emplace keeps the first record of a name, so a later file with the same name does not
    // replace it.
    records.emplace(record.name, record);
    if (!record.isFolder) continue;
    std::vector<FileEntryRecord> inside;
    // A folder that fails to list is skipped without failing the scan.
    if (engine->ListFolder(&record, 1, &inside) == 0) all.insert(all.end(), inside.begin(), inside.end());
  }
  return !records.empty();
}

// The returned pointer stays valid until records changes, for example when Scan runs again.
const FileEntryRecord* ScannedArea::Find(const std::string& name) const {
  const auto it = records.find(name);
  return it == records.end() ? nullptr : &it->second;
}

std::unique_ptr<ScannedArea> ScanForensicsSample(const fs::path& dir) {
  // A whole disk with its FAT partition at sector 2048.
  const fs::path sample = ForensicsSample("vfat", dir);
  int disk = -1;
  uint64_t start = 0, count = 0;
  // An empty path means the sample is missing. The scan covers only partition 1, from its start
  // sector for its sector count.
  if (sample.empty() || AttachDiskImage(sample.string(), &disk) != 0 ||
      FindDiskPartition(disk, 1, &start, &count) != 0)
    return nullptr;
  return Scanned(CreateEngineForDisk(disk, start, count, u'V', kScanQuick));
}

std::unique_ptr<ScannedArea> ScanDemoImage(const fs::path& dir) {
  const fs::path demo = dir / "demo-fat.img";
  // The script's output is discarded, so only its exit status matters.
  if (RunCommand("'" + (SourceDir() / "scripts/make-demo-image.sh").string() + "' '" + demo.string() +
                 "' >/dev/null 2>&1") != 0)
    return nullptr;
  return Scanned(CreateEngineForImage(Utf8ToUtf16(demo.string()), u'D', kScanQuick));
}

std::unique_ptr<ScannedArea> ScanOwnImage(const fs::path& dir) {
  const fs::path files = dir / "own-files";
  fs::create_directories(files);
  std::vector<uint8_t> unknown(3000);
  // Every seventh byte is zero and the rest cycle through letters. For example, i = 0 gives 0, i =
  // 1 gives 'B', i = 6 gives 'G' and i = 7 gives 0 again.
  for (std::size_t i = 0; i < unknown.size(); ++i) unknown[i] = static_cast<uint8_t>(i % 7 == 0 ? 0 : 'A' + i % 26);
  WriteFileBytes(files / "Blob data.dat", unknown);
  // A real PNG whose header chunk fails its check sum: no decoder draws it.
  std::vector<uint8_t> broken = ReadFileBytes(kSampleFiles / "pic1/debian.png");
  // The size guard keeps the index inside the file.
  if (broken.size() > 32) broken[30] ^= 0xFF;
  WriteFileBytes(files / "Broken photo.png", broken);
  WriteFileBytes(files / "Quarterly report.doc", {'W', 'o', 'r', 'd', 0, 'b', 'y', 't', 'e', 's'});
  WriteFileBytes(files / "Broken clip.avi", std::vector<uint8_t>(4000, 0x11));
  if (!WriteBombPng(files / "Bomb picture.png", dir) || OfficeSamples().empty()) return nullptr;
  fs::copy_file(OfficeSamples() / "listing.zip", files / "Holiday listing.zip");
  fs::copy_file(OfficeSamples() / "slides.pptx", files / "Team meeting.pptx");

  // Copied in and deleted again: the files a quick scan finds.
  const fs::path image = dir / "own.img";
  // The environment setting is prefixed to both mtools commands below.
  const std::string mtools = "MTOOLS_SKIP_CHECK=1 ";
  std::string copies, deletions;
  // Both argument lists are built in the same pass, so every copied file is also deleted.
  for (const auto& entry : fs::directory_iterator(files)) {
    copies += " '" + entry.path().string() + "'";
    deletions += " '::/" + entry.path().filename().string() + "'";
  }
  if (!MakeFatImage(image, 16, 16) ||
      RunCommand(mtools + "mcopy -i '" + image.string() + "'" + copies + " ::/") != 0 ||
      RunCommand(mtools + "mdel -i '" + image.string() + "'" + deletions) != 0)
    return nullptr;
  return Scanned(CreateEngineForImage(Utf8ToUtf16(image.string()), u'O', kScanQuick));
}

}  // namespace pellmoor::test
