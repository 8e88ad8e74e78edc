#pragma once
// How a selected file is previewed, from its name.

#include <string>
#include <string_view>

namespace pellmoor {

struct PreviewFlags {
  bool media = false;     // audio or video: played by a player program
  bool audio = false;
  bool document = false;  // documents and archives: a converter may show it
  bool pdf = false;
  std::string extension;  // lower-cased, empty for a name without "."
};

PreviewFlags PreviewFlagsOf(std::string_view fileName);

}  // namespace pellmoor
