/*
 * Reads an NTFS volume through a sector reader confined to one area: geometry comes from the boot
 * sector, ReadArea guards every read, and ReadRecord turns a record's sectors into a fixed-up
 * buffer. LoadMftRuns fills mftRuns_, which RecordSector uses to turn record numbers into sectors.
 * ResolveAttributeList and ReadListedFileName depend on it to reach the records an attribute list
 * names, because without it every record maps to the area's first sector. Attach replaces the
 * geometry and reader and clears mftRuns_. The per-record readers map missing attributes to reader
 * codes that InterfaceStatus folds into kErrorFileCorrupt.
 */
#include "fs/ntfs/ntfs_volume.h"

#include <algorithm>

#include "platform/endian.h"
#include "platform/os_error.h"

namespace pellmoor {

namespace {

// Attribute lists of real files are a few KiB; more is damage.
constexpr uint64_t kMaxAttributeListBytes = 1u << 20;
// 26 bytes cover every fixed field read below: type, length, name length, first VCN and file
// reference.
constexpr std::size_t kListEntryMinBytes = 26;

struct ListEntry {
  uint32_t type;
  bool named;
  uint64_t firstVcn;
  uint64_t recordNumber;  // the record holding that part of the attribute
};

// The entries of an attribute list in order; the walk ends at the end marker
// or at the first entry whose length does not fit the bytes.
std::vector<ListEntry> ParseAttributeList(const std::vector<uint8_t>& bytes) {
  std::vector<ListEntry> entries;
  for (std::size_t pos = 0; pos + kListEntryMinBytes <= bytes.size();) {
    const uint8_t* entry = bytes.data() + pos;
    const uint32_t type = Le32(entry);
    const uint16_t length = Le16(entry + 4);
    if (type == 0 || type == kAttrEnd || length < kListEntryMinBytes || length > bytes.size() - pos)
      break;
    pos += length;
    // Only the low 48 bits of the file reference are kept, as the record number.
    entries.push_back({type, entry[6] != 0, Le64(entry + 8), Le64(entry + 16) & 0x0000FFFFFFFFFFFFull});
  }
  return entries;
}

bool MulOverflows(uint64_t a, uint64_t b, uint64_t* out) { return __builtin_mul_overflow(a, b, out); }

// The first unnamed attribute of a type in a fixed-up record.
bool FindUnnamed(const uint8_t* record, std::size_t limit, uint32_t type, AttributeView* found,
                 bool* sawList, AttributeView* list) {
  AttributeWalker walker(record, limit);
  AttributeView attribute;
  bool have = false;
  while (walker.Next(&attribute)) {
    if (attribute.type == kAttrAttributeList && sawList && !*sawList) {
      *sawList = true;
      *list = attribute;
    }
    if (!have && attribute.type == type && attribute.nameLength == 0) {
      *found = attribute;
      have = true;
      // With sawList null the search stops at the first match; otherwise it walks the whole
      // record, so an attribute list that comes after the match is still seen, and only the first
      // list is recorded.
      if (!sawList) break;
    }
  }
  return have;
}

std::size_t WalkLimit(const std::vector<uint8_t>& record) {
  RecordHeader header;
  if (!ReadRecordHeader(record.data(), record.size(), &header)) return 0;
  return std::min<std::size_t>(record.size(), header.bytesInUse);
}

}  // namespace

int InterfaceStatus(int readerStatus) {
  switch (readerStatus) {
    // The three reader codes for a record that is not a file record or lacks the attribute become
    // one corrupt-file status; every other status passes through.
    case kNtfsNoFileSignature:
    case kNtfsAttributeNotFound:
    case kNtfsNoResidentData:
      return kErrorFileCorrupt;
    default:
      return readerStatus;
  }
}

bool NtfsGeometryFromBoot(const uint8_t* boot, std::size_t size, uint64_t areaStart,
                          uint64_t areaSectors, NtfsGeometry* geometry) {
  if (size < 512) return false;
  NtfsGeometry g;
  g.areaStart = areaStart;
  g.areaSectors = areaSectors;
  g.sectorSize = Le16(boot + 11);
  if (g.sectorSize == 0) g.sectorSize = 512;
  if (g.sectorSize != 512 && g.sectorSize != 1024 && g.sectorSize != 2048 && g.sectorSize != 4096)
    return false;
  const auto perCluster = static_cast<int8_t>(boot[13]);
  // Sectors per cluster is read as a signed byte, so values from 128 up read negative and are
  // refused, as is any count that is not a power of two.
  if (perCluster <= 0 || (perCluster & (perCluster - 1)) != 0) return false;
  g.sectorsPerCluster = static_cast<uint32_t>(perCluster);
  // Example: 512-byte sectors give 2-sector, 1024-byte records fixed over two 512-byte strides,
  // while 4096-byte sectors give one 4096-byte sector and one stride.
  g.recordSectors = g.sectorSize == 512 ? 2 : 1;
  g.recordBytes = g.sectorSize * g.recordSectors;
  g.fixupCount = g.sectorSize == 512 ? 2 : 1;
  g.fixupStride = static_cast<int>(g.sectorSize);
  uint64_t mftOffset = 0;
  // The MFT's first cluster, at boot offset 48, becomes a sector offset that must fall inside the
  // area.
  if (MulOverflows(Le64(boot + 48), g.sectorsPerCluster, &mftOffset) || mftOffset >= areaSectors)
    return false;
  g.mftSector = areaStart + mftOffset;
  *geometry = g;
  return true;
}

bool AppendExtentRuns(const std::vector<DataRun>& extent, std::vector<DataRun>* runs) {
  int64_t listed = 0;
  for (const DataRun& run : *runs)
    if (!run.sparse && __builtin_add_overflow(listed, run.delta, &listed)) return false;
  std::vector<DataRun> rebased = extent;
  for (DataRun& run : rebased) {
    if (run.sparse) continue;
    // The extent's first delta counts from cluster 0 in its own record; subtracting listed, the
    // absolute cluster of the last run already held, makes it relative to those runs. Example:
    // deltas 100 and 50 give listed 150, and an extent starting at 400 gets delta 250. On overflow
    // nothing is appended.
    if (__builtin_sub_overflow(run.delta, listed, &run.delta)) return false;
    break;  // later deltas stay relative to their predecessor
  }
  runs->insert(runs->end(), rebased.begin(), rebased.end());
  return true;
}

NtfsVolume::~NtfsVolume() { Close(); }

void NtfsVolume::Attach(const NtfsGeometry& geometry, SectorReader reader) {
  Close();
  geometry_ = geometry;
  reader_ = reader;
  attached_ = true;
}

void NtfsVolume::Close() {
  CloseReader(&reader_.handle);
  attached_ = false;
  mftRuns_.clear();
}

int NtfsVolume::ReadArea(uint64_t sector, uint32_t count, uint8_t* buffer, uint32_t* got,
                         uint32_t requestBytes) const {
  *got = 0;
  if (!attached_) return kErrorInvalidHandle;
  if (sector < geometry_.areaStart) return kErrorInvalidParameter;
  const uint64_t relative = sector - geometry_.areaStart;
  // Checking relative against areaSectors first keeps the subtraction from wrapping, and the
  // request must end at or before the area's end.
  if (relative > geometry_.areaSectors || count > geometry_.areaSectors - relative)
    return kErrorInvalidParameter;
  return ReadSectors(count, reader_, buffer, sector, geometry_.sectorSize, got, requestBytes);
}

int NtfsVolume::LoadMftRuns() {
  mftRuns_.clear();
  // Record 0 lies at mftSector itself. The runs it holds locate the records
  // that an attribute list of a very fragmented MFT points to, so a second
  // read can follow that list.
  std::vector<DataRun> runs;
  // With mftRuns_ empty, RecordSector maps every listed record to the area's first sector, so this
  // read cannot follow the list to the records it names.
  int status = ReadAttributeRuns(geometry_.mftSector, kAttrData, &runs);
  // ReadAttributeRuns appends only on success, so a failed read leaves mftRuns_ empty.
  mftRuns_ = std::move(runs);
  if (status != kErrorSuccess) return status;
  runs.clear();
  // The second result replaces the first only when it covers more clusters; if the second read
  // fails, the first result is kept.
  if (ReadAttributeRuns(geometry_.mftSector, kAttrData, &runs) == kErrorSuccess &&
      TotalClusters(runs) > TotalClusters(mftRuns_))
    mftRuns_ = std::move(runs);
  return status;
}

uint64_t NtfsVolume::RecordSector(uint64_t record) const {
  const NtfsGeometry& g = geometry_;
  uint64_t target = 0;
  if (MulOverflows(record, g.recordSectors, &target)) return g.areaStart;
  uint64_t before = 0;
  for (const PlacedRun& run : PlaceRuns(mftRuns_)) {
    uint64_t sectors = 0;
    if (MulOverflows(run.length, g.sectorsPerCluster, &sectors)) return g.areaStart;
    // before never exceeds target, because the walk only moves past a run when target lies beyond
    // it. Example: with 8 sectors per cluster and 2-sector records, record 10 gives target 20; a
    // 2-cluster run covers sectors 0..15, so a next run at cluster 100 gives areaStart + 800 + 4.
    if (target - before < sectors) {
      uint64_t start = 0;
      if (run.sparse || run.start < 0 ||
          MulOverflows(static_cast<uint64_t>(run.start), g.sectorsPerCluster, &start))
        return g.areaStart;
      return g.areaStart + start + (target - before);
    }
    if (__builtin_add_overflow(before, sectors, &before)) return g.areaStart;
  }
  return g.areaStart;
}

int NtfsVolume::ReadRecord(uint64_t sector, std::vector<uint8_t>* record) const {
  record->assign(geometry_.recordBytes, 0);
  uint32_t got = 0;
  int status = ReadArea(sector, geometry_.recordSectors, record->data(), &got);
  // A short read counts as a fault, since the signature and fix-up need the whole record.
  if (status == kErrorSuccess && got < geometry_.recordSectors) status = kErrorReadFault;
  if (status != kErrorSuccess) return status;
  if (!HasFileSignature(record->data(), record->size())) return kNtfsNoFileSignature;
  // A fix-up that does not fit is reported like a missing signature, so ResolveAttributeList skips
  // such a record the same way.
  if (!ApplyFixup(record->data(), record->size(), geometry_.fixupCount, geometry_.fixupStride))
    return kNtfsNoFileSignature;
  return kErrorSuccess;
}

int NtfsVolume::ReadAttributeRuns(uint64_t sector, uint32_t type, std::vector<DataRun>* runs) const {
  std::vector<uint8_t> record;
  if (int status = ReadRecord(sector, &record)) return status;
  AttributeView found;
  AttributeView list;
  bool sawList = false;
  const bool have = FindUnnamed(record.data(), WalkLimit(record), type, &found, &sawList, &list);
  std::vector<DataRun> direct;
  if (have) NonResidentRuns(found, &direct);
  if (sawList) {
    // The list names every extent, the one in this record included, so it
    // gives the whole run list of an attribute spread over several records.
    std::vector<DataRun> listed;
    const int status = ResolveAttributeList(list, type, &listed);
    // The list result wins when it covers at least as many clusters as the runs in this record;
    // otherwise the record's own runs are used if there are any.
    if (status == kErrorSuccess && TotalClusters(listed) >= TotalClusters(direct)) {
      runs->insert(runs->end(), listed.begin(), listed.end());
      return kErrorSuccess;
    }
    if (!have) return status != kErrorSuccess ? status : kNtfsAttributeNotFound;
  }
  if (!have) return kNtfsAttributeNotFound;
  runs->insert(runs->end(), direct.begin(), direct.end());
  return kErrorSuccess;
}

int NtfsVolume::ReadListBytes(const AttributeView& list, std::vector<uint8_t>* bytes) const {
  if (!list.nonResident) {
    const uint8_t* value = nullptr;
    uint32_t length = 0;
    if (!ResidentValue(list, &value, &length)) return kErrorInvalidParameter;
    bytes->assign(value, value + length);
    return kErrorSuccess;
  }
  uint64_t realSize = 0;
  std::vector<DataRun> runs;
  if (!NonResidentRealSize(list, &realSize) || !NonResidentRuns(list, &runs))
    return kErrorInvalidParameter;
  // Example: a 5000-byte list with 4096-byte clusters takes one whole cluster and 904 bytes of the
  // next; any size above 1 MiB is cut to 1 MiB.
  realSize = std::min(realSize, kMaxAttributeListBytes);
  const NtfsGeometry& g = geometry_;
  bytes->clear();
  std::vector<uint8_t> cluster(g.clusterBytes());
  for (const PlacedRun& run : PlaceRuns(runs)) {
    for (uint64_t c = 0; c < run.length && bytes->size() < realSize; ++c) {
      if (run.sparse) {
        std::fill(cluster.begin(), cluster.end(), 0);
      } else {
        uint64_t sector = 0;
        if (run.start < 0 ||
            MulOverflows(static_cast<uint64_t>(run.start) + c, g.sectorsPerCluster, &sector))
          return kErrorInvalidParameter;
        uint32_t got = 0;
        if (int status = ReadArea(g.areaStart + sector, g.sectorsPerCluster, cluster.data(), &got))
          return status;
      }
      const std::size_t take = std::min<uint64_t>(cluster.size(), realSize - bytes->size());
      bytes->insert(bytes->end(), cluster.begin(), cluster.begin() + take);
    }
    if (bytes->size() >= realSize) break;
  }
  return kErrorSuccess;
}

int NtfsVolume::ResolveAttributeList(const AttributeView& list, uint32_t type,
                                     std::vector<DataRun>* runs) const {
  std::vector<uint8_t> bytes;
  if (int status = ReadListBytes(list, &bytes)) return status;
  bool found = false;
  std::vector<uint8_t> record;
  for (const ListEntry& entry : ParseAttributeList(bytes)) {
    if (entry.type != type || entry.named) continue;
    // Extents must follow each other; a repeated or out-of-order entry is
    // skipped so that no cluster range is listed twice.
    const uint64_t firstVcn = entry.firstVcn;
    // Extents must arrive in VCN order starting at 0: after extents ending at cluster 40, only an
    // entry with first VCN 40 is taken.
    if (firstVcn != TotalClusters(*runs)) continue;
    const int status = ReadRecord(RecordSector(entry.recordNumber), &record);
    // A record without a valid signature or fix-up is skipped, while any other read error ends the
    // resolve.
    if (status == kNtfsNoFileSignature) continue;
    if (status != kErrorSuccess) return status;
    AttributeWalker walker(record.data(), WalkLimit(record));
    AttributeView attribute;
    while (walker.Next(&attribute)) {
      // The extent's own header must repeat the entry's first VCN at offset 16. Only the first
      // such attribute in the record is tried, and a decode or rebase failure leaves found
      // unchanged.
      if (attribute.type != type || attribute.nameLength != 0 || !attribute.nonResident ||
          attribute.length < 24 || Le64(attribute.bytes() + 16) != firstVcn)
        continue;
      std::vector<DataRun> extent;
      if (NonResidentRuns(attribute, &extent) && AppendExtentRuns(extent, runs)) found = true;
      break;
    }
  }
  return found ? kErrorSuccess : kNtfsAttributeNotFound;
}

bool NtfsVolume::ReadListedFileName(const AttributeView& list, FileNameInfo* info) const {
  std::vector<uint8_t> bytes;
  if (ReadListBytes(list, &bytes) != kErrorSuccess) return false;
  bool have = false;
  std::vector<uint8_t> record;
  // Each entry names one attribute, so a record holding several file names is read once per entry;
  // merging again changes nothing, because only a DOS choice is ever replaced.
  for (const ListEntry& entry : ParseAttributeList(bytes)) {
    if (entry.type != kAttrFileName) continue;
    if (ReadRecord(RecordSector(entry.recordNumber), &record) != kErrorSuccess) continue;
    AttributeWalker walker(record.data(), WalkLimit(record));
    AttributeView attribute;
    while (walker.Next(&attribute)) {
      FileNameInfo next;
      if (attribute.type != kAttrFileName || !ParseFileName(attribute, &next)) continue;
      if (!have) {
        *info = std::move(next);
        have = true;
      } else {
        MergeFileName(std::move(next), info);
      }
    }
  }
  return have;
}

int NtfsVolume::ReadDataSize(uint64_t sector, uint64_t* size) const {
  std::vector<uint8_t> record;
  if (int status = ReadRecord(sector, &record)) return status;
  AttributeView data;
  if (!FindUnnamed(record.data(), WalkLimit(record), kAttrData, &data, nullptr, nullptr))
    return kErrorInvalidParameter;
  if (data.nonResident) return NonResidentRealSize(data, size) ? 0 : kErrorInvalidParameter;
  const uint8_t* value = nullptr;
  uint32_t length = 0;
  if (!ResidentValue(data, &value, &length)) return kErrorInvalidParameter;
  *size = length;
  return kErrorSuccess;
}

int NtfsVolume::ReadInitializedSize(uint64_t sector, uint64_t* size) const {
  std::vector<uint8_t> record;
  if (int status = ReadRecord(sector, &record)) return status;
  AttributeView data;
  if (!FindUnnamed(record.data(), WalkLimit(record), kAttrData, &data, nullptr, nullptr))
    return kErrorInvalidParameter;
  // A resident data attribute has no initialized size, so it fails here as an invalid parameter.
  return NonResidentInitializedSize(data, size) ? kErrorSuccess : kErrorInvalidParameter;
}

int NtfsVolume::ReadResidentData(uint64_t sector, std::vector<uint8_t>* data) const {
  data->clear();
  std::vector<uint8_t> record;
  const int status = ReadRecord(sector, &record);
  // A record that is not a file record is reported as having no resident data.
  if (status == kNtfsNoFileSignature) return kNtfsNoResidentData;
  if (status != kErrorSuccess) return status;
  AttributeView attribute;
  if (!FindUnnamed(record.data(), WalkLimit(record), kAttrData, &attribute, nullptr, nullptr) ||
      attribute.nonResident)
    return kNtfsNoResidentData;
  const uint8_t* value = nullptr;
  uint32_t length = 0;
  if (!ResidentValue(attribute, &value, &length)) return kNtfsNoResidentData;
  if (length >= geometry_.recordBytes) return kErrorInvalidParameter;
  data->assign(value, value + length);
  return kErrorSuccess;
}

}  // namespace pellmoor
