// Every row's detector and size rule called directly over an in-memory
// device: the header fields, the structure walks and the header-to-header
// walks (Ogg pages, FLAC frames, tar members, xz and bzip2 streams, RAR 4
// and 5 blocks, PDF cross-reference markers, a program's section, symbol
// and certificate tables, text runs), whatever the first sector and the
// sectors after it hold, and whether or not the detector matched.

#include <cstdint>
#include <vector>

#include "signatures/carve_source.h"
#include "signatures/signature_catalogue.h"
#include "memory_device.h"

using namespace pellmoor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::MemoryDevice device;
  if (size < 2) return 0;
  const SignatureEntry& row = SignatureCatalogue[data[0] % kSignatureRowCount];
  const uint8_t control = data[1];
  data += 2;
  size -= 2;
  const uint32_t sectorSize = control & 1 ? 4096 : 512;
  const SectorReader reader = device.Load(data, size, sectorSize);

  CarvingSession session;
  session.tsFlag = control & 2;
  session.mtsFlag = control & 4;
  CarveSource source(session, reader, sectorSize, 0, row.format->maxSize);

  const size_t length = size < sectorSize ? size : sectorSize;
  std::vector<uint8_t> first(data, data + length);
  row.format->detector(source, first.data(), static_cast<uint32_t>(first.size()));
  source.currentSector = 0;
  if (row.format->sizeRule)
    row.format->sizeRule(source, first.data(), static_cast<uint32_t>(first.size()));
  return 0;
}
