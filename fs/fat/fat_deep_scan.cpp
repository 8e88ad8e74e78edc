#include "fs/fat/fat_deep_scan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/fat_dir_rules.h"
#include "engine/file_category.h"
#include "engine/lost_folder_name.h"
#include "fs/fat/fat_long_name.h"
#include "platform/endian.h"
#include "signatures/signature_catalogue.h"

namespace pellmoor {

namespace {

// Bounds that keep hostile disks from making lookups slow.
constexpr std::size_t kMaxAnchors = 1024;
constexpr std::size_t kMaxOpenFolders = 64;
constexpr std::size_t kMaxCutNames = 4096;
constexpr std::size_t kMaxContinuationProbes = 4096;
constexpr uint32_t kMaxFolderDepth = 512;
constexpr uint32_t kMaxFat32Cluster = 0x0FFFFFF5;

// What one kept item costs beyond its bytes: tree node, vector header.
constexpr uint64_t kEntryOverhead = 64;

// A deleted short entry whose name, with the first letter of the long name
// that was cut before it, gives the run's checksum: short names are made
// from their long names, so that letter is the one the deletion replaced.
bool DeletedShortEntryEndsName(const uint8_t* e, const std::vector<uint8_t>& cutBytes,
                               uint8_t checksum) {
  if (cutBytes.size() < kFatDirEntryBytes) return false;
  const uint8_t* lastPiece = cutBytes.data() + cutBytes.size() - kFatDirEntryBytes;
  const uint16_t unit = Le16(lastPiece + 1);
  if (unit >= 0x80) return false;
  uint8_t letter = static_cast<uint8_t>(unit);
  if (letter >= 'a' && letter <= 'z') letter = static_cast<uint8_t>(letter - 'a' + 'A');
  return FatShortNameChecksum(e, letter) == checksum;
}

// Whether a deleted short entry, with some character a short name may begin
// with in place of the one the deletion took, gives the checksum.
bool SomeFirstLetterGivesChecksum(const uint8_t* e, uint8_t checksum) {
  for (int c = 0x21; c < 0x80; ++c) {
    if ((c >= 'a' && c <= 'z') || std::strchr("\\/:*?\"<>|.+,;=[]", c)) continue;
    if (FatShortNameChecksum(e, static_cast<uint8_t>(c)) == checksum) return true;
  }
  return false;
}

// Whether a short entry's extension can be the one a FAT driver made from
// the end of the long name a cut holds: the first three characters of the
// long name's extension in capitals. Answers yes when the cut cannot tell
// (no end of name, no dot, characters the driver would have replaced).
bool ShortExtensionFitsCut(const uint8_t* e, const std::vector<uint8_t>& cutBytes) {
  if (cutBytes.size() < kFatDirEntryBytes) return true;
  // The slots lie last piece first: read backwards, they give the name in
  // order, up to its end in the first slot.
  std::u16string tail;
  bool ended = false;
  for (std::size_t at = cutBytes.size(); at >= kFatDirEntryBytes;) {
    at -= kFatDirEntryBytes;
    char16_t units[FatLongName::kUnitsPerPiece];
    FatPieceUnits(cutBytes.data() + at, units);
    for (const char16_t unit : units) {
      if (unit == 0) {
        ended = true;
        break;
      }
      tail += unit;
    }
    if (ended) break;
  }
  if (!ended) return true;
  const std::size_t dot = tail.rfind(u'.');
  if (dot == std::u16string::npos) return true;
  std::string expected;
  for (std::size_t i = dot + 1; i < tail.size() && expected.size() < 3; ++i) {
    const char16_t c = tail[i];
    if (c >= u'a' && c <= u'z') expected += static_cast<char>(c - u'a' + u'A');
    else if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) expected += static_cast<char>(c);
    else return true;
  }
  expected.resize(3, ' ');
  return std::memcmp(e + 8, expected.data(), 3) == 0;
}

// Whether the slot that begins the next sector can carry on a long name cut
// at the end of the one before, as far as ordinals tell: a piece numbered one
// lower and not marked as a name's last, or the short entry after piece 1.
// A deletion overwrote the ordinals of a whole set, so deleted pieces only
// pair with deleted slots.
bool OrdinalsAllowContinuation(const std::vector<uint8_t>& cutBytes, const uint8_t* next) {
  if (cutBytes.size() < kFatDirEntryBytes) return false;
  const uint8_t last = cutBytes[cutBytes.size() - kFatDirEntryBytes];
  const bool lastDeleted = last == kDeletedMark, nextDeleted = next[0] == kDeletedMark;
  if (lastDeleted || nextDeleted) return lastDeleted && nextDeleted;
  constexpr uint8_t kLastPieceFlag = 0x40, kOrdinalMask = 0x3F;
  if (next[11] == kAttrLongName)
    return !(next[0] & kLastPieceFlag) && (next[0] & kOrdinalMask) + 1 == (last & kOrdinalMask);
  return (last & kOrdinalMask) == 1;
}

// Whether directory bytes hold the entry of the folder at a cluster.
bool HoldsFolderEntry(std::span<const uint8_t> bytes, uint32_t cluster) {
  for (std::size_t at = 0; at + kFatDirEntryBytes <= bytes.size(); at += kFatDirEntryBytes) {
    const uint8_t* e = bytes.data() + at;
    if (e[0] == 0) return false;
    if (e[11] != kAttrLongName && (e[11] & kAttrFolder) && e[0] != '.' && ReadFatShortEntry(e).firstCluster() == cluster)
      return true;
  }
  return false;
}

bool BeginsWithDotEntries(const uint8_t* b) {
  return b[11] != kAttrVolumeLabel && b[0] == '.' && b[32] == '.' && b[33] == '.';
}

}  // namespace

