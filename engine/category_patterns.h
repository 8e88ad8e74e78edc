#pragma once
// The category lists: "|"-joined items of an asterisk, a dot and an extension.
// Whether a list holds an extension is asked through CategoryListHolds
// (file_category.h): whole extensions, without case. The type filters of a
// listing are texts of the same form, matched by the result store's rule.

#include <string_view>

namespace pellmoor {

inline constexpr std::u16string_view DocumentPatterns =
    u"*.pdf|*.doc|*.dot|*.docx|*.dotx|*.docm|*.dotm|*.rtf|*.odt|*.ppt|*.pptx|*.pptm|*.pps|*.ppsx|"
    u"*.ppsm|*.odp|*.xls|*.xlsx|*.xlsm|*.csv|*.odc|*.vsd|*.vsdm|*.vsdx|*.pub|*.mpp|*.ics|*.vcf|"
    u"*.msg|*.zip|*.rar|*.gzip|*.tar|*.7z|*.cab|*.arj|*.lzh|*.ace|*.gz|*.uue|*.bz2|*.jar|*.iso|*.xz";
inline constexpr std::u16string_view AudioPatterns =
    u"*.mp3|*.wav|*.ape|*.aiff|*.rps|*.mid|*.midi|*.m4a|*.m4p|*.au|*.ogg|*.wma|*.rm|*.ra|*.acd|"
    u"*.amr|*.at3|*.caf|*.dss|*.m4r|*.nra|*.snd|*.flac";
inline constexpr std::u16string_view VideoPatterns =
    u"*.rmvb|*.rm|*.mpeg|*.mov|*.avi|*.wmv|*.asf|*.mp4|*.flv|*.fla|*.swf|*.m4v|*.3gp|*.dv|*.3g2|"
    u"*.m4b|*.mkv|*.mts|*.divx|*.ogm|*.moi|*.vob|*.ajp|*.f4v|*.mqv|*.svi|*.vid|*.tod|*.hdmov|"
    u"*.mod|*.mxf|*.lrv";
inline constexpr std::u16string_view PicturePatterns =
    u"*.bmp|*.gif|*.jpg|*.jpeg|*.jpe|*.png|*.psd|*.tif|*.tiff|*.pcx|*.scr|*.ico|*.nef|*.nrw|*.crw|*.cr2|"
    u"*.sr2|*.arw|*.srf|*.divu|*.pgm|*.k25|*.kdc|*.dcr|*.raf|*.iff|*.pbm|*.mef|*.jp2|*.mos|*.x3f|"
    u"*.orf|*.erf|*.indd|*.pef|*.psp|*.mrw|*.dng|*.raw|*.pct|*.tga|*.thm|*.webp|*.heic|*.avif|*.cr3|"
    u"*.xcf";
inline constexpr std::u16string_view OfficePatterns =
    u"*.doc|*.xls|*.ppt|*.odt|*.ods|*.pdf|*.docx|*.xlsx|*.pptx|*.ole|*.txt|*.xml|*.chm|*.htm|"
    u"*.html|*.pst|*.dbx|*.wps|*.dps|*.et|*.one|*.mpp|*.mdb|*.accdb|*.rtf|*.sh";
inline constexpr std::u16string_view ArchivePatterns =
    u"*.zip|*.rar|*.gzip|*.tar|*.7z|*.cab|*.arj|*.lzh|*.ace|*.gz|*.uue|*.bz2|*.jar|*.iso|*.xz";

}  // namespace pellmoor
