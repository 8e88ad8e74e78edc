#include "app/workflow/type_filters.h"

#include <algorithm>
#include <array>

namespace pellmoor::app {

namespace {

constexpr FilterOption kOtherOptions[] = {
    {"Other", kOtherExtension},
};

// The options of a group are the formats of its category in the file-type
// table; the "other" group has the one option for every other type.
const std::array<FilterGroup, kFileCategoryCount>& Groups() {
  static const std::array<FilterGroup, kFileCategoryCount> groups = {{
      {FileCategory::kPhoto, "FileTypePhoto", "MSG0807", FileFormatsOf(FileCategory::kPhoto)},
      {FileCategory::kAudio, "FileTypeAudio", "MSG0808", FileFormatsOf(FileCategory::kAudio)},
      {FileCategory::kVideo, "FileTypeVideo", "MSG0809", FileFormatsOf(FileCategory::kVideo)},
      {FileCategory::kDocument, "FileTypeOffice", "MSG0810", FileFormatsOf(FileCategory::kDocument)},
      {FileCategory::kArchive, "FileTypeZip", "MSG0811", FileFormatsOf(FileCategory::kArchive)},
      {FileCategory::kOther, "FileTypeOther", "MSG0812", kOtherOptions},
  }};
  return groups;
}

std::string UpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  return text;
}

}  // namespace

std::span<const FilterGroup> FilterGroups() { return Groups(); }

const FilterGroup& FilterGroupOf(FileCategory category) { return Groups()[static_cast<int>(category)]; }

const FilterGroup* GroupOfOption(const FilterOption* option) {
  for (const FilterGroup& group : Groups())
    if (option >= group.options.data() && option < group.options.data() + group.options.size()) return &group;
  return nullptr;
}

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
  if (open == std::string_view::npos || open == 0 || caption[open - 1] != ' ') return caption;
  return caption.substr(0, open - 1);
}

TypeFilterSelection TypeFilterSelection::All() {
  TypeFilterSelection all;
  for (const FilterGroup& group : Groups())
    for (const FilterOption& option : group.options) all.ticked_.insert(&option);
  all.Rebuild();
  return all;
}

void TypeFilterSelection::Tick(const FilterOption* option, bool tick) {
  if (!GroupOfOption(option)) return;
  if (tick ? !ticked_.insert(option).second : ticked_.erase(option) == 0) return;
  Rebuild();
}

void TypeFilterSelection::TickGroup(FileCategory category, bool tick) {
  for (const FilterOption& option : FilterGroupOf(category).options) {
    if (tick) ticked_.insert(&option);
    else ticked_.erase(&option);
  }
  Rebuild();
}

std::size_t TypeFilterSelection::TickedInGroup(FileCategory category) const {
  const auto& options = FilterGroupOf(category).options;
  return static_cast<std::size_t>(
      std::count_if(options.begin(), options.end(), [this](const FilterOption& o) { return IsTicked(&o); }));
}

std::vector<std::string> TypeFilterSelection::ListedExtensions() const {
  std::vector<std::string> out;
  out.reserve(extensions_.size());
  for (const auto& entry : extensions_) out.push_back(entry.first);
  return out;
}

// Rebuilt from the ticked options rather than patched: unticking one of two
// options that share an extension must not drop it for the other.
void TypeFilterSelection::Rebuild() {
  extensions_.clear();
  for (const FilterGroup& group : Groups())
    for (const FilterOption& option : group.options)
      if (IsTicked(&option))
        for (std::string& extension : SplitExtensions(option.extensions)) extensions_.emplace(std::move(extension), &option);
}

TypeTreeRules::TypeTreeRules(TickedExtensions ticked)
    : ticked_(ticked.empty() ? TypeFilterSelection::All().Extensions() : std::move(ticked)) {}

const FilterOption* TypeTreeRules::OptionOf(const std::string& group) const {
  if (const auto it = ticked_.find(group); it != ticked_.end()) return it->second;
  if (const auto it = ticked_.find(std::string(kOtherExtension)); it != ticked_.end()) return it->second;
  return nullptr;
}

std::optional<FileCategory> TypeTreeRules::CategoryOf(const std::string& group) const {
  const FilterOption* option = OptionOf(group);
  if (!option) return std::nullopt;
  return GroupOfOption(option)->category;
}

std::string TypeTreeRules::CaptionOf(const std::string& group, std::size_t count, const ExtensionGroups* groups,
                                     std::string_view otherFilesFormat) const {
  const FilterOption* option = OptionOf(group);
  std::string name;
  if (!option || option->extensions == kOtherExtension) {
    name = otherFilesFormat;
    const std::size_t at = name.find("%1");
    if (at != std::string::npos) name.replace(at, 2, UpperAscii(group));
  } else {
    name = CaptionName(option->caption);
    // Two nodes of one name would look like one format found twice.
    const bool shared = groups && std::any_of(groups->begin(), groups->end(), [&](const auto& other) {
                          return other.first != group && !other.second.empty() && ticked_.count(other.first) &&
                                 ticked_.at(other.first) == option;
                        });
    if (shared) name += " \u2013 " + UpperAscii(group);
  }
  return name + " (" + std::to_string(count) + ")";
}

}  // namespace pellmoor::app
