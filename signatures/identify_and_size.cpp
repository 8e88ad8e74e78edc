// Identification and sizing of a file at a start sector, and the content check
// of a file's first sector against its extension.

#include <cinttypes>
#include <cstdio>
#include <strings.h>

#include "signatures/carving_context.h"
#include "signatures/catalogue_internal.h"
#include "platform/os_error.h"

namespace pellmoor {

namespace {

bool IsUsableSectorSize(uint32_t sectorSize) {
  return sectorSize >= kMinCatalogueSectorSize && sectorSize <= kMaxCatalogueSectorSize;
}

}  // namespace

int IdentifyAndSize(uint32_t sectorSize, const SectorReader& reader, const uint8_t* buffer,
                    uint32_t length, uint64_t startSector, uint64_t progressBase,
                    uint64_t progressTotal, int32_t secondsLeft, uint64_t filesFound,
                    CarvedFile* out) {
  if (!out) return kErrorInvalidParameter;
  *out = CarvedFile{};
  if (!buffer || !IsUsableSectorSize(sectorSize)) return kErrorInvalidParameter;

  CarvingContext& ctx = GetCarvingContext();
  ctx.sectorSize = sectorSize;
  ctx.reader = reader;
  ctx.startSector = ctx.currentSector = startSector;
  ctx.progressBase = progressBase;
  ctx.progressTotal = progressTotal;
  ctx.secondsLeft = secondsLeft;
  ctx.filesFound = filesFound;

  // The flags still describe the previous file while the detectors run.
  int matchedRow = -1;
  const int code = catalogue::RunDetectors(buffer, length, false, &matchedRow);
  ctx.tsFlag = true;
  ctx.mtsFlag = false;
  if (code == kNoFileType || !SignatureCatalogue[matchedRow].sizeRule)
    return kErrorInvalidParameter;

  const SignatureEntry* row = FirstRowWithCode(code);
  if (!row || !row->sizeRule) return kErrorInvalidParameter;
  if (code != kTypeTs) ctx.tsFlag = false;
  if (code == kTypeMts) ctx.mtsFlag = true;

  std::snprintf(out->name, sizeof out->name, "%" PRIu64 ".%s", startSector, row->extension);
  out->code = code;
  ctx.lastCallbackResult = 0;
  ctx.structureBroken = false;
  out->size = row->sizeRule(buffer, length);
  out->damaged = ctx.structureBroken;
  return ctx.lastCallbackResult == kStatusCancelled ? kStatusCancelled : kErrorSuccess;
}

int MatchesExtension(const uint8_t* buffer, uint32_t length, const char* extension,
                     const SectorReader& reader, uint32_t sectorSize, uint64_t firstSector) {
  if (!extension) return 1;
  const SignatureEntry* row = SignatureCatalogue;
  while (row->extension && strcasecmp(row->extension, extension) != 0) ++row;
  if (!row->extension) return 1;
  // Without a usable sector size nothing can be told either way.
  if (!IsUsableSectorSize(sectorSize)) return 1;

  CarvingContext& ctx = GetCarvingContext();
  ctx.sectorSize = sectorSize;
  ctx.reader = reader;
  ctx.startSector = ctx.currentSector = firstSector;
  ctx.tsFlag = false;
  return row->detector(buffer, length) == row->code ? 1 : 0;
}

}  // namespace pellmoor
