/*
 * Presents extension groups as a two-level Qt item model: category rows, and one child row per
 * group below each. Build sorts the groups into categories through a replaceable rule and keeps
 * pointers to the groups, the results and the tick store. Afterwards, ticks flow through the tick
 * store: SetTicked changes the store and RefreshTicks recounts and redraws. Child indexes carry
 * their category's row plus one as their internal id, which lets parent() work without a lookup.
 */
#include "app/workflow/type_tree_model.h"

namespace pellmoor::app {

QString CategoryNodeName(FileCategory category) {
  static const char* const kNames[kFileCategoryCount] = {"NodePhoto",  "NodeAudio", "NodeVideo",
                                                         "NodeOffice", "NodeZip",   "NodeOther"};
  // The category's value is used directly as an index into the six names.
  return QLatin1String(kNames[static_cast<int>(category)]);
}

TypeTreeModel::TypeTreeModel(QObject* parent) : QAbstractItemModel(parent) {
  captions_ = {QStringLiteral("Photo"), QStringLiteral("Audio"),   QStringLiteral("Video"),
               QStringLiteral("Document"), QStringLiteral("Archive"), QStringLiteral("Other")};
  // The default rule places every group in a category, so none is left out.
  categoryOf_ = [](const std::string& group) { return std::optional(CategoryOfGroup(group)); };
  captionOf_ = [](const std::string& group, FileCategory category, std::size_t count) {
    const QString extension = QString::fromStdString(group).toUpper();
    // For example, "jpg" with 12 members under Photo gives "JPG (12)", and "xyz" with 3 under
    // Other gives "XYZ Files (3)".
    if (category == FileCategory::kOther)
      return QStringLiteral("%1 Files (%2)").arg(extension).arg(count);
    return QStringLiteral("%1 (%2)").arg(extension).arg(count);
  };
}

void TypeTreeModel::SetCategoryCaptions(const QStringList& captions) {
  // Captions beyond the category count are ignored; a shorter list keeps the earlier captions for
  // the rest.
  for (int i = 0; i < std::min<int>(captions.size(), kFileCategoryCount); ++i) captions_[i] = captions[i];
  // Only the top-level rows show captions, so only they are marked changed.
  if (!shown_.empty()) emit dataChanged(index(0, 0), index(static_cast<int>(shown_.size()) - 1, 0));
}

void TypeTreeModel::Build(const ExtensionGroups* groups, const std::vector<FileEntryRecord>* results,
                          CheckedEntries* checked) {
  beginResetModel();
  results_ = results;
  checked_ = checked;
  shown_.clear();
  std::array<std::vector<GroupNode>, kFileCategoryCount> byCategory;
  if (groups) {
    for (const auto& [extension, members] : *groups) {
      // Groups without members would make rows that cannot be ticked, and they are skipped.
      if (members.empty()) continue;
      const std::optional<FileCategory> category = categoryOf_(extension);
      if (!category) continue;
      // The node holds the address of the container's own member list, so the groups must not
      // change while the tree is shown.
      byCategory[static_cast<int>(*category)].push_back({extension, &members, 0});
    }
  }
  for (int c = 0; c < kFileCategoryCount; ++c)
    if (!byCategory[c].empty()) shown_.push_back({static_cast<FileCategory>(c), std::move(byCategory[c])});
  RecountTicks();
  endResetModel();
}

void TypeTreeModel::Reset() { Build(nullptr, nullptr, nullptr); }

void TypeTreeModel::RecountTicks() {
  for (CategoryNode& category : shown_)
    for (GroupNode& group : category.groups)
      group.ticked = checked_ ? checked_->CountTicked(*group.members) : 0;
}

void TypeTreeModel::RefreshTicks() {
  RecountTicks();
  for (int row = 0; row < static_cast<int>(shown_.size()); ++row) {
    const QModelIndex category = index(row, 0);
    emit dataChanged(category, category, {Qt::CheckStateRole});
    const int children = static_cast<int>(shown_[static_cast<std::size_t>(row)].groups.size());
    // Only the check state changes; the rows and captions stay as they are.
    if (children > 0) emit dataChanged(index(0, 0, category), index(children - 1, 0, category), {Qt::CheckStateRole});
  }
}

const std::vector<uint32_t>* TypeTreeModel::GroupAt(const QModelIndex& index) const {
  if (!index.isValid() || index.internalId() == kCategoryId) return nullptr;
  // internalId minus one is the row of the parent category.
  return shown_[index.internalId() - 1].groups[static_cast<std::size_t>(index.row())].members;
}

QModelIndex TypeTreeModel::CategoryIndex(FileCategory category) const {
  for (int row = 0; row < static_cast<int>(shown_.size()); ++row)
    if (shown_[static_cast<std::size_t>(row)].category == category) return index(row, 0);
  return {};
}

void TypeTreeModel::SetTicked(const QModelIndex& index, bool tick) {
  if (!index.isValid() || !checked_ || !results_) return;
  std::size_t changed = 0;
  // A category click applies to each of its groups, and the changed counts are summed.
  if (index.internalId() == kCategoryId) {
    for (const GroupNode& group : shown_[static_cast<std::size_t>(index.row())].groups)
      changed += checked_->Set(*results_, *group.members, tick);
  } else if (const std::vector<uint32_t>* members = GroupAt(index)) {
    changed = checked_->Set(*results_, *members, tick);
  }
  // When no entry changed, there is no redraw and no TicksChanged.
  if (changed == 0) return;
  RefreshTicks();
  emit TicksChanged();
}

QModelIndex TypeTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return {};
  if (!parent.isValid())
    return row < static_cast<int>(shown_.size()) ? createIndex(row, 0, kCategoryId) : QModelIndex();
  if (parent.internalId() != kCategoryId) return {};
  const CategoryNode& category = shown_[static_cast<std::size_t>(parent.row())];
  if (row >= static_cast<int>(category.groups.size())) return {};
  // For example, child 3 of category row 1 gets the internal id 2.
  return createIndex(row, 0, static_cast<quintptr>(parent.row()) + 1);
}

