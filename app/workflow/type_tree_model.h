#pragma once
// "TypeTree" as a Qt model: the category nodes ("NodePhoto" ... "NodeOther")
// with one "filetype" child per extension group and its count. Ticking a
// child ticks its whole group, ticking a category every group below it.

#include <QAbstractItemModel>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "app/workflow/checked_entries.h"
#include "app/workflow/extension_groups.h"

namespace pellmoor::app {

// "NodePhoto", "NodeAudio", "NodeVideo", "NodeOffice", "NodeZip", "NodeOther".
QString CategoryNodeName(FileCategory category);

// Roles beyond Qt's own.
enum TypeTreeRole : int {
  kRoleNodeName = Qt::UserRole + 1,  // the category node's name, or "filetype"
  kRoleGroup,                        // the extension of a "filetype" node
};

class TypeTreeModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  // Where a group goes, or nothing to leave it out (a type the filters did
  // not ask for). Default: CategoryOfGroup.
  using CategoryRule = std::function<std::optional<FileCategory>(const std::string& group)>;
  // Caption of a group node from its extension and count.
  using CaptionRule = std::function<QString(const std::string& group, FileCategory, std::size_t count)>;

  explicit TypeTreeModel(QObject* parent = nullptr);

  void SetCategoryCaptions(const QStringList& captions);  // "MSG0807" ... "MSG0812"
  void SetCategoryRule(CategoryRule rule) { categoryOf_ = std::move(rule); }
  void SetCaptionRule(CaptionRule rule) { captionOf_ = std::move(rule); }

  // Builds the tree; groups, results and ticks must outlive it. Category
  // nodes without children are not shown.
  void Build(const ExtensionGroups* groups, const std::vector<FileEntryRecord>* results,
             CheckedEntries* checked);
  void Reset();

  // The members of a "filetype" node; null for category nodes.
  const std::vector<uint32_t>* GroupAt(const QModelIndex& index) const;
  // The node of a category, invalid when it has no children.
  QModelIndex CategoryIndex(FileCategory category) const;
  // Ticks or unticks a whole group or category as a click on its box would.
  void SetTicked(const QModelIndex& index, bool tick);
  // Ticks changed in the file list: the boxes are drawn afresh.
  void RefreshTicks();

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 signals:
  void TicksChanged();

 private:
  struct GroupNode {
    std::string extension;
    const std::vector<uint32_t>* members = nullptr;
    std::size_t ticked = 0;
  };
  struct CategoryNode {
    FileCategory category;
    std::vector<GroupNode> groups;
  };
  static constexpr quintptr kCategoryId = 0;  // internal id of category nodes; groups: category row + 1

  Qt::CheckState StateOf(const CategoryNode& node) const;
  void RecountTicks();

  std::array<QString, kFileCategoryCount> captions_;
  CategoryRule categoryOf_;
  CaptionRule captionOf_;
  const std::vector<FileEntryRecord>* results_ = nullptr;
  CheckedEntries* checked_ = nullptr;
  std::vector<CategoryNode> shown_;  // categories with children, in category order
};

}  // namespace pellmoor::app
