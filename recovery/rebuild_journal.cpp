/*
 * Keeps an on-disk journal of rebuild steps, each a kind byte followed by a little-endian sector,
 * behind a header that ties the file to one area by sector size, start and length. The writer
 * buffers steps and appends them at its write position. The reader hands back the steps that lie
 * before an end sector, checking that each has a known kind, lies inside the area and comes after
 * the one before. It also reports the byte length those steps end at, which Open takes as
 * keptBytes to cut the file there and append; zero starts a fresh file with a new header.
 */
#include "recovery/rebuild_journal.h"

#include <algorithm>
#include <cstring>

#include "platform/endian.h"
#include "platform/os_error.h"

namespace pellmoor {

namespace {

constexpr char kJournalMagic[4] = {'P', 'M', 'R', 'J'};
constexpr uint32_t kJournalVersion = 1;
// Header fields.
constexpr std::size_t kVersionOffset = 4;
constexpr std::size_t kSectorSizeOffset = 8;
constexpr std::size_t kAreaStartOffset = 16;
constexpr std::size_t kAreaSectorsOffset = 24;
// The journal is read and written in pieces of about this size.
constexpr std::size_t kPieceBytes = 64 * 1024;

// Any value from the first to the last step kind is accepted; a byte outside that range makes the
// whole journal read as damaged.
bool KnownKind(uint8_t kind) {
  return kind >= static_cast<uint8_t>(kFirstRebuildStepKind) && kind <= static_cast<uint8_t>(kLastRebuildStepKind);
}

}  // namespace

// The header is the magic, then version, sector size, area start and area length, all
// little-endian; the rest of the header stays zero.
std::vector<uint8_t> EncodeJournalHeader(const RebuildJournalArea& area) {
  std::vector<uint8_t> header(kJournalHeaderBytes, 0);
  std::memcpy(header.data(), kJournalMagic, sizeof kJournalMagic);
  PutLe32(header.data() + kVersionOffset, kJournalVersion);
  PutLe32(header.data() + kSectorSizeOffset, area.sectorSize);
  PutLe64(header.data() + kAreaStartOffset, area.areaStart);
  PutLe64(header.data() + kAreaSectorsOffset, area.areaSectors);
  return header;
}

// Every field must match, so a journal from another version, sector size or area is never
// replayed.
bool JournalHeaderMatches(std::span<const uint8_t> bytes, const RebuildJournalArea& area) {
  return bytes.size() >= kJournalHeaderBytes &&
         std::memcmp(bytes.data(), kJournalMagic, sizeof kJournalMagic) == 0 &&
         Le32(bytes.data() + kVersionOffset) == kJournalVersion &&
         Le32(bytes.data() + kSectorSizeOffset) == area.sectorSize &&
         Le64(bytes.data() + kAreaStartOffset) == area.areaStart &&
         Le64(bytes.data() + kAreaSectorsOffset) == area.areaSectors;
}

// lastSector and anyBefore carry over between calls, so the order check holds across piece
// boundaries too. The first step at or past endSector stops decoding and is not taken. Bytes after
// the last whole step are not looked at.
bool DecodeJournalSteps(std::span<const uint8_t> bytes, const RebuildJournalArea& area,
                        uint64_t endSector, uint64_t* lastSector, bool* anyBefore,
                        bool* reachedEnd, std::vector<RebuildStep>* steps) {
  *reachedEnd = false;
  for (std::size_t at = 0; at + kJournalStepBytes <= bytes.size(); at += kJournalStepBytes) {
    const uint8_t kind = bytes[at];
    const uint64_t sector = Le64(bytes.data() + at + 1);
    if (!KnownKind(kind) || sector < area.areaStart || sector - area.areaStart >= area.areaSectors)
      return false;
    // Steps come in the order the area was read: each after the one before.
    if (*anyBefore && sector <= *lastSector) return false;
    if (sector >= endSector) {
      *reachedEnd = true;
      return true;
    }
    *lastSector = sector;
    *anyBefore = true;
    steps->push_back({static_cast<RebuildStepKind>(kind), sector});
  }
  return true;
}

int ReadRebuildJournal(const std::string& path, const RebuildJournalArea& area, uint64_t endSector,
                       const std::function<void(const RebuildStep&)>& visit, uint64_t* keptBytes) {
  *keptBytes = 0;
  OsHandle handle = kInvalidHandle;
  // A journal that cannot be opened is reported as missing rather than damaged.
  if (OpenSourceReadOnly(path, &handle) != kErrorSuccess) return kJournalMissing;
  uint64_t length = 0;
  uint8_t header[kJournalHeaderBytes];
  uint32_t got = 0;
  if (QueryDeviceLength(handle, &length) != kErrorSuccess ||
      ReadAt(handle, 0, header, sizeof header, &got) != kErrorSuccess ||
      !JournalHeaderMatches({header, got}, area)) {
    CloseHandle(&handle);
    return kJournalDamaged;
  }
  // Whole steps only: a piece holds a whole number of them.
  constexpr std::size_t kStepsPerPiece = kPieceBytes / kJournalStepBytes;
  std::vector<uint8_t> piece(kStepsPerPiece * kJournalStepBytes);
  std::vector<RebuildStep> steps;
  uint64_t offset = kJournalHeaderBytes;
  uint64_t lastSector = 0;
  bool anyBefore = false;
  bool reachedEnd = false;
  int status = kJournalReadable;
  while (!reachedEnd && length - offset >= kJournalStepBytes) {
    // The read is cut down to whole steps: if two and a half steps remain, only two are read.
    const auto bytes = static_cast<uint32_t>(std::min<uint64_t>(piece.size(), length - offset) /
                                             kJournalStepBytes * kJournalStepBytes);
    if (ReadAt(handle, offset, piece.data(), bytes, &got) != kErrorSuccess || got != bytes) {
      status = kJournalDamaged;
      break;
    }
    steps.clear();
    if (!DecodeJournalSteps({piece.data(), bytes}, area, endSector, &lastSector, &anyBefore,
                            &reachedEnd, &steps)) {
      status = kJournalDamaged;
      break;
    }
    if (visit)
      for (const RebuildStep& step : steps) visit(step);
    // Only the steps taken move the offset, so it stops just before the first step at or past
    // endSector.
    offset += steps.size() * kJournalStepBytes;
    // A piece that yields fewer steps than it holds has reached endSector.
    if (steps.size() * kJournalStepBytes < bytes) break;
  }
  CloseHandle(&handle);
  // keptBytes is the header plus the steps kept. With steps at sectors 10, 20 and 30 and endSector
  // 25, it is the header plus two steps, and it stays zero on any failure.
  if (status == kJournalReadable) *keptBytes = offset;
  return status;
}

RebuildJournalWriter::~RebuildJournalWriter() { Close(); }

int RebuildJournalWriter::Open(const std::string& path, const RebuildJournalArea& area,
                               uint64_t keptBytes) {
  Close();
  if (int status = OpenReadWriteFile(path, &handle_)) return status;
  // Cutting the file to keptBytes removes the steps a resumed scan will redo.
  int status = TruncateFile(handle_, keptBytes);
  // When keptBytes is zero, the journal is started afresh with a new header.
  if (status == kErrorSuccess && keptBytes == 0) {
    const std::vector<uint8_t> header = EncodeJournalHeader(area);
    status = WriteAllAt(handle_, 0, header.data(), header.size());
    keptBytes = header.size();
  }
  if (status != kErrorSuccess) {
    Close();
    return status;
  }
  written_ = keptBytes;
  // The extra step of room covers Note's last append before it flushes.
  pending_.reserve(kPieceBytes + kJournalStepBytes);
  return kErrorSuccess;
}

// Steps still in pending_ are dropped, not written.
void RebuildJournalWriter::Close() {
  pending_.clear();
  written_ = 0;
  CloseHandle(&handle_);
}

// When the writer is not open, after a failed Open or Flush, steps are silently ignored.
void RebuildJournalWriter::Note(RebuildStepKind kind, uint64_t sector) {
  if (!open()) return;
  const std::size_t at = pending_.size();
  pending_.resize(at + kJournalStepBytes);
  pending_[at] = static_cast<uint8_t>(kind);
  PutLe64(pending_.data() + at + 1, sector);
  // Written early as well, so that a folder-rich area does not gather much.
  if (pending_.size() >= kPieceBytes) Flush();
}

int RebuildJournalWriter::Flush() {
  if (!open() || pending_.empty()) return kErrorSuccess;
  // Steps are appended at written_, which Open set to the end of the kept part.
  const int status = WriteAllAt(handle_, written_, pending_.data(), pending_.size());
  if (status != kErrorSuccess) {
    // A journal with a hole would hand the rebuilds a wrong story: emptied,
    // it reads as damaged and a resume keeps the logs as they are.
    (void)TruncateFile(handle_, 0);
    Close();
    return status;
  }
  written_ += pending_.size();
  pending_.clear();
  return kErrorSuccess;
}

}  // namespace pellmoor
