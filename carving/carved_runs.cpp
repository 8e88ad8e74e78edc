#include "carving/carved_runs.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace pellmoor {

namespace {
constexpr uint32_t kReadBytes = 65536;
}

uint32_t CarvedRunBytes::Read(uint64_t offset, uint8_t* out, uint32_t count) {
  const uint32_t ss = sectorSize_;
  if (ss == 0 || ss > kReadBytes || !out) return 0;
  std::vector<uint8_t> sectors(kReadBytes);
  uint32_t done = 0;
  while (done < count) {
    const uint64_t at = offset + done;
    const uint64_t index = at / ss;
    // Sectors up to the end of the run that holds this one, one buffer at most.
    uint64_t runLeft = kReadBytes / ss;
    if (runs_.TwoPieces() && index < runs_.firstSectors)
      runLeft = std::min<uint64_t>(runLeft, runs_.firstSectors - index);
    const uint32_t within = static_cast<uint32_t>(at % ss);
    const uint64_t needed = (uint64_t{within} + (count - done) + ss - 1) / ss;
    const uint64_t sector = runs_.SectorOf(at - within, ss);
    // A read that would pass the device's end is refused whole: stop at the end.
    if (sector >= reader_.totalSectors) break;
    const uint32_t want = static_cast<uint32_t>(
        std::min({runLeft, needed, reader_.totalSectors - sector}));
    uint32_t got = 0;
    ReadSectors(want, reader_, sectors.data(), sector, ss, &got);
    if (got == 0) break;
    const uint32_t bytes = std::min<uint32_t>(got * ss - within, count - done);
    std::memcpy(out + done, sectors.data() + within, bytes);
    done += bytes;
    if (got < want) break;
  }
  return done;
}

}  // namespace pellmoor
