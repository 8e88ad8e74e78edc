/*
 * Maps clusters to absolute sectors under an inferred FAT layout, derives such a layout from two
 * folder starts, and keeps a bounded list of layouts found during a scan. DeriveGeometry builds a
 * FatGeometry that the list stores through Add. The lookup methods then ask each stored layout, by
 * index, which cluster a sector begins or lies in. Indexes returned by one lookup can be passed
 * back as `geometry` or `preferred`, so the list's order must stay stable while they are in use.
 */
#include "fs/fat/fat_geometry.h"

#include <algorithm>
#include <limits>

namespace pellmoor {

namespace {

constexpr uint32_t kMaxSectorsPerCluster = 128;

// A power of two has a single bit set, so clearing its lowest bit with `sectors - 1` leaves zero;
// 1 passes, while 0, 3, 6 and 256 fail.
bool IsClusterSize(uint64_t sectors) {
  return sectors >= 1 && sectors <= kMaxSectorsPerCluster && (sectors & (sectors - 1)) == 0;
}

}  // namespace

std::optional<uint64_t> FatGeometry::ClusterSector(uint32_t cluster) const {
  if (cluster == 0) {
    // The root area ends where cluster 2 begins, so its first sector is dataStartSector() minus
    // rootSectors. It is refused when there is no root area or it would start before sector 0.
    if (rootSectors == 0 || dataStartSector() < rootSectors) return std::nullopt;
    return dataStartSector() - rootSectors;
  }
  if (cluster < 2) return std::nullopt;
  return dataStartSector() + static_cast<uint64_t>(cluster - 2) * sectorsPerCluster;
}

std::optional<FatGeometry> DeriveGeometry(const GeometryAnchor& a, const GeometryAnchor& b,
                                          uint64_t areaStart) {
  if (a.cluster == b.cluster || a.cluster < 2 || b.cluster < 2) return std::nullopt;
  const GeometryAnchor& hi = a.cluster > b.cluster ? a : b;
  const GeometryAnchor& lo = a.cluster > b.cluster ? b : a;
  // A higher cluster lying at a lower sector cannot belong to the same layout.
  if (hi.sector < lo.sector) return std::nullopt;
  const uint64_t clusters = hi.cluster - lo.cluster;
  const uint64_t sectors = hi.sector - lo.sector;
  if (sectors % clusters) return std::nullopt;
  // Example: cluster 3 at sector 1092 and cluster 5 at 1100 give 8 sectors over 2 clusters, so 4
  // sectors per cluster.
  const uint64_t spc = sectors / clusters;
  if (!IsClusterSize(spc)) return std::nullopt;
  const uint64_t below = spc * (lo.cluster - 2);
  if (lo.sector < below) return std::nullopt;
  // Continuing the example, cluster 3 lies 4 sectors past cluster 2, so cluster 2 is at 1088. With
  // areaStart 1000 the stored dataStart is 88.
  const uint64_t dataStart = lo.sector - below;
  if (dataStart < areaStart || dataStart - areaStart > std::numeric_limits<uint32_t>::max())
    return std::nullopt;
  FatGeometry g;
  g.sectorsPerCluster = static_cast<uint32_t>(spc);
  g.dataStart = static_cast<uint32_t>(dataStart - areaStart);
  g.areaStart = areaStart;
  return g;
}

void FatGeometryList::Clear() {
  list_.clear();
  fromBootSector_ = false;
}

bool FatGeometryList::Add(const FatGeometry& geometry, bool fromBootSector) {
  // A zero cluster size is refused because ClusterHolding and ClusterStartingAt divide by it.
  if (list_.size() >= kMaxGeometries || geometry.sectorsPerCluster == 0) return false;
  if (std::find(list_.begin(), list_.end(), geometry) != list_.end()) return false;
  // The flag is set only when the boot layout is the first entry, since ChooseNearestGeometry
  // skips index 0 on that basis.
  if (fromBootSector && list_.empty()) fromBootSector_ = true;
  list_.push_back(geometry);
  return true;
}

int FatGeometryList::FindGeometryForCluster(uint64_t sector, uint32_t cluster) const {
  for (std::size_t i = 0; i < list_.size(); ++i) {
    // An empty optional never equals a sector, so clusters with no position never match.
    if (list_[i].ClusterSector(cluster) == sector) return static_cast<int>(i);
  }
  return -1;
}

int FatGeometryList::FindGeometryContaining(uint64_t sector, uint32_t cluster) const {
  for (std::size_t i = 0; i < list_.size(); ++i) {
    const auto first = list_[i].ClusterSector(cluster);
    const uint32_t length = cluster == 0 ? list_[i].rootSectors : list_[i].sectorsPerCluster;
    if (first && sector >= *first && sector - *first < length) return static_cast<int>(i);
  }
  return -1;
}

int FatGeometryList::ChooseNearestGeometry(uint64_t sector) const {
  if (list_.empty()) return -1;
  // Example: data starts 2000 (boot), 500 and 1500, with sector 1800, pick index 2. The boot
  // layout is still returned through the fallback when no other layout starts at or below the
  // sector.
  const std::size_t from = fromBootSector_ && list_.size() >= 2 ? 1 : 0;
  int best = -1;
  for (std::size_t i = from; i < list_.size(); ++i) {
    const uint64_t start = list_[i].dataStartSector();
    if (start <= sector && (best < 0 || start > list_[best].dataStartSector()))
      best = static_cast<int>(i);
  }
  return best < 0 ? 0 : best;
}

std::optional<uint32_t> FatGeometryList::ClusterHolding(int geometry, uint64_t sector) const {
  if (geometry < 0 || static_cast<std::size_t>(geometry) >= list_.size()) return std::nullopt;
  const FatGeometry& g = list_[geometry];
  const uint64_t data = g.dataStartSector();
  if (sector < data) {
    if (data - sector <= g.rootSectors) return 0u;
    return std::nullopt;
  }
  // Example: data at 1088 with 4 sectors per cluster puts sector 1097 in cluster (9 / 4) + 2 = 4.
  const uint64_t cluster = (sector - data) / g.sectorsPerCluster + 2;
  if (cluster > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return static_cast<uint32_t>(cluster);
}

std::optional<ClusterStart> FatGeometryList::ClusterStartingAt(uint64_t sector,
                                                               int preferred) const {
  auto startUnder = [&](std::size_t i) -> std::optional<ClusterStart> {
    const FatGeometry& g = list_[i];
    const uint64_t data = g.dataStartSector();
    ClusterStart start;
    start.geometry = static_cast<int>(i);
    if (sector >= data) {
      const uint64_t r = sector - data;
      // A sector partway into a cluster starts nothing under this layout.
      if (r % g.sectorsPerCluster) return std::nullopt;
      const uint64_t cluster = r / g.sectorsPerCluster + 2;
      if (cluster > std::numeric_limits<uint32_t>::max()) return std::nullopt;
      start.cluster = static_cast<uint32_t>(cluster);
      start.sectors = g.sectorsPerCluster;
      return start;
    }
    // Each sector of the root area is taken on its own: the area has no
    // clusters, and its last sector must not claim cluster 2's.
    if (data - sector <= g.rootSectors) {
      start.cluster = 0;
      start.sectors = 1;
      return start;
    }
    return std::nullopt;
  };
  // The preferred layout is tried first. The scan that follows tries every layout, the preferred
  // one included, so the first match in list order wins.
  if (preferred >= 0 && static_cast<std::size_t>(preferred) < list_.size())
    if (auto start = startUnder(static_cast<std::size_t>(preferred))) return start;
  for (std::size_t i = 0; i < list_.size(); ++i)
    if (auto start = startUnder(i)) return start;
  return std::nullopt;
}

}  // namespace pellmoor
