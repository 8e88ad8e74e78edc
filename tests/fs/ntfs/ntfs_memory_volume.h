#pragma once
// A small NTFS volume built in memory for tests of damaged and unusual
// records that real tools do not write.

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "fs/ntfs/ntfs_record.h"
#include "fs/ntfs/ntfs_volume.h"

namespace pellmoor::test {

// A small volume in memory: 512-byte clusters, the MFT at cluster 8 with 32
// records, record 0 describing it. Records are written as they read after
// the fix-up (the saved words are the zeros at the sector ends).
class InMemoryVolume {
 public:
  InMemoryVolume() : image_(160 * 512, 0) {
    uint8_t* boot = image_.data();
    std::memcpy(boot + 3, "NTFS    ", 8);
    Put(boot + 11, 512, 2);
    boot[13] = 1;
    Put(boot + 40, 159, 8);
    Put(boot + 48, 8, 8);
    uint8_t* mft = Record(0);
    uint8_t* data = Attribute(mft, 0, kAttrData, 72, true);
    Put(data + 32, 64, 2);
    Put(data + 48, 32 * 1024, 8);
    const uint8_t run[] = {0x11, 64, 8, 0};
    std::memcpy(data + 64, run, sizeof(run));
    End(mft, 72);
  }

  // A fresh record with a header; attributes are placed from offset 56.
  uint8_t* Record(int n, uint64_t baseRecord = 0, uint16_t flags = 1) {
    uint8_t* r = image_.data() + (8 + 2 * n) * 512;
    std::memcpy(r, "FILE", 4);
    Put(r + 4, 48, 2);
    Put(r + 6, 3, 2);
    Put(r + 20, 56, 2);
    Put(r + 22, flags, 2);
    Put(r + 28, 1024, 4);
    Put(r + 32, baseRecord, 8);
    Put(r + 44, n, 4);
    return r;
  }
  uint8_t* Attribute(uint8_t* r, uint32_t at, uint32_t type, uint32_t length, bool nonResident) {
    uint8_t* a = r + 56 + at;
    Put(a, type, 4);
    Put(a + 4, length, 4);
    a[8] = nonResident ? 1 : 0;
    return a;
  }
  void End(uint8_t* r, uint32_t at) {
    Put(r + 56 + at, kAttrEnd, 4);
    Put(r + 24, 56 + at + 8, 4);
  }
  // Sector n of the image (clusters are one sector).
  uint8_t* Sector(std::size_t n) { return image_.data() + n * 512; }
  static void Put(uint8_t* p, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  }

  // A resident file-name attribute at offset at; returns its length.
  uint32_t AddFileName(uint8_t* r, uint32_t at, uint32_t parent, const std::u16string& name) {
    const uint32_t value = 66 + 2 * static_cast<uint32_t>(name.size());
    const uint32_t length = (24 + value + 7) & ~7u;
    uint8_t* a = Attribute(r, at, kAttrFileName, length, false);
    Put(a + 16, value, 4);
    Put(a + 20, 24, 2);
    Put(a + 24, parent, 8);
    a[24 + 64] = static_cast<uint8_t>(name.size());
    a[24 + 65] = kNameSpaceWin32;
    for (std::size_t i = 0; i < name.size(); ++i) Put(a + 24 + 66 + 2 * i, name[i], 2);
    return length;
  }
  // A resident unnamed data attribute; returns its length.
  uint32_t AddResidentData(uint8_t* r, uint32_t at, const std::string& bytes) {
    const uint32_t length = (24 + static_cast<uint32_t>(bytes.size()) + 7) & ~7u;
    uint8_t* a = Attribute(r, at, kAttrData, length, false);
    Put(a + 16, bytes.size(), 4);
    Put(a + 20, 24, 2);
    std::memcpy(a + 24, bytes.data(), bytes.size());
    return length;
  }
  // A record named name in folder parent, with resident data unless a folder.
  void AddEntry(int n, uint16_t flags, uint32_t parent, const std::u16string& name,
                const std::string& data = "") {
    uint8_t* r = Record(n, 0, flags);
    uint32_t at = AddFileName(r, 0, parent, name);
    if (!(flags & kRecordDirectory)) at += AddResidentData(r, at, data);
    End(r, at);
  }

  // Writes the image to a memory-backed file; its path opens like an image's.
  std::string Materialise() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = ::memfd_create("ntfs", MFD_CLOEXEC);
    if (fd_ < 0 || ::write(fd_, image_.data(), image_.size()) != static_cast<ssize_t>(image_.size())) return {};
    return "/proc/self/fd/" + std::to_string(fd_);
  }

  // Opens the image as the engine does, through a memory-backed file.
  bool Open(NtfsVolume* volume) {
    const std::string path = Materialise();
    SectorReader reader;
    if (path.empty() || OpenImageReader(path, &reader) != 0) return false;
    NtfsGeometry geometry;
    if (!NtfsGeometryFromBoot(image_.data(), 512, 0, reader.totalSectors, &geometry)) return false;
    volume->Attach(geometry, reader);
    return volume->LoadMftRuns() == 0;
  }
  ~InMemoryVolume() {
    if (fd_ >= 0) ::close(fd_);
  }
  InMemoryVolume(const InMemoryVolume&) = delete;
  InMemoryVolume& operator=(const InMemoryVolume&) = delete;

 private:
  std::vector<uint8_t> image_;
  int fd_ = -1;
};

// A base record whose data lives in two extension records named by a
// resident attribute list: the runs of both come back in order, the second
// extent's first run counted from cluster 0 as each extent's are.

}  // namespace pellmoor::test
