/*
 * Answers questions about where and how a block device is mounted. FindMountPoint matches the
 * device's major and minor numbers against /proc/self/mountinfo, and MountFreeBytes and MountSpace
 * read statvfs of the mount point. ProbeVolumeIdentity asks libblkid for the superblock type,
 * version and label of an area of a device or image, and turns type and version into a display
 * name through FileSystemDisplayName. ProbeFileSystemName is that probe over the whole device.
 * Failures come back as OsError statuses, mostly through LastOsError.
 */
#include "platform/mounts.h"

#include <blkid/blkid.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/os_error.h"

namespace pellmoor {

namespace {

// mountinfo escapes blanks and a few other bytes as \ooo.
std::string UnescapeMountField(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() &&
        std::isdigit(static_cast<unsigned char>(field[i + 1]))) {
      // The three digits are read as octal, so "\040" becomes 32, a space. Adding 3 here and 1 in
      // the loop step moves past the last digit. A backslash not followed by a digit is copied as
      // it stands.
      out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

}  // namespace

std::string FindMountPoint(const std::string& devicePath) {
  struct stat st {};
  // Only block devices are looked up: a missing path or a regular file gives an empty answer
  // without reading mountinfo.
  if (::stat(devicePath.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return {};
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, majorMinor, root, mountPoint;
    // The first five mountinfo fields are mount ID, parent ID, major:minor, root within the file
    // system, and mount point.
    fields >> id >> parent >> majorMinor >> root >> mountPoint;
    unsigned major = 0, minor = 0;
    if (std::sscanf(majorMinor.c_str(), "%u:%u", &major, &minor) != 2) continue;
    // Requiring root "/" skips bind mounts of a subfolder, so the answer shows the whole file
    // system. When the device is mounted at several places, the first matching line wins.
    if (major == ::major(st.st_rdev) && minor == ::minor(st.st_rdev) && root == "/")
      return UnescapeMountField(mountPoint);
  }
  return {};
}

int MountFreeBytes(const std::string& mountPoint, uint64_t* freeBytes) {
  struct statvfs vfs {};
  if (::statvfs(mountPoint.c_str(), &vfs) != 0) return LastOsError();
  *freeBytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  return kErrorSuccess;
}

std::string FileSystemDisplayName(const std::string& type, const std::string& version) {
  // Any vfat volume whose version is not exactly "FAT32", an empty version included, is shown as
  // "FAT".
  if (type == "vfat") return version == "FAT32" ? "FAT32" : "FAT";
  if (type == "exfat") return "exFAT";
  std::string name = type;
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return name;
}

int ProbeVolumeIdentity(const std::string& path, uint64_t offset, uint64_t size,
                        VolumeIdentity* identity) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return LastOsError();
  blkid_probe probe = blkid_new_probe();
  // This status is what comes back when the probe cannot be created or pointed at the descriptor.
  int status = kErrorNotEnoughMemory;
  if (probe && blkid_probe_set_device(probe, fd, static_cast<blkid_loff_t>(offset),
                                      static_cast<blkid_loff_t>(size)) == 0) {
    blkid_probe_enable_superblocks(probe, 1);
    blkid_probe_set_superblocks_flags(probe,
                                      BLKID_SUBLKS_TYPE | BLKID_SUBLKS_VERSION | BLKID_SUBLKS_LABEL);
    // Once the device is set, finding no single type reports kErrorNotSupported.
    status = kErrorNotSupported;
    const char* type = nullptr;
    // blkid_do_safeprobe returns 0 only when one file system was found; nothing found, an
    // ambiguous result and errors all leave the status unchanged.
    if (blkid_do_safeprobe(probe) == 0 &&
        blkid_probe_lookup_value(probe, "TYPE", &type, nullptr) == 0 && type) {
      const char* version = nullptr;
      const char* label = nullptr;
      blkid_probe_lookup_value(probe, "VERSION", &version, nullptr);
      blkid_probe_lookup_value(probe, "LABEL", &label, nullptr);
      // Each looked-up value is copied into a std::string here, because the strings belong to the
      // probe that is freed below.
      identity->fileSystemName = FileSystemDisplayName(type, version ? version : "");
      identity->label = label ? label : "";
      status = kErrorSuccess;
    }
  }
  // The probe and the descriptor are released on every path after a successful open.
  if (probe) blkid_free_probe(probe);
  ::close(fd);
  return status;
}

int MountSpace(const std::string& mountPoint, uint64_t* totalBytes, uint64_t* freeBytes) {
  struct statvfs vfs {};
  if (::statvfs(mountPoint.c_str(), &vfs) != 0) return LastOsError();
  *totalBytes = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
  *freeBytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  return kErrorSuccess;
}

int ProbeFileSystemName(const std::string& devicePath, std::string* name) {
  VolumeIdentity identity;
  // Offset 0 and size 0 probe the whole device or image.
  const int status = ProbeVolumeIdentity(devicePath, 0, 0, &identity);
  if (status == kErrorSuccess) *name = identity.fileSystemName;
  return status;
}

}  // namespace pellmoor
