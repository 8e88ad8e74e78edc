// Identification and sizing of a file at a start sector, and the content check
// of a file's first sector against its extension.

#include <cinttypes>
#include <cstdio>
#include <strings.h>

#include "signatures/catalogue_internal.h"
#include "platform/os_error.h"

namespace pellmoor {

namespace {

bool IsUsableSectorSize(uint32_t sectorSize) {
  return sectorSize >= kMinCatalogueSectorSize && sectorSize <= kMaxCatalogueSectorSize;
}

}  // namespace

int IdentifyAndSize(CarvingSession& session, uint32_t sectorSize, const SectorReader& reader,
                    const uint8_t* buffer, uint32_t length, uint64_t startSector,
                    uint64_t progressBase, uint64_t progressTotal, int32_t secondsLeft,
                    uint64_t filesFound, CarvedFile* out) {
  if (!out) return kErrorInvalidParameter;
  *out = CarvedFile{};
  if (!buffer || !IsUsableSectorSize(sectorSize)) return kErrorInvalidParameter;

  CarveSource source(session, reader, sectorSize, startSector);
  source.progressBase = progressBase;
  source.progressTotal = progressTotal;
  source.secondsLeft = secondsLeft;
  source.filesFound = filesFound;

  // The flags still describe the previous file while the detectors run.
  int matchedRow = -1;
  const int code = catalogue::RunDetectors(source, buffer, length, false, &matchedRow);
  session.tsFlag = true;
  session.mtsFlag = false;
  if (code == kNoFileType || !SignatureCatalogue[matchedRow].format->sizeRule)
    return kErrorInvalidParameter;

  const SignatureEntry* row = FirstRowWithCode(code);
  if (!row || !row->format->sizeRule) return kErrorInvalidParameter;
  if (code != kTypeTs) session.tsFlag = false;
  if (code == kTypeMts) session.mtsFlag = true;

  std::snprintf(out->name, sizeof out->name, "%" PRIu64 ".%s", startSector, row->extension);
  out->code = code;
  source.currentSector = startSector;
  source.maxSize = row->format->maxSize;
  out->size = row->format->sizeRule(source, buffer, length);
  out->damaged = source.structureBroken;
  return source.lastCallbackResult == kStatusCancelled ? kStatusCancelled : kErrorSuccess;
}

int MatchesExtension(const uint8_t* buffer, uint32_t length, const char* extension,
                     const SectorReader& reader, uint32_t sectorSize, uint64_t firstSector) {
  if (!extension) return 1;
  const SignatureEntry* row = SignatureCatalogue;
  while (row->extension && strcasecmp(row->extension, extension) != 0) ++row;
  if (!row->extension) return 1;
  // Without a usable sector size nothing can be told either way.
  if (!IsUsableSectorSize(sectorSize)) return 1;

  // A file the file system lists is no part of a carving run: nothing
  // carved before bears on it.
  CarvingSession session;
  session.tsFlag = false;
  CarveSource source(session, reader, sectorSize, firstSector);
  return row->format->detector(source, buffer, length) == row->code ? 1 : 0;
}

}  // namespace pellmoor
