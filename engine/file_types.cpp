/*
 * Holds the program's one table of file formats, with each row's caption, its "|"-joined
 * extensions and its category. FileFormats hands out the whole table, and FileFormatsOf hands out
 * one category's slice. Finding that slice relies on the rows being sorted by category, which the
 * static_assert checks at compile time.
 */
#include "engine/file_types.h"

#include <algorithm>

namespace pellmoor {

namespace {

// Grouped by category, in category order. Spellings that the type tree shows
// as one group ("jpeg" as "jpg") share a row, so that the row of a group is
// the row of all its files.
constexpr FileFormat kFormats[] = {
    {"JPEG (*.jpg, *.jpeg, *.jpe)", "jpg|jpeg|jpe", FileCategory::kPhoto},
    {"JFIF (*.jfif)", "jfif", FileCategory::kPhoto},
    {"PNG (*.png)", "png", FileCategory::kPhoto},
    {"GIF (*.gif)", "gif", FileCategory::kPhoto},
    {"BMP (*.bmp, *.dib)", "bmp|dib", FileCategory::kPhoto},
    {"TIFF (*.tif, *.tiff)", "tif|tiff", FileCategory::kPhoto},
    {"Photoshop (*.psd)", "psd", FileCategory::kPhoto},
    {"Camera RAW (*.nef, *.nrw, *.crw, *.cr2, *.sr2, *.arw, *.srf, *.k25, *.kdc, *.dcr, *.raf, *.mef, "
     "*.mos, *.x3f, *.orf, *.erf, *.pef, *.mrw, *.raw)",
     "nef|nrw|crw|cr2|sr2|arw|srf|k25|kdc|dcr|raf|mef|mos|x3f|orf|erf|pef|mrw|raw", FileCategory::kPhoto},
    {"Canon CR3 (*.cr3)", "cr3", FileCategory::kPhoto},
    {"WebP (*.webp)", "webp", FileCategory::kPhoto},
    {"HEIF (*.heic)", "heic", FileCategory::kPhoto},
    {"AVIF (*.avif)", "avif", FileCategory::kPhoto},
    {"DNG (*.dng)", "dng", FileCategory::kPhoto},
    {"JPEG 2000 (*.jp2)", "jp2", FileCategory::kPhoto},
    {"ICO (*.ico)", "ico", FileCategory::kPhoto},
    {"PCX (*.pcx, *.scr)", "pcx|scr", FileCategory::kPhoto},
    {"Targa (*.tga)", "tga", FileCategory::kPhoto},
    {"PICT (*.pct)", "pct", FileCategory::kPhoto},
    {"Netpbm (*.pbm, *.pgm, *.ppm)", "pbm|pgm|ppm", FileCategory::kPhoto},
    {"GIMP (*.xcf)", "xcf", FileCategory::kPhoto},
    {"IFF (*.iff)", "iff", FileCategory::kPhoto},
    {"Paint Shop Pro (*.psp)", "psp", FileCategory::kPhoto},
    {"InDesign (*.indd)", "indd", FileCategory::kPhoto},
    {"DjVu (*.divu)", "divu", FileCategory::kPhoto},
    {"THM (*.thm)", "thm", FileCategory::kPhoto},

    {"MP3 (*.mp3)", "mp3", FileCategory::kAudio},
    {"MP2 (*.mp2)", "mp2", FileCategory::kAudio},
    {"WAV (*.wav)", "wav", FileCategory::kAudio},
    {"WMA (*.wma)", "wma", FileCategory::kAudio},
    {"M4A (*.m4a, *.m4p, *.m4r)", "m4a|m4p|m4r", FileCategory::kAudio},
    {"Ogg Vorbis (*.ogg)", "ogg", FileCategory::kAudio},
    {"FLAC (*.flac)", "flac", FileCategory::kAudio},
    {"MIDI (*.mid, *.midi)", "mid|midi", FileCategory::kAudio},
    {"AIFF (*.aiff)", "aiff", FileCategory::kAudio},
    {"APE (*.ape)", "ape", FileCategory::kAudio},
    {"RealAudio (*.rm, *.ra)", "rm|ra", FileCategory::kAudio},
    {"AMR (*.amr)", "amr", FileCategory::kAudio},
    {"AU (*.au, *.snd)", "au|snd", FileCategory::kAudio},
    {"CAF (*.caf)", "caf", FileCategory::kAudio},
    {"ATRAC (*.at3)", "at3", FileCategory::kAudio},
    {"DSS (*.dss)", "dss", FileCategory::kAudio},
    {"ACID (*.acd)", "acd", FileCategory::kAudio},
    {"RPS (*.rps)", "rps", FileCategory::kAudio},
    {"NRA (*.nra)", "nra", FileCategory::kAudio},
    {"SMAF (*.mmf)", "mmf", FileCategory::kAudio},

    {"AVI (*.avi, *.divx)", "avi|divx", FileCategory::kVideo},
    {"MP4 (*.mp4, *.m4v, *.m4b)", "mp4|m4v|m4b", FileCategory::kVideo},
    {"QuickTime (*.mov, *.mqv, *.hdmov)", "mov|mqv|hdmov", FileCategory::kVideo},
    {"Windows Media (*.wmv, *.asf)", "wmv|asf", FileCategory::kVideo},
    {"MPEG (*.mpeg, *.mpg)", "mpeg|mpg", FileCategory::kVideo},
    {"MPEG-TS (*.ts)", "ts", FileCategory::kVideo},
    {"Matroska (*.mkv)", "mkv", FileCategory::kVideo},
    {"Flash (*.flv, *.f4v, *.fla, *.swf)", "flv|f4v|fla|swf", FileCategory::kVideo},
    {"3GP (*.3gp, *.3g2)", "3gp|3g2", FileCategory::kVideo},
    {"RealMedia (*.rmvb, *.rm)", "rmvb|rm", FileCategory::kVideo},
    {"DV (*.dv)", "dv", FileCategory::kVideo},
    {"AVCHD (*.mts)", "mts", FileCategory::kVideo},
    {"VOB (*.vob)", "vob", FileCategory::kVideo},
    {"MOD / TOD (*.mod, *.tod, *.moi)", "mod|tod|moi", FileCategory::kVideo},
    {"MXF (*.mxf)", "mxf", FileCategory::kVideo},
    {"OGM (*.ogm)", "ogm", FileCategory::kVideo},
    {"LRV (*.lrv)", "lrv", FileCategory::kVideo},
    {"AJP (*.ajp)", "ajp", FileCategory::kVideo},
    {"SVI (*.svi)", "svi", FileCategory::kVideo},
    {"VID (*.vid)", "vid", FileCategory::kVideo},

    {"Word (*.doc, *.docx, *.dot, *.dotx, *.docm, *.dotm)", "doc|docx|dot|dotx|docm|dotm", FileCategory::kDocument},
    {"Excel (*.xls, *.xlsx, *.xlt, *.xla, *.xlsb, *.xlsm, *.xlam, *.xltx, *.xltm)",
     "xls|xlsx|xlt|xla|xlsb|xlsm|xlam|xltx|xltm", FileCategory::kDocument},
    {"PowerPoint (*.ppt, *.pptx, *.pot, *.pps, *.pptm, *.potx, *.potm, *.ppsx, *.ppsm)",
     "ppt|pptx|pot|pps|pptm|potx|potm|ppsx|ppsm", FileCategory::kDocument},
    {"Office package (*.mso07)", "mso07", FileCategory::kDocument},
    {"PDF (*.pdf)", "pdf", FileCategory::kDocument},
    {"OpenDocument (*.odt, *.ods)", "odt|ods", FileCategory::kDocument},
    {"TXT (*.txt)", "txt", FileCategory::kDocument},
    {"RTF (*.rtf)", "rtf", FileCategory::kDocument},
    {"Shell script (*.sh)", "sh", FileCategory::kDocument},
    {"HTML (*.html, *.htm)", "html|htm", FileCategory::kDocument},
    {"XML (*.xml)", "xml", FileCategory::kDocument},
    {"JSON (*.json)", "json", FileCategory::kDocument},
    {"vCard (*.vcf)", "vcf", FileCategory::kDocument},
    {"iCalendar (*.ics)", "ics", FileCategory::kDocument},
    {"CHM (*.chm)", "chm", FileCategory::kDocument},
    {"Outlook (*.pst)", "pst", FileCategory::kDocument},
    {"Outlook Express (*.dbx)", "dbx", FileCategory::kDocument},
    {"WPS Office (*.wps, *.wpt, *.dps, *.dpt, *.et, *.ett)", "wps|wpt|dps|dpt|et|ett", FileCategory::kDocument},
    {"OneNote (*.one)", "one", FileCategory::kDocument},
    {"Project (*.mpp)", "mpp", FileCategory::kDocument},
    {"Access (*.mdb, *.accdb)", "mdb|accdb", FileCategory::kDocument},
    {"OLE (*.ole)", "ole", FileCategory::kDocument},

    {"ZIP (*.zip)", "zip", FileCategory::kArchive},
    {"RAR (*.rar)", "rar", FileCategory::kArchive},
    {"7-Zip (*.7z)", "7z", FileCategory::kArchive},
    {"GZIP (*.gz, *.gzip)", "gz|gzip", FileCategory::kArchive},
    {"TAR (*.tar)", "tar", FileCategory::kArchive},
    {"BZIP2 (*.bz2)", "bz2", FileCategory::kArchive},
    {"XZ (*.xz)", "xz", FileCategory::kArchive},
    {"CAB (*.cab)", "cab", FileCategory::kArchive},
    {"JAR (*.jar)", "jar", FileCategory::kArchive},
    {"ISO (*.iso)", "iso", FileCategory::kArchive},
    {"ARJ (*.arj)", "arj", FileCategory::kArchive},
    {"LZH (*.lzh)", "lzh", FileCategory::kArchive},
    {"ACE (*.ace)", "ace", FileCategory::kArchive},
    {"UUE (*.uue)", "uue", FileCategory::kArchive},
};

// FileFormatsOf's equal_range needs this order; a row placed out of its category's group stops the
// build instead of silently dropping rows from a category.
static_assert(std::is_sorted(std::begin(kFormats), std::end(kFormats),
                             [](const FileFormat& a, const FileFormat& b) { return a.category < b.category; }),
              "the rows are grouped by category, in category order");

}  // namespace

// The span views the static table, so it stays valid for the whole program.
std::span<const FileFormat> FileFormats() { return kFormats; }

std::span<const FileFormat> FileFormatsOf(FileCategory category) {
  // The probe row carries only the category, because the comparison looks at nothing else.
  // Example: kAudio yields the rows from MP3 through SMAF.
  const auto [first, last] = std::equal_range(std::begin(kFormats), std::end(kFormats), FileFormat{{}, {}, category},
                                              [](const FileFormat& a, const FileFormat& b) { return a.category < b.category; });
  // kOther has no rows, so its range is empty.
  return {first, last};
}

}  // namespace pellmoor
