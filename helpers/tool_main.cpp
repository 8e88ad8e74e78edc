// "tool": renders the first page of a PDF with pdftoppm.
//   tool SOURCE -f FIRST -l LAST ROOT
// writes page FIRST as ROOT-000001.png (only one page is ever rendered).
// Exit status 0 when the picture was written, 1 when not, 2 on a usage error.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/child_process.h"
#include "preview/helper_commands.h"
#include "preview/preview_limits.h"

namespace {

constexpr int kExitWritten = 0;
constexpr int kExitNoPicture = 1;
constexpr int kExitUsage = 2;
// Longer side of the picture in pixels: enough for the preview box, and a
// page of absurd size cannot make the renderer allocate gigabytes.
constexpr const char* kLongestSide = "1200";

bool IsPageNumber(const std::string& text) {
  return !text.empty() && text.size() <= 6 && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::string source, root, first = "1";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "-f" || a == "-l") && i + 1 < argc) {
      const std::string page = argv[++i];
      if (!IsPageNumber(page)) return kExitUsage;
      if (a == "-f") first = page;
    } else if (source.empty()) {
      source = a;
    } else if (root.empty()) {
      root = a;
    } else {
      return kExitUsage;
    }
  }
  if (source.empty() || root.empty()) {
    std::fprintf(stderr, "usage: tool SOURCE -f FIRST -l LAST ROOT\n");
    return kExitUsage;
  }
  std::error_code ec;
  source = fs::absolute(source, ec).string();
  root = fs::absolute(root, ec).string();
  const std::string single = root + ".png";
  const std::string page = root + pellmoor::kPdfPageSuffix;
  fs::remove(single, ec);
  fs::remove(page, ec);

  // -singlefile names the picture ROOT.png whatever the page count is.
  const std::vector<std::string> render = {"pdftoppm", "-png", "-singlefile", "-f", first, "-l",
                                           first, "-scale-to", kLongestSide, source, root};
  pellmoor::ChildResult result;
  pellmoor::ChildLimits limits;
  limits.timeoutMs = pellmoor::kConverterTimeoutMs;
  if (pellmoor::RunChild(render, pellmoor::ChildOptions{}, limits, &result) != 0 ||
      result.exitCode != 0 || !fs::is_regular_file(single, ec)) {
    fs::remove(single, ec);
    return kExitNoPicture;
  }
  fs::rename(single, page, ec);
  return ec ? kExitNoPicture : kExitWritten;
}
