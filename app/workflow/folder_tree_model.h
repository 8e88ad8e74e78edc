#pragma once
// The folder view of "TypeTree": a root per scanned target and the folders
// found below it, each with the count of files in it or below and a tristate
// box that ticks every file below. The ticks are the same checked-entry map
// as the type view's, so both views always agree. The file list shows a
// folder's subfolders through this model too (FolderRows).

#include <QAbstractItemModel>
#include <QIcon>

#include "app/workflow/checked_entries.h"
#include "app/workflow/file_list_model.h"
#include "app/workflow/folder_index.h"

namespace pellmoor::app {

class FolderTreeModel : public QAbstractItemModel, public FolderRows {
  Q_OBJECT

 public:
  explicit FolderTreeModel(QObject* parent = nullptr);

  // Builds the index from every entry's path; results and ticks must outlive it.
  void Build(const std::vector<FileEntryRecord>* results, CheckedEntries* checked,
             const FolderIndex::PathSource& pathOf, const FolderIndex::RootNameSource& rootNameOf);
  // The same in steps (FolderIndex::Begin, Continue): the tree stays empty
  // until the last step.
  void BeginBuild(const std::vector<FileEntryRecord>* results, CheckedEntries* checked,
                  FolderIndex::PathSource pathOf, FolderIndex::RootNameSource rootNameOf);
  bool ContinueBuild(std::size_t entries);
  void Reset();
  bool built() const { return ready_; }
  bool building() const { return index_.building(); }
  const FolderIndex& folders() const { return index_; }
  void SetIcons(const QIcon& root, const QIcon& folder) {
    rootIcon_ = root;
    folderIcon_ = folder;
  }

  // The folder of a node, FolderIndex::kNone for an invalid index.
  uint32_t FolderAt(const QModelIndex& index) const;
  QModelIndex IndexOfFolder(uint32_t folder) const;
  // A folder's direct children as the file list shows them: its subfolders
  // (with kFolderRowBit) by name, then its files in result order.
  std::vector<uint32_t> ChildRows(uint32_t folder) const;
  // Ticks or unticks everything below a node as a click on its box would.
  void SetTicked(const QModelIndex& index, bool tick);
  // Ticks changed elsewhere: the boxes are counted and drawn afresh.
  void RefreshTicks();

  // FolderRows
  const FileEntryRecord& FolderRecord(uint32_t folder) const override;
  QString FolderRowPath(uint32_t folder) const override;
  Qt::CheckState FolderCheckState(uint32_t folder) const override;
  bool FolderHasFiles(uint32_t folder) const override;
  std::size_t SetFolderTicked(uint32_t folder, bool tick) override;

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
  const std::vector<uint32_t>& ChildrenOf(const QModelIndex& parent) const;

  FolderIndex index_;
  bool ready_ = false;  // the index is whole and on show
  CheckedEntries* checked_ = nullptr;
  QIcon rootIcon_, folderIcon_;
};

}  // namespace pellmoor::app
