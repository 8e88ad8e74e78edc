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
  bool tooManyScans = false;
  jpeg_progress_mgr progress{};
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

// Scans are counted as the decoder reads them in.
void OnProgress(j_common_ptr info) {
  const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number > kMaxScans) {
    Of(info).tooManyScans = true;
    Stumble(info);
  }
}

JpegDecodeOutcome Run(Decoder& d) {
  jpeg_decompress_struct& info = d.info;
  JpegDecodeOutcome outcome;
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return outcome;
  if (uint64_t{info.image_width} * info.image_height > kMaxPixels) return outcome;
  // An eighth of the size, plainly: every coefficient is still decoded, so
  // every fault of the entropy data shows, but the output costs next to
  // nothing, and sequential files need only a row of blocks in memory.
  info.scale_num = 1;
  info.scale_denom = 8;
  info.dct_method = JDCT_IFAST;
  info.do_fancy_upsampling = FALSE;
  info.do_block_smoothing = FALSE;
  jpeg_start_decompress(&info);
  const uint32_t rowBytes = info.output_width * static_cast<uint32_t>(info.output_components);
  const auto rows = static_cast<uint32_t>(std::max(1, info.rec_outbuf_height));
  // The rows come from the decoder's own pool: a fault leaves through longjmp,
  // which runs no destructors, and jpeg_destroy_decompress frees the pool.
  JSAMPARRAY rowPointers =
      (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, std::max(1u, rowBytes), rows);
  while (info.output_scanline < info.output_height) {
    if (jpeg_read_scanlines(&info, rowPointers, rows) == 0) return outcome;  // never suspends
  }
  // Reads on to the EOI; bytes before it that belong to no marker are a fault too.
  jpeg_finish_decompress(&info);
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
  d.progress.progress_monitor = OnProgress;
  d.info.progress = &d.progress;

  JpegDecodeOutcome outcome;
  if (setjmp(d.stumbled) == 0) {
    outcome = Run(d);
  } else if (d.tooManyScans) {
    outcome.verdict = JpegDecodeVerdict::kUndecidable;
  } else {
    outcome.verdict = JpegDecodeVerdict::kBroken;
    outcome.brokeAt = d.ranOut ? d.fed : d.Taken();
  }
  jpeg_destroy_decompress(&d.info);
  return outcome;
}

}  // namespace pellmoor
