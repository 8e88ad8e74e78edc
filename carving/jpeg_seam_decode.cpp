#include "carving/jpeg_seam_decode.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace pellmoor {

namespace {

constexpr uint32_t kFeedBytes = 65536;
// Frames beyond these sizes are not checked: their coefficients would take
// hundreds of MiB, and a hostile header may claim any size.
constexpr uint64_t kMaxPixels = 120'000'000;
// Progressive files of more scans than any encoder writes: a hostile file can
// make each scan cost a pass over the whole image.
constexpr int kMaxScans = 1000;

struct Decoder {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  jpeg_source_mgr feed{};
  std::jmp_buf stumbled;
  const JpegByteSource* source = nullptr;
  uint64_t maxBytes = 0;
  uint64_t fed = 0;       // file bytes handed to the decoder so far
  bool ranOut = false;    // the file ended (or maxBytes came) before the decoder was done
  std::vector<uint8_t> buffer = std::vector<uint8_t>(kFeedBytes);

  uint64_t Taken() const { return fed - feed.bytes_in_buffer; }
};

Decoder& Of(j_common_ptr info) { return *static_cast<Decoder*>(info->client_data); }
Decoder& Of(j_decompress_ptr info) { return *static_cast<Decoder*>(info->client_data); }

[[noreturn]] void Stumble(j_common_ptr info) { std::longjmp(Of(info).stumbled, 1); }

// Warnings (level -1) are what corrupt data raises; trace messages are not.
void OnMessage(j_common_ptr info, int level) {
  if (level < 0) Stumble(info);
}
void Silent(j_common_ptr) {}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr info) {
  Decoder& d = Of(info);
  uint32_t got = 0;
  if (d.fed < d.maxBytes) {
    const uint64_t want = std::min<uint64_t>(kFeedBytes, d.maxBytes - d.fed);
    got = (*d.source)(d.fed, d.buffer.data(), static_cast<uint32_t>(want));
  }
  if (got == 0) {
    // No more bytes: a decoder still asking is past the file's end.
    d.ranOut = true;
    Stumble(reinterpret_cast<j_common_ptr>(info));
  }
  d.fed += got;
  d.feed.next_input_byte = d.buffer.data();
  d.feed.bytes_in_buffer = got;
  return TRUE;
}

void SkipInput(j_decompress_ptr info, long count) {
  Decoder& d = Of(info);
  while (count > 0) {
    if (d.feed.bytes_in_buffer == 0) FillInput(info);
    const size_t step = std::min<size_t>(static_cast<size_t>(count), d.feed.bytes_in_buffer);
    d.feed.next_input_byte += step;
    d.feed.bytes_in_buffer -= step;
    count -= static_cast<long>(step);
  }
}

JpegDecodeOutcome Run(Decoder& d) {
  jpeg_decompress_struct& info = d.info;
  JpegDecodeOutcome outcome;
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return outcome;
  if (uint64_t{info.image_width} * info.image_height > kMaxPixels) return outcome;
  // Coefficients only: decoding them finds every fault of the entropy data.
  info.buffered_image = TRUE;
  info.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&info);
  int scans = 0;
  for (;;) {
    const int event = jpeg_consume_input(&info);
    if (event == JPEG_REACHED_EOI) break;
    if (event == JPEG_SUSPENDED) return outcome;  // the feed never suspends
    if (event == JPEG_REACHED_SOS && ++scans > kMaxScans) return outcome;
  }
  outcome.verdict = JpegDecodeVerdict::kClean;
  outcome.end = d.Taken();
  return outcome;
}

}  // namespace

JpegDecodeOutcome DecodeJpegStream(const JpegByteSource& source, uint64_t maxBytes) {
  Decoder d;
  d.source = &source;
  d.maxBytes = maxBytes;
  d.info.err = jpeg_std_error(&d.errors);
  d.errors.error_exit = Stumble;
  d.errors.emit_message = OnMessage;
  d.errors.output_message = Silent;
  jpeg_create_decompress(&d.info);
  d.info.client_data = &d;
  d.feed.init_source = InitSource;
  d.feed.fill_input_buffer = FillInput;
  d.feed.skip_input_data = SkipInput;
  d.feed.resync_to_restart = jpeg_resync_to_restart;
  d.feed.term_source = TermSource;
  d.info.src = &d.feed;

  JpegDecodeOutcome outcome;
  if (setjmp(d.stumbled) == 0) {
    outcome = Run(d);
  } else {
    outcome.verdict = JpegDecodeVerdict::kBroken;
    outcome.brokeAt = d.ranOut ? d.fed : d.Taken();
  }
  jpeg_destroy_decompress(&d.info);
  return outcome;
}

}  // namespace pellmoor
