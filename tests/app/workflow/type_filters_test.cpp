/*
 * Tests the type filter catalogue and the selections made from it. Each category's FilterGroup
 * must hold every extension of that category's pattern list in exactly one option. A
 * TypeFilterSelection maps ticked options to extensions, which BuildListFilter turns into a sorted
 * pattern string. TypeTreeRules uses such a map to decide each extension group's category and
 * caption in the tree.
 */
#include "app/workflow/type_filters.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/workflow/list_filter.h"
#include "engine/file_category.h"
#include "platform/codepage.h"

namespace pellmoor::app {
namespace {

// "*.jpg|*.png" -> {"jpg", "png"}
std::vector<std::string> ListExtensions(std::u16string_view patterns) {
  std::vector<std::string> out;
  // Works on the UTF-8 form and drops the first two characters of each item, which the patterns
  // hold as "*.".
  for (std::string& item : SplitExtensions(Utf16ToUtf8(patterns))) out.push_back(item.substr(2));
  return out;
}

// Finds an option by the name part of its caption. If none matches, it records a non-fatal failure
// and returns null.
const FilterOption* OptionNamed(FileCategory category, std::string_view name) {
  for (const FilterOption& option : FilterGroupOf(category).options)
    if (CaptionName(option.caption) == name) return &option;
  ADD_FAILURE() << "no option " << name;
  return nullptr;
}

TEST(TypeFilterCatalogue, EveryExtensionOfEachListHasExactlyOneOption) {
  const std::pair<FileCategory, std::u16string_view> lists[] = {
      {FileCategory::kPhoto, CategoryPatterns(FileCategory::kPhoto)},
      {FileCategory::kAudio, CategoryPatterns(FileCategory::kAudio)},
      {FileCategory::kVideo, CategoryPatterns(FileCategory::kVideo)},
      {FileCategory::kDocument, CategoryPatterns(FileCategory::kDocument)},
      {FileCategory::kArchive, CategoryPatterns(FileCategory::kArchive)}};
  for (const auto& [category, patterns] : lists) {
    const FilterGroup& group = FilterGroupOf(category);
    EXPECT_EQ(group.category, category);
    std::map<std::string, int> holders;
    for (const FilterOption& option : group.options) {
      // CaptionName strips the patterns, so an unchanged caption means it listed none.
      EXPECT_NE(CaptionName(option.caption), option.caption) << "no patterns in " << option.caption;
      for (const std::string& extension : SplitExtensions(option.extensions)) {
        ++holders[extension];
        EXPECT_NE(option.caption.find("*." + extension), std::string_view::npos) << option.caption;
        // Spellings shown as one group in the tree share the option.
        const std::string merged = GroupOfName("x." + extension);
        if (merged != extension) {
          // Pipes on both sides make only a whole item match, so "jpg" is not found inside "jpgx".
          EXPECT_NE(("|" + std::string(option.extensions) + "|").find("|" + merged + "|"), std::string::npos)
              << extension;
        }
      }
    }
    // Each listed extension is expected exactly once. A count of 2 in holders, or an extension
    // missing or extra, fails the comparison.
    std::map<std::string, int> expected;
    for (const std::string& extension : ListExtensions(patterns)) expected[extension] = 1;
    EXPECT_EQ(holders, expected) << group.name;
  }
  // The Other group is a single option carrying kOtherExtension.
  const FilterGroup& other = FilterGroupOf(FileCategory::kOther);
  ASSERT_EQ(other.options.size(), 1u);
  EXPECT_EQ(other.options[0].extensions, kOtherExtension);
  EXPECT_EQ(other.name, "FileTypeOther");
  EXPECT_STREQ(other.captionKey, "MSG0812");
}

TEST(TypeFilterSelection, TickedOptionsMakeTheListingFilter) {
  TypeFilterSelection selection;
  EXPECT_TRUE(selection.Empty());
  // An empty selection lists everything, the same as an empty extension list.
  EXPECT_EQ(BuildListFilter(selection.ListedExtensions()), BuildListFilter({}));  // nothing ticked: everything

  selection.Tick(OptionNamed(FileCategory::kPhoto, "TIFF"), true);
  selection.Tick(OptionNamed(FileCategory::kPhoto, "JPEG"), true);
  // TIFF and JPEG expand to all their spellings, and the patterns come out sorted by extension.
  EXPECT_EQ(BuildListFilter(selection.ListedExtensions()), u"*.jpe|*.jpeg|*.jpg|*.tif|*.tiff");
  EXPECT_EQ(selection.Extensions().at("jpeg"), OptionNamed(FileCategory::kPhoto, "JPEG"));
  selection.Tick(&FilterGroupOf(FileCategory::kOther).options[0], true);
  // The Other option's entry takes its sorted place among the patterns.
  EXPECT_EQ(BuildListFilter(selection.ListedExtensions()), u"*.jpe|*.jpeg|*.jpg|.other|*.tif|*.tiff");
  selection.Tick(OptionNamed(FileCategory::kPhoto, "TIFF"), false);
  EXPECT_EQ(BuildListFilter(selection.ListedExtensions()), u"*.jpe|*.jpeg|*.jpg|.other");

  // An option from elsewhere is refused.
  const FilterOption stray{"Stray (*.xyz)", "xyz"};
  selection.Tick(&stray, true);
  EXPECT_EQ(selection.Extensions().count("xyz"), 0u);
}

// rm belongs to both RealAudio and RealMedia, so it stays selected while either of them is ticked.
TEST(TypeFilterSelection, SharedExtensionStaysWhileOneOfItsOptionsIsTicked) {
  const FilterOption* realAudio = OptionNamed(FileCategory::kAudio, "RealAudio");
  const FilterOption* realMedia = OptionNamed(FileCategory::kVideo, "RealMedia");
  TypeFilterSelection selection = TypeFilterSelection::All();
  EXPECT_EQ(selection.Extensions().at("rm"), realAudio);  // audio first, as the recovery folders
  selection.TickGroup(FileCategory::kAudio, false);
  EXPECT_EQ(selection.TickedInGroup(FileCategory::kAudio), 0u);
  // With the audio group unticked, rm passes to the video option. ra, which only audio held, is
  // gone.
  EXPECT_EQ(selection.Extensions().at("rm"), realMedia);
  EXPECT_EQ(selection.Extensions().count("ra"), 0u);
  selection.Tick(realMedia, false);
  EXPECT_EQ(selection.Extensions().count("rm"), 0u);
  // Unticking RealMedia removes rm and leaves video one option short of full.
  EXPECT_EQ(selection.TickedInGroup(FileCategory::kVideo), FilterGroupOf(FileCategory::kVideo).options.size() - 1);
}

// Ticking only photos gives other groups no category, so they stay out of the tree. Ticking Other
// as well sends them there with a "Files" caption. With nothing ticked, each group goes to its own
// category under its option's name.
TEST(TypeTreeRules, GroupsGoToTheOptionThatTickedThem) {
  TypeFilterSelection photos;
  photos.TickGroup(FileCategory::kPhoto, true);
  TypeFilterSelection photosAndOther = photos;
  photosAndOther.TickGroup(FileCategory::kOther, true);
  const TypeTreeRules onlyPhotos(photos.Extensions());
  const TypeTreeRules withOther(photosAndOther.Extensions());
  const TypeTreeRules nothingTicked({});
  const ExtensionGroups groups = {{"jpg", {0, 1, 2}}, {"mp3", {3}}, {"unknown", {4}}, {"nef", {5}}};

  struct Case {
    const TypeTreeRules* rules;
    std::string group;
    std::optional<FileCategory> category;
    std::string caption;
  };
  const Case cases[] = {
      {&onlyPhotos, "jpg", FileCategory::kPhoto, "JPEG (3)"},
      {&onlyPhotos, "mp3", std::nullopt, ""},
      {&onlyPhotos, "unknown", std::nullopt, ""},
      {&withOther, "mp3", FileCategory::kOther, "MP3 Files (1)"},
      {&withOther, "unknown", FileCategory::kOther, "UNKNOWN Files (1)"},
      {&nothingTicked, "jpg", FileCategory::kPhoto, "JPEG (3)"},
      {&nothingTicked, "mp3", FileCategory::kAudio, "MP3 (1)"},
      {&nothingTicked, "rm", FileCategory::kAudio, "RealAudio (1)"},
      {&nothingTicked, "xyz", FileCategory::kOther, "XYZ Files (1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    EXPECT_EQ(c.rules->CategoryOf(c.group), c.category);
    if (c.category) {
      // The count shown in the caption is passed in: 3 for jpg, 1 otherwise.
      EXPECT_EQ(c.rules->CaptionOf(c.group, c.group == "jpg" ? 3 : 1, &groups), c.caption);
    }
  }
  // One option, two groups on show: each says which it is.
  const ExtensionGroups raws = {{"cr2", {0}}, {"nef", {1, 2}}, {"orf", {}}};
  // cr2 and nef both have entries under the Camera RAW option, so the caption names the group. orf
  // is empty and does not count. Among groups where nef is the only RAW group, the plain name is
  // enough.
  EXPECT_EQ(onlyPhotos.CaptionOf("nef", 2, &raws), "Camera RAW \u2013 NEF (2)");
  EXPECT_EQ(onlyPhotos.CaptionOf("nef", 2, &groups), "Camera RAW (2)");
  // The optional template replaces %1 with the upper-case extension.
  EXPECT_EQ(withOther.CaptionOf("xyz", 4, &groups, "%1-Dateien"), "XYZ-Dateien (4)");
}

}  // namespace
}  // namespace pellmoor::app
