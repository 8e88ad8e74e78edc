#pragma once
// Long names of FAT folders: the pieces of a name lie on disk last part first,
// 13 UTF-16 units each; they are collected from the end of a 260-unit buffer
// backwards so that they read in order.

#include <cstdint>
#include <string>

namespace pellmoor {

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

 private:
  char16_t units_[kUnits];
  int fill_ = kUnits;
};

// Short names: 8 name bytes without trailing blanks, for files "." and the
// 3 extension bytes when the first is not a blank; lower-cased (A-Z only).
// A deleted entry (first byte 0xE5) gets "!" in place of its first character;
// bytes of 0x80 and above are decoded from the OEM code page.
std::string FatShortFileName(const uint8_t* entry);
std::string FatShortFolderName(const uint8_t* entry);

}  // namespace pellmoor
