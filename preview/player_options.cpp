/*
 * Translates the argument lists built by VideoPlayerCommand and AudioPlayerCommand into an mpv
 * argument list. Each known option is checked against a strict shape and stored. The file must
 * come last, and the mpv list is built only after every argument has passed. Any unknown or
 * malformed argument yields kPlayerUsageError.
 */
#include "preview/player_options.h"

#include <algorithm>

namespace pellmoor {

namespace {

bool AllDigits(const std::string& text) {
  // Six digits at most, so every accepted number is short; an empty text fails.
  return !text.empty() && text.size() <= 6 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "X:Y" of two numbers.
bool SplitPair(const std::string& text, std::string* first, std::string* second) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  *first = text.substr(0, colon);
  *second = text.substr(colon + 1);
  // Only the first colon splits, so "1:2:3" leaves "2:3" as the second part, which then fails the
  // digit check.
  return AllDigits(*first) && AllDigits(*second);
}

// A driver name: letters, digits, "_" and "-" only, so it cannot smuggle options.
bool IsDriverName(const std::string& text) {
  return !text.empty() && text.size() <= 32 && text[0] != '-' &&
         std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-';
         });
}

// A window title: printable text of a bounded length. "$" is doubled because
// mpv expands "${...}" in titles, which a file's name must not do.
bool MakeTitle(const std::string& text, std::string* title) {
  if (text.empty() || text.size() > 512) return false;
  title->clear();
  for (char c : text) {
    // Any control character rejects the whole title instead of being dropped.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    *title += c;
    // For example, "a$b" becomes "a$$b".
    if (c == '$') *title += '$';
  }
  return true;
}

}  // namespace

int MpvArguments(const std::vector<std::string>& args, bool video, std::vector<std::string>* mpv) {
  mpv->clear();
  std::string aspect, vo, ao, threads, posX, posY, width, height, title, file;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option with nothing after it falls through to the file case, so a trailing "-x" is taken
    // as the file name.
    const bool hasValue = i + 1 < args.size();
    if (a == "-aspect" && hasValue) {
      std::string w, h;
      if (!SplitPair(args[++i], &w, &h)) return kPlayerUsageError;
      aspect = w + ":" + h;
    } else if ((a == "-vo" || a == "-ao") && hasValue) {
      if (!IsDriverName(args[i + 1])) return kPlayerUsageError;
      (a == "-vo" ? vo : ao) = args[++i];
    } else if (a == "-lavdopts" && hasValue) {
      const std::string& opts = args[++i];
      const std::size_t at = opts.find("threads=");
      if (at != std::string::npos) {
        // The value runs to the next comma or to the end: "threads=4,fast" gives "4", and with no
        // comma find returns npos, so substr takes the rest.
        threads = opts.substr(at + 8, opts.find(',', at) - (at + 8));
        if (!AllDigits(threads)) return kPlayerUsageError;
      }
    } else if (a == "-geometry" && hasValue) {
      if (!SplitPair(args[++i], &posX, &posY)) return kPlayerUsageError;
    } else if ((a == "-x" || a == "-y") && hasValue) {
      if (!AllDigits(args[i + 1])) return kPlayerUsageError;
      (a == "-x" ? width : height) = args[++i];
    } else if (a == "-title" && hasValue) {
      if (!MakeTitle(args[++i], &title)) return kPlayerUsageError;
    } else if (file.empty() && !a.empty() && i + 1 == args.size()) {
      file = a;  // the last argument; it may start with "-"
    } else {
      return kPlayerUsageError;
    }
  }
  if (file.empty()) return kPlayerUsageError;

  *mpv = {"mpv", "--no-input-terminal", "--term-status-msg=${time-pos} / ${duration} (${percent-pos}%)"};
  // Audio runs get no forced window and no cover-art display.
  if (!video) mpv->insert(mpv->end(), {"--audio-display=no", "--force-window=no"});
  if (!aspect.empty()) mpv->push_back("--video-aspect-override=" + aspect);
  if (!vo.empty()) mpv->push_back("--vo=" + vo);
  if (!ao.empty()) mpv->push_back("--ao=" + ao);
  if (!threads.empty()) mpv->push_back("--vd-lavc-threads=" + threads);
  std::string geometry;
  // A size needs both -x and -y; a position alone gives "+845+260", and both together give
  // "326x189+845+260".
  if (!width.empty() && !height.empty()) geometry = width + "x" + height;
  if (!posX.empty()) geometry += "+" + posX + "+" + posY;
  if (!geometry.empty()) mpv->push_back("--geometry=" + geometry);
  if (!title.empty()) mpv->push_back("--title=" + title);
  // "--" ends mpv's options, so a file name starting with "-" is not read as one.
  mpv->insert(mpv->end(), {"--", file});
  return kPlayerUsageOk;
}

}  // namespace pellmoor
