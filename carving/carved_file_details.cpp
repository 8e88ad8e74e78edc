#include "carving/carved_file_details.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "carving/file_details_parsers.h"

namespace pellmoor {

namespace {

// EXIF sits in a JPEG's first segments (APP0 and APP1, at most 64 KiB
// each); a raw photo's first directory and the strings it points to lie near
// its start; an ID3 tag may carry pictures before its text frames.
constexpr uint64_t kJpegHeadBytes = 2 * 64 * 1024 + 4;
constexpr uint64_t kHeadBytes = 256 * 1024;
// A ZIP's end record with the longest comment, and its central directory
// for a package of a few hundred parts.
constexpr uint64_t kPackageTailBytes = 256 * 1024;
constexpr uint64_t kPdfTailBytes = 64 * 1024;
constexpr uint64_t kId3v1Bytes = 128;
constexpr uint64_t kMaxPartBytes = 1024 * 1024;
constexpr std::size_t kMaxPartText = 256 * 1024;
constexpr uint64_t kMaxLocalHeaderBytes = 30 + 65535 + 65535;

constexpr std::string_view kJpegTypes[] = {"jpg", "jpeg", "jpe", "jfif"};
constexpr std::string_view kTiffTypes[] = {"tif", "tiff"};
constexpr std::string_view kPackageTypes[] = {
    "docx", "docm", "dotx", "dotm", "xlsx", "xlsm", "xltx", "xltm", "xlam", "xlsb", "pptx", "pptm", "potx",
    "potm", "ppsx", "ppsm", "zip", "mso07", "odt", "ods", "odp", "odg", "epub", "jar", "apk"};

bool OneOf(std::string_view extension, std::span<const std::string_view> types) {
  return std::find(types.begin(), types.end(), extension) != types.end();
}

// Bytes [offset, offset + length) of the file, clipped to fileBytes; what
// could be read (possibly nothing) when the disk fails.
std::vector<uint8_t> ReadFileRange(const SectorReader& reader, uint64_t startSector, uint32_t sectorSize,
                                   uint64_t fileBytes, uint64_t offset, uint64_t length) {
  if (sectorSize == 0 || offset >= fileBytes) return {};
  length = std::min(length, fileBytes - offset);
  const uint64_t firstSector = offset / sectorSize;
  const uint64_t skip = offset - firstSector * sectorSize;
  const uint64_t sectors = (skip + length + sectorSize - 1) / sectorSize;
  std::vector<uint8_t> bytes(sectors * sectorSize);
  uint32_t got = 0;
  ReadSectors(static_cast<uint32_t>(sectors), reader, bytes.data(), startSector + firstSector, sectorSize, &got);
  const uint64_t usable = std::min<uint64_t>(uint64_t{got} * sectorSize, skip + length);
  if (usable <= skip) return {};
  return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(skip),
                              bytes.begin() + static_cast<std::ptrdiff_t>(usable));
}

}  // namespace

FileDetails ReadCarvedFileDetails(std::string_view extension, uint64_t fileBytes, const SectorReader& reader,
                                  uint64_t startSector, uint32_t sectorSize) {
  FileDetails details;
  auto range = [&](uint64_t offset, uint64_t length) {
    return ReadFileRange(reader, startSector, sectorSize, fileBytes, offset, length);
  };
  auto tailOffset = [&](uint64_t length) { return fileBytes - std::min(fileBytes, length); };
  if (OneOf(extension, kJpegTypes)) {
    ReadJpegDetails(range(0, kJpegHeadBytes), &details);
  } else if (OneOf(extension, kTiffTypes)) {
    ReadTiffDetails(range(0, kHeadBytes), &details);
  } else if (extension == "mp3") {
    ReadId3v2Details(range(0, kHeadBytes), &details);
    FileDetails fromEnd;
    if (ReadId3v1Details(range(tailOffset(kId3v1Bytes), kId3v1Bytes), &fromEnd)) {
      // The start's tag is the fuller one; the end's fills what it lacks.
      if (details.artist.empty()) details.artist = fromEnd.artist;
      if (details.title.empty()) details.title = fromEnd.title;
    }
  } else if (extension == "pdf") {
    ReadPdfDetails(range(0, kHeadBytes), range(tailOffset(kPdfTailBytes), kPdfTailBytes), &details);
  } else if (OneOf(extension, kPackageTypes)) {
    const uint64_t tailStart = tailOffset(kPackageTailBytes);
    const std::vector<uint8_t> tail = range(tailStart, kPackageTailBytes);
    for (std::string_view part : {"docProps/core.xml", "meta.xml"}) {
      const auto member = FindZipMember(tail, tailStart, part);
      if (!member || member->compressedSize > kMaxPartBytes) continue;
      const std::vector<uint8_t> bytes =
          range(member->localHeaderOffset, kMaxLocalHeaderBytes + member->compressedSize);
      if (ReadPackageXmlDetails(ZipMemberText(bytes, *member, kMaxPartText), &details)) break;
    }
  }
  return details;
}

}  // namespace pellmoor
