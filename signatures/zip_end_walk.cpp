// The ZIP end walk: the end-of-central-directory record that closes the
// archive is the one whose central directory ends right before it.

#include <algorithm>

#include "signatures/catalogue_internal.h"
#include "signatures/structure_walk.h"
#include "platform/endian.h"

namespace pellmoor::catalogue {

namespace {

constexpr uint8_t kEndSignature[] = {'P', 'K', 0x05, 0x06};
constexpr uint32_t kSignatureBytes = sizeof kEndSignature;
constexpr uint32_t kEndRecordBytes = 22;
constexpr uint32_t kDiskOffset = 4;
constexpr uint32_t kDirectoryDiskOffset = 6;
constexpr uint32_t kEntriesHereOffset = 8;
constexpr uint32_t kEntriesOffset = 10;
constexpr uint32_t kDirectorySizeOffset = 12;
constexpr uint32_t kDirectoryStartOffset = 16;
constexpr uint32_t kCommentLengthOffset = 20;

// A record of a one-disk archive whose directory, counted from the file
// start, ends where the record begins.
bool ClosesArchiveAt(const uint8_t* r, uint64_t recordOffset) {
  return Le16(r + kDiskOffset) == 0 && Le16(r + kDirectoryDiskOffset) == 0 &&
         Le16(r + kEntriesHereOffset) == Le16(r + kEntriesOffset) &&
         uint64_t{Le32(r + kDirectoryStartOffset)} + Le32(r + kDirectorySizeOffset) == recordOffset;
}

}  // namespace

StructureWalk::Verdict ZipEndWalk::Step() {
  if (end_) return end_ <= DataEnd() ? EndAt(end_) : Verdict::kWalking;
  awaiting_ = false;
  for (;;) {
    uint64_t at = 0;
    if (!FindByte(pos_, kEndSignature[0], &at)) {
      pos_ = DataEnd();
      return Verdict::kWalking;
    }
    uint8_t r[kEndRecordBytes];
    pos_ = at;
    if (!Peek(at, kSignatureBytes, r)) return Verdict::kWalking;
    if (std::equal(r, r + kSignatureBytes, kEndSignature)) {
      if (!Peek(at, kEndRecordBytes, r)) {
        awaiting_ = true;
        return Verdict::kWalking;
      }
      if (ClosesArchiveAt(r, at)) {
        end_ = at + kEndRecordBytes + Le16(r + kCommentLengthOffset);
        awaiting_ = end_ > DataEnd();
        return awaiting_ ? Verdict::kWalking : EndAt(end_);
      }
    }
    pos_ = at + 1;
  }
}

}  // namespace pellmoor::catalogue
