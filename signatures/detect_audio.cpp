// Detectors of the audio formats: ID3-tagged MPEG audio, MIDI, Monkey's
// Audio, WAVE, MPEG-1 layer II and SMAF.

#include "signatures/catalogue_internal.h"

namespace pellmoor::catalogue {

namespace {
// Only a sector that opens with exactly these four bytes counts; frames with any other header
// bytes are not matched.
constexpr uint8_t kMp2Frame[] = {0xFF, 0xFD, 0xE4, 0x00};
}  // namespace

// Takes only ID3-tagged audio: both version bytes must differ from 0xFF, the five low flag bits
// must be clear, and each syncsafe size byte must be below 0x80. Untagged frames are not matched.
int DetectMp3(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (!b || n < 10 || !AtText(b, n, 0, "ID3") || b[3] == 0xFF || b[4] == 0xFF ||
      (b[5] & 0x1F) != 0)
    return kNoFileType;
  for (int i = 6; i < 10; ++i)
    if (b[i] >= 0x80) return kNoFileType;
  return kTypeMp3;
}

int DetectMidi(CarveSource& source, const uint8_t* b, uint32_t n) {
  // A header chunk of length 6 puts the first track chunk at 8 + 6 = 14.
  return b && n >= 16 && AtText(b, n, 0, "MThd") && Be32(b + 4) == 6 && AtText(b, n, 14, "MTrk")
             ? kTypeMid
             : kNoFileType;
}

int DetectApe(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 4 && AtText(b, n, 0, "MAC ") ? kTypeApe : kNoFileType;
}

int DetectWav(CarveSource& source, const uint8_t* b, uint32_t n) {
  // The format chunk must follow the WAVE tag directly; a file with another chunk first is not
  // matched.
  return b && n >= 16 && AtText(b, n, 0, "RIFF") && AtText(b, n, 8, "WAVE") &&
                 AtText(b, n, 12, "fmt ")
             ? kTypeWav
             : kNoFileType;
}

int DetectMp2(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 4 && At(b, n, 0, kMp2Frame, 4) ? kTypeMp2 : kNoFileType;
}

int DetectMmf(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 4 && AtText(b, n, 0, "MMMD") ? kTypeMmf : kNoFileType;
}

}  // namespace pellmoor::catalogue
