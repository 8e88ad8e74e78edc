// Detectors of the video formats: program streams, ISO media, RealMedia, ASF,
// Flash, AVI, Matroska, transport streams and MXF.

#include "signatures/catalogue_internal.h"
#include "platform/endian.h"

namespace pellmoor::catalogue {

namespace {

constexpr uint8_t kPackStart[] = {0x00, 0x00, 0x01, 0xBA};
constexpr uint8_t kSystemHeader[] = {0x00, 0x00, 0x01, 0xBB};
constexpr uint8_t kSequenceHeader[] = {0x00, 0x00, 0x01, 0xB3};
constexpr uint8_t kGroupOfPictures[] = {0x00, 0x00, 0x01, 0xB8};
constexpr uint8_t kAsfHeaderGuid[] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                      0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr uint8_t kMatroska[] = {0x1A, 0x45, 0xDF, 0xA3};
constexpr uint8_t kM2tsPat[] = {0x00, 0x00, 0xB0, 0x11, 0x00, 0x00, 0xC1, 0x00};
constexpr uint8_t kMxfKey[] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01,
                               0x0D, 0x01, 0x02, 0x01, 0x01, 0x02, 0x04, 0x00};
constexpr uint8_t kCompoundMagic4[] = {0xD0, 0xCF, 0x11, 0xE0};

// Transport stream packet length, the stride between sync bytes in the checks below.
constexpr uint32_t kTsPacket = 188;
// Bytes read from the current sector on, rounded up to whole sectors; 22 packets need only 21 ×
// 188 + 1 = 3949 of them, enough to reach the 22nd sync byte at offset 3948.
constexpr uint32_t kTsProbeBytes = 4096;
constexpr uint32_t kTsProbePackets = 22;

}  // namespace

// Matches a pack start at offset 0 with a system header in the first 32 bytes, or a sequence
// header at 0 with a group-of-pictures header in that window; with n = 20 the window is 20 bytes.
int DetectMpeg(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (!b || n < 16) return kNoFileType;
  const uint32_t window = n < 32 ? n : 32;
  if (At(b, n, 0, kPackStart, 4) && FindForward(window, b, kSystemHeader, 4)) return kTypeMpeg;
  if (At(b, n, 0, kSequenceHeader, 4) && FindForward(window, b, kGroupOfPictures, 4))
    return kTypeMpeg;
  return kNoFileType;
}

int DetectMp4(CarveSource& source, const uint8_t* b, uint32_t n) {
  // The brand after "ftyp" must begin "iso" or be "mp42"; "3gp" and "qt  " brands are answered by
  // Detect3gp and DetectMov.
  if (!b || n < 32 || !AtText(b, n, 4, "ftyp")) return kNoFileType;
  return AtText(b, n, 8, "iso") || AtText(b, n, 8, "mp42") ? kTypeMp4 : kNoFileType;
}

int DetectRealMedia(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 4 && AtText(b, n, 0, ".RMF") ? kTypeRm : kNoFileType;
}

int DetectAsf(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 24 && At(b, n, 0, kAsfHeaderGuid, 16) ? kTypeWmv : kNoFileType;
}

int DetectSwf(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (!b || n < 8) return kNoFileType;
  // The fourth byte is read as a number: "CWS" needs 6 to 15 and "FWS" anything below 6, so other
  // values fail both.
  if (AtText(b, n, 0, "CWS") && b[3] >= 6 && b[3] <= 15) return kTypeSwf;
  if (AtText(b, n, 0, "FWS") && b[3] < 6) return kTypeSwf;
  return kNoFileType;
}

int DetectAvi(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 16 && AtText(b, n, 0, "RIFF") && AtText(b, n, 8, "AVI ") &&
                 AtText(b, n, 12, "LIST")
             ? kTypeAvi
             : kNoFileType;
}

