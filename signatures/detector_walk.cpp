// The walk of the catalogue's detectors over one sector: the first result
// other than 49, in row order.
//
// Nearly every sector of a deep scan begins nothing at all (old contents,
// zeros), yet the plain walk calls some forty detectors on each. Every
// detector needs a known byte at a known place before it can match (its
// gate), so the walk first looks the sector's bytes at those places up and
// runs only the detectors whose gate byte is there, still in row order. The
// others would have answered 49, so the first match is the plain walk's.
// Each format names its gates beside its detector (formats/).

#include <array>
#include <bit>
#include <vector>

#include "signatures/catalogue_internal.h"

namespace pellmoor::catalogue {

namespace {

// Shorter buffers take the plain walk, so every gate byte exists.
constexpr uint32_t kGateReach = 32;
constexpr int kMaxDetectors = 64;  // one bit each in a candidate set

// Detectors let through by one byte value at an offset past the first byte.
struct Probe {
  uint8_t offset;
  uint8_t value;
  uint64_t detectors;
};

struct GatedWalk {
  // Rows whose detector did not appear in an earlier row, in row order. A
  // later row sharing an earlier row's detector cannot match first: within
  // one walk a detector answers the same for the same sector.
  std::array<uint8_t, kSignatureRowCount> rows{};
  int count = 0;
  // Bit k stands for rows[k]. Detectors without a gate.
  uint64_t ungated = 0;
  // Most gates are on the first byte: a table by its value. The few others
  // are compared one by one, which keeps the table small enough to stay in
  // the cache while the sectors stream through.
  std::array<uint64_t, 256> byFirstByte{};
  std::vector<Probe> probes;
};

GatedWalk MakeGatedWalk() {
  GatedWalk walk;
  for (int i = 0; i < kSignatureRowCount; ++i) {
    bool seen = false;
    for (int j = 0; j < i && !seen; ++j)
      seen = SignatureCatalogue[j].format->detector == SignatureCatalogue[i].format->detector;
    if (!seen) walk.rows[walk.count++] = static_cast<uint8_t>(i);
  }
  for (int k = 0; k < walk.count && k < kMaxDetectors; ++k) {
    const uint64_t bit = uint64_t{1} << k;
    bool gated = false;
    for (const DetectorGate& gate : SignatureCatalogue[walk.rows[k]].format->gates) {
      gated = true;
      if (gate.offset == 0) {
        walk.byFirstByte[gate.value] |= bit;
        continue;
      }
      auto probe = walk.probes.begin();
      while (probe != walk.probes.end() &&
             (probe->offset != gate.offset || probe->value != gate.value))
        ++probe;
      if (probe == walk.probes.end()) walk.probes.push_back({gate.offset, gate.value, bit});
      else probe->detectors |= bit;
    }
    if (!gated) walk.ungated |= bit;
  }
  return walk;
}

const GatedWalk& TheGatedWalk() {
  static const GatedWalk walk = MakeGatedWalk();
  return walk;
}

bool g_gatesEnabled = true;

// The detector of a row, with code 15 treated as no match on request.
int RunRow(CarveSource& source, int row, const uint8_t* sector, uint32_t length, bool ignoreMpeg) {
  const int code = SignatureCatalogue[row].format->detector(source, sector, length);
  return ignoreMpeg && code == kTypeMpeg ? kNoFileType : code;
}

}  // namespace

int RunDetectors(CarveSource& source, const uint8_t* sector, uint32_t length, bool ignoreMpeg,
                 int* rowIndex) {
  const GatedWalk& walk = TheGatedWalk();
  if (!g_gatesEnabled || !sector || length < kGateReach || walk.count > kMaxDetectors)
    return RunAllDetectors(source, sector, length, ignoreMpeg, rowIndex);
  uint64_t candidates = walk.ungated | walk.byFirstByte[sector[0]];
  for (const Probe& probe : walk.probes)
    if (sector[probe.offset] == probe.value) candidates |= probe.detectors;
  for (; candidates; candidates &= candidates - 1) {
    const int row = walk.rows[std::countr_zero(candidates)];
    const int code = RunRow(source, row, sector, length, ignoreMpeg);
    if (code == kNoFileType) continue;
    if (rowIndex) *rowIndex = row;
    return code;
  }
  return kNoFileType;
}

int RunAllDetectors(CarveSource& source, const uint8_t* sector, uint32_t length, bool ignoreMpeg,
                    int* rowIndex) {
  for (int row = 0; row < kSignatureRowCount; ++row) {
    const int code = RunRow(source, row, sector, length, ignoreMpeg);
    if (code == kNoFileType) continue;
    if (rowIndex) *rowIndex = row;
    return code;
  }
  return kNoFileType;
}

}  // namespace pellmoor::catalogue

namespace pellmoor {

void SetDetectorPrefilter(bool enabled) { catalogue::g_gatesEnabled = enabled; }

}  // namespace pellmoor