FatDeepScan::FatDeepScan(const SectorReader* reader, uint32_t sectorSize, uint64_t areaStart,
                         char16_t driveLetter)
    : reader_(reader),
      sectorSize_(sectorSize),
      areaStart_(areaStart),
      driveLetter_(driveLetter),
      sector_(sectorSize) {
  // The reader counts 512-byte sectors; lookups use the engine's sector size.
  diskSectors_ = reader ? reader->totalSectors * 512 / std::max<uint32_t>(sectorSize, 1) : 0;
}

FatDeepScan::~FatDeepScan() = default;

bool FatDeepScan::Reserve(uint64_t bytes, uint64_t* leftOut) {
  if (budget_.Draw(bytes)) return true;
  ++*leftOut;
  return false;
}

ScanNoteList FatDeepScan::memoryNote() const {
  return MemoryBudgetNote(ScanNoteKind::kFatRebuildOverBudget, budget_.budget(),
                          {sectorsLeftOut_, filesLeftOut_, foldersLeftOut_, namesLeftOut_});
}

void FatDeepScan::SeedBootGeometry(const FatGeometry& geometry, uint32_t rootCluster,
                                   const FatBootParams* bootParams) {
  if (!geometries_.empty()) return;
  geometries_.Add(geometry, true);
  openFolders_.resize(geometries_.size());
  rootCluster_ = rootCluster;
  if (bootParams && bootParams->bytesPerSector == sectorSize_) bootParams_ = *bootParams;
}

const FileEntryRecord* FatDeepScan::EntryInLiveParent(uint32_t cluster, uint32_t parent,
                                                      int geometry) {
  if (!bootParams_ || geometry != 0 || !geometries_.fromBootSector()) return nullptr;
  if (!bootWalk_) {
    FatVolume volume;
    volume.reader = reader_;
    volume.volumeStart = areaStart_;
    volume.areaSectors = diskSectors_ > areaStart_ ? diskSectors_ - areaStart_ : 0;
    volume.params = *bootParams_;
    if (volume.areaSectors > volume.params.dataStart) {
      const uint64_t inArea =
          (volume.areaSectors - volume.params.dataStart) / volume.params.sectorsPerCluster;
      if (inArea < volume.params.clusterCount)
        volume.params.clusterCount = static_cast<uint32_t>(inArea);
    }
    bootFat_ = std::make_unique<FatTable>();
    bootFat_->Load(reader_, areaStart_ + volume.params.reservedSectors, volume.params);
    volume.fat = bootFat_.get();
    bootWalk_ = std::make_unique<FatFolderWalk>(volume, driveLetter_, FatContentCheck{}, nullptr);
  }
  const uint32_t folder = parent == 0 ? bootParams_->rootCluster : parent;
  if (bootWalked_.insert(folder).second) bootWalk_->WalkFolder(folder);
  const auto it = bootWalk_->folderMap().find(cluster);
  return it == bootWalk_->folderMap().end() ? nullptr : &it->second.record;
}

// ---------------------------------------------------------------------------
// Sectors handed over by the coordinator.

void FatDeepScan::AddFolderStart(std::span<const uint8_t> sector, uint64_t absolute) {
  if (sector.size() < sectorSize_ || sectorSize_ < 2 * kFatDirEntryBytes) return;
  const auto bytes = sector.first(sectorSize_);
  const uint32_t cluster = ReadFatShortEntry(bytes.data()).firstCluster();
  int g = -1;
  if (cluster >= 2) {
    g = GeometryOfFolderStart(bytes, absolute, cluster);
    if (g < 0) g = LearnGeometry(cluster, absolute);
  }
  DirRun run;
  run.geometry = g;
  run.cluster = cluster;
  run.parent = cluster;
  run.sector = absolute;
  if (g >= 0) {
    run.sectors = geometries_[g].sectorsPerCluster;
    auto& open = openFolders_[g];
    std::erase_if(open, [&](const OpenFolder& f) { return f.folder == cluster; });
    if (open.size() >= kMaxOpenFolders) open.erase(open.begin());
    open.push_back({cluster, cluster});
    // The rest of this cluster is this folder's too.
    currentRun_ = run;
  }
  ProcessRun(bytes, run, run.sector);
}

