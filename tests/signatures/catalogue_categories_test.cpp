// Every file the carver names lands in a category: listing, the type tree,
// the filters and the recovery folders all take it from the file-type table,
// so an extension the catalogue carves but the table lacks would be filed
// under "others" everywhere.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/file_category.h"
#include "signatures/signature_catalogue.h"

namespace pellmoor {
namespace {

TEST(CatalogueCategories, EveryCarvedExtensionHasACategory) {
  // Carved, but of no category on purpose: databases, fonts and programs are
  // neither documents nor pictures.
  const std::set<std::string> intendedOthers = {"db", "ttf", "exe", "dll", "sys"};
  for (const SignatureEntry* row = SignatureCatalogue; row->extension; ++row) {
    if (!row->format->sizeRule) continue;  // detected for the content check only, never carved
    SCOPED_TRACE(row->extension);
    const FileCategory category = CategoryOfExtension(row->extension);
    if (intendedOthers.count(row->extension)) {
      EXPECT_EQ(category, FileCategory::kOther);
    } else {
      EXPECT_NE(category, FileCategory::kOther);
      EXPECT_STRNE(CategoryFolderOf(std::string("1234.") + row->extension), "others");
    }
  }
}

}  // namespace
}  // namespace pellmoor
