#pragma once
// The filter text of a type listing.

#include <string>
#include <vector>

namespace pellmoor::app {

// "*.jpg|*.png" for the ticked extensions; every type (the five category
// lists and the files of no known type) when none is ticked.
std::u16string BuildListFilter(const std::vector<std::string>& tickedExtensions);

// The listing's form of a filter: "*" becomes "." (dropped after "\"), and
// each of ".^$+?{}[]" gets a "\" before it: "*.jpg|*.png" -> ".\.jpg|.\.png".
std::u16string ConvertListFilter(const std::u16string& filter);

}  // namespace pellmoor::app
