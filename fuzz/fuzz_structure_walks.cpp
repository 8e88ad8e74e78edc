// Every structure walk fed hostile bytes in pieces of a size the input
// chooses, as the size scan feeds them chunk by chunk: no walk may read
// outside what it was given, loop without end, or prove an end past the
// bytes it was fed.

#include <cstdint>
#include <cstdlib>

#include "signatures/catalogue_internal.h"
#include "signatures/structure_walk.h"

using namespace pellmoor::catalogue;

namespace {

template <class W, class... Args>
void Run(const uint8_t* data, size_t size, size_t piece, Args... args) {
  W walk(args...);
  for (size_t at = 0; at < size && walk.verdict() == StructureWalk::Verdict::kWalking; at += piece) {
    const size_t bytes = size - at < piece ? size - at : piece;
    walk.Feed(data + at, static_cast<uint32_t>(bytes), at);
  }
  walk.Finish();
  if (walk.verdict() == StructureWalk::Verdict::kEnded && walk.end() > size) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t walk = data[0];
  // Pieces of 1 to 64 bytes straddle every header; larger ones are chunk-like.
  const size_t piece = data[1] < 192 ? data[1] % 64 + 1 : size_t{512} << (data[1] % 8);
  data += 2;
  size -= 2;
  switch (walk % 8) {
    case 0: Run<JpegMarkerWalk>(data, size, piece); break;
    case 1: Run<Mp3FrameWalk>(data, size, piece); break;
    case 2: Run<IsoBoxWalk>(data, size, piece, k6GiB); break;
    case 3: Run<PngChunkWalk>(data, size, piece); break;
    case 4: Run<GifBlockWalk>(data, size, piece); break;
    case 5: Run<MpegPackWalk>(data, size, piece); break;
    case 6: Run<GzipMemberWalk>(data, size, piece); break;
    case 7: Run<ZipEndWalk>(data, size, piece); break;
  }
  return 0;
}
