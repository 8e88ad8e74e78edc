/*
 * Tests how player command lines are built and turned into mpv arguments, and how PreviewPlayers
 * starts, watches and ends player processes. VideoPlayerCommand and AudioPlayerCommand produce a
 * command whose first element is the Player program in the helper folder. MpvArguments translates
 * the rest and returns a usage status, refusing each of the argument lists below. WaitForProgress
 * watches a started player and reports whether playback started, stayed silent or was stopped.
 * EndAll ends the players that one PreviewPlayers started. The fixture skips the tests that need
 * mpv and a sample film when either is missing.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "preview/player_options.h"
#include "preview/preview_players.h"
#include "preview_fixture.h"

namespace pellmoor {
namespace {

namespace fs = std::filesystem;
using test::kSampleFiles;

// A player on a loaded machine may take many seconds to print its first status line, so every wait
// is allowed a minute.
constexpr int kGenerousWaitMs = 60000;
// Null video and audio outputs keep the players from opening a window or a sound device; they
// become --vo=null and --ao=null below.
const PlayerOutputs kNullOutputs{"null", "null"};

TEST(PlayerOptions, TheVideoCommandLineBecomesMpvOptions) {
  const auto command = VideoPlayerCommand("/opt/p", "/tmp/a b.avi", kNullOutputs);
  EXPECT_EQ(command.front(), "/opt/p/Player");
  std::vector<std::string> mpv;
  // The first element is the program itself, so only the rest is translated; true is passed for
  // the video command and false for an audio one further down.
  ASSERT_EQ(MpvArguments({command.begin() + 1, command.end()}, true, &mpv), kPlayerUsageOk);
  const std::vector<std::string> expected = {
      "mpv", "--no-input-terminal", "--term-status-msg=${time-pos} / ${duration} (${percent-pos}%)",
      "--video-aspect-override=16:9", "--vo=null", "--ao=null", "--vd-lavc-threads=4",
      "--geometry=326x189+845+260", "--", "/tmp/a b.avi"};
  // The file follows --, so a name starting with a dash is not read as an option, as the last call
  // in this test checks.
  EXPECT_EQ(mpv, expected);

  // The window carries the file's own name; mpv's "${...}" is not expanded in it.
  const auto titled = VideoPlayerCommand("/opt/p", "/tmp/tmp.avi", kNullOutputs, "IMG_0001 ${path}.mp4");
  ASSERT_EQ(MpvArguments({titled.begin() + 1, titled.end()}, true, &mpv), kPlayerUsageOk);
  // The dollar sign is doubled so that mpv shows the name literally; the title sits third from the
  // end, before -- and the file.
  EXPECT_EQ(mpv[mpv.size() - 3], "--title=IMG_0001 $${path}.mp4");

  ASSERT_EQ(MpvArguments({"-ao", "null", "-song.mp3"}, false, &mpv), kPlayerUsageOk);
  EXPECT_EQ(mpv.back(), "-song.mp3");
  EXPECT_EQ(mpv[mpv.size() - 2], "--");
}

TEST(PlayerOptions, AnythingElseIsAUsageError) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"-vo", "gpu"},                        // no file
      {"-vo", "--script=/tmp/x", "f.avi"},  // an option smuggled in as a driver
      {"-aspect", "wide", "f.avi"},
      {"-x", "big", "f.avi"},
      {"f.avi", "g.avi"},
      {"--fs", "f.avi"},
      {"-title", "two\nlines", "f.avi"},  // a control character in a title
      {"-title", "", "f.avi"},
  };
  for (const auto& args : cases) {
    std::vector<std::string> mpv;
    // PrintToString puts the failing argument list into the message.
    EXPECT_EQ(MpvArguments(args, true, &mpv), kPlayerUsageError) << ::testing::PrintToString(args);
  }
}

class Players : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp skips the test body as well.
    if (!test::HaveTool("mpv") || !fs::exists(kSampleFiles / "movie2/movie-hello.avi"))
      GTEST_SKIP() << "mpv or forensics-samples-files missing";
  }
};

TEST_F(Players, VideoPlayerPrintsProgressAndKeepsPlayingWhenNoLongerWatched) {
  PreviewPlayers players(test::HelperFolder(), kNullOutputs);
  std::shared_ptr<ChildProcess> player;
  ASSERT_EQ(players.StartVideo((kSampleFiles / "movie2/movie-hello.avi").string(), &player), 0);
  EXPECT_EQ(PreviewPlayers::WaitForProgress(*player, kGenerousWaitMs), kPlaybackStarted);
  // Its status line now goes to a closed pipe; the 8-second film plays on.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(test::ProcessRunning(player->Id()));
  // EndAll ends the player that was started through this PreviewPlayers.
  players.EndAll();
  EXPECT_TRUE(test::ProcessEnds(player->Id()));
}

TEST_F(Players, AudioPlayerPrintsProgress) {
  ChildProcess player;
  ChildOptions options;
  // The player is started directly rather than through PreviewPlayers, with standard error merged
  // into the output that WaitForProgress reads.
  options.mergeErrors = true;
  ASSERT_EQ(player.Start(AudioPlayerCommand(test::HelperFolder(),
                                            (kSampleFiles / "audio1/debian.mp3").string(), kNullOutputs),
                         options),
            0);
  EXPECT_EQ(PreviewPlayers::WaitForProgress(player, kGenerousWaitMs), kPlaybackStarted);
  player.End();
}

TEST_F(Players, APlayerThatNeverPlaysIsReportedSilent) {
  test::TempDir dir;
  // 4096 copies of one byte make a file with nothing to play, so no progress line is expected.
  test::WriteFileBytes(dir / "noise.avi", std::vector<uint8_t>(4096, 0x5A));
  PreviewPlayers players(test::HelperFolder(), kNullOutputs);
  std::shared_ptr<ChildProcess> player;
  ASSERT_EQ(players.StartVideo((dir / "noise.avi").string(), &player), 0);
  EXPECT_EQ(PreviewPlayers::WaitForProgress(*player, kGenerousWaitMs), kPlaybackSilent);
}

// Ending the players of the previous preview ends ours only: another program
// called "Player" goes on.
TEST_F(Players, EndingPlayersLeavesOtherProgramsOfTheSameName) {
  test::TempDir dir;
  fs::create_directory(dir / "other");
  // A copy of sleep named Player runs from another folder, so only its name matches the players
  // started below.
  fs::copy_file("/bin/sleep", dir / "other/Player");
  ChildProcess stranger;
  ASSERT_EQ(stranger.Start({(dir / "other/Player").string(), "60"}, ChildOptions{false, false}), 0);

  PreviewPlayers players(test::HelperFolder(), kNullOutputs);
  ASSERT_EQ(players.StartAudio((kSampleFiles / "audio1/debian.mp3").string()), 0);
  std::shared_ptr<ChildProcess> video;
  ASSERT_EQ(players.StartVideo((kSampleFiles / "movie2/movie-hello.avi").string(), &video), 0);
  // The wait is joined before EndAll, so the video is known to be playing when the players are
  // ended.
  std::thread watcher([&] { EXPECT_EQ(PreviewPlayers::WaitForProgress(*video, kGenerousWaitMs),
                                      kPlaybackStarted); });
  watcher.join();
  players.EndAll();
  EXPECT_TRUE(test::ProcessEnds(video->Id()));
  EXPECT_TRUE(test::ProcessRunning(stranger.Id()));
  stranger.End();
}

TEST_F(Players, EndingWhileWatchedIsNotSilence) {
  std::shared_ptr<ChildProcess> video;
  // A player that waits before it prints anything.
  test::TempDir dir;
  // This Player sleeps and prints nothing, so WaitForProgress is still waiting when EndAll runs
  // 200 ms later.
  test::WriteScript(dir / "Player", "sleep 60");
  PreviewPlayers slow(dir.path().string(), kNullOutputs);
  // The helper folder is the temporary folder, so StartVideo runs this script, which never opens
  // the film.
  ASSERT_EQ(slow.StartVideo("film.avi", &video), 0);
  int result = -1;
  std::thread watcher([&] { result = PreviewPlayers::WaitForProgress(*video, kGenerousWaitMs); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  slow.EndAll();
  watcher.join();
  // A player ended during the wait is reported as stopped, not as silent.
  EXPECT_EQ(result, kPlaybackStopped);
}

}  // namespace
}  // namespace pellmoor