QModelIndex TypeTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid() || child.internalId() == kCategoryId) return {};
  return createIndex(static_cast<int>(child.internalId() - 1), 0, kCategoryId);
}

int TypeTreeModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return static_cast<int>(shown_.size());
  // Group rows have no children.
  if (parent.internalId() != kCategoryId) return 0;
  return static_cast<int>(shown_[static_cast<std::size_t>(parent.row())].groups.size());
}

int TypeTreeModel::columnCount(const QModelIndex&) const { return 1; }

Qt::CheckState TypeTreeModel::StateOf(const CategoryNode& node) const {
  std::size_t ticked = 0, total = 0;
  for (const GroupNode& group : node.groups) {
    ticked += group.ticked;
    total += group.members->size();
  }
  // Counts are summed across the groups: 4 of 4 and 0 of 6 give 4 of 10, which is partly checked.
  return ticked == 0 ? Qt::Unchecked : ticked == total ? Qt::Checked : Qt::PartiallyChecked;
}

QVariant TypeTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (index.internalId() == kCategoryId) {
    const CategoryNode& node = shown_[static_cast<std::size_t>(index.row())];
    switch (role) {
      case Qt::DisplayRole: return captions_[static_cast<int>(node.category)];
      case Qt::CheckStateRole: return StateOf(node);
      case kRoleNodeName: return CategoryNodeName(node.category);
      default: return {};
    }
  }
  const CategoryNode& parent = shown_[index.internalId() - 1];
  const GroupNode& group = parent.groups[static_cast<std::size_t>(index.row())];
  switch (role) {
    // The count shown is the number of members, not the number ticked.
    case Qt::DisplayRole: return captionOf_(group.extension, parent.category, group.members->size());
    case Qt::CheckStateRole:
      return group.ticked == 0 ? Qt::Unchecked
             : group.ticked == group.members->size() ? Qt::Checked : Qt::PartiallyChecked;
    case kRoleNodeName: return QStringLiteral("filetype");
    case kRoleGroup: return QString::fromStdString(group.extension);
    default: return {};
  }
}

Qt::ItemFlags TypeTreeModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

bool TypeTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // Only check-state edits are taken; the rest is read-only.
  if (role != Qt::CheckStateRole || !index.isValid()) return false;
  // A partly ticked node becomes fully ticked on a click.
  SetTicked(index, value.value<Qt::CheckState>() != Qt::Unchecked);
  // true is returned even when SetTicked changed nothing.
  return true;
}

}  // namespace pellmoor::app
