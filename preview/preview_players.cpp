/*
 * Starts the media preview's players and keeps each started process in a list guarded by a mutex,
 * so that EndAll can end them from any thread. Video players have their output piped and merged,
 * so that WaitForProgress can look for "%" on the caller's thread.
 */
#include "preview/preview_players.h"

#include <chrono>

namespace pellmoor {

int PreviewPlayers::Start(const std::vector<std::string>& argv, bool watchOutput,
                          std::shared_ptr<ChildProcess>* player) {
  auto child = std::make_shared<ChildProcess>();
  ChildOptions options;
  options.captureOutput = watchOutput;
  options.mergeErrors = watchOutput;  // mpv prints its status line on standard error
  // A child that fails to start is never added to the list.
  if (int status = child->Start(argv, options)) return status;
  std::lock_guard<std::mutex> lock(mutex_);
  players_.push_back(child);
  if (player) *player = std::move(child);
  return 0;
}

int PreviewPlayers::StartAudio(const std::string& file) {
  return Start(AudioPlayerCommand(programFolder_, file, outputs_), false, nullptr);
}

int PreviewPlayers::StartVideo(const std::string& file, std::shared_ptr<ChildProcess>* player,
                               const std::string& title) {
  return Start(VideoPlayerCommand(programFolder_, file, outputs_, title), true, player);
}

int PreviewPlayers::WaitForProgress(ChildProcess& player, int waitMs) {
  using Clock = std::chrono::steady_clock;
  constexpr int kPollMs = 5;
  constexpr std::size_t kPieceBytes = 64 * 1024;
  const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  int result = kPlaybackSilent;
  while (Clock::now() < deadline) {
    std::string piece;
    if (player.ReadOutput(kPollMs, &piece, kPieceBytes) == kChildOutputClosed) break;
    if (piece.find('%') != std::string::npos) {
      result = kPlaybackStarted;
      break;
    }
  }
  // Without a "%", WasEnded turns a silent result into kPlaybackStopped; a player that printed "%"
  // stays started.
  if (result != kPlaybackStarted && player.WasEnded()) result = kPlaybackStopped;
  player.StopReading();
  return result;
}

void PreviewPlayers::EndAll() {
  std::vector<std::shared_ptr<ChildProcess>> players;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Ending the players outside the lock keeps the mutex free while End runs.
    players.swap(players_);
  }
  for (auto& player : players) player->End();
}

}  // namespace pellmoor
