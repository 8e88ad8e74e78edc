#pragma once
// What the preview opens as a document: "|"-joined items of an asterisk, a dot
// and an extension. This is no category (a .csv is filed under
// "others" but shown as text); categories come from file_types.h.

#include <string_view>

namespace pellmoor {

inline constexpr std::u16string_view DocumentPatterns =
    u"*.pdf|*.doc|*.dot|*.docx|*.dotx|*.docm|*.dotm|*.rtf|*.odt|*.ppt|*.pptx|*.pptm|*.pps|*.ppsx|"
    u"*.ppsm|*.odp|*.xls|*.xlsx|*.xlsm|*.csv|*.odc|*.vsd|*.vsdm|*.vsdx|*.pub|*.mpp|*.ics|*.vcf|"
    u"*.msg|*.zip|*.rar|*.gzip|*.tar|*.7z|*.cab|*.arj|*.lzh|*.ace|*.gz|*.uue|*.bz2|*.jar|*.iso|*.xz";

}  // namespace pellmoor
