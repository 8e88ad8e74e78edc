#pragma once
// Command lines of the helper programs installed beside the desktop program.

#include <string>
#include <vector>

namespace pellmoor {

// Output devices of the players; empty leaves mpv's choice. Tests and
// machines without sound or screen use "null".
struct PlayerOutputs {
  std::string video;
  std::string audio;
};

// "<folder>/Player -aspect 16:9 -lavdopts threads=4 -geometry 845:260 -x 326 -y 189
// [-title <title>] <file>": the title names the player's window (the file
// played is a temporary copy whose own name says nothing).
std::vector<std::string> VideoPlayerCommand(const std::string& programFolder,
                                            const std::string& file,
                                            const PlayerOutputs& outputs = {},
                                            const std::string& title = {});

// "<folder>/Player1 <file>"
std::vector<std::string> AudioPlayerCommand(const std::string& programFolder,
                                            const std::string& file,
                                            const PlayerOutputs& outputs = {});

// "<folder>/tool <source> -f 1 -l 1 <root>": the first page to <root>-000001.png.
std::vector<std::string> PdfPageCommand(const std::string& programFolder,
                                        const std::string& source, const std::string& outputRoot);

// "<folder>/Extract l <source>": the archive's listing.
std::vector<std::string> ArchiveListCommand(const std::string& programFolder,
                                            const std::string& source);

// What "tool" adds to its output root.
inline constexpr const char* kPdfPageSuffix = "-000001.png";
// The line where the table of an "Extract" listing starts.
inline constexpr const char* kListingRule = "-------------------";

}  // namespace pellmoor
