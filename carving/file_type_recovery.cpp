/*
 * Carves files out of the sectors handed to CarveAt and keeps each one as a record of a scan log,
 * which is then listed and read back like any other engine's results. The opens set up the sector
 * reader and the store, and each records its status in openStatus_; CarveAt falls back on that
 * status when no store is open. CarveAt asks the catalogue to identify and size the file, lets a
 * JPEG's decoded data correct its size or split it into two runs, then appends the record and ties
 * it to the root. CopyEntryData reads a record's runs back through the same reader.
 */
#include "carving/file_type_recovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "carving/carved_file_details.h"
#include "carving/carved_runs.h"
#include "carving/jpeg_carve_check.h"
#include "platform/codepage.h"
#include "platform/os_file.h"
#include "signatures/signature_catalogue.h"

namespace pellmoor {

namespace {

constexpr uint32_t kCopyChunkBytes = 65536;
// Written into the clusterBytes field of every carved record in place of a cluster size.
constexpr uint32_t kNoClusterBytes = 0xFFFFFFFF;

// Formats whose carved size comes from a field of their header, or from
// structures the header points to anywhere ahead (TIFF directories, the
// 7-Zip next header, the SQLite page count, a program's section table),
// rather than from bytes read up to the next file's start.
bool SizedByHeader(int code) {
  switch (code) {
    case kTypeDoc: case kTypeOle: case kTypeXls: case kTypePpt:
    case kTypeWav: case kTypeAvi: case kTypeWmv: case kTypeSwf:
    case kTypeBmp: case kTypeCab: case kTypeTtf: case kTypeIco:
    case kTypeTif: case kType7z: case kTypeDb: case kTypeWebp:
    case kTypeExe: case kTypeDll: case kTypeSys:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The fields are not zero-padded, and the minute is padded with a space: area 0 at 2021-05-04
// 10:05 gives "File_Type_0_20215410 5".
std::u16string FileTypeScanLogName(uint64_t areaStart, const std::tm& t) {
  char name[96];
  std::snprintf(name, sizeof name, "File_Type_%lld_%d%d%d%d%2d", static_cast<long long>(areaStart),
                t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min);
  return Utf8ToUtf16(name);
}

uint64_t SectorsConsumedByCarvedFile(int fileTypeCode, uint64_t size, uint32_t sectorSize) {
  // A zero sector size also ends here, which keeps the division below from dividing by zero.
  if (SizedByHeader(fileTypeCode) || sectorSize == 0) return 1;
  // Rounds up to whole sectors: 1000 bytes in 512-byte sectors give (1000+511)/512 = 2; a size of
  // 0 still moves on by 1.
  return std::max<uint64_t>(1, (size + sectorSize - 1) / sectorSize);
}

CFileTypeRecovery::CFileTypeRecovery() = default;

CFileTypeRecovery::~CFileTypeRecovery() {
  DropStore();
  CloseReader(&reader_.handle);
}

int CFileTypeRecovery::OpenImage(const char16_t* imagePath, char16_t driveLetter) {
  // A null path is also kept as openStatus_, so later calls report it.
  if (!imagePath) return openStatus_ = kErrorInvalidParameter;
  return OpenImageForCarving(sectorSize_, UnusedLogName(FileTypeScanLogName(0, LocalTimeNow())),
                             driveLetter, imagePath);
}

// The sector count is ignored; startSector only goes into the log name.
int CFileTypeRecovery::OpenDisk(int diskNumber, uint64_t startSector, uint64_t, char16_t driveLetter) {
  return OpenForCarving(sectorSize_, diskNumber,
                        UnusedLogName(FileTypeScanLogName(startSector, LocalTimeNow())), driveLetter);
}

int CFileTypeRecovery::OpenForCarving(uint32_t sectorSize, int diskNumber,
                                      const std::u16string& logName, char16_t driveLetter) {
  driveLetter_ = driveLetter;
  sectorSize_ = sectorSize;
  // The old reader and store are dropped first, so a reopen never appends to the previous log.
  CloseReader(&reader_.handle);
  DropStore();
  int status = OpenDiskReader(&reader_, diskNumber);
  if (status == kErrorSuccess) status = StartStore(logName);
  return openStatus_ = status;
}

int CFileTypeRecovery::OpenImageForCarving(uint32_t sectorSize, const std::u16string& logName,
                                           char16_t driveLetter, const std::u16string& imagePath) {
  driveLetter_ = driveLetter;
  sectorSize_ = sectorSize;
  CloseReader(&reader_.handle);
  DropStore();
  int status = OpenImageReader(Utf16ToUtf8(imagePath), &reader_);
  if (status == kErrorSuccess) status = StartStore(logName);
  return openStatus_ = status;
}

int CFileTypeRecovery::SetScanCallbacks(ScanProgressCallback progress, MessageCallback message,
                                        void* context, int progressScale) {
  // Kept here because CarveAt copies them into the carving session on every call.
  progress_ = progress;
  message_ = message;
  context_ = context;
  progressScale_ = progressScale;
  return CStoreBackedRecovery::SetScanCallbacks(progress, message, context, progressScale);
}

int CFileTypeRecovery::Scan(const char16_t*) { return kErrorSuccess; }

int CFileTypeRecovery::ListFolder(const FileEntryRecord* folder, int depth,
                                  std::vector<FileEntryRecord>* out) {
  // Any real folder lists nothing and leaves out untouched; only the root reaches the stored list.
  if (folder) return FlushLog();
  return CStoreBackedRecovery::ListFolder(folder, depth, out);
}

int CFileTypeRecovery::CountFiles(const FileEntryRecord* folder, int depth, uint32_t* count) {
  if (!folder) return CStoreBackedRecovery::CountFiles(folder, depth, count);
  if (!count) return kErrorInvalidParameter;
  *count = 0;
  return FlushLog();
}

int CFileTypeRecovery::NextFreeRange(uint64_t*, uint64_t* sectorCount) {
  return AnswerNoFreeRange(sectorCount);
}

int CFileTypeRecovery::LoadAllocationBitmap() { return kErrorSuccess; }

void CFileTypeRecovery::SetClusterLayout(uint32_t clusterBytes,
                                         std::function<bool(uint64_t sector)> isFree) {
  clusterBytes_ = clusterBytes;
  isFree_ = std::move(isFree);
}

int CFileTypeRecovery::FlushLog() { return store() ? store()->Flush() : kErrorSuccess; }

// Walks the records back from the file's end while their metaSector is at or past sector. For
// example, if the last 3 of 10 records qualify, the file is cut to 7 records.
int CFileTypeRecovery::DropRecordsFrom(const std::u16string& logPath, uint64_t sector) {
  const std::string path = Utf16ToUtf8(logPath);
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return LastOsError();
  struct stat info {};
  int status = ::fstat(fd, &info) == 0 ? kErrorSuccess : LastOsError();
  // When fstat fails, records stays 0, so the loop and the truncation are skipped.
  uint64_t records = status ? 0 : static_cast<uint64_t>(info.st_size) / sizeof(FileEntryRecord);
  const uint64_t before = records;
  while (status == kErrorSuccess && records > 0) {
    FileEntryRecord record;
    const off_t at = static_cast<off_t>((records - 1) * sizeof record);
    if (::pread(fd, &record, sizeof record, at) != static_cast<ssize_t>(sizeof record)) {
      status = kErrorReadFault;
      break;
    }
    // The first earlier record ends the walk, because carving appends records in sector order.
    if (record.metaSector < sector) break;
    --records;
  }
  // Nothing is truncated when no record qualifies or when a read failed.
  if (status == kErrorSuccess && records != before &&
      ::ftruncate(fd, static_cast<off_t>(records * sizeof(FileEntryRecord))) != 0)
    status = LastOsError();
  ::close(fd);
  return status;
}

int CFileTypeRecovery::CarveAt(uint32_t sectorSize, const uint8_t* sector, uint32_t length,
                               uint64_t startSector, uint64_t progressBase,
                               uint64_t progressTotal, int32_t secondsLeft,
                               const SectorReader& reader, uint64_t* consumed,
                               uint64_t* filesFound) {
  sectorSize_ = sectorSize;
  // Refreshed on every call, so the catalogue's size rules report to the latest callbacks.
  session_.progress = progress_;
  session_.callbackContext = context_;
  session_.progressScale = progressScale_;
  CarvedFile file;
  const int status =
      IdentifyAndSize(session_, sectorSize, reader, sector, length, startSector, progressBase,
                      progressTotal, secondsLeft, filesFound ? *filesFound : 0, &file);
  // Nothing carvable or a cancel returns here, before *consumed and *filesFound are touched.
  if (status != kErrorSuccess) return status;
  ScanResultStore* log = store();
  // Sizing has already run at this point; without a store, the open's failure is reported instead.
  if (!log) return openStatus_ ? openStatus_ : kErrorNotReady;

  // A JPEG's data is decoded too: a photo that breaks off may go on in a
  // later free cluster. One whose markers walk to their end is decoded where
  // a file system's clusters could have split it (its cluster size is
  // known): there a clean walk may still run into another photo's data.
  // Elsewhere the walk's word stands, and the scan is spared the decoding.
  CarvedRuns runs{startSector, 0, 0};
  // Whole-file size unless the JPEG check below finds two pieces.
  uint64_t firstPieceBytes = file.size;
  if (file.code == kTypeJpg && (file.damaged || clusterBytes_ != 0)) {
    JpegSeamArea area;
    area.sectorSize = sectorSize;
    area.clusterBytes = clusterBytes_;
    area.isFree = isFree_;
    area.beginsFile = [&](uint64_t at, const uint8_t* bytes) {
      return CatalogueSeesFileStart(session_, reader, sectorSize, at, bytes);
    };
    const CarvedJpeg jpeg = CheckCarvedJpeg(reader, area, startSector, file.size, file.damaged);
    file.size = jpeg.size;
    file.damaged = jpeg.damaged;
    runs = jpeg.runs;
    // With two pieces, only the first counts: 8 first sectors of 512 bytes give 4096 bytes, so the
    // caller moves on by 8 sectors.
    firstPieceBytes = runs.TwoPieces() ? runs.firstSectors * sectorSize : file.size;
  }

  FileEntryRecord* slot = log->AppendRecord();
  // Zeroed first, so every field not set below stays 0.
  std::memset(slot, 0, sizeof *slot);
  slot->driveLetter = driveLetter_;
  slot->sourceKind = kSourceCarving;
  // Its type was told by these very bytes; its structure may still be broken.
  slot->contentState = file.damaged ? kContentDamaged : kContentAgrees;
  slot->recordIndex = log->recordCount();
  slot->clusterBytes = kNoClusterBytes;
  slot->size = file.size;
  StoreCarvedRuns(runs, slot);
  SetNameField(slot->name, file.name);
  const std::string_view name(file.name);
  // The text after the last dot picks the details reader; a name without a dot gets no details.
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos)
    StoreFileDetails(slot, ReadCarvedFileDetails(name.substr(dot + 1), file.size, reader, startSector, sectorSize));
  // Carved files have no folder: they all hang below the store's root key.
  log->AddRelation(0, slot->recordIndex, 0, nullptr);

  // Only the first piece is passed: the clusters between the pieces hold other files.
  if (consumed) *consumed = SectorsConsumedByCarvedFile(file.code, firstPieceBytes, sectorSize);
  if (filesFound) ++*filesFound;
  return kErrorSuccess;
}

int CFileTypeRecovery::CopyEntryData(const FileEntryRecord& entry, uint64_t byteLimit,
                                     const DataSink& sink) {
  // Without an open reader, the open's status or kErrorNotReady is returned.
  if (reader_.handle == kInvalidHandle) return openStatus_ ? openStatus_ : kErrorNotReady;
  const uint32_t ss = sectorSize_;
  // The sector size must fit the 64 KiB buffer that whole sectors are read into.
  if (ss == 0 || ss > kCopyChunkBytes) return kErrorInvalidParameter;
  const uint64_t size = std::min(uint64_t{entry.size}, byteLimit);
  CarvedRunBytes bytes(reader_, ss, CarvedRunsOf(entry));
  std::vector<uint8_t> buffer(kCopyChunkBytes);
  uint64_t delivered = 0;
  while (delivered < size) {
    // For 100000 bytes, the first read asks for 65536 bytes and the second for 34464.
    const auto want = static_cast<uint32_t>(std::min<uint64_t>(kCopyChunkBytes, size - delivered));
    const uint32_t got = bytes.Read(delivered, buffer.data(), want);
    if (got == 0) return kErrorReadFault;
    delivered += got;
    // A nonzero code from the sink stops the copy and is passed on unchanged.
    if (int r = sink(buffer.data(), got)) return r;
    // A short read is still delivered before it is reported as a fault.
    if (got < want) return kErrorReadFault;
  }
  return kErrorSuccess;
}

}  // namespace pellmoor