void FatDeepScan::AddFolderSector(std::span<const uint8_t> sector, uint64_t absolute) {
  if (sector.size() < sectorSize_ || sectorSize_ < kFatDirEntryBytes) return;
  const auto bytes = sector.first(sectorSize_);
  if (auto cut = TakeContinuedName(bytes, absolute)) {
    ProcessContinuation(std::move(*cut), bytes, absolute, &currentRun_);
    return;
  }
  if (currentRun_ && absolute > currentRun_->sector &&
      absolute - currentRun_->sector < currentRun_->sectors) {
    DirRun run = *currentRun_;
    run.sector = absolute;
    ProcessRun(bytes, run, run.sector);
    return;
  }
  if (const auto start = geometries_.ClusterStartingAt(absolute, currentRun_ ? currentRun_->geometry : -1)) {
    const DirRun run = RunStartingAt(*start, absolute, bytes);
    currentRun_ = run;
    ProcessRun(bytes, run, run.sector);
    return;
  }
  if (!Reserve(sectorSize_ + kEntryOverhead, &sectorsLeftOut_)) return;
  PendingSector& pending = pendingSectors_[absolute];
  pending.bytes.assign(bytes.begin(), bytes.end());
}

void FatDeepScan::ProcessContinuation(CutName cut, std::span<const uint8_t> bytes,
                                      uint64_t absolute, std::optional<DirRun>* runOut) {
  DirRun run = cut.run;
  if (run.geometry < 0) run.geometry = geometries_.FindGeometryContaining(run.sector, run.cluster);
  // A sector that begins a cluster carries the folder on: its next sectors
  // belong to the same folder.
  if (run.geometry >= 0 && runOut) {
    if (const auto start = geometries_.ClusterStartingAt(absolute, run.geometry);
        start && start->geometry == run.geometry) {
      DirRun next = run;
      next.cluster = start->cluster;
      next.sector = absolute;
      next.sectors = start->sectors;
      if (start->cluster != run.cluster && start->cluster >= 2) {
        if (Reserve(kEntryOverhead, &foldersLeftOut_))
          continues_[{run.geometry, start->cluster}] = run.parent;
        for (OpenFolder& f : openFolders_[run.geometry])
          if (f.folder == run.parent) f.lastCluster = start->cluster;
      }
      *runOut = next;
    }
  }
  std::vector<uint8_t> joined = std::move(cut.bytes);
  joined.insert(joined.end(), bytes.begin(), bytes.end());
  ProcessRun(joined, run, absolute);
}

FatDeepScan::DirRun FatDeepScan::RunStartingAt(const ClusterStart& start, uint64_t absolute,
                                               std::span<const uint8_t> bytes) {
  DirRun run;
  run.geometry = start.geometry;
  run.cluster = start.cluster;
  run.parent = start.cluster;
  run.sector = absolute;
  run.sectors = start.sectors;
  if (start.cluster < 2) return run;
  const auto known = continues_.find({start.geometry, start.cluster});
  if (known != continues_.end()) {
    run.parent = known->second;
    return run;
  }
  // A FAT driver gives a growing folder the next free cluster while it fills
  // that folder: a cluster that does not begin a folder continues the folder
  // filled most recently whose last cluster was full.
  auto& open = openFolders_[start.geometry];
  if (open.empty() || open.back().lastCluster >= start.cluster ||
      open.back().folder == start.cluster)
    return run;
  uint32_t parent = open.back().folder;
  if (HoldsFolderEntry(bytes, parent)) {
    // No folder holds its own entry: this is the next cluster of the folder
    // that was full when that one was made in it, and its ".." names it.
    const auto up = DotDotOf(start.geometry, parent);
    if (!up) return run;
    parent = *up == 0 ? rootCluster_ : *up;
  } else {
    open.back().lastCluster = start.cluster;
  }
  run.parent = parent;
  if (Reserve(kEntryOverhead, &foldersLeftOut_)) continues_[{start.geometry, start.cluster}] = parent;
  return run;
}

void FatDeepScan::ProcessRun(std::span<const uint8_t> bytes, const DirRun& run,
                             uint64_t lastSector) {
  DataOutcome outcome = ProcessData(bytes, run, lastSector);
  if (outcome.terminated && run.geometry >= 0) {
    std::erase_if(openFolders_[run.geometry],
                  [&](const OpenFolder& f) { return f.folder == run.parent; });
  }
  ContinueCutNames(std::move(outcome.cut));
}

