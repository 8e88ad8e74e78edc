// Where a file being sized ends at the latest: the next sector at which
// another known file or a file-system structure begins.

#include <cstring>

#include "signatures/catalogue_internal.h"

namespace pellmoor {

namespace {

// Only whole sectors are tested: with 512-byte sectors a 2048-byte chunk gives 4. A hit at i = 2
// adds 1024 to *size, and currentSector has then advanced by 3. The counter is raised before the
// detectors run, so a detector that reads further starts at the sector under test.
int WalkChunk(CarveSource& source, uint32_t chunkLength, const uint8_t* chunk, uint64_t* size,
              bool ignoreMpeg) {
  const uint32_t ss = source.sectorSize;
  // A zero sector size would divide by zero below.
  if (!chunk || !size || ss == 0) return 0;
  const uint32_t sectors = chunkLength / ss;
  for (uint32_t i = 0; i < sectors; ++i) {
    ++source.currentSector;
    const uint8_t* sector = chunk + static_cast<size_t>(i) * ss;
    if (catalogue::RunDetectors(source, sector, ss, ignoreMpeg, nullptr) != kNoFileType ||
        IsFileSystemMetadataSector(sector, ss)) {
      *size += static_cast<uint64_t>(i) * ss;
      return 1;
    }
  }
  return 0;
}

bool BeginsWith(const uint8_t* s, uint32_t n, const char* text, uint32_t count) {
  return n >= count && std::memcmp(s, text, count) == 0;
}

}  // namespace

int FindNextFileStart(CarveSource& source, uint32_t chunkLength, const uint8_t* chunk,
                      uint64_t* size) {
  return WalkChunk(source, chunkLength, chunk, size, false);
}

int FindNextFileStartMpeg(CarveSource& source, uint32_t chunkLength, const uint8_t* chunk,
                          uint64_t* size) {
  return WalkChunk(source, chunkLength, chunk, size, true);
}

int IsFileSystemMetadataSector(const uint8_t* s, uint32_t n) {
  // At least 32 bytes, enough for the fixed-offset comparisons below, which read up to offset 10.
  if (!s || n < 32) return 0;
  if (BeginsWith(s, n, "FILE", 4) || BeginsWith(s, n, "INDX", 4)) return 1;
  // A restart page counts only when the UTF-16 name NTFS appears somewhere in the sector.
  if (BeginsWith(s, n, "RSTR", 4)) {
    static constexpr uint8_t kNtfsUtf16[] = {'N', 0, 'T', 0, 'F', 0, 'S', 0};
    if (FindForward(n, s, kNtfsUtf16, sizeof kNtfsUtf16)) return 1;
  }
  static constexpr uint8_t kAttrDefStart[] = {0x24, 0x00, 0x53, 0x00, 0x54, 0x00, 0x41, 0x00};
  if (std::memcmp(s, kAttrDefStart, sizeof kAttrDefStart) == 0) return 1;
  // A boot sector: a jump (EB, any byte, 90) followed by one of the known OEM names at offset 3.
  if (s[0] == 0xEB && s[2] == 0x90) {
    static constexpr const char* kOemNames[] = {"MSDOS5.0", "MSWIN4.0", "MSWIN4.1", "NTFS    ",
                                                "EXFAT   "};
    for (const char* name : kOemNames)
      if (std::memcmp(s + 3, name, 8) == 0) return 1;
  }
  return IsFatDirectorySector(s, n);
}

}  // namespace pellmoor
