/*
 * Shows a FolderIndex as a one-column Qt tree, and the file list's folder rows come from the same
 * index. Each node's internal id is its folder number. BeginBuild empties the model and starts the
 * index. ContinueBuild steps the index until it is done, then counts ticks and sets ready_ in a
 * second reset. Until ready_ is set, every query returns empty or kNone. Ticks live in the shared
 * CheckedEntries map: SetTicked and SetFolderTicked write it through the index and recount.
 * RefreshTicks recounts after changes made elsewhere and repaints the boxes.
 */
#include "app/workflow/folder_tree_model.h"

#include "app/workflow/type_tree_model.h"

namespace pellmoor::app {

FolderTreeModel::FolderTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

void FolderTreeModel::Build(const std::vector<FileEntryRecord>* results, CheckedEntries* checked,
                            const FolderIndex::PathSource& pathOf,
                            const FolderIndex::RootNameSource& rootNameOf) {
  BeginBuild(results, checked, pathOf, rootNameOf);
  // Passing the whole entry count finishes the index in one step; with null results the count is
  // 0.
  ContinueBuild(results ? results->size() : 0);
}

void FolderTreeModel::BeginBuild(const std::vector<FileEntryRecord>* results, CheckedEntries* checked,
                                 FolderIndex::PathSource pathOf, FolderIndex::RootNameSource rootNameOf) {
  beginResetModel();
  // Clearing ready_ inside the reset means views see an empty tree until ContinueBuild completes
  // the index.
  ready_ = false;
  index_.Clear();
  checked_ = checked;
  if (results) index_.Begin(*results, std::move(pathOf), std::move(rootNameOf));
  endResetModel();
}

bool FolderTreeModel::ContinueBuild(std::size_t entries) {
  // Not building means there is nothing left to do, so true. False from Continue means more steps
  // are needed and the tree stays empty.
  if (!index_.building()) return true;
  if (!index_.Continue(entries)) return false;
  // A second reset publishes the whole tree at once; ticks are counted before ready_ so the first
  // paint shows correct boxes.
  beginResetModel();
  if (checked_) index_.RecountTicks(*checked_);
  ready_ = true;
  endResetModel();
  return true;
}

// Null results and ticks empty the tree, and checked_ becomes null, so tick calls do nothing until
// the next build.
void FolderTreeModel::Reset() { BeginBuild(nullptr, nullptr, {}, {}); }

uint32_t FolderTreeModel::FolderAt(const QModelIndex& index) const {
  if (!ready_ || !index.isValid() || index.model() != this) return FolderIndex::kNone;
  // The internal id is the folder number that index() and IndexOfFolder gave createIndex.
  return static_cast<uint32_t>(index.internalId());
}

QModelIndex FolderTreeModel::IndexOfFolder(uint32_t folder) const {
  if (!ready_ || folder >= index_.folderCount()) return {};
  // The folder's stored sibling row is used, so this index equals the one index() makes for the
  // same node.
  return createIndex(static_cast<int>(index_.folder(folder).row), 0, static_cast<quintptr>(folder));
}

std::vector<uint32_t> FolderTreeModel::ChildRows(uint32_t folder) const {
  std::vector<uint32_t> rows;
  if (!ready_ || folder >= index_.folderCount()) return rows;
  const FolderIndex::Folder& f = index_.folder(folder);
  const std::span<const uint32_t> files = index_.FilesOf(folder);
  rows.reserve(f.subfolders.size() + files.size());
  // Subfolders carry kFolderRowBit so the file list can tell them from files in one vector:
  // subfolders 3 and 7 with files 10 and 12 give {3|bit, 7|bit, 10, 12}.
  for (const uint32_t sub : f.subfolders) rows.push_back(sub | kFolderRowBit);
  rows.insert(rows.end(), files.begin(), files.end());
  return rows;
}

void FolderTreeModel::SetTicked(const QModelIndex& index, bool tick) {
  const uint32_t folder = FolderAt(index);
  // Nothing is repainted or signalled for an invalid node or when no entry changed; TicksChanged
  // tells other views the shared map moved.
  if (folder == FolderIndex::kNone || SetFolderTicked(folder, tick) == 0) return;
  RefreshTicks();
  emit TicksChanged();
}

void FolderTreeModel::RefreshTicks() {
  if (!checked_ || !ready_) return;
  index_.RecountTicks(*checked_);
  // Boxes are redrawn per run of siblings, one signal for each folder that has subfolders.
  if (!index_.roots().empty())
    emit dataChanged(index(0, 0), index(static_cast<int>(index_.roots().size()) - 1, 0), {Qt::CheckStateRole});
  // One dataChanged covers the roots, then one per folder with subfolders. For roots A and B,
  // where A has two subfolders, that is rows 0–1 at top level and rows 0–1 under A.
  for (uint32_t id = 0; id < index_.folderCount(); ++id) {
    const FolderIndex::Folder& f = index_.folder(id);
    if (f.subfolders.empty()) continue;
    const QModelIndex parent = IndexOfFolder(id);
    emit dataChanged(index(0, 0, parent), index(static_cast<int>(f.subfolders.size()) - 1, 0, parent),
                     {Qt::CheckStateRole});
  }
}

const FileEntryRecord& FolderTreeModel::FolderRecord(uint32_t folder) const { return index_.folder(folder).record; }

QString FolderTreeModel::FolderRowPath(uint32_t folder) const {
  const uint32_t parent = index_.folder(folder).parent;
  // A root has no parent folder, so its row path is empty; any other folder gets its parent's
  // path.
  return parent == FolderIndex::kNone ? QString() : index_.folder(parent).path;
}

Qt::CheckState FolderTreeModel::FolderCheckState(uint32_t folder) const {
  switch (index_.TickStateOf(folder)) {
    case FolderIndex::TickState::kAll: return Qt::Checked;
    case FolderIndex::TickState::kSome: return Qt::PartiallyChecked;
    case FolderIndex::TickState::kNone: break;
  }
  return Qt::Unchecked;
}

// filesBelow counts files in the folder or any folder under it.
bool FolderTreeModel::FolderHasFiles(uint32_t folder) const { return index_.folder(folder).filesBelow > 0; }

std::size_t FolderTreeModel::SetFolderTicked(uint32_t folder, bool tick) {
  // Without a tick map nothing can change, so 0 is returned.
  if (!checked_) return 0;
  const std::size_t changed = index_.SetTicked(*checked_, folder, tick);
  // The counts must hold before the file list asks for its boxes again.
  if (changed) index_.RecountTicks(*checked_);
  return changed;
}

const std::vector<uint32_t>& FolderTreeModel::ChildrenOf(const QModelIndex& parent) const {
  static const std::vector<uint32_t> kNothing;
  // Before ready_, every parent has no children, so the tree looks empty while building.
  if (!ready_) return kNothing;
  if (!parent.isValid()) return index_.roots();
  // A valid parent's internal id is a folder number, so its subfolders are its children.
  return index_.folder(static_cast<uint32_t>(parent.internalId())).subfolders;
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
  // Only column 0 exists; negative rows are refused.
  if (column != 0 || row < 0) return {};
  const std::vector<uint32_t>& children = ChildrenOf(parent);
  if (row >= static_cast<int>(children.size())) return {};
  return createIndex(row, 0, static_cast<quintptr>(children[static_cast<std::size_t>(row)]));
}

QModelIndex FolderTreeModel::parent(const QModelIndex& child) const {
  const uint32_t folder = FolderAt(child);
  if (folder == FolderIndex::kNone) return {};
  // A node's parent is the node of its folder's parent folder.
  return IndexOfFolder(index_.folder(folder).parent);
}

int FolderTreeModel::rowCount(const QModelIndex& parent) const {
  // Only column-0 items have children.
  if (parent.column() > 0) return 0;
  return static_cast<int>(ChildrenOf(parent).size());
}

int FolderTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant FolderTreeModel::data(const QModelIndex& index, int role) const {
  const uint32_t id = FolderAt(index);
  if (id == FolderIndex::kNone) return {};
  const FolderIndex::Folder& folder = index_.folder(id);
  switch (role) {
    // Shows the name with the count below it, e.g. "Photos (12)".
    case Qt::DisplayRole: return QStringLiteral("%1 (%2)").arg(folder.name).arg(folder.filesBelow);
    // Roots show their name as the tooltip, other folders their full path.
    case Qt::ToolTipRole: return folder.parent == FolderIndex::kNone ? folder.name : folder.path;
    case Qt::DecorationRole: return folder.parent == FolderIndex::kNone ? rootIcon_ : folderIcon_;
    case Qt::CheckStateRole: return FolderCheckState(id);
    case kRoleNodeName: return QStringLiteral("folder");
    default: return {};
  }
}

Qt::ItemFlags FolderTreeModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

bool FolderTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole || FolderAt(index) == FolderIndex::kNone) return false;
  // A partly ticked folder becomes fully ticked on a click.
  SetTicked(index, value.value<Qt::CheckState>() != Qt::Unchecked);
  return true;
}

}  // namespace pellmoor::app
