#pragma once
// Layouts of FAT volumes inferred from what is found on a disk: where cluster
// 2 begins and how many sectors a cluster has. A "." entry names the cluster
// it lies in, so two folder starts of one volume fix its layout.

#include <cstdint>
#include <optional>
#include <vector>

namespace pellmoor {

// The FAT12/16 root folder area that mkfs.vfat and Windows make on hard disks
// (512 entries); a floppy's 224-entry root ends at the same sector.
inline constexpr uint32_t kCommonRootAreaSectors = 32;

// The layout of one FAT volume as far as folders and files need it.
struct FatGeometry {
  uint32_t sectorsPerCluster = 0;
  uint32_t dataStart = 0;    // sector of cluster 2, relative to areaStart
  uint64_t areaStart = 0;    // absolute sector the volume's sectors count from
  uint32_t rootSectors = kCommonRootAreaSectors;  // fixed root area before cluster 2; 0 on FAT32

  uint64_t dataStartSector() const { return areaStart + dataStart; }
  // Absolute first sector of a cluster: 2 and above in the data area, 0 the
  // first sector of the root area. Nothing for cluster 1 or a position that
  // lies before the start of the disk.
  std::optional<uint64_t> ClusterSector(uint32_t cluster) const;
  bool operator==(const FatGeometry&) const = default;
};

// A folder start that no known layout explained when it came: the cluster
// its "." entry names and the absolute sector where it was found.
struct GeometryAnchor {
  uint32_t cluster = 0;
  uint64_t sector = 0;
};

// The layout two folder starts of one volume imply: the sector distance must
// be an exact power-of-two multiple (1..128) of the cluster distance, and
// cluster 2 must lie at or after areaStart. Nothing otherwise.
std::optional<FatGeometry> DeriveGeometry(const GeometryAnchor& a, const GeometryAnchor& b,
                                          uint64_t areaStart);

// Where a sector lies under one layout.
struct ClusterStart {
  int geometry = -1;   // index in the list
  uint32_t cluster = 0;
  uint32_t sectors = 0;  // sectors of this run: the cluster's, 1 in the root area
};

// The layouts found during one scan, in the order found; the first may come
// from the area's boot sector. Bounded: a disk of contradicting anchors cannot
// make the per-sector lookups slow.
class FatGeometryList {
 public:
  static constexpr std::size_t kMaxGeometries = 1024;

  void Clear();
  // False when the list is full or already holds it.
  bool Add(const FatGeometry& geometry, bool fromBootSector = false);
  std::size_t size() const { return list_.size(); }
  bool empty() const { return list_.empty(); }
  const FatGeometry& operator[](std::size_t i) const { return list_[i]; }
  const std::vector<FatGeometry>& all() const { return list_; }
  bool fromBootSector() const { return fromBootSector_; }

  // The first layout under which the cluster's first sector is that sector; -1 if none.
  int FindGeometryForCluster(uint64_t sector, uint32_t cluster) const;
  // The first layout under which the sector lies inside the cluster; -1 if none.
  int FindGeometryContaining(uint64_t sector, uint32_t cluster) const;
  // The layout whose data area starts nearest at or below the sector (a boot
  // sector's layout only when it is the only one), else the first; -1 when empty.
  int ChooseNearestGeometry(uint64_t sector) const;
  // The layout under which the sector begins a cluster, or lies in the root
  // area just before cluster 2: the preferred one (the layout of the folder
  // being read) when it does, else the first.
  std::optional<ClusterStart> ClusterStartingAt(uint64_t sector, int preferred = -1) const;
  // The cluster that holds the sector under one layout (0: the root area);
  // nothing when the sector lies before both.
  std::optional<uint32_t> ClusterHolding(int geometry, uint64_t sector) const;

 private:
  std::vector<FatGeometry> list_;
  bool fromBootSector_ = false;
};

}  // namespace pellmoor
