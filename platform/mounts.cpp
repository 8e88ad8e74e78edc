#include "platform/mounts.h"

#include <blkid/blkid.h>
#include <sys/stat.h>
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
  if (::stat(devicePath.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return {};
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, majorMinor, root, mountPoint;
    fields >> id >> parent >> majorMinor >> root >> mountPoint;
    unsigned major = 0, minor = 0;
    if (std::sscanf(majorMinor.c_str(), "%u:%u", &major, &minor) != 2) continue;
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

int ProbeFileSystemName(const std::string& devicePath, std::string* name) {
  blkid_probe probe = blkid_new_probe_from_filename(devicePath.c_str());
  if (!probe) return kErrorAccessDenied;
  blkid_probe_enable_superblocks(probe, 1);
  blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_TYPE | BLKID_SUBLKS_VERSION);
  int status = kErrorNotSupported;
  if (blkid_do_safeprobe(probe) == 0) {
    const char* type = nullptr;
    const char* version = nullptr;
    blkid_probe_lookup_value(probe, "TYPE", &type, nullptr);
    blkid_probe_lookup_value(probe, "VERSION", &version, nullptr);
    if (type) {
      std::string t = type;
      if (t == "vfat")
        *name = (version && std::string(version) == "FAT32") ? "FAT32" : "FAT";
      else {
        std::transform(t.begin(), t.end(), t.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        *name = t;
      }
      status = kErrorSuccess;
    }
  }
  blkid_free_probe(probe);
  return status;
}

}  // namespace pellmoor
