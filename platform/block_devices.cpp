/*
 * Reads a block disk's facts from sysfs attribute files and the udev database, without opening the
 * device. ReadBlockDisk fills a BlockDiskInfo with its partitions from sysRoot/block/<name>.
 * IsExternalBlockDisk judges such a record, first by its flag and sysfs path and then by udev
 * properties found through the disk's devNumbers. Every path comes from BlockDeviceSources, so a
 * prepared folder can stand in for both roots.
 */
#include "platform/block_devices.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace pellmoor {

namespace {

namespace fs = std::filesystem;

// Takes only the leading decimal digits and stops at the first other character, so a missing or
// empty attribute reads as 0.
uint64_t ReadSysNumber(const fs::path& file) {
  const std::string text = ReadSysAttribute(file.string());
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

// True when one folder of the path starts with the given text ("usb1", "mmc_host").
bool PathHasFolderStarting(const std::string& path, const std::string& prefix) {
  for (const auto& part : fs::path(path))
    if (part.string().rfind(prefix, 0) == 0) return true;
  return false;
}

}  // namespace

std::string ReadSysAttribute(const std::string& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// The output is reset only after the folder is found, so a false return leaves *disk as it was.
bool ReadBlockDisk(const BlockDeviceSources& sources, const std::string& name, BlockDiskInfo* disk) {
  const fs::path dir = fs::path(sources.sysRoot) / "block" / name;
  std::error_code ec;
  if (!fs::exists(dir, ec)) return false;
  *disk = BlockDiskInfo{};
  disk->name = name;
  disk->sysPath = fs::canonical(dir, ec).string();
  // canonical follows the /sys/block link to the device's place in the bus tree; if that fails,
  // the unresolved path is kept.
  if (ec) disk->sysPath = dir.string();
  disk->size512 = ReadSysNumber(dir / "size");
  // An attribute that is missing or below 512 leaves the default of 512.
  if (uint64_t block = ReadSysNumber(dir / "queue" / "logical_block_size"); block >= 512)
    disk->logicalBlockSize = static_cast<uint32_t>(block);
  disk->removable = ReadSysAttribute((dir / "removable").string()) == "1";
  disk->devNumbers = ReadSysAttribute((dir / "dev").string());
  for (const auto& item : fs::directory_iterator(dir, ec)) {
    // Only subfolders with a "partition" attribute are partitions; the disk's other subfolders,
    // such as queue, are skipped.
    if (!fs::exists(item.path() / "partition", ec)) continue;
    BlockPartitionInfo part;
    part.name = item.path().filename().string();
    part.number = static_cast<int>(ReadSysNumber(item.path() / "partition"));
    part.start512 = ReadSysNumber(item.path() / "start");
    part.size512 = ReadSysNumber(item.path() / "size");
    part.devNumbers = ReadSysAttribute((item.path() / "dev").string());
    disk->partitions.push_back(part);
  }
  std::sort(disk->partitions.begin(), disk->partitions.end(),
            [](const BlockPartitionInfo& a, const BlockPartitionInfo& b) {
              return a.start512 != b.start512 ? a.start512 < b.start512 : a.number < b.number;
            });
  return true;
}

std::map<std::string, std::string> ReadUdevProperties(const BlockDeviceSources& sources,
                                                      const std::string& devNumbers) {
  std::map<std::string, std::string> properties;
  if (devNumbers.empty()) return properties;
  // udev keeps one file per block device, named "b" followed by major:minor, for example b8:16.
  std::ifstream in(fs::path(sources.udevDataDir) / ("b" + devNumbers));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("E:", 0) != 0) continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    // "E:ID_BUS=usb" stores key ID_BUS with value usb; a repeated key keeps its last value.
    properties[line.substr(2, eq - 2)] = line.substr(eq + 1);
  }
  return properties;
}

bool IsExternalBlockDisk(const BlockDeviceSources& sources, const BlockDiskInfo& disk) {
  if (disk.removable) return true;
  if (PathHasFolderStarting(disk.sysPath, "usb") || PathHasFolderStarting(disk.sysPath, "mmc_host") ||
      disk.name.rfind("mmcblk", 0) == 0)
    return true;
  // The udev file is read only when the flag, the path and the name have not already decided.
  const auto udev = ReadUdevProperties(sources, disk.devNumbers);
  const auto bus = udev.find("ID_BUS");
  return bus != udev.end() && (bus->second == "usb" || bus->second == "mmc");
}

}  // namespace pellmoor
