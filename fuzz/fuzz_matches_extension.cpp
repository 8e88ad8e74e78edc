// MatchesExtension with an extension taken from the input (a catalogue
// extension or raw bytes) over a buffer of arbitrary length and a device.

#include <cstdint>
#include <string>
#include <vector>

#include "signatures/signature_catalogue.h"
#include "memory_device.h"

using namespace pellmoor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::MemoryDevice device;
  if (size < 3) return 0;
  std::string extension;
  const uint8_t pick = data[0];
  if (pick < 2 * kSignatureRowCount) {
    extension = SignatureCatalogue[pick % kSignatureRowCount].extension;
  } else {
    const size_t n = data[1] % 8;
    if (size < 2 + n) return 0;
    extension.assign(reinterpret_cast<const char*>(data + 2), n);
  }
  const uint64_t firstSector = data[1] & 3;
  data += 2;
  size -= 2;
  const SectorReader reader = device.Load(data, size, 512);
  // The buffer: up to one sector from the start, as its own allocation.
  const size_t length = size < 512 ? size : 512;
  std::vector<uint8_t> buffer(data, data + length);
  MatchesExtension(buffer.data(), static_cast<uint32_t>(buffer.size()), extension.c_str(), reader,
                   512, firstSector);
  return 0;
}
