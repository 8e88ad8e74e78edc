/*
 * Builds a type listing's filter from ticked extensions and converts it to the listing's escaped
 * form.
 */
#include "app/workflow/list_filter.h"

#include "engine/file_category.h"
#include "platform/codepage.h"

namespace pellmoor::app {

std::u16string BuildListFilter(const std::vector<std::string>& tickedExtensions) {
  std::u16string filter;
  if (tickedExtensions.empty()) {
    // Everything, as the command line lists it: files of no known type too.
    return AllTypesListFilter();
  }
  for (const std::string& extension : tickedExtensions) {
    if (!filter.empty()) filter += u"|";
    // "other" becomes ".other" instead of a glob, so {"jpg","other"} gives "*.jpg|.other".
    filter += extension == "other" ? u".other" : u"*." + Utf8ToUtf16(extension);
  }
  return filter;
}

std::u16string ConvertListFilter(const std::u16string& filter) {
  std::u16string out;
  out.reserve(filter.size() * 2);
  for (std::size_t i = 0; i < filter.size(); ++i) {
    const char16_t c = filter[i];
    if (c == u'*') {
      // A star after a backslash is dropped, leaving the backslash.
      if (i == 0 || filter[i - 1] != u'\\') out += u'.';
      continue;
    }
    // "|" is not escaped, so alternatives stay separate.
    if (std::u16string_view(u".^$+?{}[]").find(c) != std::u16string_view::npos) out += u'\\';
    out += c;
  }
  return out;
}

}  // namespace pellmoor::app