std::optional<FatDeepScan::CutName> FatDeepScan::TakeContinuedName(
    std::span<const uint8_t> bytes, uint64_t absolute) {
  if (pendingLongNames_.empty() || bytes.size() < kFatDirEntryBytes) return std::nullopt;
  const uint8_t* first = bytes.data();
  const bool longName = first[11] == kAttrLongName;
  const bool deleted = first[0] == kDeletedMark;
  const uint8_t shortSum = FatShortNameChecksum(first);
  // The run cut most recently is the likeliest owner of the next sector.
  for (auto it = pendingLongNames_.rbegin(); it != pendingLongNames_.rend(); ++it) {
    const CutName& cut = *it;
    if (!OrdinalsAllowContinuation(cut.bytes, first)) continue;
    bool continues = false;
    if (longName) {
      continues = first[13] == cut.checksum;
    } else if (deleted) {
      // A deletion changed the short name, so its checksum no longer
      // matches: in the cut's own cluster the rest is the next slot; in the
      // cluster right after, only if some first letter gives the checksum.
      continues = DeletedShortEntryEndsName(first, cut.bytes, cut.checksum);
      if (!continues && absolute > cut.lastSector) {
        const int g = cut.run.geometry;
        const auto clusterStart = g >= 0 ? geometries_[g].ClusterSector(cut.run.cluster)
                                         : std::optional<uint64_t>();
        const uint32_t length = g >= 0 ? geometries_[g].sectorsPerCluster : 1;
        if (clusterStart && absolute < *clusterStart + length)
          continues = true;
        else if (absolute - cut.lastSector <= length)
          continues = SomeFirstLetterGivesChecksum(first, cut.checksum) &&
                      ShortExtensionFitsCut(first, cut.bytes);
      }
    } else {
      continues = first[0] != 0 && shortSum == cut.checksum;
    }
    if (!continues) continue;
    CutName taken = std::move(*it);
    budget_.Return(taken.bytes.size() + kEntryOverhead);
    pendingLongNames_.erase(std::next(it).base());
    return taken;
  }
  return std::nullopt;
}

void FatDeepScan::ContinueCutNames(std::optional<CutName> cut) {
  while (cut) {
    const uint8_t checksum = cut->checksum;
    auto continues = [&](const std::vector<uint8_t>& s) {
      if (s.size() < kFatDirEntryBytes || !OrdinalsAllowContinuation(cut->bytes, s.data()))
        return false;
      if (s[11] == kAttrLongName) return s[13] == checksum;
      if (s[0] == kDeletedMark) return DeletedShortEntryEndsName(s.data(), cut->bytes, checksum);
      return s[0] != 0 && FatShortNameChecksum(s.data()) == checksum;
    };
    auto from = pendingSectors_.begin(), to = pendingSectors_.end();
    if (cut->run.geometry >= 0) {
      // Under a layout the rest must lie in the same cluster.
      const FatGeometry& g = geometries_[cut->run.geometry];
      const auto first = g.ClusterSector(cut->run.cluster);
      if (!first) break;
      const uint32_t length = cut->run.cluster == 0 ? g.rootSectors : g.sectorsPerCluster;
      from = pendingSectors_.lower_bound(*first);
      to = pendingSectors_.lower_bound(*first + length);
    }
    auto found = pendingSectors_.end();
    std::size_t probes = 0;
    for (auto it = from; it != to && probes < kMaxContinuationProbes; ++it, ++probes) {
      if (!it->second.used && continues(it->second.bytes)) {
        found = it;
        break;
      }
    }
    if (found == pendingSectors_.end()) {
      if (pendingLongNames_.size() >= kMaxCutNames) {
        budget_.Return(pendingLongNames_.front().bytes.size() + kEntryOverhead);
        pendingLongNames_.pop_front();
        ++namesLeftOut_;
      }
      if (Reserve(cut->bytes.size() + kEntryOverhead, &namesLeftOut_))
        pendingLongNames_.push_back(std::move(*cut));
      return;
    }
    found->second.used = true;
    std::vector<uint8_t> joined = std::move(cut->bytes);
    joined.insert(joined.end(), found->second.bytes.begin(), found->second.bytes.end());
    ReleaseSector(found->second);
    DataOutcome outcome = ProcessData(joined, cut->run, found->first);
    if (outcome.terminated && cut->run.geometry >= 0) {
      std::erase_if(openFolders_[cut->run.geometry],
                    [&](const OpenFolder& f) { return f.folder == cut->run.parent; });
    }
    cut = std::move(outcome.cut);
  }
}

void FatDeepScan::ReleaseSector(PendingSector& pending) {
  budget_.Return(pending.bytes.size());
  std::vector<uint8_t>().swap(pending.bytes);
}

// ---------------------------------------------------------------------------
// Directory data.

