/*
 * Holds the catalogue of file-type filter options in six constant tables and the sets built over
 * it. TypeFilterSelection keeps the addresses of the ticked options and, after each change,
 * rebuilds an extension-to-option map. TypeTreeRules takes that map, or every extension when it is
 * empty, and uses it to place each extension group of the type tree in a category and to caption
 * it. Options are identified by address, so only pointers into these tables are recognised.
 */
#include "app/workflow/type_filters.h"

#include <algorithm>

namespace pellmoor::app {

namespace {

// Spellings that the type tree shows as one group ("jpeg" as "jpg") share an
// option, so that the option of a group is the option of all its files.
constexpr FilterOption kPhotoOptions[] = {
    {"JPEG (*.jpg, *.jpeg, *.jpe)", "jpg|jpeg|jpe"},
    {"PNG (*.png)", "png"},
    {"GIF (*.gif)", "gif"},
    {"BMP (*.bmp)", "bmp"},
    {"TIFF (*.tif, *.tiff)", "tif|tiff"},
    {"Photoshop (*.psd)", "psd"},
    {"Camera RAW (*.nef, *.nrw, *.crw, *.cr2, *.sr2, *.arw, *.srf, *.k25, *.kdc, *.dcr, *.raf, *.mef, "
     "*.mos, *.x3f, *.orf, *.erf, *.pef, *.mrw, *.raw)",
     "nef|nrw|crw|cr2|sr2|arw|srf|k25|kdc|dcr|raf|mef|mos|x3f|orf|erf|pef|mrw|raw"},
    {"Canon CR3 (*.cr3)", "cr3"},
    {"WebP (*.webp)", "webp"},
    {"HEIF (*.heic)", "heic"},
    {"AVIF (*.avif)", "avif"},
    {"GIMP (*.xcf)", "xcf"},
    {"DNG (*.dng)", "dng"},
    {"JPEG 2000 (*.jp2)", "jp2"},
    {"ICO (*.ico)", "ico"},
    {"PCX (*.pcx, *.scr)", "pcx|scr"},
    {"Targa (*.tga)", "tga"},
    {"PICT (*.pct)", "pct"},
    {"Netpbm (*.pbm, *.pgm)", "pbm|pgm"},
    {"IFF (*.iff)", "iff"},
    {"Paint Shop Pro (*.psp)", "psp"},
    {"InDesign (*.indd)", "indd"},
    {"DjVu (*.divu)", "divu"},
    {"THM (*.thm)", "thm"},
};

constexpr FilterOption kAudioOptions[] = {
    {"MP3 (*.mp3)", "mp3"},
    {"WAV (*.wav)", "wav"},
    {"WMA (*.wma)", "wma"},
    {"M4A (*.m4a, *.m4p, *.m4r)", "m4a|m4p|m4r"},
    {"Ogg Vorbis (*.ogg)", "ogg"},
    {"FLAC (*.flac)", "flac"},
    {"MIDI (*.mid, *.midi)", "mid|midi"},
    {"AIFF (*.aiff)", "aiff"},
    {"APE (*.ape)", "ape"},
    {"RealAudio (*.rm, *.ra)", "rm|ra"},
    {"AMR (*.amr)", "amr"},
    {"AU (*.au, *.snd)", "au|snd"},
    {"CAF (*.caf)", "caf"},
    {"ATRAC (*.at3)", "at3"},
    {"DSS (*.dss)", "dss"},
    {"ACID (*.acd)", "acd"},
    {"RPS (*.rps)", "rps"},
    {"NRA (*.nra)", "nra"},
};

constexpr FilterOption kVideoOptions[] = {
    {"AVI (*.avi, *.divx)", "avi|divx"},
    {"MP4 (*.mp4, *.m4v, *.m4b)", "mp4|m4v|m4b"},
    {"QuickTime (*.mov, *.mqv, *.hdmov)", "mov|mqv|hdmov"},
    {"Windows Media (*.wmv, *.asf)", "wmv|asf"},
    {"MPEG (*.mpeg)", "mpeg"},
    {"Matroska (*.mkv)", "mkv"},
    {"Flash (*.flv, *.f4v, *.fla, *.swf)", "flv|f4v|fla|swf"},
    {"3GP (*.3gp, *.3g2)", "3gp|3g2"},
    {"RealMedia (*.rmvb, *.rm)", "rmvb|rm"},
    {"DV (*.dv)", "dv"},
    {"AVCHD (*.mts)", "mts"},
    {"VOB (*.vob)", "vob"},
    {"MOD / TOD (*.mod, *.tod, *.moi)", "mod|tod|moi"},
    {"MXF (*.mxf)", "mxf"},
    {"OGM (*.ogm)", "ogm"},
    {"LRV (*.lrv)", "lrv"},
    {"AJP (*.ajp)", "ajp"},
    {"SVI (*.svi)", "svi"},
    {"VID (*.vid)", "vid"},
};

constexpr FilterOption kOfficeOptions[] = {
    {"Word (*.doc, *.docx)", "doc|docx"},
    {"Excel (*.xls, *.xlsx)", "xls|xlsx"},
    {"PowerPoint (*.ppt, *.pptx)", "ppt|pptx"},
    {"PDF (*.pdf)", "pdf"},
    {"OpenDocument (*.odt, *.ods)", "odt|ods"},
    {"TXT (*.txt)", "txt"},
    {"RTF (*.rtf)", "rtf"},
    {"Shell script (*.sh)", "sh"},
    {"HTML (*.html, *.htm)", "html|htm"},
    {"XML (*.xml)", "xml"},
    {"CHM (*.chm)", "chm"},
    {"Outlook (*.pst)", "pst"},
    {"Outlook Express (*.dbx)", "dbx"},
    {"WPS Office (*.wps, *.dps, *.et)", "wps|dps|et"},
    {"OneNote (*.one)", "one"},
    {"Project (*.mpp)", "mpp"},
    {"Access (*.mdb, *.accdb)", "mdb|accdb"},
    {"OLE (*.ole)", "ole"},
};

constexpr FilterOption kArchiveOptions[] = {
    {"ZIP (*.zip)", "zip"},
    {"RAR (*.rar)", "rar"},
    {"7-Zip (*.7z)", "7z"},
    {"GZIP (*.gz, *.gzip)", "gz|gzip"},
    {"TAR (*.tar)", "tar"},
    {"BZIP2 (*.bz2)", "bz2"},
    {"XZ (*.xz)", "xz"},
    {"CAB (*.cab)", "cab"},
    {"JAR (*.jar)", "jar"},
    {"ISO (*.iso)", "iso"},
    {"ARJ (*.arj)", "arj"},
    {"LZH (*.lzh)", "lzh"},
    {"ACE (*.ace)", "ace"},
    {"UUE (*.uue)", "uue"},
};

constexpr FilterOption kOtherOptions[] = {
    {"Other", kOtherExtension},
};

// FilterGroupOf indexes this array by the category's value, so the rows must stay in category
// order.
constexpr FilterGroup kGroups[] = {
    {TypeCategory::kPhoto, "FileTypePhoto", "MSG0807", kPhotoOptions},
    {TypeCategory::kAudio, "FileTypeAudio", "MSG0808", kAudioOptions},
    {TypeCategory::kVideo, "FileTypeVideo", "MSG0809", kVideoOptions},
    {TypeCategory::kOffice, "FileTypeOffice", "MSG0810", kOfficeOptions},
    {TypeCategory::kZip, "FileTypeZip", "MSG0811", kArchiveOptions},
    {TypeCategory::kOther, "FileTypeOther", "MSG0812", kOtherOptions},
};

// Only ASCII a to z are raised; any other byte, including UTF-8 sequences, is left unchanged.
std::string UpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  return text;
}

}  // namespace

