#pragma once
// The NTFS readers shared by scanning and recovery: geometry from the boot
// sector, the MFT's own runs, record lookup and reading with the fix-up,
// attribute runs (through attribute lists) and resident data. All reads stay
// inside the volume's area.

#include <cstdint>
#include <vector>

#include "fs/ntfs/ntfs_record.h"
#include "fs/ntfs/ntfs_runs.h"
#include "storage/sector_reader.h"

namespace pellmoor {

// Codes of the NTFS readers beside the shared statuses. They stay inside
// fs/ntfs: the engines map them to kErrorFileCorrupt at their interface.
inline constexpr int kNtfsNoFileSignature = -1;
inline constexpr int kNtfsAttributeNotFound = -100;
inline constexpr int kNtfsNoResidentData = -101;

// The readers' own codes become documented statuses at an engine's
// interface: a damaged record is a corrupt file to whoever asked for it.
int InterfaceStatus(int readerStatus);

struct NtfsGeometry {
  uint64_t areaStart = 0;
  uint64_t areaSectors = 0;
  uint32_t sectorSize = 512;
  uint32_t sectorsPerCluster = 0;
  uint32_t recordSectors = 2;
  uint32_t recordBytes = 1024;
  int fixupCount = 2;
  int fixupStride = 512;
  uint64_t mftSector = 0;  // absolute sector of record 0
  uint32_t clusterBytes() const { return sectorsPerCluster * sectorSize; }
};

// Geometry from an NTFS boot sector (at least 512 bytes). False when the
// values lie outside what this engine reads: sectors of 512 to 4,096 bytes,
// 1 to 128 sectors per cluster, an MFT inside the area.
bool NtfsGeometryFromBoot(const uint8_t* boot, std::size_t size, uint64_t areaStart,
                          uint64_t areaSectors, NtfsGeometry* geometry);

class NtfsVolume {
 public:
  NtfsVolume() = default;
  ~NtfsVolume();
  NtfsVolume(const NtfsVolume&) = delete;
  NtfsVolume& operator=(const NtfsVolume&) = delete;

  // Takes over the reader (closed by Close or the destructor).
  void Attach(const NtfsGeometry& geometry, SectorReader reader);
  void Close();
  bool attached() const { return attached_; }
  const NtfsGeometry& geometry() const { return geometry_; }
  // Points the open reader at another volume of the same disk (the deep
  // engine reads many former volumes through one reader).
  void SetGeometry(const NtfsGeometry& geometry) { geometry_ = geometry; }
  const SectorReader& reader() const { return reader_; }

  // Reads count sectors at an absolute sector. kErrorInvalidParameter when any of them lies
  // outside the area, else the reader's status; *got tells whole sectors read.
  // requestBytes as for ReadSectors.
  int ReadArea(uint64_t sector, uint32_t count, uint8_t* buffer, uint32_t* got,
               uint32_t requestBytes = kMaxIoBytes) const;

  // Fills the MFT's own runs from record 0; returns that read's status.
  int LoadMftRuns();
  const std::vector<DataRun>& mftRuns() const { return mftRuns_; }
  void SetMftRuns(std::vector<DataRun> runs) { mftRuns_ = std::move(runs); }

  // Absolute sector of record n, or areaStart when no MFT run holds it.
  uint64_t RecordSector(uint64_t record) const;

  // Reads one record (recordBytes) at an absolute sector and applies the
  // fix-up. 0, kNtfsNoFileSignature without "FILE", or the read's status.
  int ReadRecord(uint64_t sector, std::vector<uint8_t>* record) const;

  // Runs of the first unnamed attribute of that type in the record at
  // sector, gathered through its attribute list when it has one. 0, kNtfsNoFileSignature,
  // kNtfsAttributeNotFound when there is no such attribute, or a read status.
  int ReadAttributeRuns(uint64_t sector, uint32_t type, std::vector<DataRun>* runs) const;

  // The file name of a record whose names moved to extension records, found
  // through its attribute list. False when none can be read.
  bool ReadListedFileName(const AttributeView& list, FileNameInfo* info) const;

  // Real size of the record's unnamed data attribute, resident or not.
  int ReadDataSize(uint64_t sector, uint64_t* size) const;
  // Initialized size of the record's unnamed non-resident data attribute;
  // kErrorInvalidParameter when it is resident or missing.
  int ReadInitializedSize(uint64_t sector, uint64_t* size) const;

  // The value of the record's resident unnamed data attribute. kNtfsNoResidentData when the
  // data is non-resident, missing, or the record has no "FILE"; kErrorInvalidParameter when it
  // would not fit a record.
  int ReadResidentData(uint64_t sector, std::vector<uint8_t>* data) const;

 private:
  int ResolveAttributeList(const AttributeView& list, uint32_t type,
                           std::vector<DataRun>* runs) const;
  int ReadListBytes(const AttributeView& list, std::vector<uint8_t>* bytes) const;

  NtfsGeometry geometry_;
  SectorReader reader_;
  bool attached_ = false;
  std::vector<DataRun> mftRuns_;
};

// Appends the runs of one more extent of an attribute. Each extent's run list
// counts its first cluster from 0, so the first placed run is rebased onto
// the clusters already listed. False (nothing added) when the sums overflow.
bool AppendExtentRuns(const std::vector<DataRun>& extent, std::vector<DataRun>* runs);

}  // namespace pellmoor
