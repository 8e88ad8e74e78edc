#pragma once
// What the preview box shows for a file whose data the engine wrote to a
// temporary file (media files aside: they go to the players).

#include <string>

#include "preview/document_view.h"
#include "preview/preview_flags.h"

namespace pellmoor {

inline constexpr int kShowText = 1;     // text: a document's, an archive's listing, or a dump
inline constexpr int kShowPicture = 2;  // a picture file; the box shows its failure text when it cannot draw it

struct PreviewContent {
  int show = kShowText;
  std::u16string text;
  std::string picturePath;
  int converterStatus = 0;  // 0, or why the converter failed (the dump shows instead)
};

// PDF: the first page's picture. Documents and archives with a converter:
// their text. Either, when the conversion fails: the file's first bytes as
// text. Anything else: the file itself as a picture.
PreviewContent PrepareFilePreview(const std::string& tempPath, const PreviewFlags& flags,
                                  const PreviewTools& tools);

}  // namespace pellmoor