FatDeepScan::DataOutcome FatDeepScan::ProcessData(std::span<const uint8_t> bytes,
                                                  const DirRun& run, uint64_t lastSector) {
  DataOutcome outcome;
  uint32_t parent = run.parent;
  FatLongName longName;
  std::size_t runStart = SIZE_MAX;
  uint8_t checksum = 0;
  const std::size_t entries = bytes.size() / kFatDirEntryBytes;
  for (std::size_t i = 0; i < entries; ++i) {
    const uint8_t* e = bytes.data() + i * kFatDirEntryBytes;
    const uint8_t* next = i + 1 < entries ? e + kFatDirEntryBytes : nullptr;
    if (e[0] == 0) {
      outcome.terminated = true;
      return outcome;
    }
    if (!IsPlausibleDirEntry(e, next)) {
      longName.Reset();
      runStart = SIZE_MAX;
      continue;
    }
    const uint8_t attr = e[11];
    if (attr == kAttrLongName) {
      if (!longName.Add(e)) return outcome;  // no name has more than 20 pieces
      if (runStart == SIZE_MAX) runStart = i;
      checksum = e[13];
      continue;
    }
    const bool folder = attr & kAttrFolder;
    const bool file = !folder && (attr & kAttrArchive);
    std::string name;
    if (folder || file) name = FatEntryName(longName, e, folder);
    longName.Reset();
    runStart = SIZE_MAX;
    if (folder) {
      if (name == ".") {
        parent = ReadFatShortEntry(e).firstCluster();
      } else if (!name.empty() && name.rfind("..", 0) != 0) {
        FolderEntry(e, name, run, parent);
      }
    } else if (file && !name.empty()) {
      FileEntry(e, name, run, parent);
    }
  }
  if (runStart != SIZE_MAX && !longName.empty()) {
    CutName cut;
    cut.checksum = checksum;
    cut.run = run;
    cut.run.parent = parent;
    cut.lastSector = lastSector;
    cut.bytes.assign(bytes.begin() + runStart * kFatDirEntryBytes,
                     bytes.begin() + entries * kFatDirEntryBytes);
    outcome.cut = std::move(cut);
  }
  return outcome;
}

void FatDeepScan::FillRecord(const uint8_t* e, const std::string& name, int geometry,
                             uint64_t sector, FileEntryRecord* r) const {
  std::memset(r, 0, sizeof *r);
  r->driveLetter = driveLetter_;
  r->sourceKind = kSourceFatDeep;
  r->deleted = e[0] == kDeletedMark;
  r->contentState = kContentNotChecked;
  r->created = FatCreationTimeToFileTime(e).value_or(0);
  r->accessed = FatDateToFileTime(e).value_or(0);
  r->modified = FatWriteTimeToFileTime(e).value_or(0);
  r->metaSector = sector;
  if (geometry >= 0) ApplyGeometry(geometry, r);
  SetNameField(r->name, name);
}

void FatDeepScan::ApplyGeometry(int geometry, FileEntryRecord* r) const {
  const FatGeometry& g = geometries_[geometry];
  r->clusterBytes = sectorSize_ * g.sectorsPerCluster;
  r->dataBase = g.dataStart;
  r->areaStart = g.areaStart;
}

void FatDeepScan::FolderEntry(const uint8_t* e, const std::string& name, const DirRun& run,
                              uint32_t parent) {
  const FatShortEntry entry = ReadFatShortEntry(e);
  uint32_t first = entry.firstCluster();
  if (entry.deleted() && entry.clusterHigh == 0 && run.geometry >= 0)
    first |= static_cast<uint32_t>(WalkFor(run.geometry).FindDeletedFolderHighWord(entry.clusterLow)) << 16;
  if (first == 0 || first == parent) return;
  const bool known = deepFolderMap_.count(first) != 0;
  if (!known && !Reserve(sizeof(SeenFolder) + kEntryOverhead, &foldersLeftOut_)) return;
  SeenFolder& seen = deepFolderMap_[first];
  FillRecord(e, name, run.geometry, run.sector, &seen.record);
  seen.record.isFolder = 1;
  seen.record.entryKey = first;
  seen.geometry = run.geometry;
  seen.parent = parent;
}

void FatDeepScan::FileEntry(const uint8_t* e, const std::string& name, const DirRun& run,
                            uint32_t parent) {
  const FatShortEntry entry = ReadFatShortEntry(e);
  uint32_t first = entry.firstCluster();
  const uint32_t size = entry.size;
  // An empty file has no cluster to look for.
  if (entry.deleted() && entry.clusterHigh == 0 && size != 0 && run.geometry >= 0)
    first |= static_cast<uint32_t>(WalkFor(run.geometry).FindDeletedFileHighWord(name, entry.clusterLow)) << 16;
  FileEntryRecord record;
  FillRecord(e, name, run.geometry, run.sector, &record);
  record.isFolder = 0;
  record.entryKey = first;
  record.size = size;
  if (run.geometry >= 0) {
    record.contentState = CheckContent(name, run.geometry, first);
    StoreFile(record, parent, run.geometry, run.sector);
    return;
  }
  if (!Reserve(sizeof(PendingFile) + kEntryOverhead, &filesLeftOut_)) return;
  pendingFiles_.push_back({false, record, parent, run.sector});
}

// Bytes that passed every slot test by chance can name a file larger than
// the disk, or data that starts past its end: such a file cannot be read
// back, so it is not listed.
bool FatDeepScan::FitsOnDisk(const FileEntryRecord& record, int geometry) const {
  if (diskSectors_ == 0) return true;
  const uint64_t diskBytes = diskSectors_ * sectorSize_;
  if (uint64_t{record.size} > diskBytes) return false;
  const uint32_t first = record.entryKey;
  if (geometry < 0 || first < 2 || record.size == 0) return true;
  const auto start = geometries_[geometry].ClusterSector(first);
  return start && *start < diskSectors_;
}

