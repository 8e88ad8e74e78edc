#pragma once
// Long names of FAT folders: the pieces of a name lie on disk last part first,
// 13 UTF-16 units each; they are collected from the end of a 260-unit buffer
// backwards so that they read in order.

#include <cstdint>
#include <string>

namespace pellmoor {

// The 13 UTF-16 units of one long-name piece, in the order they read.
void FatPieceUnits(const uint8_t* entry, char16_t out[13]);

class FatLongName {
 public:
  static constexpr int kUnits = 260;
  static constexpr int kUnitsPerPiece = 13;
  static constexpr int kMaxPieces = 20;  // 255 characters

  FatLongName() { Reset(); }
  // Forgets any collected pieces.
  void Reset();
  // Adds one long-name entry (attribute 0x0F, 32 bytes). False when the run
  // already holds 20 pieces: more cannot belong to one name.
  bool Add(const uint8_t* entry);
  bool empty() const { return fill_ == kUnits; }
  // The collected name up to its first NUL, as UTF-8; the buffer is emptied.
  std::string Take();

  // Whether the pieces hold the whole name: ordinals from the one marked
  // last down to 1 where they survive (a deletion overwrites them), a
  // terminator or an extension that the short entry repeats otherwise.
  bool IsWhole(const uint8_t* shortEntry) const;
  // Whether the pieces hold the name's beginning (piece 1 came last).
  bool HoldsBeginning() const;
  // Whether the pieces can belong to this short entry: one checksum for all,
  // and, while the short entry keeps its first byte, the checksum of its name.
  bool BelongsTo(const uint8_t* shortEntry) const;

 private:
  char16_t units_[kUnits];
  int fill_ = kUnits;
  int pieces_ = 0;
  uint8_t firstOrdinal_ = 0;  // the ordinal byte of the piece seen first
  uint8_t lastOrdinal_ = 0;   // and of the piece seen last
  bool ordinalsInStep_ = true;
  bool oneChecksum_ = true;
  uint8_t checksum_ = 0;
};

// The name of a file or folder entry with the long-name pieces collected
// before it: the long name when the pieces hold all of it; when some were
// overwritten, the part that survives with the short entry's extension, or
// the short name, so that a name never ends cut off without its extension.
std::string FatEntryName(FatLongName& pieces, const uint8_t* shortEntry, bool folder);

// A short name as Windows shows it: the base without trailing blanks, "."
// and the extension when there is one (folders too: "PHOTOS.OLD"), in
// capitals unless byte 12 marks the base or extension as lowercase. A deleted
// entry (first byte 0xE5) gets "!" in place of its first character; bytes of
// 0x80 and above are decoded from the OEM code page.
std::string FatShortName(const uint8_t* entry);

}  // namespace pellmoor
