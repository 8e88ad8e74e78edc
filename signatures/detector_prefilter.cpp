// A cheap test that rules out most sectors before the detectors run: every
// detector of the catalogue requires fixed leading bytes (or, for a few,
// fixed bytes at offset 4, 8 or 31), so a sector that has none of them
// cannot match any row. Random data and zeros, which make up most of a disk,
// are thus passed over at a table lookup per sector.

#include <array>
#include <bitset>
#include <cstring>

#include "signatures/catalogue_internal.h"

namespace pellmoor::catalogue {

namespace {

bool g_prefilterEnabled = true;

// The first two bytes of every format the detectors know. A first byte alone
// (0x47: a transport stream's sync byte) stands for every second byte.
struct LeadingBytes {
  std::bitset<65536> pairs;
  LeadingBytes() {
    static constexpr uint8_t kPairs[][2] = {
        {0x00, 0x00},  // MPEG pack or sequence header, icon (third byte 01, checked below)
        {0x00, 0x01},  // TrueType font
        {'m', 'o'},    // QuickTime "moov"
        {'.', 'R'},    // RealMedia
        {0x30, 0x26},  // ASF header object
        {'C', 'W'}, {'F', 'W'},  // Flash
        {'F', 'L'},    // Flash video
        {'R', 'I'},    // RIFF: wav, avi
        {'R', 'a'},    // RAR
        {0x1A, 0x45},  // Matroska
        {0x06, 0x0E},  // MXF
        {0xD0, 0xCF},  // compound file, fla
        {'I', 'D'},    // ID3
        {'I', 'I'}, {'M', 'M'},  // TIFF; "MMMD" too
        {'M', 'T'},    // MIDI
        {'M', 'A'},    // Monkey's Audio
        {'M', 'S'},    // cabinet
        {'M', 'Z'},    // executable
        {0xFF, 0xFD},  // MPEG audio layer 2
        {0xFF, 0xD8},  // JPEG
        {'G', 'I'},    // GIF
        {'B', 'M'}, {'B', 'A'},  // bitmap
        {0x89, 'P'},   // PNG
        {'8', 'B'},    // Photoshop
        {'P', 'K'},    // zip and Office packages
        {'%', 'P'},    // PDF
        {'!', 'B'},    // Outlook store
        {'S', 'Q'},    // SQLite
        {0xCF, 0xAD},  // Outlook Express store
        {0x1F, 0x8B},  // gzip
        {'7', 'z'},    // 7-Zip
        {0xFE, 0xEF},  // ghost image
    };
    for (const auto& pair : kPairs) pairs.set(pair[0] << 8 | pair[1]);
    for (int second = 0; second < 256; ++second) pairs.set(0x47 << 8 | second);
  }
};

constexpr uint8_t kFtyp[] = {'f', 't', 'y', 'p'};
constexpr uint8_t kM2tsTable[] = {0x00, 0x00, 0xB0, 0x11, 0x00, 0x00, 0xC1, 0x00};
constexpr char kContentTypes[] = "[Content_Types].xml";

}  // namespace

bool MayStartKnownFile(const uint8_t* b, uint32_t n) {
  if (!g_prefilterEnabled) return true;
  if (!b) return false;
  // Too short for the offsets below: let the detectors answer themselves.
  if (n < 31 + sizeof kContentTypes - 1) return true;
  static const LeadingBytes leading;
  const uint32_t pair = b[0] << 8 | b[1];
  if (leading.pairs.test(pair) && (pair != 0 || b[2] == 0x01)) return true;
  if (std::memcmp(b + 4, kFtyp, sizeof kFtyp) == 0) return true;  // mp4, 3gp, mov
  if (std::memcmp(b + 8, kM2tsTable, sizeof kM2tsTable) == 0) return true;
  return std::memcmp(b + 31, kContentTypes, sizeof kContentTypes - 1) == 0;  // cut package
}

}  // namespace pellmoor::catalogue

namespace pellmoor {

void SetDetectorPrefilter(bool enabled) { catalogue::g_prefilterEnabled = enabled; }

}  // namespace pellmoor
