/*
 * Builds a short text from the device path and an FNV-1a hash of the area's first 64 KiB. It
 * stores that text as a file named Medium in a scan's history folder and compares a fresh text
 * with the stored one byte for byte. Saving and comparing both go through FolderFile, so
 * SameMedium matches only what SaveMediumFingerprint wrote there.
 */
#include "recovery/medium_fingerprint.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/codepage.h"

namespace pellmoor {

namespace {

constexpr uint32_t kFingerprintBytes = 65536;
constexpr char kFingerprintFile[] = "Medium";

// FNV-1a: a change anywhere in the bytes changes the text.
uint64_t Fnv1a(const uint8_t* data, std::size_t size, uint64_t hash = 0xcbf29ce484222325ull) {
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 0x100000001b3ull;
  return hash;
}

std::string FolderFile(const std::u16string& historyFolder) {
  std::string folder = Utf16ToUtf8(historyFolder);
  // A slash is added only when missing, so "h" and "h/" both give "h/Medium".
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + kFingerprintFile;
}

}  // namespace

std::string MediumFingerprint(const SectorReader& reader, const std::string& devicePath,
                              uint64_t areaStart, uint32_t sectorSize) {
  std::vector<uint8_t> head(kFingerprintBytes);
  uint32_t got = 0;
  // A sector size of zero or above 64 KiB skips the read and leaves got at 0. With 512-byte
  // sectors, 128 sectors are asked for.
  if (sectorSize && sectorSize <= kFingerprintBytes)
    ReadSectors(kFingerprintBytes / sectorSize, reader, head.data(), areaStart, sectorSize, &got);
  // Only the sectors actually read are hashed. A short read of 100 sectors at 512 bytes hashes
  // 51200 bytes, not the zeroed rest.
  const uint64_t hash = Fnv1a(head.data(), std::size_t{got} * sectorSize);
  char text[32];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return devicePath + "\n" + text + "\n";
}

void SaveMediumFingerprint(const std::u16string& historyFolder, const std::string& fingerprint) {
  std::ofstream out(FolderFile(historyFolder), std::ios::binary | std::ios::trunc);
  out << fingerprint;
}

bool SameMedium(const std::u16string& historyFolder, const std::string& fingerprint) {
  std::ifstream in(FolderFile(historyFolder), std::ios::binary);
  // A missing or unreadable file counts as another medium.
  if (!in) return false;
  const std::string saved{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return saved == fingerprint;
}

}  // namespace pellmoor
