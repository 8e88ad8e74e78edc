/*
 * Builds the per-disk list of volumes. For each disk table entry, ReadDiskFacts collects the
 * sector size, length, geometry, sysfs record and on-disk partition table, and PartitionItems
 * turns the partitions into items. RefreshVolumes then adds the gaps or a single whole-disk item,
 * gives every item a running number and registers the /dev partitions. NextVolume walks the
 * resulting map with the disk/index cursor, which RefreshVolumes resets to the start. When sources
 * point at a root other than /sys, disks come from that tree plus the attached images instead of
 * the disk table.
 */
#include "storage/volume_list.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "platform/codepage.h"
#include "platform/disk_table.h"
#include "platform/mounts.h"
#include "platform/os_error.h"
#include "platform/os_file.h"
#include "storage/partition_table.h"
#include "storage/sector_reader.h"

namespace pellmoor {

namespace {

// The gap search starts here, so space below sector 63 never becomes a gap item.
constexpr uint64_t kFirstGapSector = 63;
// A partition whose type nobody could tell (unreadable disk, no udev record).
constexpr uint8_t kFsTypeUnknown = 0xFF;

// Only the literal "/sys" root counts as the live system; any other root skips the rescan and the
// disk table.
bool IsSystemSysfs(const BlockDeviceSources& sources) { return sources.sysRoot == "/sys"; }

// Disk numbers are indices into this vector, so its order fixes them.
std::vector<DiskTableEntry> DiskEntries(const BlockDeviceSources& sources) {
  if (IsSystemSysfs(sources)) return ListDiskTable();
  auto entries = ListBlockDevices(sources.sysRoot + "/block");
  auto attached = ListAttachedImages();
  entries.insert(entries.end(), attached.begin(), attached.end());
  return entries;
}

// Partitions with these type bytes are treated as containers and get no item of their own.
bool IsExtendedType(uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

// Any other name gives kFsTypeNone (0), which callers treat as "no override".
uint8_t FsTypeOfName(const std::string& name) {
  // exFAT shares the partition type of NTFS.
  if (name == "NTFS" || name == "exFAT") return kFsTypeNtfs;
  if (name == "FAT32") return kFsTypeFat32;
  if (name == "FAT") return kFsTypeFat;
  return kFsTypeNone;
}

// udev's ID_PART_ENTRY_TYPE: "0x83" on MBR disks, a GUID on GPT disks.
uint8_t FsTypeOfUdevEntry(const std::string& entryType) {
  // Accepts "0x" followed by one or two hex digits, for example "0x83" gives 0x83. A bad digit, as
  // in "0x8Z", stops strtoul early and gives kFsTypeUnknown. Longer strings such as a GUID give
  // kFsTypeGpt, and an empty string gives kFsTypeNone.
  if (entryType.size() > 2 && entryType.size() <= 4 && entryType.rfind("0x", 0) == 0) {
    char* end = nullptr;
    const unsigned long type = std::strtoul(entryType.c_str() + 2, &end, 16);
    return *end == '\0' ? static_cast<uint8_t>(type) : kFsTypeUnknown;
  }
  return entryType.empty() ? kFsTypeNone : kFsTypeGpt;
}

// What is known of one disk before its items are made.
struct DiskFacts {
  DiskTableEntry entry;
  uint32_t sectorSize = 512;
  uint64_t sectors = 0;          // the true length
  // Default cylinder size, 16065 sectors, kept when the device geometry is not answered.
  uint64_t cylinderSectors = 255 * 63;
  uint64_t geometrySectors = 0;  // whole cylinders, for the gap rule
  int openStatus = kErrorSuccess;
  bool external = false;
  // Set only for disks that are not images and whose sysfs record was read.
  std::optional<BlockDiskInfo> sysfs;
  std::vector<PartitionEntry> table;
};

// The sysfs values come first; geometry and length read from the opened device then replace them
// when both queries answer.
DiskFacts ReadDiskFacts(const BlockDeviceSources& sources, const DiskTableEntry& entry) {
  DiskFacts facts;
  facts.entry = entry;
  if (!entry.attachedImage) {
    BlockDiskInfo info;
    if (ReadBlockDisk(sources, entry.name, &info)) {
      facts.sectorSize = info.logicalBlockSize;
      // size512 is in 512-byte units: 2,000,000 units at a logical size of 4096 give 250,000
      // sectors.
      facts.sectors = info.size512 * 512 / facts.sectorSize;
      facts.external = IsExternalBlockDisk(sources, info);
      facts.sysfs = info;
    }
  }
  OsHandle handle = kInvalidHandle;
  facts.openStatus = OpenSourceReadOnly(entry.devicePath, &handle);
  // An image the user may not read is still listed with its length.
  struct stat st {};
  // For an image, sectorSize is still 512 here because the sysfs step is skipped for images.
  if (entry.attachedImage && facts.openStatus != kErrorSuccess && ::stat(entry.devicePath.c_str(), &st) == 0)
    facts.sectors = static_cast<uint64_t>(st.st_size) / facts.sectorSize;
  // Computed before the open result is checked, so an unreadable disk still has a bound for the
  // gap test: 1,000,000 sectors give 62 * 16065 = 996,030.
  facts.geometrySectors = facts.sectors / facts.cylinderSectors * facts.cylinderSectors;
  // An unreadable disk has no table, so only sysfs can supply its partitions.
  if (facts.openStatus != kErrorSuccess) return facts;
  DeviceGeometry geometry;
  uint64_t bytes = 0;
  if (QueryDeviceGeometry(handle, &geometry) == kErrorSuccess && geometry.bytesPerSector &&
      QueryDeviceLength(handle, &bytes) == kErrorSuccess) {
    facts.sectorSize = geometry.bytesPerSector;
    facts.sectors = bytes / facts.sectorSize;
    // Never below 1, even when the geometry reports zero heads or sectors.
    facts.cylinderSectors =
        std::max<uint64_t>(1, uint64_t{geometry.tracksPerCylinder} * geometry.sectorsPerTrack);
    facts.geometrySectors = geometry.cylinders * facts.cylinderSectors;
  }
  // The bound is in 512-byte units, as OpenImageReader also uses: 250,000 sectors of 4096 bytes
  // give 2,000,000.
  SectorReader reader{handle, facts.sectors * facts.sectorSize / 512};
  facts.table = ReadPartitionTable(reader, facts.sectorSize);
  CloseHandle(&handle);
  return facts;
}

// Returns null when sysfs lists a partition number that the on-disk table lacks.
const PartitionEntry* TableEntry(const DiskFacts& facts, int number) {
  for (const auto& p : facts.table)
    if (p.number == number) return &p;
  return nullptr;
}

// The table counts as GPT as soon as any entry has a nonzero byte in gptType.
bool IsGptTable(const DiskFacts& facts) {
  return std::any_of(facts.table.begin(), facts.table.end(), [](const PartitionEntry& p) {
    return std::any_of(std::begin(p.gptType), std::end(p.gptType), [](uint8_t b) { return b != 0; });
  });
}

// Name, label and sizes of a partition or whole disk: probed from the disk when it
// can be read, else from udev's record; sizes from the mounted file system.
void FillIdentity(const BlockDeviceSources& sources, const DiskFacts& facts,
                  const std::string& devNumbers, VolumeInfo* item) {
  VolumeIdentity identity;
  const uint64_t offset = item->start * facts.sectorSize;
  const uint64_t size = item->length * facts.sectorSize;
  std::string entryType;
  // udev is consulted only when the disk is unreadable or probing fails; otherwise entryType stays
  // empty and the udev type step below changes nothing.
  if (facts.openStatus != kErrorSuccess ||
      ProbeVolumeIdentity(facts.entry.devicePath, offset, size, &identity) != kErrorSuccess) {
    const auto udev = ReadUdevProperties(sources, devNumbers);
    auto value = [&](const char* key) {
      auto it = udev.find(key);
      return it == udev.end() ? std::string() : it->second;
    };
    if (!value("ID_FS_TYPE").empty())
      identity.fileSystemName = FileSystemDisplayName(value("ID_FS_TYPE"), value("ID_FS_VERSION"));
    identity.label = value("ID_FS_LABEL");
    entryType = value("ID_PART_ENTRY_TYPE");
  }
  item->fileSystemName = Utf8ToUtf16(identity.fileSystemName);
  item->label = Utf8ToUtf16(identity.label);
  // Only partitions without a table entry take udev's type. A zero result leaves kFsTypeUnknown in
  // place.
  if (item->partitionNumber >= 0 && item->fsType == kFsTypeUnknown) {
    if (uint8_t fromUdev = FsTypeOfUdevEntry(entryType)) item->fsType = fromUdev;
  }
  // A recognised file system name replaces the table's type byte, but only for partitions; gaps
  // and whole disks keep kFsTypeNone.
  if (uint8_t named = FsTypeOfName(identity.fileSystemName); named && item->partitionNumber >= 0)
    item->fsType = named;

  item->totalBytes = size;
  // A partition starts with nothing free and a whole disk with all of it free, until mount data
  // replaces both.
  item->freeBytes = item->partitionNumber >= 0 ? 0 : size;
  if (facts.entry.attachedImage) return;
  const std::string mountPoint = FindMountPoint(item->devicePath);
  uint64_t total = 0, free = 0;
  if (!mountPoint.empty() && MountSpace(mountPoint, &total, &free) == kErrorSuccess) {
    item->rootPath = Utf8ToUtf16(mountPoint);
    item->totalBytes = total;
    item->freeBytes = free;
  }
}

VolumeInfo NewItem(const DiskFacts& facts, int diskNumber) {
  VolumeInfo item;
  item.diskNumber = diskNumber;
  item.devicePath = facts.entry.devicePath;
  item.diskName = facts.entry.name;
  item.sectorSize = facts.sectorSize;
  item.diskSectors = facts.sectors;
  item.external = facts.external;
  item.attachedImage = facts.entry.attachedImage;
  item.openStatus = facts.openStatus;
  return item;
}

std::vector<VolumeInfo> PartitionItems(const BlockDeviceSources& sources, const DiskFacts& facts,
                                       int diskNumber) {
  std::vector<VolumeInfo> items;
  const bool gpt = IsGptTable(facts);
  if (facts.sysfs && !facts.sysfs->partitions.empty()) {
    // The ratio of the sector size to sysfs's 512-byte units: at 4096 bytes it is 8, so start512
    // 16 becomes start 2.
    const uint64_t units = facts.sectorSize / 512;
    for (const auto& part : facts.sysfs->partitions) {
      const PartitionEntry* entry = TableEntry(facts, part.number);
      // Without a table entry, a partition of at most two 512-byte units is taken to be the
      // container.
      if (entry ? IsExtendedType(entry->mbrType) : part.size512 <= 2) continue;  // the container
      VolumeInfo item = NewItem(facts, diskNumber);
      item.partitionNumber = part.number;
      item.start = part.start512 / units;
      item.length = part.size512 / units;
      item.devicePath = "/dev/" + part.name;
      // No table entry gives kFsTypeUnknown, which FillIdentity may then fill from udev.
      item.fsType = entry ? (gpt ? kFsTypeGpt : entry->mbrType) : kFsTypeUnknown;
      FillIdentity(sources, facts, part.devNumbers, &item);
      items.push_back(item);
    }
    return items;
  }
  // Images and devices the kernel did not partition (loop devices without
  // partition scanning): the table read from the disk itself.
  for (const auto& entry : facts.table) {
    if (IsExtendedType(entry.mbrType)) continue;
    VolumeInfo item = NewItem(facts, diskNumber);
    item.partitionNumber = entry.number;
    item.start = entry.startSector;
    item.length = entry.sectorCount;
    item.fsType = gpt ? kFsTypeGpt : entry.mbrType;
    // No device numbers are passed for partitions read from the disk itself.
    FillIdentity(sources, facts, {}, &item);
    items.push_back(item);
  }
  return items;
}

VolumeInfo GapItem(const DiskFacts& facts, int diskNumber, uint64_t start, uint64_t length) {
  VolumeInfo gap = NewItem(facts, diskNumber);
  gap.start = start;
  gap.length = length;
  gap.totalBytes = gap.freeBytes = length * facts.sectorSize;
  return gap;
}

// Stretches of more than one cylinder between partitions, before the first
// one (counted from sector 63) and after the last.
void AddGaps(const DiskFacts& facts, int diskNumber, std::vector<VolumeInfo>* items) {
  // Gaps are collected apart and appended after the loop, so the vector being iterated does not
  // grow while it is read.
  std::vector<VolumeInfo> gaps;
  uint64_t prevEnd = kFirstGapSector;
  for (const auto& item : *items) {
    // prevEnd only grows, so nested or overlapping partitions make no gap. With 16065 sectors per
    // cylinder, a first partition at 2048 leaves 1985 sectors and no gap; a partition ending at
    // 1,000,000 followed by one at 1,020,000 leaves a 20,000-sector gap.
    if (item.start > prevEnd && item.start - prevEnd > facts.cylinderSectors)
      gaps.push_back(GapItem(facts, diskNumber, prevEnd, item.start - prevEnd));
    prevEnd = std::max(prevEnd, item.start + item.length);
  }
  // The test uses whole cylinders; the gap itself reaches the true end, so
  // that the last part of the disk can be scanned too.
  if (facts.geometrySectors > prevEnd && facts.geometrySectors - prevEnd > facts.cylinderSectors)
    gaps.push_back(GapItem(facts, diskNumber, prevEnd, facts.sectors - prevEnd));
  items->insert(items->end(), gaps.begin(), gaps.end());
  // The stable sort keeps a partition ahead of a gap that starts at the same sector.
  std::stable_sort(items->begin(), items->end(),
                   [](const VolumeInfo& a, const VolumeInfo& b) { return a.start < b.start; });
}

}  // namespace

int RefreshVolumes(VolumeList* list) {
  list->disks.clear();
  // The cursor is reset so NextVolume starts again at the first disk.
  list->cursorDisk = 0;
  list->cursorIndex = 0;
  if (IsSystemSysfs(list->sources)) RescanBlockDevices();
  const auto entries = DiskEntries(list->sources);
  for (std::size_t n = 0; n < entries.size(); ++n) {
    const int diskNumber = static_cast<int>(n);
    const DiskFacts facts = ReadDiskFacts(list->sources, entries[n]);
    std::vector<VolumeInfo> items = PartitionItems(list->sources, facts, diskNumber);
    std::stable_sort(items.begin(), items.end(),
                     [](const VolumeInfo& a, const VolumeInfo& b) { return a.start < b.start; });
    if (items.empty()) {
      // The disk is skipped but its index is still used up, so map keys can have holes.
      if (facts.sectors == 0) continue;  // an empty card reader slot
      VolumeInfo whole = NewItem(facts, diskNumber);
      whole.length = facts.sectors;
      FillIdentity(list->sources, facts, facts.sysfs ? facts.sysfs->devNumbers : "", &whole);
      items.push_back(whole);
    } else {
      AddGaps(facts, diskNumber, &items);
    }
    list->disks[diskNumber] = std::move(items);
  }
  // Items are numbered from 1 across all disks in ascending disk-number order.
  char16_t counter = 1;
  for (auto& [disk, items] : list->disks) {
    for (auto& item : items) {
      item.driveLetter = counter++;
      // Clamped so that free space larger than the total gives 0 rather than wrapping.
      item.usedBytes = item.totalBytes > item.freeBytes ? item.totalBytes - item.freeBytes : 0;
      if (item.partitionNumber >= 0 && item.devicePath.rfind("/dev/", 0) == 0)
        RegisterVolume(item.driveLetter, item.devicePath);
    }
  }
  return 1;
}

int NextVolume(VolumeList* list, VolumeInfo* volume) {
  // lower_bound finds the cursor's disk or the next one after it. Exhausted disks are then passed
  // over with the index reset: with disks {0: two items, 2: one item} and a cursor of (0, 2), this
  // lands on (2, 0).
  auto it = list->disks.lower_bound(list->cursorDisk);
  while (it != list->disks.end() && list->cursorIndex >= it->second.size()) {
    it = list->disks.upper_bound(it->first);
    list->cursorIndex = 0;
  }
  if (it == list->disks.end()) {
    // The cursor is parked past the last key, so every later call also returns 0 until the next
    // refresh.
    list->cursorDisk = list->disks.empty() ? 0 : list->disks.rbegin()->first + 1;
    return 0;
  }
  list->cursorDisk = it->first;
  *volume = it->second[list->cursorIndex++];
  return 1;
}

int IsExternalDisk(int diskNumber, const BlockDeviceSources& sources) {
  // The entries are listed afresh and indexed the same way as in RefreshVolumes.
  const auto entries = DiskEntries(sources);
  if (diskNumber < 0 || static_cast<std::size_t>(diskNumber) >= entries.size()) return 0;
  const auto& entry = entries[diskNumber];
  BlockDiskInfo info;
  // Attached images and disks without a sysfs record give 0.
  if (entry.attachedImage || !ReadBlockDisk(sources, entry.name, &info)) return 0;
  return IsExternalBlockDisk(sources, info) ? 1 : 0;
}

}  // namespace pellmoor
