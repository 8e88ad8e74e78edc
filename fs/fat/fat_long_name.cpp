#include "fs/fat/fat_long_name.h"

#include <algorithm>

#include "engine/fat_dir_rules.h"
#include "engine/text_format.h"
#include "platform/codepage.h"
#include "platform/endian.h"

namespace pellmoor {

namespace {

constexpr uint8_t kLastPieceFlag = 0x40;
constexpr uint8_t kOrdinalMask = 0x3F;

}  // namespace

void FatLongName::Reset() {
  std::fill(std::begin(units_), std::end(units_), u'\0');
  fill_ = kUnits;
  pieces_ = 0;
  firstOrdinal_ = lastOrdinal_ = 0;
  ordinalsInStep_ = oneChecksum_ = true;
  checksum_ = 0;
}

void FatPieceUnits(const uint8_t* entry, char16_t out[13]) {
  static constexpr int kOffsets[FatLongName::kUnitsPerPiece] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  for (int i = 0; i < FatLongName::kUnitsPerPiece; ++i) out[i] = static_cast<char16_t>(Le16(entry + kOffsets[i]));
}

bool FatLongName::Add(const uint8_t* entry) {
  if (fill_ < kUnitsPerPiece) return false;
  const uint8_t ordinal = entry[0];
  if (pieces_ == 0) {
    firstOrdinal_ = ordinal;
    checksum_ = entry[13];
  } else {
    // Each piece on disk comes before the one that precedes it in the name.
    // A deletion overwrote the ordinals of all pieces of a set, or of none.
    const bool deleted = ordinal == kDeletedMark, lastDeleted = lastOrdinal_ == kDeletedMark;
    if (deleted != lastDeleted)
      ordinalsInStep_ = false;
    else if (!deleted && ((ordinal & kLastPieceFlag) ||
                          (ordinal & kOrdinalMask) + 1 != (lastOrdinal_ & kOrdinalMask)))
      ordinalsInStep_ = false;
    if (entry[13] != checksum_) oneChecksum_ = false;
  }
  lastOrdinal_ = ordinal;
  ++pieces_;
  fill_ -= kUnitsPerPiece;
  FatPieceUnits(entry, units_ + fill_);
  return true;
}

bool FatLongName::HoldsBeginning() const {
  if (pieces_ == 0 || !ordinalsInStep_) return false;
  // Deleted pieces lost their ordinals: the run ends at the short entry, so
  // its last piece is the name's first unless more than one set mixed.
  return lastOrdinal_ == kDeletedMark || (lastOrdinal_ & kOrdinalMask) == 1;
}

bool FatLongName::BelongsTo(const uint8_t* shortEntry) const {
  if (pieces_ == 0 || !oneChecksum_) return false;
  if (shortEntry[0] == kDeletedMark) return true;
  return FatShortNameChecksum(shortEntry) == checksum_;
}

bool FatLongName::IsWhole(const uint8_t* shortEntry) const {
  if (!HoldsBeginning() || !BelongsTo(shortEntry)) return false;
  if (firstOrdinal_ != kDeletedMark)
    return (firstOrdinal_ & kLastPieceFlag) && (firstOrdinal_ & kOrdinalMask) == pieces_;
  // Without ordinals: a name that ends inside its last piece was not cut.
  const char16_t* begin = units_ + fill_;
  if (std::find(begin, begin + kUnitsPerPiece, u'\0') != begin + kUnitsPerPiece) return true;
  // A name that fills its last piece: whole when the short entry's extension
  // is the start of the long name's (short names are made from long names).
  const char16_t* end = units_ + kUnits;
  const char16_t* dot = end;
  for (const char16_t* p = begin; p != end; ++p)
    if (*p == u'.') dot = p;
  const uint8_t* ext = shortEntry + 8;
  if (ext[0] == ' ') return dot == end;
  if (dot == end) return false;
  for (int i = 0; i < 3 && ext[i] != ' '; ++i) {
    const char16_t unit = dot + 1 + i < end ? dot[1 + i] : u'\0';
    const char16_t upper = unit >= u'a' && unit <= u'z' ? unit - u'a' + u'A' : unit;
    if (unit >= 0x80) continue;  // replaced by "_" or an OEM byte in the short name
    if (upper != ext[i]) return false;
  }
  return true;
}

std::string FatLongName::Take() {
  const char16_t* begin = units_ + fill_;
  const char16_t* end = std::find(begin, static_cast<const char16_t*>(units_ + kUnits), u'\0');
  std::string name = Utf16ToUtf8(std::u16string_view(begin, end - begin));
  Reset();
  return name;
}

namespace {

// Windows writes an all-lowercase base or extension as capitals and marks it
// in byte 12; every other short name is shown as the volume holds it.
constexpr uint8_t kLowerCaseBase = 0x08;
constexpr uint8_t kLowerCaseExtension = 0x10;

// Bytes [0, n) without trailing blanks, decoded.
std::string DecodePart(const uint8_t* bytes, int n, bool lower) {
  while (n > 0 && bytes[n - 1] == ' ') --n;
  std::string raw(reinterpret_cast<const char*>(bytes), n);
  return OemToUtf8(lower ? LowerAscii(raw) : raw);
}

std::string ShortName(const uint8_t* entry) {
  uint8_t base[8];
  std::copy(entry, entry + 8, base);
  const bool deleted = base[0] == kDeletedMark;
  if (base[0] == 0x05) base[0] = kDeletedMark;  // 0x05 stands for a real 0xE5 character
  const uint8_t caseFlags = entry[12];
  const bool lowerBase = caseFlags & kLowerCaseBase;
  std::string name;
  if (deleted) {
    name = "!" + DecodePart(base + 1, 7, lowerBase);
  } else {
    name = DecodePart(base, 8, lowerBase);
  }
  if (entry[8] != ' ') {
    // Trailing blanks are removed from the whole name once more.
    name += "." + DecodePart(entry + 8, 3, caseFlags & kLowerCaseExtension);
  }
  return name;
}

}  // namespace

std::string FatShortName(const uint8_t* entry) { return ShortName(entry); }

std::string FatEntryName(FatLongName& pieces, const uint8_t* shortEntry, bool folder) {
  const std::string shortName = FatShortName(shortEntry);
  if (pieces.empty()) return shortName;
  const bool whole = pieces.IsWhole(shortEntry);
  const bool beginning = !whole && pieces.HoldsBeginning() && pieces.BelongsTo(shortEntry);
  std::string name = pieces.Take();
  if (whole) return name;
  if (!beginning || name.empty()) return shortName;
  if (folder) return name;  // a folder's name says nothing about its contents
  // The surviving start of the long name, with the short entry's extension.
  const std::size_t dot = shortName.rfind('.');
  if (dot != std::string::npos && dot > 0) name += shortName.substr(dot);
  return name;
}

}  // namespace pellmoor