void FatDeepScan::StoreFile(const FileEntryRecord& record, uint32_t parent, int geometry,
                            uint64_t sector) {
  if (!store_ || !FitsOnDisk(record, geometry)) return;
  FileEntryRecord* slot = store_->AppendRecord();
  *slot = record;
  slot->recordIndex = store_->recordCount();
  store_->AddRelation(ParentKey(parent, geometry), slot->recordIndex, record.entryKey, nullptr);
  if (IsFolderCluster(parent, geometry) && !contentFolders_.count(parent) &&
      Reserve(kEntryOverhead, &foldersLeftOut_))
    contentFolders_[parent] = {geometry, sector};
}

// ---------------------------------------------------------------------------
// Layouts.

int FatDeepScan::LearnGeometry(uint32_t cluster, uint64_t sector) {
  const GeometryAnchor anchor{cluster, sector};
  for (const GeometryAnchor& earlier : anchors_) {
    const auto derived = DeriveGeometry(anchor, earlier, areaStart_);
    if (!derived || !geometries_.Add(*derived)) continue;
    openFolders_.resize(geometries_.size());
    const int learned = static_cast<int>(geometries_.size() - 1);
    PlacePendingFiles(learned);
    PlaceHeldFolderSectors(learned);
    break;
  }
  if (anchors_.size() >= kMaxAnchors) anchors_.erase(anchors_.begin());
  anchors_.push_back(anchor);
  return geometries_.FindGeometryForCluster(sector, cluster);
}

// Sectors held back because no layout was known yet, that the new layout
// puts in the cluster of a folder start already seen, are that folder's:
// they are read now, before later sectors, so that a long name cut at their
// end still finds its rest when that comes.
void FatDeepScan::PlaceHeldFolderSectors(int geometry) {
  const FatGeometry& g = geometries_[geometry];
  for (auto& [absolute, pending] : pendingSectors_) {
    if (pending.used) continue;
    const auto cluster = geometries_.ClusterHolding(geometry, absolute);
    if (!cluster || *cluster < 2) continue;
    const auto start = g.ClusterSector(*cluster);
    if (!start || *start == absolute) continue;
    const bool anchored = std::any_of(anchors_.begin(), anchors_.end(), [&](const GeometryAnchor& a) {
      return a.cluster == *cluster && a.sector == *start;
    });
    if (!anchored) continue;
    pending.used = true;
    const std::vector<uint8_t> bytes = std::move(pending.bytes);
    ReleaseSector(pending);
    DirRun run;
    run.geometry = geometry;
    run.cluster = *cluster;
    run.parent = *cluster;
    run.sector = absolute;
    run.sectors = g.sectorsPerCluster;
    ProcessRun(bytes, run, absolute);
  }
}

void FatDeepScan::PlacePendingFiles(int geometry) {
  const FatGeometry& g = geometries_[geometry];
  for (PendingFile& pending : pendingFiles_) {
    if (pending.placed || g.ClusterSector(pending.folderCluster) != pending.sector) continue;
    PlaceFile(pending, geometry);
  }
  DropPlacedFiles();
}

void FatDeepScan::PlaceFile(PendingFile& pending, int geometry) {
  ApplyGeometry(geometry, &pending.record);
  const std::string name(RecordName(pending.record));
  pending.record.contentState = CheckContent(name, geometry, pending.record.entryKey);
  StoreFile(pending.record, pending.folderCluster, geometry, pending.sector);
  pending.placed = true;
}

void FatDeepScan::DropPlacedFiles() {
  const std::size_t before = pendingFiles_.size();
  std::erase_if(pendingFiles_, [](const PendingFile& f) { return f.placed; });
  budget_.Return((before - pendingFiles_.size()) * (sizeof(PendingFile) + kEntryOverhead));
}

// ---------------------------------------------------------------------------
// Disk lookups under a layout.

// Two layouts (an old volume's and the new one's over it) can both put a
// folder's cluster at its sector; the one under which its ".." cluster
// begins with that folder's own "." entry is the one it was written under.
int FatDeepScan::GeometryOfFolderStart(std::span<const uint8_t> bytes, uint64_t absolute,
                                       uint32_t cluster) {
  int first = -1;
  const uint32_t parent = ReadFatShortEntry(bytes.data() + kFatDirEntryBytes).firstCluster();
  for (std::size_t i = 0; i < geometries_.size(); ++i) {
    const int g = static_cast<int>(i);
    if (geometries_[g].ClusterSector(cluster) != absolute) continue;
    if (parent < 2) return g;
    if (first < 0) first = g;
    if (BeginsFolder(g, parent)) return g;
  }
  return first;
}

