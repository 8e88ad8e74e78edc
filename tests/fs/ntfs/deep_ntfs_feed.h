#pragma once
// Drives the NTFS deep engine over an image as the deep-scan coordinator
// does: 64 KiB chunks, every sector that starts a plausible file record
// handed over (directory records left out), then the folder pass.

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/recovery_engine.h"
#include "fs/ntfs/professional_ntfs_recovery.h"
#include "platform/endian.h"

namespace pellmoor::test {

inline constexpr uint32_t kFeedChunkBytes = 65536;
inline constexpr uint32_t kFeedTailBytes = 8192;

// What the coordinator sends: "FILE", bytes in use within the record, the
// record's allocated size, the update sequence number at the first sector's end.
inline bool LooksLikeFileRecord(const uint8_t* sector, uint32_t recordBytes) {
  return std::memcmp(sector, "FILE", 4) == 0 && Le32(sector + 24) <= recordBytes &&
         Le32(sector + 28) == recordBytes && Le16(sector + 48) == Le16(sector + 510);
}

// Feeds sectors [first, first + count) of the image; returns records sent.
inline uint64_t FeedRange(CProfessionalNtfsRecovery& engine, std::ifstream& image, uint64_t first,
                          uint64_t count) {
  const uint32_t recordBytes = engine.recordBytes();
  std::vector<uint8_t> chunk(kFeedChunkBytes);
  std::vector<uint8_t> tail(kFeedTailBytes);
  uint64_t sent = 0;
  for (uint64_t done = 0; done < count;) {
    const uint64_t sectors = std::min<uint64_t>(kFeedChunkBytes / 512, count - done);
    image.clear();
    image.seekg(static_cast<std::streamoff>((first + done) * 512));
    image.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(sectors * 512));
    const uint64_t got = static_cast<uint64_t>(image.gcount()) / 512;
    if (got == 0) break;
    for (uint64_t i = 0; i < got; ++i) {
      uint8_t* at = chunk.data() + i * 512;
      if (!LooksLikeFileRecord(at, recordBytes) || (Le16(at + 22) & 0x0002)) continue;
      uint8_t* record = at;
      std::size_t available = (got - i) * 512;
      if (available < recordBytes) {
        std::fill(tail.begin(), tail.end(), 0);
        image.clear();
        image.seekg(static_cast<std::streamoff>((first + done + i) * 512));
        image.read(reinterpret_cast<char*>(tail.data()), kFeedTailBytes);
        record = tail.data();
        available = kFeedTailBytes;
      }
      engine.ProcessFoundRecord(record, available, first + done + i, kDeepPassFiles, 0);
      ++sent;
    }
    done += sectors;
  }
  return sent;
}

// The whole image, or only what the quick engine reports free when given.
inline uint64_t FeedImage(CProfessionalNtfsRecovery& engine, const std::filesystem::path& path,
                          IFileRecoveryParse* quick = nullptr) {
  std::ifstream image(path, std::ios::binary);
  const uint64_t total = std::filesystem::file_size(path) / 512;
  if (!quick || quick->LoadAllocationBitmap() != 0) return FeedRange(engine, image, 0, total);
  uint64_t sent = 0;
  for (uint64_t sector = 0;;) {
    uint64_t count = 0;
    quick->NextFreeRange(&sector, &count);
    if (count == 0) break;
    sent += FeedRange(engine, image, sector, count);
    sector += count;
  }
  return sent;
}

}  // namespace pellmoor::test
