#pragma once
// What the preview pane says about a song or film while its player runs: how
// long it is and, for a film, a still of its first frame. Both come from
// ffprobe and ffmpeg where they are installed; without them the summary is
// empty and the pane still names what is playing.

#include <string>

namespace pellmoor {

struct MediaSummary {
  double durationSeconds = -1;  // negative when unknown
  std::string stillPath;        // empty when no still could be made
};

// file: the media copy being played. stillPath: where a video's still (PNG)
// may be written; an old file there is removed first, so a still of an
// earlier film never passes for this one's.
MediaSummary SummariseMedia(const std::string& file, bool video, const std::string& stillPath, int timeoutMs);

// "m:ss", or "h:mm:ss" from an hour on.
std::string DurationText(double seconds);

}  // namespace pellmoor