bool FatDeepScan::BeginsFolder(int geometry, uint32_t cluster) {
  const auto sector = geometries_[geometry].ClusterSector(cluster);
  if (!sector || *sector >= diskSectors_ || sectorSize_ < 64) return false;
  uint32_t got = 0;
  if (ReadSectors(1, *reader_, sector_.data(), *sector, sectorSize_, &got) != 0 || got != 1)
    return false;
  return BeginsWithDotEntries(sector_.data()) && ReadFatShortEntry(sector_.data()).firstCluster() == cluster;
}

std::optional<uint32_t> FatDeepScan::DotDotOf(int geometry, uint32_t cluster) {
  if (geometry < 0) return std::nullopt;
  const auto sector = geometries_[geometry].ClusterSector(cluster);
  if (!sector || cluster < 2 || *sector >= diskSectors_ || sectorSize_ < 64) return std::nullopt;
  uint32_t got = 0;
  if (ReadSectors(1, *reader_, sector_.data(), *sector, sectorSize_, &got) != 0 || got != 1)
    return std::nullopt;
  if (!BeginsWithDotEntries(sector_.data())) return std::nullopt;
  return ReadFatShortEntry(sector_.data() + kFatDirEntryBytes).firstCluster();  // the ".." entry
}

bool FatDeepScan::IsFolderCluster(uint32_t cluster, int geometry) {
  if (cluster < 2) return false;
  if (cluster != rootCluster_) return true;
  // The FAT32 root has no "." entry; a FAT12/16 folder may lie at cluster 2.
  const auto known = rootIsFolder_.find(geometry);
  if (known != rootIsFolder_.end()) return known->second;
  return rootIsFolder_[geometry] = DotDotOf(geometry, cluster).has_value();
}

FolderKey FatDeepScan::ParentKey(uint32_t parent, int geometry) {
  if (!IsFolderCluster(parent, geometry)) return MakeFolderKey(rootCluster_, 0);
  return MakeFolderKey(parent, FolderDepth(parent, geometry));
}

uint32_t FatDeepScan::FolderDepth(uint32_t cluster, int geometry) {
  const auto cached = depths_.find({geometry, cluster});
  if (cached != depths_.end()) return cached->second;
  uint32_t count = 0;
  std::vector<uint32_t> visited;
  uint32_t current = cluster;
  while (current != 0 && count < kMaxFolderDepth &&
         std::find(visited.begin(), visited.end(), current) == visited.end()) {
    visited.push_back(current);
    const auto up = DotDotOf(geometry, current);
    // A cluster that no longer begins a folder still counts as one level.
    if (!up) {
      if (current != rootCluster_) ++count;
      break;
    }
    ++count;
    current = *up;
  }
  if (Reserve(kEntryOverhead, &foldersLeftOut_)) depths_[{geometry, cluster}] = count;
  return count;
}

FatFolderWalk& FatDeepScan::WalkFor(int geometry) {
  if (walks_.size() < geometries_.size()) walks_.resize(geometries_.size());
  auto& walk = walks_[geometry];
  if (!walk) {
    const FatGeometry& g = geometries_[geometry];
    FatVolume volume;
    volume.reader = reader_;
    volume.volumeStart = g.areaStart;
    volume.areaSectors = diskSectors_ > g.areaStart ? diskSectors_ - g.areaStart : 0;
    FatBootParams& p = volume.params;
    p.bytesPerSector = sectorSize_;
    p.sectorsPerCluster = g.sectorsPerCluster;
    p.kind = FatKind::kFat32;
    p.rootCluster = rootCluster_;
    p.dataStart = g.dataStart;
    const uint64_t clusters =
        volume.areaSectors > g.dataStart ? (volume.areaSectors - g.dataStart) / g.sectorsPerCluster
                                         : 0;
    p.clusterCount = static_cast<uint32_t>(std::min<uint64_t>(clusters, kMaxFat32Cluster));
    const SectorReader* reader = reader_;
    const uint32_t sectorSize = sectorSize_;
    walk = std::make_unique<FatFolderWalk>(
        volume, driveLetter_,
        [reader, sectorSize](const uint8_t* s, uint32_t length, const char* ext, uint64_t at) {
          return MatchesExtension(s, length, ext, *reader, sectorSize, at);
        },
        nullptr);
  }
  return *walk;
}

ContentState FatDeepScan::CheckContent(const std::string& name, int geometry, uint32_t firstCluster) {
  const std::string ext(ExtensionOf(name));
  if (ext.empty() || firstCluster < 2) return kContentNotChecked;
  const auto sector = geometries_[geometry].ClusterSector(firstCluster);
  if (!sector || *sector >= diskSectors_) return kContentNotChecked;
  uint32_t got = 0;
  if (ReadSectors(1, *reader_, sector_.data(), *sector, sectorSize_, &got) != 0 || got != 1)
    return kContentNotChecked;
  return MatchesExtension(sector_.data(), sectorSize_, ext.c_str(), *reader_, sectorSize_,
                          *sector) == 0
             ? kContentContradicts
             : kContentAgrees;
}

// ---------------------------------------------------------------------------
// Finishing.

