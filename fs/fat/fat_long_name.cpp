#include "fs/fat/fat_long_name.h"

#include <algorithm>

#include "engine/fat_dir_rules.h"
#include "engine/text_format.h"
#include "platform/codepage.h"
#include "platform/endian.h"

namespace pellmoor {

void FatLongName::Reset() {
  std::fill(std::begin(units_), std::end(units_), u'\0');
  fill_ = kUnits;
}

bool FatLongName::Add(const uint8_t* entry) {
  if (fill_ < kUnitsPerPiece) return false;
  fill_ -= kUnitsPerPiece;
  char16_t* out = units_ + fill_;
  static constexpr int kOffsets[kUnitsPerPiece] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  for (int i = 0; i < kUnitsPerPiece; ++i) out[i] = Le16(entry + kOffsets[i]);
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

// Bytes [0, n) without trailing blanks, decoded, lower-cased.
std::string DecodePart(const uint8_t* bytes, int n) {
  while (n > 0 && bytes[n - 1] == ' ') --n;
  std::string raw(reinterpret_cast<const char*>(bytes), n);
  return OemToUtf8(LowerAscii(raw));
}

std::string ShortName(const uint8_t* entry, bool withExtension) {
  uint8_t base[8];
  std::copy(entry, entry + 8, base);
  const bool deleted = base[0] == kDeletedMark;
  if (base[0] == 0x05) base[0] = kDeletedMark;  // 0x05 stands for a real 0xE5 character
  std::string name;
  if (deleted) {
    name = "!" + DecodePart(base + 1, 7);
  } else {
    name = DecodePart(base, 8);
  }
  if (withExtension && entry[8] != ' ') {
    // Trailing blanks are removed from the whole name once more.
    name += "." + DecodePart(entry + 8, 3);
  }
  return name;
}

}  // namespace

std::string FatShortFileName(const uint8_t* entry) { return ShortName(entry, true); }
std::string FatShortFolderName(const uint8_t* entry) { return ShortName(entry, false); }

}  // namespace pellmoor
