#include "platform/child_process.h"
#include "platform/os_error.h"
#include "preview/archive_listing.h"
#include "preview/converters.h"
#include "preview/helper_commands.h"
#include "preview/text_tools.h"

namespace pellmoor {

int CZIP::Convert(const std::string& sourcePath, std::string* text) {
  text->clear();
  ChildResult result;
  ChildLimits limits;
  limits.timeoutMs = tools_.timeoutMs;
  limits.outputCap = kMaxPreviewTextBytes;
  if (int status = RunChild(ArchiveListCommand(tools_.programFolder, AbsolutePath(sourcePath)),
                            ChildOptions{}, limits, &result))
    return status;
  // Searched in the whole output: a piece boundary may split the rule.
  const std::size_t table = result.output.find(kListingRule);
  if (table == std::string::npos) return kErrorInvalidParameter;
  // Names first: the box is narrow, and the name is what people look for.
  *text = ReadableArchiveListing(ValidUtf8(result.output.substr(table)));
  return kErrorSuccess;
}

}  // namespace pellmoor
