#pragma once
// Decoding a JPEG's entropy-coded data with libjpeg-turbo to tell whether its
// bytes form one image: a file carved in one piece, or two pieces joined at a
// seam. The image is decoded at an eighth of its size: every coefficient is
// still read, but the output costs next to nothing.

#include <cstdint>
#include <functional>

namespace pellmoor {

// The file's bytes from an offset: how many arrived in out (0 at its end).
using JpegByteSource = std::function<uint32_t(uint64_t offset, uint8_t* out, uint32_t count)>;

enum class JpegDecodeVerdict {
  kClean,        // every scan decoded without a warning, up to and with the EOI
  kBroken,       // the decoder stumbled (bad data, a marker out of place, no EOI in reach)
  kUndecidable,  // a frame too large to check, or a layout the check does not take on
};

struct JpegDecodeOutcome {
  JpegDecodeVerdict verdict = JpegDecodeVerdict::kUndecidable;
  uint64_t end = 0;      // kClean: the byte after the EOI
  uint64_t brokeAt = 0;  // kBroken: the bytes the decoder had taken when it stumbled
};

// Decodes at most maxBytes of the file.
JpegDecodeOutcome DecodeJpegStream(const JpegByteSource& source, uint64_t maxBytes);

}  // namespace pellmoor
