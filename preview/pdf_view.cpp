/*
 * Renders a PDF's first page with the helper "tool" into the ScanLog folder, then moves the
 * picture to PdfPagePicturePath; the text stays empty.
 */
#include <filesystem>
#include <system_error>

#include "platform/child_process.h"
#include "platform/os_error.h"
#include "preview/converters.h"
#include "preview/helper_commands.h"
#include "preview/text_tools.h"

namespace pellmoor {

namespace fs = std::filesystem;

int CPDF::Convert(const std::string& sourcePath, std::string* text) {
  text->clear();
  const std::string root = tools_.scanLogFolder + "pdf";
  const std::string page = root + kPdfPageSuffix;
  // A page left by an earlier file must never pass for this one's.
  std::error_code ec;
  fs::remove(page, ec);

  ChildResult result;
  ChildLimits limits;
  limits.timeoutMs = tools_.timeoutMs;
  limits.outputCap = 64 * 1024;  // its messages only
  if (int status = RunChild(PdfPageCommand(tools_.programFolder, AbsolutePath(sourcePath),
                                           AbsolutePath(root)),
                            ChildOptions{}, limits, &result)) {
    // After a failed run any partial page is removed, so it cannot be picked up later.
    fs::remove(page, ec);
    return status;
  }
  // A run that succeeded but wrote no page is reported as kErrorInvalidParameter.
  if (!fs::is_regular_file(page, ec)) return kErrorInvalidParameter;
  fs::rename(page, PdfPagePicturePath(tools_), ec);
  // A failed rename turns its error code into a status.
  return ec ? ErrorFromErrno(ec.value()) : kErrorSuccess;
}

}  // namespace pellmoor
