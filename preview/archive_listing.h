#pragma once
// An archive's listing made readable in a narrow box: the lister's table
// (date, time, attributes, size, packed size, name) becomes one line per
// entry with the name first and its size after it, folders marked with a
// trailing "/". The lister's totals line is left out: it speaks English
// whatever the program's language.

#include <string>
#include <string_view>

namespace pellmoor {

// table: the lister's output from its first rule line on. Text that does not
// have the table's shape comes back unchanged.
std::string ReadableArchiveListing(std::string_view table);

}  // namespace pellmoor
