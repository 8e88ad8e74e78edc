/*
 * Maps Windows-style disk and volume names to Linux paths through one process-wide table in
 * State(). Block devices are listed lazily from sysBlockRoot and cached until RescanBlockDevices
 * or the test hook clears them; attached images follow them in attachment order. Every read and
 * change of the table takes the state mutex, so disk numbers are counted against a single
 * consistent list.
 */
#include "platform/disk_table.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>

#include "platform/codepage.h"
#include "platform/os_error.h"

namespace pellmoor {

namespace {

constexpr char kDrivePrefix[] = "\\\\.\\PhysicalDrive";

struct DiskTableState {
  std::mutex mutex;
  std::string sysBlockRoot = "/sys/block";
  std::optional<std::vector<DiskTableEntry>> blockDevices;
  std::vector<DiskTableEntry> attached;
  std::map<char16_t, std::string> volumes;
};

// A function-local static, built on first use, so every caller shares one table.
DiskTableState& State() {
  static DiskTableState state;
  return state;
}

std::string ReadFirstLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

bool IsListedBlockDevice(const std::filesystem::path& dir, const std::string& name) {
  // RAM-backed devices never appear; a loop device appears only if its backing_file attribute has
  // text, so unused loop devices are skipped.
  if (name.rfind("ram", 0) == 0 || name.rfind("zram", 0) == 0) return false;
  if (name.rfind("loop", 0) == 0) return !ReadFirstLine(dir / "loop" / "backing_file").empty();
  return true;
}

std::vector<DiskTableEntry> ScanBlockDevices(const std::string& root) {
  std::vector<DiskTableEntry> disks;
  std::error_code ec;
  for (const auto& item : std::filesystem::directory_iterator(root, ec)) {
    std::string name = item.path().filename().string();
    // Entries are sorted by name, so disk numbers depend only on which devices exist, not on
    // directory order.
    if (IsListedBlockDevice(item.path(), name)) disks.push_back({"/dev/" + name, name, false});
  }
  std::sort(disks.begin(), disks.end(),
            [](const DiskTableEntry& a, const DiskTableEntry& b) { return a.name < b.name; });
  return disks;
}

// Callers hold the mutex.
const std::vector<DiskTableEntry>& BlockDevices(DiskTableState& s) {
  // The scan runs once and is reused until blockDevices is reset.
  if (!s.blockDevices) s.blockDevices = ScanBlockDevices(s.sysBlockRoot);
  return *s.blockDevices;
}

}  // namespace

std::string PhysicalDrivePath(int diskNumber) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "\\\\.\\PhysicalDrive%d", diskNumber);
  return buf;
}

std::string VolumePath(char16_t driveLetter) {
  // Volume numbers past the letters still need a unique, parseable name.
  return "\\\\.\\" + Utf16ToUtf8(std::u16string(1, driveLetter)) + ":";
}

std::vector<DiskTableEntry> ListDiskTable() {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  std::vector<DiskTableEntry> all = BlockDevices(s);
  all.insert(all.end(), s.attached.begin(), s.attached.end());
  return all;
}

std::vector<DiskTableEntry> ListBlockDevices(const std::string& sysBlockRoot) {
  return ScanBlockDevices(sysBlockRoot);
}

std::vector<DiskTableEntry> ListAttachedImages() {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  return s.attached;
}

void RescanBlockDevices() {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  s.blockDevices.reset();
}

int AttachDiskImage(const std::string& imagePath, int* diskNumber) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(imagePath, ec);
  struct stat st {};
  // A relative path is made absolute first, so the same file attached from different working
  // directories is found as one entry.
  if (ec || ::stat(absolute.c_str(), &st) != 0) return kErrorFileNotFound;
  if (S_ISDIR(st.st_mode)) return kErrorAccessDenied;
  auto& s = State();
  std::lock_guard lock(s.mutex);
  const auto& devices = BlockDevices(s);
  for (std::size_t i = 0; i < s.attached.size(); ++i) {
    if (s.attached[i].devicePath == absolute.string()) {
      *diskNumber = static_cast<int>(devices.size() + i);
      return kErrorSuccess;
    }
  }
  s.attached.push_back({absolute.string(), absolute.filename().string(), true});
  *diskNumber = static_cast<int>(devices.size() + s.attached.size() - 1);
  return kErrorSuccess;
}

void RegisterVolume(char16_t driveLetter, const std::string& devicePath) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  // A letter registered again points to the newest path.
  s.volumes[driveLetter] = devicePath;
}

int ResolveDevicePath(const std::string& path, std::string* devicePath) {
  auto& s = State();
  if (path.rfind(kDrivePrefix, 0) == 0) {
    const std::string digits = path.substr(sizeof kDrivePrefix - 1);
    // At most nine digits keeps stoul within range, since 999999999 fits even a 32-bit unsigned
    // long.
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return kErrorFileNotFound;
    std::size_t n = std::stoul(digits);
    std::lock_guard lock(s.mutex);
    const auto& devices = BlockDevices(s);
    if (n < devices.size()) { *devicePath = devices[n].devicePath; return kErrorSuccess; }
    // Numbers past the block devices index the attached images: with 3 devices, PhysicalDrive3
    // resolves to the first image.
    n -= devices.size();
    if (n < s.attached.size()) { *devicePath = s.attached[n].devicePath; return kErrorSuccess; }
    return kErrorFileNotFound;
  }
  // For "\\.\C:" the text between the four-character prefix and the colon must decode to exactly
  // one UTF-16 unit, which is the letter looked up.
  if (path.rfind("\\\\.\\", 0) == 0 && path.size() > 5 && path.back() == ':') {
    std::u16string letter = Utf8ToUtf16(path.substr(4, path.size() - 5));
    std::lock_guard lock(s.mutex);
    if (letter.size() == 1) {
      if (auto it = s.volumes.find(letter[0]); it != s.volumes.end()) {
        *devicePath = it->second;
        return kErrorSuccess;
      }
    }
    return kErrorFileNotFound;
  }
  *devicePath = path;
  return kErrorSuccess;
}

void SetSysBlockRootForTesting(const std::string& root) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  s.sysBlockRoot = root;
  // Clearing the cache makes the next lookup scan the new root.
  s.blockDevices.reset();
}

}  // namespace pellmoor
