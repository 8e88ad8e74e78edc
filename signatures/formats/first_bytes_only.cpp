// Formats known by their first bytes alone: Photoshop pictures, MXF video,
// MPEG-1 layer II and SMAF audio, Outlook and Outlook Express stores, and
// Ghost images (recognised, not carved). What they state of their length is
// not read: they are sized by the scan to the next file's start, up to
// their row's maximum.

#include "signatures/catalogue_internal.h"
#include "signatures/size_scan.h"

namespace pellmoor::catalogue {

namespace {

constexpr uint8_t kMxfKey[] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01,
                               0x0D, 0x01, 0x02, 0x01, 0x01, 0x02, 0x04, 0x00};
constexpr uint8_t kMp2Frame[] = {0xFF, 0xFD, 0xE4, 0x00};
constexpr uint8_t kDbx[] = {0xCF, 0xAD, 0x12, 0xFE};
constexpr uint8_t kGhost[] = {0xFE, 0xEF, 0x00, 0x00};

}  // namespace

int DetectPsd(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 40 && AtText(b, n, 0, "8BPS") ? kTypePsd : kNoFileType;
}

int DetectMxf(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 16 && At(b, n, 0, kMxfKey, 16) ? kTypeMxf : kNoFileType;
}

int DetectMp2(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 4 && At(b, n, 0, kMp2Frame, 4) ? kTypeMp2 : kNoFileType;
}

int DetectMmf(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 4 && AtText(b, n, 0, "MMMD") ? kTypeMmf : kNoFileType;
}

int DetectPst(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 16 && AtText(b, n, 0, "!BDN") && AtText(b, n, 8, "SM") ? kTypePst
                                                                           : kNoFileType;
}

int DetectDbx(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 16 && At(b, n, 0, kDbx, 4) ? kTypeDbx : kNoFileType;
}

int DetectGhost(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 4 && At(b, n, 0, kGhost, 4) ? kTypeGho : kNoFileType;
}

namespace {
constexpr DetectorGate kPsdGates[] = {{0, '8'}};
constexpr DetectorGate kMxfGates[] = {{0, 0x06}};
constexpr DetectorGate kMp2Gates[] = {{1, 0xFD}};
constexpr DetectorGate kMmfGates[] = {{0, 'M'}};
constexpr DetectorGate kPstGates[] = {{0, '!'}};
constexpr DetectorGate kDbxGates[] = {{0, 0xCF}};
constexpr DetectorGate kGhostGates[] = {{0, 0xFE}};
}  // namespace

extern const CatalogueFormat kPsdFormat{DetectPsd, SizeScanToMax, k128MiB, kPsdGates};
extern const CatalogueFormat kMxfFormat{DetectMxf, SizeScanToMax, k6GiB, kMxfGates};
extern const CatalogueFormat kMp2Format{DetectMp2, SizeScanToMax, k256MiB, kMp2Gates};
extern const CatalogueFormat kMmfFormat{DetectMmf, SizeScanToMax, k256MiB, kMmfGates};
extern const CatalogueFormat kPstFormat{DetectPst, SizeScanToMax, k2GiB, kPstGates};
extern const CatalogueFormat kDbxFormat{DetectDbx, SizeScanToMax, k2GiB, kDbxGates};
extern const CatalogueFormat kGhostFormat{DetectGhost, nullptr, 0, kGhostGates};

}  // namespace pellmoor::catalogue
