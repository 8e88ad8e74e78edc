// "Player" (video) and "Player1" (audio): mpv with the options of the preview
// players. mpv takes this process's place, so the caller's process id and
// group reach the player itself.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "preview/player_options.h"

#ifndef PELLMOOR_PLAYER_VIDEO
#error "PELLMOOR_PLAYER_VIDEO must be 0 (audio) or 1 (video)"
#endif

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::vector<std::string> mpv;
  if (pellmoor::MpvArguments(args, PELLMOOR_PLAYER_VIDEO != 0, &mpv) != pellmoor::kPlayerUsageOk) {
    std::fprintf(stderr,
                 "usage: %s [-aspect W:H] [-vo DRIVER] [-ao DRIVER] [-lavdopts threads=N] "
                 "[-geometry X:Y] [-x WIDTH] [-y HEIGHT] [-title TEXT] FILE\n",
                 argc > 0 ? argv[0] : "Player");
    return pellmoor::kPlayerUsageError;
  }
  // The watcher closes its end of the pipe once playback runs; mpv must keep
  // playing when its status line can no longer be written.
  signal(SIGPIPE, SIG_IGN);
  std::vector<char*> mpvArgv;
  for (std::string& a : mpv) mpvArgv.push_back(a.data());
  mpvArgv.push_back(nullptr);
  execvp(mpvArgv[0], mpvArgv.data());
  std::perror("mpv");
  return 127;
}
