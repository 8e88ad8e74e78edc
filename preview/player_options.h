#pragma once
// The options of the "Player" and "Player1" programs, translated for mpv.

#include <string>
#include <vector>

namespace pellmoor {

inline constexpr int kPlayerUsageOk = 0;
inline constexpr int kPlayerUsageError = 2;

// args: the player's own arguments (without its name):
//   -aspect W:H   -vo DRIVER   -ao DRIVER   -lavdopts threads=N,...
//   -geometry X:Y (window position)   -x WIDTH   -y HEIGHT   -title TEXT   FILE
// Fills mpv's argument vector (mpv first) so that it prints a status line
// holding "%" while it plays. kPlayerUsageError for anything else.
int MpvArguments(const std::vector<std::string>& args, bool video, std::vector<std::string>* mpv);

}  // namespace pellmoor