std::span<const FilterGroup> FilterGroups() { return kGroups; }

const FilterGroup& FilterGroupOf(TypeCategory category) { return kGroups[static_cast<int>(category)]; }

// The comparison is by address range. A copy of an option, even with equal fields, is not found
// and gives nullptr.
const FilterGroup* GroupOfOption(const FilterOption* option) {
  for (const FilterGroup& group : kGroups)
    if (option >= group.options.data() && option < group.options.data() + group.options.size()) return &group;
  return nullptr;
}

// Empty items are dropped: "jpg||jpe|" gives {"jpg", "jpe"}, and an empty string gives an empty
// vector.
std::vector<std::string> SplitExtensions(std::string_view extensions) {
  std::vector<std::string> out;
  while (!extensions.empty()) {
    const std::size_t bar = extensions.find('|');
    const std::string_view item = extensions.substr(0, bar);
    if (!item.empty()) out.emplace_back(item);
    if (bar == std::string_view::npos) break;
    extensions.remove_prefix(bar + 1);
  }
  return out;
}

std::string_view CaptionName(std::string_view caption) {
  const std::size_t open = caption.find('(');
  // The "(" must follow a blank: "MOD / TOD (*.mod, ...)" gives "MOD / TOD", while "(x)" or
  // "Other" come back whole.
  if (open == std::string_view::npos || open == 0 || caption[open - 1] != ' ') return caption;
  return caption.substr(0, open - 1);
}

