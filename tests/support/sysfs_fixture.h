#pragma once
// A sysfs tree (and udev database) laid out in a temporary folder as the
// kernel and udev lay them out, for disks the test machine does not have.

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/block_devices.h"
#include "support/test_support.h"

namespace pellmoor::test {

// A sysfs tree as the kernel lays it out, for devices this machine lacks.
class SysfsFixture {
 public:
  const std::filesystem::path& Root() const { return root_.path(); }
  // Takes a disk away, as when it is unplugged.
  void Unplug(const std::string& name) { std::filesystem::remove(root_ / "block" / name); }
  // name: the disk; devicePath: its folder below devices/ (shows the bus).
  void Disk(const std::string& name, const std::string& devicePath, uint64_t size512,
            const std::string& dev, bool removable = false, uint32_t blockSize = 512) {
    const std::filesystem::path dir = root_ / "devices" / devicePath / "block" / name;
    std::filesystem::create_directories(dir / "queue");
    std::filesystem::create_directories(root_ / "block");
    Write(dir / "size", std::to_string(size512));
    Write(dir / "removable", removable ? "1" : "0");
    Write(dir / "dev", dev);
    Write(dir / "queue" / "logical_block_size", std::to_string(blockSize));
    std::filesystem::create_directory_symlink(std::filesystem::relative(dir, root_ / "block"), root_ / "block" / name);
    disks_[name] = dir;
  }
  void Partition(const std::string& disk, const std::string& name, int number, uint64_t start512,
                 uint64_t size512, const std::string& dev) {
    const std::filesystem::path dir = disks_[disk] / name;
    std::filesystem::create_directories(dir);
    Write(dir / "partition", std::to_string(number));
    Write(dir / "start", std::to_string(start512));
    Write(dir / "size", std::to_string(size512));
    Write(dir / "dev", dev);
  }
  void Udev(const std::string& dev, const std::vector<std::string>& properties) {
    std::filesystem::create_directories(root_ / "udev");
    std::ofstream out(root_ / "udev" / ("b" + dev));
    for (const auto& p : properties) out << "E:" << p << "\n";
  }
  BlockDeviceSources Sources() const {
    return {root_.path().string(), (root_ / "udev").string()};
  }

 private:
  static void Write(const std::filesystem::path& file, const std::string& text) { std::ofstream(file) << text << "\n"; }
  TempDir root_;
  std::map<std::string, std::filesystem::path> disks_;
};


}  // namespace pellmoor::test
