#pragma once
// The file-type filters: six groups of options, each option a format of the
// file-type table with its extensions ("JPEG (*.jpg, *.jpeg, *.jpe)", "jpg|jpeg|jpe"). The ticked
// options decide what a listing asks for and where the type tree puts each
// extension group.

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/workflow/extension_groups.h"

namespace pellmoor::app {

// An option is a row of the file-type table (engine/file_types.h).
using FilterOption = FileFormat;

struct FilterGroup {
  FileCategory category;
  std::string_view name;        // "FileTypePhoto" ... "FileTypeOther"
  const char* captionKey;       // "MSG0807" ... "MSG0812"
  std::span<const FilterOption> options;
};

// The extension list of the option for files of no known type.
inline constexpr std::string_view kOtherExtension = "other";

// The six groups in category order; every extension of a category list is
// held by exactly one option of its group.
std::span<const FilterGroup> FilterGroups();
const FilterGroup& FilterGroupOf(FileCategory category);
// The group an option belongs to; nullptr for an option not in the catalogue.
const FilterGroup* GroupOfOption(const FilterOption* option);
std::vector<std::string> SplitExtensions(std::string_view extensions);
// The format name of a caption: the text before the blank that precedes its
// first "(" ("JPEG (*.jpg)" -> "JPEG"); the whole caption when it has none.
std::string_view CaptionName(std::string_view caption);

// Extension -> the ticked option that holds it.
using TickedExtensions = std::map<std::string, const FilterOption*>;

// Which options are ticked. An extension held by two ticked options ("rm" is
// audio and video) belongs to the first in catalogue order, and stays ticked
// as long as either option is.
class TypeFilterSelection {
 public:
  // Every option ticked: a default run finds everything.
  static TypeFilterSelection All();

  void Tick(const FilterOption* option, bool tick);
  void TickGroup(FileCategory category, bool tick);
  bool IsTicked(const FilterOption* option) const { return ticked_.count(option) != 0; }
  // How many options of a group are ticked.
  std::size_t TickedInGroup(FileCategory category) const;
  bool Empty() const { return ticked_.empty(); }

  const TickedExtensions& Extensions() const { return extensions_; }
  // The extensions in map order, as the listing filter takes them.
  std::vector<std::string> ListedExtensions() const;

 private:
  void Rebuild();

  std::set<const FilterOption*> ticked_;
  TickedExtensions extensions_;
};

// Where the type tree puts an extension group, and how it names it. With
// nothing ticked everything was listed, so everything is shown, as with
// every option ticked.
class TypeTreeRules {
 public:
  explicit TypeTreeRules(TickedExtensions ticked);

  // The option a group falls to: the one that ticked its extension, else the
  // "other" option when that is ticked; nullptr leaves the group out.
  const FilterOption* OptionOf(const std::string& group) const;
  std::optional<FileCategory> CategoryOf(const std::string& group) const;
  // "JPEG (12)"; for groups that fall to the "other" option the format with
  // "%1" for the upper-cased extension and the count: "XYZ Files (3)".
  // groups: the whole tree, so that an option holding several groups that
  // are shown names each ("Camera RAW – NEF (2)").
  std::string CaptionOf(const std::string& group, std::size_t count, const ExtensionGroups* groups,
                        std::string_view otherFilesFormat = "%1 Files") const;

 private:
  TickedExtensions ticked_;
};

}  // namespace pellmoor::app