int DetectFlv(CarveSource& source, const uint8_t* b, uint32_t n) {
  // Besides the three letters, byte 3 must be 1 and the big-endian word at offset 5 must be 9.
  return b && n >= 16 && AtText(b, n, 0, "FLV") && b[3] == 1 && Be32(b + 5) == 9 ? kTypeFlv
                                                                                 : kNoFileType;
}

int Detect3gp(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 32 && AtText(b, n, 4, "ftyp") && AtText(b, n, 8, "3gp") ? kType3gp
                                                                           : kNoFileType;
}

int DetectMkv(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 16 && At(b, n, 0, kMatroska, 4) ? kTypeMkv : kNoFileType;
}

int DetectMov(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (!b || n < 16) return kNoFileType;
  return AtText(b, n, 0, "moov") || (AtText(b, n, 4, "ftyp") && AtText(b, n, 8, "qt  "))
             ? kTypeMov
             : kNoFileType;
}

int DetectMxf(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 16 && At(b, n, 0, kMxfKey, 16) ? kTypeMxf : kNoFileType;
}

int DetectFla(CarveSource& source, const uint8_t* b, uint32_t n) {
  // Only four bytes are compared, so every sector that starts with them matches here.
  return b && n >= 16 && At(b, n, 0, kCompoundMagic4, 4) ? kTypeFla : kNoFileType;
}

int DetectM2ts(CarveSource& source, const uint8_t* b, uint32_t n) {
  // The eight bytes at offset 8 must match; a sector whose first four bytes read as zero is
  // accepted even while mtsFlag is set.
  if (!b || n < 16 || !At(b, n, 8, kM2tsPat, 8)) return kNoFileType;
  // A packet inside the stream being carved is not a new file.
  if (Le32(b) != 0 && source.session.mtsFlag) return kNoFileType;
  return kTypeMts;
}

int DetectTransportStream(CarveSource& source, const uint8_t* b, uint32_t n) {
  // Needs one whole packet, the sync byte 0x47 at offset 0, and bytes 1 to 3 not all zero.
  if (!b || n < kTsPacket || b[0] != 0x47 || (b[1] == 0 && b[2] == 0 && b[3] == 0))
    return kNoFileType;
  // Each packet boundary inside the buffer must hold the sync byte; with n = 512 that is offsets
  // 188 and 376.
  for (uint32_t pos = kTsPacket; pos < n; pos += kTsPacket)
    if (b[pos] != 0x47) return kNoFileType;

  const uint32_t ss = source.sectorSize;
  uint8_t* scratch = source.DetectorScratch();
  // Rounds up: 512-byte sectors give 8, 4096-byte sectors give 1.
  const uint32_t probeSectors = (kTsProbeBytes + ss - 1) / ss;
  uint32_t got = 0;
  // A nonzero result from Read, or fewer than 3949 bytes, rejects the sector.
  if (source.Read(source.currentSector, probeSectors, scratch, kDetectorScratchBytes, &got) ||
      got < (kTsProbePackets - 1) * kTsPacket + 1)
    return kNoFileType;
  for (uint32_t k = 0; k < kTsProbePackets; ++k)
    if (scratch[k * kTsPacket] != 0x47) return kNoFileType;

  if (source.session.tsFlag) {
    // A sector whose predecessor holds packet starts continues an earlier
    // stream. The first sector of the source has no predecessor.
    if (source.currentSector > 0) {
      // This read overwrites the scratch buffer, so the probe above must be checked before it.
      if (source.Read(source.currentSector - 1, 1, scratch, kDetectorScratchBytes, &got) ||
          got < ss)
        return kNoFileType;
      // Offsets ss − 188k from the sector's end: for 512-byte sectors, 324 and 136.
      for (uint32_t k = 1; k <= ss / kTsPacket; ++k)
        if (scratch[ss - kTsPacket * k] == 0x47) return kNoFileType;
    }
    // A start sector equal to either end of a range counts as inside it.
    for (const TsRange& range : source.session.tsRanges)
      if (source.startSector >= range.first && source.startSector <= range.last) return kNoFileType;
  }
  return kTypeTs;
}

}  // namespace pellmoor::catalogue