void FatDeepScan::Finish() {
  ResolvePendingSectors();
  for (std::size_t g = 0; g < geometries_.size(); ++g) PlacePendingFiles(static_cast<int>(g));
  PlaceRemainingFiles();
  CompleteFolderChains();
  WriteFolders();
  pendingLongNames_.clear();
  currentRun_.reset();
  finishingRun_.reset();
}

void FatDeepScan::ResolvePendingSectors() {
  for (auto& [absolute, pending] : pendingSectors_) {
    if (pending.used) continue;
    pending.used = true;
    const std::vector<uint8_t> bytes = std::move(pending.bytes);
    ReleaseSector(pending);
    if (auto cut = TakeContinuedName(bytes, absolute)) {
      ProcessContinuation(std::move(*cut), bytes, absolute, &finishingRun_);
      continue;
    }
    if (const auto start = geometries_.ClusterStartingAt(absolute, finishingRun_ ? finishingRun_->geometry : -1)) {
      const DirRun run = RunStartingAt(*start, absolute, bytes);
      finishingRun_ = run;
      ProcessRun(bytes, run, run.sector);
      continue;
    }
    if (finishingRun_ && absolute > finishingRun_->sector &&
        absolute - finishingRun_->sector < finishingRun_->sectors) {
      DirRun run = *finishingRun_;
      run.sector = absolute;
      ProcessRun(bytes, run, run.sector);
      continue;
    }
    const int g = geometries_.ChooseNearestGeometry(absolute);
    const auto cluster = geometries_.ClusterHolding(g, absolute);
    if (!cluster) continue;  // no layout reaches it
    DirRun run;
    run.geometry = g;
    run.cluster = *cluster;
    run.parent = *cluster;
    if (const auto known = continues_.find({g, *cluster}); known != continues_.end())
      run.parent = known->second;
    run.sector = absolute;
    ProcessRun(bytes, run, run.sector);
  }
  pendingSectors_.clear();
}

void FatDeepScan::PlaceRemainingFiles() {
  for (PendingFile& pending : pendingFiles_) {
    if (pending.placed) continue;
    const int g = geometries_.ChooseNearestGeometry(pending.sector);
    if (g >= 0) PlaceFile(pending, g);
  }
  pendingFiles_.clear();
}

void FatDeepScan::CompleteFolderChains() {
  // Every folder above a folder with content is listed too, so that the tree
  // reaches it from the root.
  std::vector<uint32_t> work;
  for (const auto& [cluster, folder] : contentFolders_) work.push_back(cluster);
  while (!work.empty()) {
    const uint32_t cluster = work.back();
    work.pop_back();
    ContentFolder folder = contentFolders_[cluster];
    if (folder.geometry < 0)
      folder.geometry = geometries_.FindGeometryContaining(folder.sector, cluster);
    const auto up = DotDotOf(folder.geometry, cluster);
    if (!up || *up == cluster || !IsFolderCluster(*up, folder.geometry) ||
        contentFolders_.count(*up))
      continue;
    if (!Reserve(kEntryOverhead, &foldersLeftOut_)) break;
    const auto sector = geometries_[folder.geometry].ClusterSector(*up);
    contentFolders_[*up] = {folder.geometry, sector.value_or(0)};
    work.push_back(*up);
  }
}

void FatDeepScan::WriteFolders() {
  for (const auto& [cluster, folder] : contentFolders_) {
    const auto seen = deepFolderMap_.find(cluster);
    int g = folder.geometry;
    if (g < 0) g = geometries_.FindGeometryContaining(folder.sector, cluster);
    if (g < 0 && seen != deepFolderMap_.end()) g = seen->second.geometry;
    if (g < 0 || !store_) continue;
    // The folder's own ".." names its parent, wherever its entry was seen:
    // the depth of its files' key then always follows from the parent's.
    const auto up = DotDotOf(g, cluster);
    const uint32_t parent = up && *up != cluster ? *up : 0;
    FileEntryRecord record;
    if (seen != deepFolderMap_.end()) {
      record = seen->second.record;
      if (seen->second.geometry < 0) ApplyGeometry(g, &record);
    } else {
      std::memset(&record, 0, sizeof record);
      if (const FileEntryRecord* live = EntryInLiveParent(cluster, parent, g)) {
        // Its entry lies in a folder the scan was not given (allocated space).
        record = *live;
      } else {
        SetNameField(record.name, LostFolderName(cluster));
      }
      record.driveLetter = driveLetter_;
      record.sourceKind = kSourceFatDeep;
      record.entryKey = cluster;
      record.metaSector = geometries_[g].ClusterSector(cluster).value_or(0);
      ApplyGeometry(g, &record);
    }
    record.isFolder = 1;
    record.contentState = kContentNotChecked;
    record.size = 0;
    FileEntryRecord* slot = store_->AppendRecord();
    *slot = record;
    slot->recordIndex = store_->recordCount();
    store_->AddRelation(ParentKey(parent, g), slot->recordIndex, cluster, record.name);
  }
  contentFolders_.clear();
  deepFolderMap_.clear();
}

}  // namespace pellmoor