// All() goes through Rebuild like any other selection, so shared extensions go to the first option
// in catalogue order here as well.
TypeFilterSelection TypeFilterSelection::All() {
  TypeFilterSelection all;
  for (const FilterGroup& group : kGroups)
    for (const FilterOption& option : group.options) all.ticked_.insert(&option);
  all.Rebuild();
  return all;
}

void TypeFilterSelection::Tick(const FilterOption* option, bool tick) {
  // Pointers from outside the catalogue are ignored, so every ticked entry maps back to a group.
  if (!GroupOfOption(option)) return;
  // A tick of an option that is already ticked, or an untick of one that is not, returns before
  // the rebuild.
  if (tick ? !ticked_.insert(option).second : ticked_.erase(option) == 0) return;
  Rebuild();
}

// The rebuild runs even when nothing changed, so that ticking the whole group is always a single
// rebuild.
void TypeFilterSelection::TickGroup(TypeCategory category, bool tick) {
  for (const FilterOption& option : FilterGroupOf(category).options) {
    if (tick) ticked_.insert(&option);
    else ticked_.erase(&option);
  }
  Rebuild();
}

std::size_t TypeFilterSelection::TickedInGroup(TypeCategory category) const {
  const auto& options = FilterGroupOf(category).options;
  return static_cast<std::size_t>(
      std::count_if(options.begin(), options.end(), [this](const FilterOption& o) { return IsTicked(&o); }));
}

// The order follows the map: extensions sorted as strings, not in catalogue order.
std::vector<std::string> TypeFilterSelection::ListedExtensions() const {
  std::vector<std::string> out;
  out.reserve(extensions_.size());
  for (const auto& entry : extensions_) out.push_back(entry.first);
  return out;
}

// Rebuilt from the ticked options rather than patched: unticking one of two
// options that share an extension must not drop it for the other.
void TypeFilterSelection::Rebuild() {
  // emplace keeps the first entry for a key. "rm" is an audio option before it is a video option,
  // so it maps to the audio option while that is ticked and to the video option once only that one
  // is.
  extensions_.clear();
  for (const FilterGroup& group : kGroups)
    for (const FilterOption& option : group.options)
      if (IsTicked(&option))
        for (std::string& extension : SplitExtensions(option.extensions)) extensions_.emplace(std::move(extension), &option);
}

// An empty map means nothing was filtered out, so it is replaced by the map of the full selection.
TypeTreeRules::TypeTreeRules(TickedExtensions ticked)
    : ticked_(ticked.empty() ? TypeFilterSelection::All().Extensions() : std::move(ticked)) {}

const FilterOption* TypeTreeRules::OptionOf(const std::string& group) const {
  // An extension that was not ticked falls back to the "other" option. It is left out only when
  // "other" is not ticked either.
  if (const auto it = ticked_.find(group); it != ticked_.end()) return it->second;
  if (const auto it = ticked_.find(std::string(kOtherExtension)); it != ticked_.end()) return it->second;
  return nullptr;
}

std::optional<TypeCategory> TypeTreeRules::CategoryOf(const std::string& group) const {
  const FilterOption* option = OptionOf(group);
  if (!option) return std::nullopt;
  // The option comes from the ticked map, and its owning group gives the category.
  return GroupOfOption(option)->category;
}

std::string TypeTreeRules::CaptionOf(const std::string& group, std::size_t count, const ExtensionGroups* groups,
                                     std::string_view otherFilesFormat) const {
  const FilterOption* option = OptionOf(group);
  std::string name;
  // Groups with no option, and groups that fall to "other", use the format. Only the first "%1" is
  // replaced: "xyz" with the default gives "XYZ Files".
  if (!option || option->extensions == kOtherExtension) {
    name = otherFilesFormat;
    const std::size_t at = name.find("%1");
    if (at != std::string::npos) name.replace(at, 2, UpperAscii(group));
  } else {
    name = CaptionName(option->caption);
    // Two nodes of one name would look like one format found twice.
    const bool shared = groups && std::any_of(groups->begin(), groups->end(), [&](const auto& other) {
                          // A sibling counts only when it has members and its own extension is
                          // ticked to the same option. A group that reaches "other" through the
                          // fallback therefore never marks a shared name.
                          return other.first != group && !other.second.empty() && ticked_.count(other.first) &&
                                 ticked_.at(other.first) == option;
                        });
    // For example, with "nef" and "cr2" both in the tree, both under Camera RAW, the caption
    // becomes "Camera RAW – NEF (2)".
    if (shared) name += " \u2013 " + UpperAscii(group);
  }
  return name + " (" + std::to_string(count) + ")";
}

}  // namespace pellmoor::app
