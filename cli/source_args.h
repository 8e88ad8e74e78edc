#pragma once
// The SOURCE forms of the command line and what they resolve to.

#include <cstdint>
#include <string>
#include <vector>

namespace pellmoor::cli {

struct SourceOptions {
  std::string path;      // an image file or a block device; empty with --disk
  int partition = 0;     // --partition N (1-based), 0 = none
  int disk = -1;         // --disk N
  uint64_t start = 0;    // --start S (with --disk)
  uint64_t count = 0;    // --count C (with --disk); 0 = to the end of the disk
  std::vector<std::string> attach;  // --attach IMAGE...: image files attached as disks first
  // A disk the user may not open is asked of UDisks2 (polkit may ask for a
  // password); off with --no-udisks, for root, and outside a desktop session.
  bool askUdisks = false;
};

// True when UDisks2 may be asked for a disk: a desktop session (where a polkit
// agent can ask for the password) and a user who is not root.
bool InDesktopSessionAsUser();

// Either an image file scanned from byte 0, or an area of disk n of the disk
// table (attached images included) in absolute sectors.
struct ResolvedSource {
  bool isImage = false;
  std::string imagePath;
  int disk = -1;
  uint64_t start = 0;
  uint64_t count = 0;
  uint32_t sectorSize = 512;
  char16_t volumeNumber = 0;
  std::string description;  // for messages: "fs.vfat partition 1", "/dev/sdb1"
};

// 0, or a status with a one-line message in *error. For the image command an
// image file without --partition is attached as a disk (asDiskArea), so that
// every copy goes through the disk path.
int ResolveSource(const SourceOptions& options, bool asDiskArea, ResolvedSource* out,
                  std::string* error);

// Attaches the --attach images in order, so that disk numbers match those that
// `pellmoor disks` printed with the same images. 0, or a status with *error.
int AttachImages(const std::vector<std::string>& images, std::string* error);

// The one-line message for a status met while opening a source.
std::string SourceErrorMessage(int status, const std::string& what);

}  // namespace pellmoor::cli
