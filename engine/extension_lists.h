#pragma once
// Extensions of names, and whether a "|"-joined list of "*.ext" items holds one.

#include <string>
#include <string_view>

namespace pellmoor {

// The lower-cased (ASCII) text after the last "." of a name; empty without one.
std::string LowerExtensionOf(std::string_view name);

// True when "." + extension occurs in the list text: a substring test, as the
// lists are matched everywhere ("*.jpeg" also holds "jpe").
bool ExtensionListHolds(std::u16string_view list, std::string_view lowerExtension);

}  // namespace pellmoor
