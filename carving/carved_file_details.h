#pragma once
// Reads what a file carved at startSector says about itself, by its type:
// EXIF of JPEG and TIFF photos, ID3 of MP3 songs, the properties of office
// packages and PDF documents. Only the parts that hold them are read, each
// bounded; nothing is read for other types.

#include <cstdint>
#include <string_view>

#include "engine/file_details.h"
#include "storage/sector_reader.h"

namespace pellmoor {

FileDetails ReadCarvedFileDetails(std::string_view extension, uint64_t fileBytes, const SectorReader& reader,
                                  uint64_t startSector, uint32_t sectorSize);

}  // namespace pellmoor
