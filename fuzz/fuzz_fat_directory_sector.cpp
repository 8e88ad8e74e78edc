// IsFatDirectorySector and the other file-system structure tests on one
// sector of arbitrary bytes and length.

#include <cstdint>
#include <vector>

#include "signatures/signature_catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  std::vector<uint8_t> sector(data, data + size);
  const auto length = static_cast<uint32_t>(sector.size());
  pellmoor::IsFatDirectorySector(sector.data(), length);
  pellmoor::IsFileSystemMetadataSector(sector.data(), length);
  return 0;
}
