#pragma once
// Text collected for the preview box, cut off at its limit.

#include <cstddef>
#include <string>
#include <string_view>

#include "preview/preview_limits.h"

namespace pellmoor {

class TextSink {
 public:
  explicit TextSink(std::size_t limit = kMaxPreviewTextBytes) : limit_(limit) {}

  void Append(std::string_view text) {
    const std::size_t room = limit_ - text_.size();
    if (text.size() > room) {
      text_.append(text.substr(0, room));
      full_ = true;
    } else {
      text_.append(text);
    }
  }
  void Append(char c) { Append(std::string_view(&c, 1)); }

  // Removes trailing characters of the set (tabs after the last cell of a row).
  void TrimEnd(char c) {
    while (!text_.empty() && text_.back() == c) text_.pop_back();
  }

  bool Full() const { return full_; }
  bool Empty() const { return text_.empty(); }
  std::string Take() { return std::move(text_); }

 private:
  std::size_t limit_;
  std::string text_;
  bool full_ = false;
};

}  // namespace pellmoor
