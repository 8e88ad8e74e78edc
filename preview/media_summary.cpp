/*
 * Runs ffprobe and ffmpeg as time-limited children to learn a media file's length and, for video,
 * to grab a still of its first frame. Either step gives up when its program is missing, times out
 * or fails. DurationText formats the length for display.
 */
#include "preview/media_summary.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/child_process.h"

namespace pellmoor {

namespace {

bool RunQuietly(const std::vector<std::string>& argv, int timeoutMs, ChildResult* result) {
  ChildLimits limits;
  limits.timeoutMs = timeoutMs;
  limits.outputCap = 64 * 1024;
  // Success needs all three: the child ran, was not ended for the timeout, and exited 0; otherwise
  // its output is ignored.
  return RunChild(argv, ChildOptions{}, limits, result) == 0 && !result->timedOut && result->exitCode == 0;
}

double ProbeDuration(const std::string& file, int timeoutMs) {
  if (!ProgramExists("ffprobe")) return -1;
  ChildResult result;
  if (!RunQuietly({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                   "default=noprint_wrappers=1:nokey=1", "--", file},
                  timeoutMs, &result))
    return -1;
  char* end = nullptr;
  const double seconds = std::strtod(result.output.c_str(), &end);
  // strtod must consume at least one character and give a finite, non-negative number, or -1 marks
  // the length unknown.
  return end != result.output.c_str() && std::isfinite(seconds) && seconds >= 0 ? seconds : -1;
}

std::string MakeStill(const std::string& file, const std::string& stillPath, int timeoutMs) {
  std::error_code ec;
  // Removed before anything can fail, so an early return never leaves an earlier still in place.
  std::filesystem::remove(stillPath, ec);
  if (!ProgramExists("ffmpeg")) return {};
  ChildResult result;
  // "file:" keeps a name that starts with "-" or holds ":" from being read as an option or a protocol.
  if (!RunQuietly({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", "file:" + file, "-frames:v", "1", "-vf",
                   "scale='min(640,iw)':-2", "file:" + stillPath},
                  timeoutMs, &result))
    return {};
  return std::filesystem::is_regular_file(stillPath, ec) ? stillPath : std::string();
}

}  // namespace

MediaSummary SummariseMedia(const std::string& file, bool video, const std::string& stillPath, int timeoutMs) {
  MediaSummary summary;
  summary.durationSeconds = ProbeDuration(file, timeoutMs);
  if (video && !stillPath.empty()) summary.stillPath = MakeStill(file, stillPath, timeoutMs);
  return summary;
}

std::string DurationText(double seconds) {
  // Written as a negated test so NaN, which compares false, is also rejected.
  if (!(seconds >= 0)) return {};
  const long long total = std::llround(seconds);
  char text[32];
  // 3725.4 seconds rounds to 3725 and becomes "1:02:05"; 59.6 rounds to 60 and gives "1:00".
  if (total >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
  return text;
}

}  // namespace pellmoor
