#pragma once
// The player programs of the media preview. Each player runs in a process
// group of its own; ending the players ends exactly these groups, never
// another program that happens to have the same name.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "preview/helper_commands.h"

namespace pellmoor {

inline constexpr int kPlaybackStarted = 0;  // the player printed "%"
inline constexpr int kPlaybackSilent = 1;   // its output ended (or the wait ran out) without "%"
inline constexpr int kPlaybackStopped = 2;  // EndAll ended it while we watched

class PreviewPlayers {
 public:
  explicit PreviewPlayers(std::string programFolder, PlayerOutputs outputs = {})
      : programFolder_(std::move(programFolder)), outputs_(std::move(outputs)) {}
  ~PreviewPlayers() { EndAll(); }  // at exit
  PreviewPlayers(const PreviewPlayers&) = delete;
  PreviewPlayers& operator=(const PreviewPlayers&) = delete;

  // Starts "Player1" on an audio file; its output is not watched.
  int StartAudio(const std::string& file);

  // Starts "Player" on a video file with its output on a pipe; the caller
  // watches it with WaitForProgress (on a thread of its own).
  int StartVideo(const std::string& file, std::shared_ptr<ChildProcess>* player, const std::string& title = {});

  // Reads the player's output until a piece holds "%", then stops reading.
  // waitMs bounds a player that neither plays nor ends.
  static int WaitForProgress(ChildProcess& player, int waitMs);

  // Ends every player started here that still runs, with its group.
  void EndAll();

 private:
  int Start(const std::vector<std::string>& argv, bool watchOutput,
            std::shared_ptr<ChildProcess>* player);

  std::string programFolder_;
  PlayerOutputs outputs_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<ChildProcess>> players_;
};

}  // namespace pellmoor
