/*
 * Opens FAT images for tests without the engine, walks their folders into a map keyed by folder
 * path, and pulls file bytes out through the extractor. Each fixture folder is made once per
 * process, and is an empty path when mkfs.vfat, mcopy or perl is missing. OpenFatImage stops at
 * its first failing step and leaves that step's status.
 */
#include "fat_fixtures.h"

#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "fs/fat/fat_extract.h"

namespace pellmoor::test {

namespace {

// The volumes of one mode of the fixture script, made once per version of the script.
std::filesystem::path MadeFixtures(const std::string& mode) {
  if (!HaveTool("mkfs.vfat") || !HaveTool("mcopy") || !HaveTool("perl")) return {};
  return CachedFixtures(mode);
}

}  // namespace

std::filesystem::path FatFixtures() {
  // The function-local static is set on the first call only, so every later call returns the same
  // path, even an empty one.
  static const std::filesystem::path made = MadeFixtures("fat");
  return made;
}

std::filesystem::path FatDeepFixtures() {
  static const std::filesystem::path made = MadeFixtures("fat-deep");
  return made;
}

std::filesystem::path FatPlacementFixtures() {
  static const std::filesystem::path made = MadeFixtures("fat-placement");
  return made;
}

OpenFatImage::OpenFatImage(const std::filesystem::path& image) {
  status = OpenImageReader(image.string(), &reader);
  if (status) return;
  std::vector<uint8_t> boot(512);
  uint32_t got = 0;
  status = ReadSectors(1, reader, boot.data(), 0, 512, &got);
  if (status) return;
  status = ParseFatBootParams(boot, &volume.params);
  if (status) return;
  volume.reader = &reader;
  volume.fat = &fat;
  volume.volumeStart = 0;
  // Converts the reader's 512-byte sectors into volume sectors: 8192 reader sectors on a
  // 4096-byte-sector volume give 1024.
  volume.areaSectors = reader.totalSectors * 512 / volume.params.bytesPerSector;
  status = fat.Load(&reader, volume.params.reservedSectors, volume.params);
}

std::map<std::string, FoundFile> WalkImage(OpenFatImage& image, FatContentCheck check,
                                           std::vector<std::string>* folders) {
  CollectingSink sink;
  FatFolderWalk walk(image.volume, 0, std::move(check), &sink);
  walk.Start();
  while (walk.Step()) {
  }
  auto pathOf = [&](uint32_t cluster) {
    std::string path;
    // The 64-step guard ends the climb even if parent links loop; each step prepends a name and
    // "/", so a non-empty path ends in "/".
    for (int guard = 0; guard < 64; ++guard) {
      const auto it = walk.folderMap().find(cluster);
      if (it == walk.folderMap().end()) break;
      path = std::string(it->second.record.name) + "/" + path;
      cluster = it->second.parentCluster;
    }
    return path;
  };
  std::map<std::string, FoundFile> out;
  // Files with the same path keep only the last one stored.
  for (const FoundFile& f : sink.files) out[pathOf(f.parentCluster) + f.record.name] = f;
  if (folders) {
    for (uint32_t cluster : walk.markedFolders()) {
      const auto it = walk.folderMap().find(cluster);
      if (it != walk.folderMap().end()) folders->push_back(pathOf(cluster));
    }
  }
  return out;
}

int JpegOnlyCheck(const uint8_t* sector, uint32_t length, const char* ext, uint64_t) {
  // Extensions other than jpg pass with 1; a jpg shorter than 3 bytes or lacking FF D8 FF gives 0.
  if (strcasecmp(ext, "jpg") != 0) return 1;
  return length >= 3 && sector[0] == 0xFF && sector[1] == 0xD8 && sector[2] == 0xFF;
}

std::vector<uint8_t> ExtractToBytes(OpenFatImage& image, const FileEntryRecord& record,
                                    int* status) {
  std::vector<uint8_t> bytes;
  int s = ExtractFatClusters(image.volume, record, record.size,
                             [&](const uint8_t* data, uint32_t n, uint64_t) {
                               bytes.insert(bytes.end(), data, data + n);
                               return 0;
                             });
  // The bytes are returned even when extraction fails, and status is written only when a pointer
  // is given.
  if (status) *status = s;
  return bytes;
}

}  // namespace pellmoor::test
