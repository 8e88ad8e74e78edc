#include "fs/ntfs/professional_ntfs_recovery.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>
#include <span>
#include <strings.h>
#include <unordered_set>

#include "engine/boot_sector.h"
#include "engine/file_category.h"
#include "engine/lost_folder_name.h"
#include "engine/scan_history.h"
#include "fs/ntfs/ntfs_content_check.h"
#include "fs/ntfs/ntfs_record.h"
#include "platform/codepage.h"
#include "platform/endian.h"
#include "platform/os_error.h"
#include "platform/os_file.h"
#include "signatures/signature_catalogue.h"
#include "storage/area_open.h"

namespace pellmoor {

namespace {

constexpr uint32_t kBootReadBytes = 4096;
// Parent chains deeper than any real folder tree are damage; the climb ends.
constexpr uint32_t kMaxClimbDepth = 4096;
// More former MFTs than any disk holds would only slow every lookup down.
constexpr std::size_t kMaxMfts = 64;
// What one stored entry, queued folder or MFT costs in memory, with the
// containers' own overhead: the store keeps a relation per entry and a name
// per folder; the queue keeps a set node besides the entry.
constexpr uint64_t kStoredFileBytes = 64;
constexpr uint64_t kStoredFolderBytes = kStoredFileBytes + sizeof(FolderInfoRecord);
constexpr uint64_t kQueuedFolderBytes = sizeof(PendingFolder) + 48;
constexpr uint64_t kMftBytes = 128;
// Folder records read while climbing, kept so that the files of one folder
// do not read it again; emptied when full.
constexpr std::size_t kMaxCachedFolders = 1u << 18;
// Stands for "the climb ends here" in that cache (no record number is this).
constexpr uint32_t kNoParent = 0xFFFFFFFF;
// Header fields of a file record.
constexpr std::size_t kNonResidentFirstVcnOffset = 16;
constexpr std::size_t kNonResidentAllocatedOffset = 40;
constexpr std::size_t kNonResidentHeaderBytes = 48;
// Valid cluster sizes in sectors: powers of two up to this.
constexpr uint32_t kMaxSectorsPerCluster = 128;

bool IsClusterSize(uint64_t sectorsPerCluster) {
  return sectorsPerCluster != 0 && sectorsPerCluster <= kMaxSectorsPerCluster &&
         (sectorsPerCluster & (sectorsPerCluster - 1)) == 0;
}

// The walk limit of a fixed-up record: its bytes in use.
std::size_t WalkLimit(const uint8_t* record, std::size_t size) {
  RecordHeader header;
  if (!ReadRecordHeader(record, size, &header)) return 0;
  return std::min<std::size_t>(size, header.bytesInUse);
}

// The first unnamed data attribute; false when there is none before an
// attribute list or the end.
bool FirstDataAttribute(const uint8_t* record, std::size_t size, AttributeView* data,
                        bool* sawList) {
  AttributeWalker walker(record, WalkLimit(record, size));
  AttributeView attribute;
  while (walker.Next(&attribute)) {
    if (attribute.type == kAttrAttributeList) *sawList = true;
    if (attribute.type == kAttrData && attribute.nameLength == 0) {
      *data = attribute;
      return true;
    }
  }
  return false;
}

}  // namespace

std::u16string ProNtfsScanLogName(uint64_t areaStart, const std::tm& t) {
  char text[96];
  std::snprintf(text, sizeof(text), "Pro_Ntfs_%lld_%d%d%d%d%2d", static_cast<long long>(areaStart),
                t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min);
  return Utf8ToUtf16(text);
}

uint32_t DefaultSectorsPerCluster(uint32_t sectorSize, uint64_t sectors) {
  const double k = sectorSize >= 512 ? sectorSize / 512.0 : 1.0;
  const double mib = static_cast<double>(sectors) * sectorSize / 1048576.0;
  if (mib <= 7.0 * k) return 8;
  if (mib <= 512.0 * k) return 1;
  if (mib <= 1024.0 * k) return 2;
  if (mib <= 2048.0 * k) return 4;
  return 8;
}

CProfessionalNtfsRecovery::CProfessionalNtfsRecovery() = default;
CProfessionalNtfsRecovery::~CProfessionalNtfsRecovery() = default;

// ---------------------------------------------------------------------------
// Opening

int CProfessionalNtfsRecovery::OpenArea(SectorReader reader, uint64_t areaStart,
                                        uint64_t areaSectors, uint32_t sectorSize,
                                        char16_t driveLetter) {
  driveLetter_ = driveLetter;
  areaStart_ = areaStart;
  areaSectors_ = areaSectors;
  sectorSize_ = sectorSize;
  recordSectors_ = sectorSize == 512 ? 2 : 1;
  recordBytes_ = sectorSize * recordSectors_;
  fixupCount_ = sectorSize == 512 ? 2 : 1;
  fixupStride_ = static_cast<int>(sectorSize);
  sectorsPerCluster_ = DefaultSectorsPerCluster(sectorSize, areaSectors);
  NtfsGeometry g;
  g.areaStart = areaStart;
  g.areaSectors = areaSectors;
  g.sectorSize = sectorSize;
  g.sectorsPerCluster = sectorsPerCluster_;
  g.recordSectors = recordSectors_;
  g.recordBytes = recordBytes_;
  g.fixupCount = fixupCount_;
  g.fixupStride = fixupStride_;
  disk_.Attach(g, reader);
  SeedFromBootSector();
  return kErrorSuccess;
}

void CProfessionalNtfsRecovery::SeedFromBootSector() {
  mftMap_.clear();
  std::vector<uint8_t> boot(kBootReadBytes);
  uint32_t got = 0;
  SelectVolume({areaStart_, sectorsPerCluster_, nullptr, false});
  disk_.ReadArea(areaStart_, kBootReadBytes / sectorSize_, boot.data(), &got);
  if (got == 0 || !IsNtfsBootSector(std::span<const uint8_t>(boot.data(), kBootSectorBytes))) return;
  NtfsGeometry g = disk_.geometry();
  NtfsGeometry found;
  if (!NtfsGeometryFromBoot(boot.data(), boot.size(), areaStart_, areaSectors_, &found)) return;
  // The boot sector's cluster size is a better first guess than the area's size.
  sectorsPerCluster_ = found.sectorsPerCluster;
  g.sectorsPerCluster = found.sectorsPerCluster;
  g.mftSector = found.mftSector;
  disk_.SetGeometry(g);
  if (disk_.LoadMftRuns() != kErrorSuccess || disk_.mftRuns().empty()) return;
  budget_.Hold(kMftBytes + disk_.mftRuns().size() * sizeof(DataRun));
  mftMap_[found.mftSector] = {found.sectorsPerCluster,
                              std::make_shared<const std::vector<DataRun>>(disk_.mftRuns())};
}

int CProfessionalNtfsRecovery::OpenDisk(int diskNumber, uint64_t startSector,
                                        uint64_t sectorCount, char16_t driveLetter) {
  disk_.Close();
  SectorReader reader;
  uint32_t sectorSize = 0;
  if ((openStatus_ = OpenDiskArea(diskNumber, &reader, &sectorSize))) return openStatus_;
  openStatus_ = OpenArea(reader, startSector, sectorCount, sectorSize, driveLetter);
  return openStatus_;
}

int CProfessionalNtfsRecovery::OpenImage(const char16_t* imagePath, char16_t driveLetter) {
  disk_.Close();
  SectorReader reader;
  if ((openStatus_ = OpenImageArea(imagePath, &reader))) return openStatus_;
  openStatus_ = OpenArea(reader, 0, reader.totalSectors, 512, driveLetter);
  return openStatus_;
}

int CProfessionalNtfsRecovery::Scan(const char16_t*) { return kErrorSuccess; }
int CProfessionalNtfsRecovery::NextFreeRange(uint64_t*, uint64_t* sectorCount) {
  return AnswerNoFreeRange(sectorCount);
}
int CProfessionalNtfsRecovery::LoadAllocationBitmap() { return kErrorSuccess; }

// ---------------------------------------------------------------------------
// Reading through one volume

void CProfessionalNtfsRecovery::SelectVolume(const DeepPlacement& placement) {
  NtfsGeometry g = disk_.geometry();
  const uint64_t deviceSectors = disk_.reader().totalSectors;
  g.areaStart = placement.volumeStart;
  g.areaSectors = deviceSectors > placement.volumeStart ? deviceSectors - placement.volumeStart : 0;
  g.sectorsPerCluster = IsClusterSize(placement.sectorsPerCluster) ? placement.sectorsPerCluster : 1;
  disk_.SetGeometry(g);
  std::vector<DataRun> runs;
  if (placement.runs) runs = *placement.runs;
  // The readers know no open-ended run: it becomes one that reaches the end.
  if (!runs.empty() && runs.back().length == 0) runs.back().length = g.areaSectors / g.sectorsPerCluster + 1;
  disk_.SetMftRuns(std::move(runs));
}

int CProfessionalNtfsRecovery::ReadRawRecord(uint64_t sector, std::vector<uint8_t>* record) const {
  record->assign(recordBytes_, 0);
  uint32_t got = 0;
  const int status = disk_.ReadArea(sector, recordSectors_, record->data(), &got);
  if (status != kErrorSuccess) return status;
  return got == recordSectors_ ? kErrorSuccess : kErrorReadFault;
}

bool CProfessionalNtfsRecovery::WithinBudget(uint64_t moreBytes) {
  return budget_.Draw(moreBytes);
}

// ---------------------------------------------------------------------------
// The deep scan

int CProfessionalNtfsRecovery::BeginNtfsDeepScan(const char16_t* logName) {
  pendingFolders_.clear();
  pendingNumbers_.clear();
  recordsOverBudget_ = 0;
  dropped_.Reset();
  budget_.ReturnAll();
  folderParents_.clear();
  for (const auto& [sector, mft] : mftMap_) budget_.Hold(kMftBytes + mft.runs->size() * sizeof(DataRun));
  const std::u16string saved = logName ? std::u16string(logName) : std::u16string();
  // A new scan never mixes its entries with a log of the same name left by
  // an earlier one (names tell the minute only).
  const int status = StartStore(
      saved.empty() ? UnusedLogName(ProNtfsScanLogName(areaStart_, LocalTimeNow())) : saved);
  if (status != kErrorSuccess) DropStore();
  return status;
}

int CProfessionalNtfsRecovery::ProcessFoundRecord(uint8_t* record, std::size_t size,
                                                  uint64_t sector, int pass,
                                                  uint32_t recordNumber) {
  return ProcessRecord(record, size, sector, pass, recordNumber, nullptr);
}

int CProfessionalNtfsRecovery::ProcessRecord(uint8_t* record, std::size_t size, uint64_t sector,
                                             int pass, uint32_t n, const DeepPlacement* known) {
  if (!store() || !disk_.attached() || !record) return kNtfsNoFileSignature;
  if (pass != kDeepPassFiles && pass != kDeepPassFolders) return kErrorInvalidParameter;
  if (size < recordBytes_) return kErrorInvalidParameter;
  size = recordBytes_;
  const bool folderPass = pass == kDeepPassFolders;
  RecordHeader header;
  ReadRecordHeader(record, size, &header);
  if (!folderPass && (header.flags & kRecordDirectory)) return kErrorSuccess;
  // Where the folder pass looked for this folder; files are placed below,
  // once their own clusters have told the cluster size.
  const DeepPlacement placement =
      known ? *known : folderPass ? LocateVolumeStart(sector, n) : DeepPlacement{};
  if (!HasFileSignature(record, size)) {
    // Children refer to the folder by number: it stays listable as lost.
    if (folderPass) WriteLostFolder(n, sector, placement);
    return kNtfsNoFileSignature;
  }
  const bool fixed = ApplyFixup(record, size, fixupCount_, fixupStride_);
  const bool consistent = fixed && header.bytesInUse <= recordBytes_ &&
                          header.firstAttribute <= recordBytes_ &&
                          header.firstAttribute <= header.bytesInUse;
  if (!consistent) {
    if (folderPass) WriteLostFolder(n, sector, placement);
    return kErrorInvalidParameter;
  }
  // In the folder pass the slot must still hold that folder: a file, an
  // extension record or another record number means its record was reused.
  const bool lost = folderPass && (!(header.flags & kRecordDirectory) || header.baseRecord != 0 ||
                                   header.recordNumber != n);
  if (lost) {
    WriteLostFolder(n, sector, placement);
    return kErrorSuccess;
  }
  // An extension record carries attributes of another file's record.
  if (header.baseRecord != 0) return kErrorSuccess;
  ParsedFileRecord parsed;
  ParseFileRecord(record, size, &parsed);
  const uint32_t number = header.recordNumber;
  if (number == 0) {
    if (parsed.hasName && strcasecmp(NameToUtf8(parsed.name.name, 8).c_str(), "$MFT") == 0)
      RegisterMft(record, sector);
    return kErrorSuccess;
  }
  if (number <= kLastSystemRecord) return kErrorSuccess;
  DeepPlacement where = placement;
  if (!folderPass) {
    // This record's own clusters tell the cluster size of records that no
    // known MFT places; a known MFT keeps the size it was found with.
    const uint32_t own = InferSectorsPerCluster(record, size);
    where = LocateVolumeStart(sector, number);
    // Unless the record's clusters tell another size: then an earlier volume
    // of that cluster size left it where a later MFT grew (made anew over
    // it), and its data and parents are read as that volume's.
    if (where.matched && own != 0 && own != where.sectorsPerCluster)
      where = FallbackPlacement(sector, static_cast<uint64_t>(number) * recordSectors_,
                                where.volumeStart, own);
  }
  if (!parsed.hasName && parsed.hasAttributeList) {
    SelectVolume(where);
    parsed.hasName = disk_.ReadListedFileName(parsed.attributeList, &parsed.name);
  }
  if (!parsed.hasName) return kErrorSuccess;
  if (!WithinBudget(folderPass ? kStoredFolderBytes : kStoredFileBytes)) {
    ++recordsOverBudget_;
    return kErrorSuccess;
  }

  FileEntryRecord entry;
  std::memset(&entry, 0, sizeof(entry));
  entry.driveLetter = driveLetter_;
  entry.sourceKind = kSourceNtfsDeep;
  entry.isFolder = folderPass ? 1 : 0;
  entry.deleted = (header.flags & kRecordInUse) ? 0 : 1;
  entry.contentState = kContentNotChecked;
  entry.entryKey = number;
  entry.created = parsed.name.created;
  entry.accessed = parsed.name.accessed;
  entry.modified = parsed.name.modified;
  entry.size = parsed.hasData ? parsed.dataSize : parsed.name.realSize;
  entry.metaSector = sector;
  const std::string name = NameToUtf8(parsed.name.name, kRecordNameBytes - 1);
  std::memcpy(entry.name, name.data(), name.size());

  entry.clusterBytes = where.sectorsPerCluster * sectorSize_;
  entry.areaStart = where.volumeStart;
  uint32_t depth = 0;
  ClimbDeepParents(parsed.name.parent, where, &depth);
  if (!folderPass) entry.contentState = CheckContent(entry, record, size);

  FileEntryRecord* stored = store()->AppendRecord();
  *stored = entry;
  stored->recordIndex = store()->recordCount();
  store()->AddRelation(MakeFolderKey(parsed.name.parent, depth), stored->recordIndex, number,
                      folderPass ? stored->name : nullptr);
  return kErrorSuccess;
}

void CProfessionalNtfsRecovery::RegisterMft(const uint8_t* record, uint64_t sector) {
  AttributeView data;
  bool sawList = false;
  if (!FirstDataAttribute(record, recordBytes_, &data, &sawList)) return;
  std::vector<DataRun> runs;
  if (!NonResidentRuns(data, &runs) || runs.empty() || runs[0].sparse || runs[0].delta < 0) return;
  const uint64_t allocated =
      data.length >= kNonResidentHeaderBytes ? Le64(data.bytes() + kNonResidentAllocatedOffset) : 0;
  // The allocation over the clusters listed tells the cluster size.
  auto clusterSizeOf = [&](const std::vector<DataRun>& listed, uint32_t fallback) {
    const uint64_t clusters = TotalClusters(listed);
    const uint64_t q = clusters ? allocated / sectorSize_ / clusters : 0;
    return IsClusterSize(q) ? static_cast<uint32_t>(q) : fallback;
  };
  uint32_t perCluster = sectorsPerCluster_;
  if (sawList) {
    // A very fragmented MFT lists its further extents in records that its
    // first extent holds: read them through the first extent.
    uint64_t firstSectors = 0;
    if (__builtin_mul_overflow(static_cast<uint64_t>(runs[0].delta), perCluster, &firstSectors) ||
        firstSectors > sector)
      return;
    SelectVolume({sector - firstSectors, perCluster,
                  std::make_shared<const std::vector<DataRun>>(runs), true});
    std::vector<DataRun> listed;
    if (disk_.ReadAttributeRuns(sector, kAttrData, &listed) == kErrorSuccess &&
        TotalClusters(listed) > TotalClusters(runs))
      runs = std::move(listed);
  }
  perCluster = clusterSizeOf(runs, perCluster);
  auto existing = mftMap_.find(sector);
  if (existing == mftMap_.end() && mftMap_.size() >= kMaxMfts) return;
  const uint64_t bytes = kMftBytes + runs.size() * sizeof(DataRun);
  if (existing == mftMap_.end() && !WithinBudget(bytes)) return;
  mftMap_[sector] = {perCluster, std::make_shared<const std::vector<DataRun>>(std::move(runs))};
}

uint32_t CProfessionalNtfsRecovery::InferSectorsPerCluster(const uint8_t* record, std::size_t size) {
  AttributeWalker walker(record, WalkLimit(record, size));
  AttributeView attribute;
  while (walker.Next(&attribute)) {
    if (attribute.type == kAttrAttributeList) return 0;
    if (attribute.type != kAttrData) continue;
    if (!attribute.nonResident || attribute.length < kNonResidentHeaderBytes) return 0;
    // A later extent's runs cover only part of the allocation.
    if (Le64(attribute.bytes() + kNonResidentFirstVcnOffset) != 0) return 0;
    std::vector<DataRun> runs;
    if (!NonResidentRuns(attribute, &runs) || runs.empty()) return 0;
    const uint64_t clusters = TotalClusters(runs);
    if (clusters == 0) return 0;
    const uint64_t q = Le64(attribute.bytes() + kNonResidentAllocatedOffset) / sectorSize_ / clusters;
    if (!IsClusterSize(q)) return 0;
    sectorsPerCluster_ = static_cast<uint32_t>(q);
    return sectorsPerCluster_;
  }
  return 0;
}

DeepPlacement CProfessionalNtfsRecovery::LocateVolumeStart(uint64_t sector,
                                                           uint32_t recordNumber) const {
  const uint64_t offset = static_cast<uint64_t>(recordNumber) * recordSectors_;
  DeepPlacement placement;
  for (const auto& [mftSector, mft] : mftMap_)
    if (MatchMft(mftSector, mft, sector, offset, &placement)) return placement;
  return FallbackPlacement(sector, offset, areaStart_, sectorsPerCluster_);
}

void CProfessionalNtfsRecovery::QueueFolder(uint32_t recordNumber, const DeepPlacement& placement) {
  if (pendingNumbers_.count(recordNumber) || !WithinBudget(kQueuedFolderBytes)) return;
  pendingNumbers_.insert(recordNumber);
  pendingFolders_.push_back({recordNumber, placement});
}

int CProfessionalNtfsRecovery::ParentOfFolderAt(uint64_t sector, uint32_t recordNumber,
                                                uint32_t* parent) {
  const auto cached = folderParents_.find(sector);
  if (cached != folderParents_.end() && cached->second.recordNumber == recordNumber) {
    *parent = cached->second.parent;
    return kErrorSuccess;
  }
  *parent = kNoParent;
  std::vector<uint8_t>& record = climbRecord_;
  if (int status = ReadRawRecord(sector, &record)) return status;
  ParsedFileRecord parsed;
  if (HasFileSignature(record.data(), record.size()) &&
      ApplyFixup(record.data(), record.size(), fixupCount_, fixupStride_) &&
      ParseFileRecord(record.data(), record.size(), &parsed)) {
    const RecordHeader& header = parsed.header;
    const bool folder = (header.flags & kRecordDirectory) && header.recordNumber == recordNumber &&
                        header.baseRecord == 0 && header.bytesInUse <= recordBytes_ &&
                        header.firstAttribute <= header.bytesInUse;
    if (folder && !parsed.hasName && parsed.hasAttributeList)
      parsed.hasName = disk_.ReadListedFileName(parsed.attributeList, &parsed.name);
    if (folder && parsed.hasName) *parent = parsed.name.parent;
  }
  // Files of one folder climb the same records: each is read once.
  if (folderParents_.size() >= kMaxCachedFolders) folderParents_.clear();
  folderParents_[sector] = {recordNumber, *parent};
  return kErrorSuccess;
}

int CProfessionalNtfsRecovery::ClimbDeepParents(uint32_t parent, const DeepPlacement& placement,
                                                uint32_t* depth) {
  *depth = 0;
  std::vector<uint32_t>& visited = climbVisited_;
  visited.clear();
  SelectVolume(placement);
  uint32_t current = parent;
  while (current != kRootFolderRecord && *depth < kMaxClimbDepth) {
    // Chains are short: a linear look-up beats a set here.
    if (std::find(visited.begin(), visited.end(), current) != visited.end()) break;
    visited.push_back(current);
    QueueFolder(current, placement);
    ++*depth;
    uint64_t sector = 0;
    if (!placement.runs ||
        !MapRecordSector(*placement.runs, placement.volumeStart, placement.sectorsPerCluster,
                         static_cast<uint64_t>(current) * recordSectors_, &sector))
      break;
    uint32_t next = kNoParent;
    if (int status = ParentOfFolderAt(sector, current, &next)) return status;
    if (next == kNoParent || std::find(visited.begin(), visited.end(), next) != visited.end()) break;
    current = next;
  }
  return kErrorSuccess;
}

void CProfessionalNtfsRecovery::WriteLostFolder(uint32_t recordNumber, uint64_t sector,
                                                const DeepPlacement& placement) {
  if (!store() || !WithinBudget(kStoredFolderBytes)) {
    ++recordsOverBudget_;
    return;
  }
  FileEntryRecord* entry = store()->AppendRecord();
  std::memset(entry, 0, sizeof(*entry));
  entry->driveLetter = driveLetter_;
  entry->sourceKind = kSourceNtfsDeep;
  entry->isFolder = 1;
  entry->contentState = kContentNotChecked;
  entry->clusterBytes = placement.sectorsPerCluster * sectorSize_;
  entry->recordIndex = store()->recordCount();
  entry->entryKey = recordNumber;
  entry->metaSector = sector;
  entry->areaStart = placement.volumeStart;
  SetNameField(entry->name, LostFolderName(recordNumber));
  store()->AddRelation(MakeFolderKey(kRootFolderRecord, 0), entry->recordIndex, recordNumber,
                      entry->name);
}

int CProfessionalNtfsRecovery::FinishNtfsDeepScan() {
  if (!store()) return kErrorSuccess;
  int firstError = kErrorSuccess;
  std::vector<uint8_t> record;
  // The queue grows while it is walked: each folder's own parents join it.
  for (std::size_t i = 0; i < pendingFolders_.size(); ++i) {
    const PendingFolder folder = pendingFolders_[i];
    const DeepPlacement& placement = folder.placement;
    uint64_t sector = placement.volumeStart;
    const bool mapped =
        placement.runs &&
        MapRecordSector(*placement.runs, placement.volumeStart, placement.sectorsPerCluster,
                        static_cast<uint64_t>(folder.recordNumber) * recordSectors_, &sector);
    SelectVolume(placement);
    int status = mapped ? ReadRawRecord(sector, &record) : kErrorInvalidParameter;
    if (status != kErrorSuccess) {
      // An unreadable folder still lists its children, as a lost folder; a
      // folder mapped off the disk is simply gone.
      if (status != kErrorInvalidParameter && firstError == kErrorSuccess) firstError = status;
      WriteLostFolder(folder.recordNumber, sector, placement);
      continue;
    }
    try {
      ProcessRecord(record.data(), record.size(), sector, kDeepPassFolders, folder.recordNumber,
                    &placement);
    } catch (const std::exception&) {
      dropped_.Count();
    }
  }
  const int flushed = store()->Flush();
  return firstError != kErrorSuccess ? firstError : flushed;
}

ContentState CProfessionalNtfsRecovery::CheckContent(const FileEntryRecord& entry,
                                                     const uint8_t* record, std::size_t size) {
  // A record found anywhere may point past the disk. Only the record's own
  // runs are looked at, as its data is read from them.
  NtfsContentPlace place;
  place.reader = &disk_.reader();
  place.sectorSize = sectorSize_;
  place.sectorsPerCluster = entry.clusterBytes / sectorSize_;
  place.volumeStart = entry.areaStart;
  place.endSector = disk_.reader().totalSectors;
  return CheckNtfsContent(place, ExtensionOf(RecordName(entry)), record, size);
}

// ---------------------------------------------------------------------------
// Reading a stored entry

DeepPlacement CProfessionalNtfsRecovery::PlacementOf(const FileEntryRecord& entry) const {
  const uint64_t volumeStart = entry.areaStart;
  const uint64_t metaSector = entry.metaSector;
  const uint32_t clusterBytes = entry.clusterBytes;
  const uint32_t perCluster = sectorSize_ ? clusterBytes / sectorSize_ : 0;
  const uint64_t offset = static_cast<uint64_t>(entry.entryKey) * recordSectors_;
  DeepPlacement placement;
  for (const auto& [mftSector, mft] : mftMap_)
    if (MatchMft(mftSector, mft, metaSector, offset, &placement) &&
        placement.volumeStart == volumeStart && placement.sectorsPerCluster == perCluster)
      return placement;
  placement = FallbackPlacement(metaSector, offset, volumeStart, perCluster);
  // Written with a volume start of its own: the data is read from there.
  placement.volumeStart = volumeStart;
  placement.sectorsPerCluster = perCluster;
  return placement;
}

int CProfessionalNtfsRecovery::CopyEntryData(const FileEntryRecord& entry, uint64_t byteLimit,
                                             const DataSink& sink) {
  if (!disk_.attached()) return openStatus_ ? openStatus_ : kErrorInvalidHandle;
  if (!IsClusterSize(entry.clusterBytes / sectorSize_) || entry.clusterBytes % sectorSize_)
    return kErrorInvalidParameter;
  SelectVolume(PlacementOf(entry));
  const uint64_t entrySize = entry.size;  // packed field: copied, never bound by reference
  const uint64_t size = std::min(entrySize, byteLimit);
  std::vector<uint8_t> resident;
  int status = disk_.ReadResidentData(entry.metaSector, &resident);
  if (status == kErrorSuccess) {
    const auto bytes = static_cast<uint32_t>(std::min<uint64_t>(resident.size(), size));
    return bytes ? sink(resident.data(), bytes) : kErrorSuccess;
  }
  if (status != kNtfsNoResidentData) return InterfaceStatus(status);
  std::vector<DataRun> runs;
  status = disk_.ReadAttributeRuns(entry.metaSector, kAttrData, &runs);
  if (status != kErrorSuccess) return InterfaceStatus(status);
  return CopyRunData(disk_, runs, size, sink);
}

ScanNoteList CProfessionalNtfsRecovery::memoryNote() const {
  return MemoryBudgetNote(ScanNoteKind::kNtfsRebuildOverBudget, budget_.budget(), {recordsOverBudget_});
}

FolderKey CProfessionalNtfsRecovery::FolderKeyOf(const FileEntryRecord* folder, int depth) const {
  return folder ? MakeFolderKey(folder->entryKey, static_cast<uint32_t>(depth))
                : MakeFolderKey(kRootFolderRecord, 0);
}

}  // namespace pellmoor
