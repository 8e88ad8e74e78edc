/*
 * Runs the disks command. It attaches any image files named, reads the volume list, and groups its
 * rows by disk number in an ordered map. It then prints them either as a text table per disk or as
 * one JSON array. Disk-level facts (name, device, size, marks, open status) come from each group's
 * first row.
 */
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "engine/text_format.h"
#include "platform/codepage.h"
#include "platform/os_error.h"
#include "storage/volume_list.h"

namespace pellmoor::cli {

namespace {

std::string SizeText(uint64_t bytes) {
  return Utf16ToUtf8(FormatSize(static_cast<int64_t>(bytes)));
}

const char* ItemKind(const VolumeInfo& item) {
  // A row with a partition number is a partition. A row with no file system that spans the whole
  // disk from sector 0 is the disk itself. Every other row is space outside the partitions.
  if (item.partitionNumber >= 0) return "partition";
  return item.fsType == kFsTypeNone && item.start == 0 && item.length == item.diskSectors
             ? "disk"
             : "unpartitioned";
}

std::string ReadError(int status) {
  // Permission denied gets its own wording; every other status uses the platform's message for it.
  if (status == kErrorAccessDenied) return "cannot be read: permission denied";
  return std::string("cannot be read: ") + ErrorMessage(status);
}

using DiskItems = std::map<int, std::vector<VolumeInfo>>;

void PrintText(const DiskItems& disks) {
  // An empty map prints only this line and also skips the scan hint at the end.
  if (disks.empty()) std::printf("no disks found\n");
  for (const auto& [number, items] : disks) {
    const VolumeInfo& first = items.front();
    std::string marks;
    if (first.external) marks += "  external";
    if (first.attachedImage) marks += "  image file";
    if (first.openStatus) marks += "  (" + ReadError(first.openStatus) + ")";
    // Attached images show their file path, while real disks show their /dev node; the size in
    // bytes is sectors times sector size.
    std::printf("disk %d  %s  %s%s\n", number,
                first.attachedImage ? first.devicePath.c_str() : ("/dev/" + first.diskName).c_str(),
                SizeText(first.diskSectors * first.sectorSize).c_str(), marks.c_str());
    std::printf("  %-14s %12s %12s %11s  %-6s %-16s %s\n", "DEVICE", "START", "COUNT", "SIZE", "FS",
                "LABEL", "MOUNTED ON");
    for (const auto& item : items) {
      // Partitions of an attached image have no device node of their own, so they are named by
      // their number.
      std::string device = item.partitionNumber >= 0
                               ? (item.attachedImage ? "partition " + std::to_string(item.partitionNumber)
                                                     : item.devicePath)
                               : (std::string(ItemKind(item)) == "disk" ? "whole disk" : "(free space)");
      std::string fs = Utf16ToUtf8(item.fileSystemName);
      // A row with a nonzero type but no name prints "-"; a zero type leaves the column blank.
      if (fs.empty()) fs = item.fsType ? "-" : "";
      std::printf("  %-14s %12llu %12llu %11s  %-6s %-16s %s\n", device.c_str(),
                  static_cast<unsigned long long>(item.start),
                  static_cast<unsigned long long>(item.length),
                  SizeText(item.length * item.sectorSize).c_str(), fs.c_str(),
                  Utf16ToUtf8(item.label).c_str(), Utf16ToUtf8(item.rootPath).c_str());
    }
  }
  if (!disks.empty())
    std::printf("\nscan a row with: pellmoor scan --disk N --start START --count COUNT\n");
}

void PrintJson(const DiskItems& disks) {
  // ordered_json keeps keys in insertion order, so each object's fields come out in the order they
  // are set below.
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& [number, items] : disks) {
    const VolumeInfo& first = items.front();
    nlohmann::ordered_json disk;
    disk["disk"] = number;
    disk["name"] = first.diskName;
    disk["device"] = first.attachedImage ? first.devicePath : "/dev/" + first.diskName;
    disk["sectorSize"] = first.sectorSize;
    disk["sectors"] = first.diskSectors;
    disk["external"] = first.external;
    disk["imageFile"] = first.attachedImage;
    disk["readable"] = first.openStatus == 0;
    if (first.openStatus) disk["error"] = ReadError(first.openStatus);
    disk["items"] = nlohmann::ordered_json::array();
    for (const auto& item : items) {
      nlohmann::ordered_json row;
      // The driveLetter field is written out as a number.
      row["number"] = static_cast<int>(item.driveLetter);
      row["kind"] = ItemKind(item);
      row["partition"] = item.partitionNumber;
      row["device"] = item.devicePath;
      row["start"] = item.start;
      row["count"] = item.length;
      row["fsType"] = item.fsType;
      row["fileSystem"] = Utf16ToUtf8(item.fileSystemName);
      row["label"] = Utf16ToUtf8(item.label);
      row["mountPoint"] = Utf16ToUtf8(item.rootPath);
      row["totalBytes"] = item.totalBytes;
      row["usedBytes"] = item.usedBytes;
      row["freeBytes"] = item.freeBytes;
      disk["items"].push_back(row);
    }
    out.push_back(disk);
  }
  std::cout << out.dump(2) << "\n";
}

}  // namespace

int RunDisksCommand(const std::vector<std::string>& attach, bool json) {
  std::string error;
  // A failed attach stops the command before anything is listed; error holds the message.
  if (AttachImages(attach, &error) != kErrorSuccess) {
    std::fprintf(stderr, "pellmoor: %s\n", error.c_str());
    return 1;
  }
  VolumeList list;
  RefreshVolumes(&list);
  // std::map keeps the disks in ascending number order for both printers.
  DiskItems disks;
  VolumeInfo item;
  while (NextVolume(&list, &item)) disks[item.diskNumber].push_back(item);
  if (json)
    PrintJson(disks);
  else
    PrintText(disks);
  return 0;
}

}  // namespace pellmoor::cli
