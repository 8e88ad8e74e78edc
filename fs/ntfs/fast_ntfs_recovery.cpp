#include "fs/ntfs/fast_ntfs_recovery.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "engine/file_category.h"
#include "engine/lost_folder_name.h"
#include "fs/ntfs/ntfs_content_check.h"
#include "fs/ntfs/ntfs_file_data.h"
#include "fs/ntfs/ntfs_unwritten_mft.h"
#include "platform/codepage.h"
#include "platform/disk_table.h"
#include "platform/os_error.h"
#include "platform/os_file.h"
#include "signatures/signature_catalogue.h"
#include "storage/area_open.h"

namespace pellmoor {

namespace {

constexpr uint32_t kBootReadBytes = 4096;
constexpr uint64_t kEstimateIntervalMs = 5000;
// Parent chains deeper than any real folder tree are damage; the climb ends.
constexpr uint32_t kMaxClimbDepth = 4096;

}  // namespace

CFastNtfsRecovery::CFastNtfsRecovery() = default;
CFastNtfsRecovery::~CFastNtfsRecovery() = default;

// ---------------------------------------------------------------------------
// Opening

int CFastNtfsRecovery::OpenArea(SectorReader reader, uint64_t bootOffset, uint64_t areaStart,
                                uint64_t areaSectors, char16_t driveLetter) {
  driveLetter_ = driveLetter;
  std::vector<uint8_t> boot(kBootReadBytes);
  uint32_t got = 0;
  if (int status = ReadAt(reader.handle, bootOffset, boot.data(), kBootReadBytes, &got)) {
    CloseReader(&reader.handle);
    return status;
  }
  NtfsGeometry geometry;
  if (!NtfsGeometryFromBoot(boot.data(), boot.size(), areaStart, areaSectors, &geometry)) {
    CloseReader(&reader.handle);
    return kErrorInvalidParameter;
  }
  volume_.Attach(geometry, reader);
  volume_.LoadMftRuns();  // a volume without readable MFT runs simply scans to nothing
  return kErrorSuccess;
}

int CFastNtfsRecovery::OpenDisk(int diskNumber, uint64_t startSector, uint64_t sectorCount,
                                char16_t driveLetter) {
  volume_.Close();
  SectorReader reader;
  // The boot sector is found with the disk's own sector size.
  uint32_t diskSectorBytes = 0;
  if ((openStatus_ = OpenDiskArea(diskNumber, &reader, &diskSectorBytes))) return openStatus_;
  uint64_t bootOffset = 0;
  if (__builtin_mul_overflow(startSector, diskSectorBytes, &bootOffset)) {
    CloseReader(&reader.handle);
    return openStatus_ = kErrorInvalidParameter;
  }
  openStatus_ = OpenArea(reader, bootOffset, startSector, sectorCount, driveLetter);
  return openStatus_;
}

int CFastNtfsRecovery::OpenImage(const char16_t* imagePath, char16_t driveLetter) {
  volume_.Close();
  SectorReader reader;
  if ((openStatus_ = OpenImageArea(imagePath, &reader))) return openStatus_;
  openStatus_ = OpenArea(reader, 0, 0, reader.totalSectors, driveLetter);
  return openStatus_;
}

// ---------------------------------------------------------------------------
// Scanning

int CFastNtfsRecovery::BeginStore(const std::u16string& logName) {
  folderQueue_.clear();
  queued_.clear();
  dropped_.Reset();
  folderDepth_.clear();
  return StartStore(logName);
}

int CFastNtfsRecovery::Scan(const char16_t* savedLogName) {
  if (savedLogName) return BeginStore(savedLogName);
  const std::u16string logName =
      UnusedLogName(FastScanLogName(volume_.geometry().areaStart, LocalTimeNow()));
  // A scan whose log cannot be written would report success and keep nothing.
  if (int status = BeginStore(logName)) return status;
  if (openStatus_ != kErrorSuccess) return openStatus_;
  int status = MftPass();
  if (status == kErrorSuccess) status = FolderPass();
  const int flushed = store()->Flush();
  return status != kErrorSuccess ? status : flushed;
}

int CFastNtfsRecovery::ReportScanProgress(int percent) {
  if (progressScale() == 100) {
    const uint64_t now = TickMs();
    if (now - lastEstimateMs_ >= kEstimateIntervalMs) {
      lastEstimateMs_ = now;
      const uint64_t seconds = std::max<uint64_t>(1, (now - scanStartMs_) / 1000);
      const uint64_t sectorSize = volume_.geometry().sectorSize;
      const uint64_t speed = std::max<uint64_t>(1, sectorsDone_ * sectorSize / seconds);
      const uint64_t left = sectorsTotal_ > sectorsDone_ ? sectorsTotal_ - sectorsDone_ : 0;
      secondsLeft_ = static_cast<int>(std::min<uint64_t>(left * sectorSize / speed, INT32_MAX));
    }
  }
  return CStoreBackedRecovery::ReportScanProgress(percent, secondsLeft_);
}

int CFastNtfsRecovery::MftPass() {
  const NtfsGeometry& g = volume_.geometry();
  const std::vector<PlacedRun> runs = PlaceRuns(volume_.mftRuns());
  sectorsTotal_ = 0;
  for (const PlacedRun& run : runs) {
    uint64_t sectors = 0;
    if (__builtin_mul_overflow(run.length, g.sectorsPerCluster, &sectors) ||
        __builtin_add_overflow(sectorsTotal_, sectors, &sectorsTotal_))
      sectorsTotal_ = UINT64_MAX;
  }
  sectorsDone_ = 0;
  secondsLeft_ = -1;
  scanStartMs_ = lastEstimateMs_ = TickMs();
  // The MFT is read in steps of whole records, up to one 4 MiB request each;
  // a small MFT needs no more than itself.
  uint64_t stepBytes = kMaxTableIoBytes / g.recordBytes * g.recordBytes;
  if (sectorsTotal_ <= stepBytes / g.sectorSize) stepBytes = sectorsTotal_ * g.sectorSize;
  chunk_.assign(std::max<uint64_t>(stepBytes, g.recordBytes), 0);
  const uint32_t stepSectors = static_cast<uint32_t>(chunk_.size() / g.sectorSize);
  if (stepSectors < g.recordSectors) return kErrorInvalidParameter;

  uint64_t nextRecord = 0;  // number of the first record of the current step
  // The MFT lies inside the volume, so a run list that claims more sectors
  // than the volume holds is damaged: reading stops there instead of reading
  // the same clusters over and over.
  uint64_t budget = g.areaSectors;
  for (const PlacedRun& run : runs) {
    if (budget == 0) break;
    uint64_t runSectors = 0;
    if (__builtin_mul_overflow(run.length, g.sectorsPerCluster, &runSectors)) break;
    uint64_t first = 0;
    const bool placeable =
        !run.sparse && run.start >= 0 &&
        !__builtin_mul_overflow(static_cast<uint64_t>(run.start), g.sectorsPerCluster, &first) &&
        first < g.areaSectors;
    if (!placeable) {
      // A hole in the MFT holds no records; only the numbering moves on.
      nextRecord += runSectors / g.recordSectors;
      sectorsDone_ += runSectors;
      continue;
    }
    // Runs that reach past the volume are read up to its end.
    runSectors = std::min({runSectors, g.areaSectors - first, budget});
    budget -= runSectors;
    for (uint64_t done = 0; done < runSectors;) {
      const auto step = static_cast<uint32_t>(std::min<uint64_t>(stepSectors, runSectors - done));
      uint32_t got = 0;
      const int status =
          volume_.ReadArea(g.areaStart + first + done, step, chunk_.data(), &got, kMaxTableIoBytes);
      if (status != kErrorSuccess) return status;
      const uint32_t records = got / g.recordSectors;
      for (uint32_t i = 0; i < records; ++i) {
        // Bounds checks keep damaged records harmless; running out of memory
        // on one record must not end the scan either.
        try {
          ProcessFileRecord(chunk_.data() + static_cast<std::size_t>(i) * g.recordBytes,
                            g.recordBytes, 0, static_cast<uint32_t>(nextRecord + i));
        } catch (const std::exception&) {
          dropped_.Count();
        }
      }
      nextRecord += step / g.recordSectors;
      done += step;
      sectorsDone_ += step;
      const int percent =
          sectorsTotal_ ? static_cast<int>(std::min<uint64_t>(100, sectorsDone_ * 100 / sectorsTotal_)) : 100;
      if (int answer = ReportScanProgress(percent)) return answer;
    }
  }
  return kErrorSuccess;
}

int CFastNtfsRecovery::FolderPass() {
  const NtfsGeometry& g = volume_.geometry();
  std::vector<uint8_t> record(g.recordBytes);
  // The queue grows while it is walked: each folder's own parents join it.
  for (std::size_t i = 0; i < folderQueue_.size(); ++i) {
    const uint32_t number = folderQueue_[i];
    std::fill(record.begin(), record.end(), 0);
    uint32_t got = 0;
    // An unreadable folder leaves zeros, so it still turns into a lost
    // folder: its children are listed under its number.
    volume_.ReadArea(volume_.RecordSector(number), g.recordSectors, record.data(), &got);
    try {
      ProcessFileRecord(record.data(), record.size(), 1, number);
    } catch (const std::exception&) {
      dropped_.Count();
    }
  }
  return ReportScanProgress(100);
}

void CFastNtfsRecovery::QueueFolder(uint32_t record) {
  if (queued_.insert(record).second) folderQueue_.push_back(record);
}

uint32_t CFastNtfsRecovery::ClimbParents(uint32_t parent) {
  uint32_t depth = 0;
  std::unordered_set<uint32_t> visited;
  std::vector<uint32_t> climbed;
  std::vector<uint8_t> record;
  uint32_t current = parent;
  // A chain that ends at the root or at a folder that cannot be read ends the
  // same way from any folder on it, so its depths are kept; one that ends in
  // a loop or at the depth limit depends on where the climb began.
  bool keep = true;
  while (current != kRootFolderRecord) {
    if (const auto known = folderDepth_.find(current); known != folderDepth_.end()) {
      depth += known->second;
      break;
    }
    if (depth >= kMaxClimbDepth || !visited.insert(current).second) {  // a loop in the chain ends here
      keep = false;
      break;
    }
    QueueFolder(current);
    climbed.push_back(current);
    ++depth;
    if (volume_.ReadRecord(volume_.RecordSector(current), &record) != kErrorSuccess) break;
    ParsedFileRecord parsed;
    if (!ParseFileRecord(record.data(), record.size(), &parsed)) break;
    if (!parsed.hasName && parsed.hasAttributeList)
      parsed.hasName = volume_.ReadListedFileName(parsed.attributeList, &parsed.name);
    if (!(parsed.header.flags & kRecordDirectory) || !parsed.hasName) break;
    if (visited.count(parsed.name.parent)) {
      keep = false;
      break;
    }
    current = parsed.name.parent;
  }
  if (depth > kMaxClimbDepth) return kMaxClimbDepth;
  if (keep) {
    for (std::size_t i = 0; i < climbed.size(); ++i)
      folderDepth_.emplace(climbed[i], depth - static_cast<uint32_t>(i));
  }
  return depth;
}

void CFastNtfsRecovery::WriteLostFolder(uint32_t record) {
  ScanResultStore* store = this->store();
  if (!store) return;
  FileEntryRecord* entry = store->AppendRecord();
  std::memset(entry, 0, sizeof(*entry));
  entry->driveLetter = driveLetter_;
  entry->sourceKind = kSourceNtfsQuick;
  entry->isFolder = 1;
  entry->contentState = kContentNotChecked;
  entry->clusterBytes = 0xFFFFFFFF;
  entry->recordIndex = store->recordCount();
  entry->entryKey = record;
  entry->areaStart = volume_.geometry().areaStart;
  SetNameField(entry->name, LostFolderName(record));
  store->AddRelation(MakeFolderKey(kRootFolderRecord, 0), entry->recordIndex, record, entry->name);
}

int CFastNtfsRecovery::ProcessFileRecord(uint8_t* record, std::size_t size, int pass,
                                         uint32_t recordNumber) {
  const NtfsGeometry& g = volume_.geometry();
  ScanResultStore* store = this->store();
  if (!store || size < 48) return kNtfsNoFileSignature;
  size = std::min<std::size_t>(size, g.recordBytes);
  RecordHeader header;
  ReadRecordHeader(record, size, &header);
  if (pass == 0 && header.flags != 0) return kErrorSuccess;
  const bool lost = pass == 1 && !(header.flags & kRecordDirectory);
  const bool readable = HasFileSignature(record, size) &&
                        ApplyFixup(record, size, g.fixupCount, g.fixupStride);
  if (!readable) {
    // Children refer to this folder by number: in the folder pass it stays
    // listable as a lost folder whatever its record holds now.
    if (pass == 1) WriteLostFolder(recordNumber);
    return kNtfsNoFileSignature;
  }
  ParsedFileRecord parsed;
  ParseFileRecord(record, size, &parsed);
  // An extension record carries attributes of another file's record, which
  // is listed on its own.
  if (pass == 0 && parsed.header.baseRecord != 0) return kErrorSuccess;
  if (lost) {
    WriteLostFolder(recordNumber);
    return kErrorSuccess;
  }
  if (recordNumber <= kLastSystemRecord) return kErrorSuccess;
  // Names can move to extension records; the attribute list says where.
  if (!parsed.hasName && parsed.hasAttributeList)
    parsed.hasName = volume_.ReadListedFileName(parsed.attributeList, &parsed.name);
  if (!parsed.hasName) return kErrorSuccess;

  FileEntryRecord* entry = store->AppendRecord();
  std::memset(entry, 0, sizeof(*entry));
  entry->driveLetter = driveLetter_;
  entry->sourceKind = kSourceNtfsQuick;
  entry->isFolder = pass == 1 ? 1 : 0;
  entry->deleted = (header.flags & kRecordInUse) ? 0 : 1;
  entry->contentState = kContentNotChecked;
  entry->recordIndex = store->recordCount();
  entry->entryKey = recordNumber;
  entry->clusterBytes = g.clusterBytes();
  entry->created = parsed.name.created;
  entry->accessed = parsed.name.accessed;
  entry->modified = parsed.name.modified;
  entry->size = parsed.hasData ? parsed.dataSize : parsed.name.realSize;
  entry->dataBase = 0;
  entry->metaSector = volume_.RecordSector(recordNumber);
  entry->areaStart = g.areaStart;
  const std::string name = NameToUtf8(parsed.name.name, kRecordNameBytes - 1);
  std::memcpy(entry->name, name.data(), name.size());
  entry->name[name.size()] = 0;

  const uint32_t depth = ClimbParents(parsed.name.parent);
  store->AddRelation(MakeFolderKey(parsed.name.parent, depth), entry->recordIndex, recordNumber,
                      pass == 1 ? entry->name : nullptr);
  if (pass == 0) entry->contentState = CheckContent(*entry, record, size);
  return kErrorSuccess;
}

ContentState CFastNtfsRecovery::CheckContent(const FileEntryRecord& entry, const uint8_t* record,
                                             std::size_t size) {
  const NtfsGeometry& g = volume_.geometry();
  NtfsContentPlace place;
  place.reader = &volume_.reader();
  place.sectorSize = g.sectorSize;
  place.sectorsPerCluster = g.sectorsPerCluster;
  place.volumeStart = g.areaStart;
  place.endSector = g.areaStart + g.areaSectors;
  place.runsThroughList = [&](std::vector<DataRun>* runs) {
    volume_.ReadAttributeRuns(entry.metaSector, kAttrData, runs);
  };
  return CheckNtfsContent(place, ExtensionOf(RecordName(entry)), record, size);
}

// ---------------------------------------------------------------------------
// Listing

FolderKey CFastNtfsRecovery::FolderKeyOf(const FileEntryRecord* folder, int depth) const {
  return folder ? MakeFolderKey(folder->entryKey, static_cast<uint32_t>(depth))
                : MakeFolderKey(kRootFolderRecord, 0);
}

// ---------------------------------------------------------------------------
// Allocation bitmap

int CFastNtfsRecovery::LoadAllocationBitmap() {
  const NtfsGeometry& g = volume_.geometry();
  if (!volume_.attached()) return openStatus_ ? openStatus_ : kErrorInvalidHandle;
  bitmap_ = AllocationBitmap{};
  const uint64_t sector = volume_.RecordSector(6);
  std::vector<DataRun> runs;
  if (int status = volume_.ReadAttributeRuns(sector, kAttrData, &runs)) return InterfaceStatus(status);
  uint64_t validBytes = 0;
  if (int status = volume_.ReadDataSize(sector, &validBytes)) return InterfaceStatus(status);
  // One bit per cluster of the area, whole clusters: anything the runs claim
  // beyond that describes no cluster and is not read.
  const uint64_t areaClusters = g.areaSectors / g.sectorsPerCluster + 1;
  const uint64_t needed = (areaClusters + 7) / 8;
  const uint64_t cap = (needed + g.clusterBytes() - 1) / g.clusterBytes() * g.clusterBytes();
  uint64_t claimed = 0;
  if (__builtin_mul_overflow(TotalClusters(runs), g.clusterBytes(), &claimed)) claimed = UINT64_MAX;
  const uint64_t bytes = std::min(claimed, cap);
  bitmap_.bits.assign(bytes, 0);
  bitmap_.validBytes = std::min(validBytes, bytes);
  uint64_t filled = 0;
  const int status = CopyRunData(volume_, runs, bytes, [&](const uint8_t* data, uint32_t n) {
    std::memcpy(bitmap_.bits.data() + filled, data, n);
    filled += n;
    return 0;
  });
  if (status != kErrorSuccess) {
    bitmap_ = AllocationBitmap{};
    return status;
  }
  // What the MFT holds past its initialized size is no record of this
  // volume: the deep scan reads it as free space.
  uint64_t initialized = 0;
  if (volume_.ReadInitializedSize(volume_.RecordSector(0), &initialized) == kErrorSuccess)
    FreeUnwrittenMftClusters(volume_.mftRuns(), initialized, g.clusterBytes(), &bitmap_);
  return kErrorSuccess;
}

int CFastNtfsRecovery::NextFreeRange(uint64_t* sector, uint64_t* sectorCount) {
  if (!sector || !sectorCount) return kFreeRangeAnswered;
  NextFreeRangeInBitmap(bitmap_, volume_.geometry().sectorsPerCluster,
                        volume_.geometry().areaSectors, sector, sectorCount);
  return kFreeRangeAnswered;
}

// ---------------------------------------------------------------------------
// Copying one entry's data

int CFastNtfsRecovery::CopyEntryData(const FileEntryRecord& entry, uint64_t byteLimit,
                                     const DataSink& sink) {
  std::vector<uint8_t> resident;
  const int residentStatus = volume_.ReadResidentData(entry.metaSector, &resident);
  if (residentStatus == kErrorSuccess) {
    const auto bytes = static_cast<uint32_t>(std::min<uint64_t>(resident.size(), byteLimit));
    return bytes ? sink(resident.data(), bytes) : kErrorSuccess;
  }
  if (residentStatus != kNtfsNoResidentData) return InterfaceStatus(residentStatus);
  std::vector<DataRun> runs;
  if (int status = volume_.ReadAttributeRuns(entry.metaSector, kAttrData, &runs))
    return InterfaceStatus(status);
  return CopyRunData(volume_, runs, byteLimit, sink);
}

}  // namespace pellmoor
