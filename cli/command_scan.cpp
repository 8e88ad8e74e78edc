#include <cstdio>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "cli/entry_format.h"
#include "cli/scan_session.h"

namespace pellmoor::cli {

namespace {

// Writes the listing as the store hands it over: one line or JSON object per
// entry, through one buffer, so that no listing is held whole.
class ListingWriter final : public ListedEntryVisitor {
 public:
  explicit ListingWriter(bool json) : json_(json) {}

  int Visit(const FileEntryRecord& entry, std::string_view folderPath) override {
    if (json_) {
      text_.append(count_ ? ",\n " : "[\n ");
      AppendEntryJson(entry, folderPath, &object_, &text_);
    } else {
      AppendEntryLine(entry, folderPath, &text_);
    }
    ++count_;
    if (text_.size() >= kFlushBytes) WriteOut();
    return 0;
  }

  // Ends the listing ("[]" for an empty JSON one) and writes what is left.
  void Finish() {
    if (json_) text_.append(count_ ? "\n]\n" : "[]\n");
    WriteOut();
  }

  std::size_t count() const { return count_; }

 private:
  static constexpr std::size_t kFlushBytes = 1 << 16;
  void WriteOut() {
    std::fwrite(text_.data(), 1, text_.size(), stdout);
    text_.clear();
  }

  bool json_;
  std::size_t count_ = 0;
  std::string text_;
  JsonObjectText object_;
};

}  // namespace

int RunScanCommand(const SourceOptions& source, const ScanOptions& options) {
  ScanSession session;
  std::string error;
  ListingWriter writer(options.json);
  if (RunScanSession(source, {options.deep, options.restart}, &session, &error) != 0 ||
      VisitFoundFiles(session, options.types, writer, &error) != 0) {
    std::fprintf(stderr, "pellmoor: %s\n", error.c_str());
    return 1;
  }
  writer.Finish();
  const std::size_t files = writer.count();
  std::fprintf(stderr, "pellmoor: %zu file%s found%s\n", files, files == 1 ? "" : "s",
               session.cancelled ? " before the scan was cancelled" : "");
  return 0;
}

}  // namespace pellmoor::cli
