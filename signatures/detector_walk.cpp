// The walk of the catalogue's detectors over one sector: the first result
// other than 49, in row order.
//
// Nearly every sector of a deep scan begins nothing at all (old contents,
// zeros), yet the plain walk calls some forty detectors on each. Every
// detector needs a known byte at a known place before it can match (its
// gate), so the walk first looks the sector's bytes at those places up and
// runs only the detectors whose gate byte is there, still in row order. The
// others would have answered 49, so the first match is the plain walk's.

#include <array>
#include <bit>
#include <vector>

#include "signatures/catalogue_internal.h"

namespace pellmoor::catalogue {

namespace {

// A byte that a match of the detector needs at an offset. A detector may have
// several gates (alternatives); a detector without any runs on every sector.
struct Gate {
  SignatureDetector detector;
  uint8_t offset;
  uint8_t value;
};

constexpr Gate kGates[] = {
    {DetectMpeg, 2, 0x01},          // 00 00 01 BA, 00 00 01 B3
    {DetectMp4, 4, 'f'},            // "ftyp" at 4
    {DetectRealMedia, 0, '.'},      // ".RMF"
    {DetectAsf, 0, 0x30},           // header object GUID
    {DetectSwf, 0, 'C'},            // "CWS"
    {DetectSwf, 0, 'F'},            // "FWS"
    {DetectAvi, 0, 'R'},            // "RIFF"
    {DetectFlv, 0, 'F'},            // "FLV"
    {Detect3gp, 4, 'f'},            // "ftyp" at 4
    {DetectMkv, 0, 0x1A},           // 1A 45 DF A3
    {DetectTransportStream, 0, 0x47},
    {DetectM2ts, 10, 0xB0},         // 00 00 B0 11 at 8
    {DetectMxf, 0, 0x06},           // 06 0E 2B 34
    {DetectMp3, 0, 'I'},            // "ID3"
    {DetectMidi, 0, 'M'},           // "MThd"
    {DetectApe, 0, 'M'},            // "MAC "
    {DetectWav, 0, 'R'},            // "RIFF"
    {DetectMov, 0, 'm'},            // "moov"
    {DetectMov, 4, 'f'},            // "ftyp" at 4
    {DetectMp2, 1, 0xFD},           // FF FD E4 00
    {DetectMmf, 0, 'M'},            // "MMMD"
    {DetectFla, 0, 0xD0},           // D0 CF 11 E0
    {DetectGif, 0, 'G'},            // "GIF"
    {DetectBmp, 0, 'B'},            // "BM", "BA"
    {DetectJpeg, 1, 0xD8},          // FF D8 FF E0, FF D8 FF E1
    {DetectPng, 0, 0x89},           // 89 "PNG"
    {DetectPsd, 0, '8'},            // "8BPS"
    {DetectTiff, 0, 'M'},           // "MM" 00 2A
    {DetectTiff, 0, 'I'},           // "II" 2A 00
    {DetectIcon, 2, 0x01},          // 00 00 01 00
    {DetectCompoundFile, 0, 0xD0},  // D0 CF 11 E0 A1 B1 1A E1
    {DetectZipPackage, 0, 'P'},     // 50 4B 03 04
    {DetectZipPackage, 31, '['},    // "[Content_Types].xml" at 31
    {DetectPdf, 0, '%'},            // "%PDF-"
    {DetectGzip, 0, 0x1F},          // 1F 8B 08
    {Detect7z, 0, '7'},             // 37 7A BC AF 27
    {DetectZip, 0, 'P'},            // 50 4B 03 04
    {DetectRar, 0, 'R'},            // "Rar!"
    {DetectCabinet, 0, 'M'},        // "MSCF"
    {DetectExecutable, 0, 'M'},     // "MZ"
    {DetectGhost, 0, 0xFE},         // FE EF 00 00
    {DetectSqlite, 0, 'S'},         // "SQLite format 3"
    {DetectDbx, 0, 0xCF},           // CF AD 12 FE
    {DetectPst, 0, '!'},            // "!BDN"
    {DetectFont, 1, 0x01},          // 00 01 00 00
    {DetectOgg, 0, 'O'},            // "OggS"
    {DetectFlac, 0, 'f'},           // "fLaC"
    {DetectXz, 0, 0xFD},            // FD "7zXZ" 00
    {DetectBzip2, 0, 'B'},          // "BZh"
    {DetectRtf, 0, '{'},            // "{\rtf"
    {DetectScript, 0, '#'},         // "#!"
    {DetectWebp, 0, 'R'},           // "RIFF"
    {DetectHeif, 4, 'f'},           // "ftyp" at 4
    {DetectAvif, 4, 'f'},
    {DetectCr3, 4, 'f'},
    {DetectM4a, 4, 'f'},
    {DetectXcf, 0, 'g'},            // "gimp xcf"
    // DetectTar has no gate: its magic lies at 257, past the gate bytes.
};

// Shorter buffers take the plain walk, so every gate byte exists.
constexpr uint32_t kGateReach = 32;
constexpr int kMaxDetectors = 64;  // one bit each in a candidate set

// Detectors let through by one byte value at an offset past the first byte.
struct Probe {
  uint8_t offset;
  uint8_t value;
  uint64_t detectors;
};

struct GatedWalk {
  // Rows whose detector did not appear in an earlier row, in row order. A
  // later row sharing an earlier row's detector cannot match first: within
  // one walk a detector answers the same for the same sector.
  std::array<uint8_t, kSignatureRowCount> rows{};
  int count = 0;
  // Bit k stands for rows[k]. Detectors without a gate.
  uint64_t ungated = 0;
  // Most gates are on the first byte: a table by its value. The few others
  // are compared one by one, which keeps the table small enough to stay in
  // the cache while the sectors stream through.
  std::array<uint64_t, 256> byFirstByte{};
  std::vector<Probe> probes;
};

GatedWalk MakeGatedWalk() {
  GatedWalk walk;
  for (int i = 0; i < kSignatureRowCount; ++i) {
    bool seen = false;
    for (int j = 0; j < i && !seen; ++j)
      seen = SignatureCatalogue[j].detector == SignatureCatalogue[i].detector;
    if (!seen) walk.rows[walk.count++] = static_cast<uint8_t>(i);
  }
  for (int k = 0; k < walk.count && k < kMaxDetectors; ++k) {
    const uint64_t bit = uint64_t{1} << k;
    bool gated = false;
    for (const Gate& gate : kGates) {
      if (gate.detector != SignatureCatalogue[walk.rows[k]].detector) continue;
      gated = true;
      if (gate.offset == 0) {
        walk.byFirstByte[gate.value] |= bit;
        continue;
      }
      auto probe = walk.probes.begin();
      while (probe != walk.probes.end() &&
             (probe->offset != gate.offset || probe->value != gate.value))
        ++probe;
      if (probe == walk.probes.end()) walk.probes.push_back({gate.offset, gate.value, bit});
      else probe->detectors |= bit;
    }
    if (!gated) walk.ungated |= bit;
  }
  return walk;
}

const GatedWalk& TheGatedWalk() {
  static const GatedWalk walk = MakeGatedWalk();
  return walk;
}

bool g_gatesEnabled = true;

// The detector of a row, with code 15 treated as no match on request.
int RunRow(CarveSource& source, int row, const uint8_t* sector, uint32_t length, bool ignoreMpeg) {
  const int code = SignatureCatalogue[row].detector(source, sector, length);
  return ignoreMpeg && code == kTypeMpeg ? kNoFileType : code;
}

}  // namespace

int RunDetectors(CarveSource& source, const uint8_t* sector, uint32_t length, bool ignoreMpeg,
                 int* rowIndex) {
  const GatedWalk& walk = TheGatedWalk();
  if (!g_gatesEnabled || !sector || length < kGateReach || walk.count > kMaxDetectors)
    return RunAllDetectors(source, sector, length, ignoreMpeg, rowIndex);
  uint64_t candidates = walk.ungated | walk.byFirstByte[sector[0]];
  for (const Probe& probe : walk.probes)
    if (sector[probe.offset] == probe.value) candidates |= probe.detectors;
  for (; candidates; candidates &= candidates - 1) {
    const int row = walk.rows[std::countr_zero(candidates)];
    const int code = RunRow(source, row, sector, length, ignoreMpeg);
    if (code == kNoFileType) continue;
    if (rowIndex) *rowIndex = row;
    return code;
  }
  return kNoFileType;
}

int RunAllDetectors(CarveSource& source, const uint8_t* sector, uint32_t length, bool ignoreMpeg,
                    int* rowIndex) {
  for (int row = 0; row < kSignatureRowCount; ++row) {
    const int code = RunRow(source, row, sector, length, ignoreMpeg);
    if (code == kNoFileType) continue;
    if (rowIndex) *rowIndex = row;
    return code;
  }
  return kNoFileType;
}

}  // namespace pellmoor::catalogue

namespace pellmoor {

void SetDetectorPrefilter(bool enabled) { catalogue::g_gatesEnabled = enabled; }

}  // namespace pellmoor
