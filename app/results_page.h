#pragma once
// The results page: "TypeTree" with the found files grouped by category and
// extension, or by folder, "FileList" with the files of the chosen group or
// folder, the tick boxes and the selection summary. All views show Qt models
// over one result list and one set of ticks, so a million found files stay
// quick to list, sort and tick, and the ticks agree in every view.

#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

#include "app/workflow/checked_entries.h"
#include "app/workflow/extension_groups.h"
#include "app/workflow/file_list_model.h"
#include "app/workflow/folder_tree_model.h"
#include "app/workflow/type_filters.h"
#include "app/workflow/type_tree_model.h"

class QAbstractButton;
class QAbstractItemView;
class QCheckBox;
class QLabel;
class QPushButton;
class QTreeView;

namespace pellmoor::app {

class CResultsPage : public QObject {
  Q_OBJECT

 public:
  struct Controls {
    QTreeView* typeTree = nullptr;
    QTreeView* fileList = nullptr;
    QCheckBox* tickAll = nullptr;        // "ChkAllListSel"
    QLabel* summary = nullptr;           // "SelectedFileInfo"
    QLabel* note = nullptr;              // "TxtResultNote"
    QPushButton* recoverButton = nullptr;  // "BtnRecover"
    QAbstractButton* byType = nullptr;     // "BtnViewByType"
    QAbstractButton* byFolder = nullptr;   // "BtnViewByFolder"
    QWidget* pagination = nullptr;         // "Pagination"
    // "TypeTree" got the other view's model: its selection is to be
    // connected to the window again.
    std::function<void(QAbstractItemView*)> treeModelChanged;
  };
  CResultsPage(const Controls& controls, QObject* parent);

  enum class View { kByType, kByFolder };

  // A new scan: everything found before goes.
  void Clear();
  // The listing's result. otherDropped: the listing left out the files of no
  // known type (the scan found too many); the page says so.
  void SetResults(std::vector<FileEntryRecord> results, bool otherDropped,
                  std::function<QString(const FileEntryRecord&)> pathOf);
  bool HasResults() const { return !results_.empty(); }
  // What the page says about the scan beside the count of what was found:
  // that it was stopped, or what to try when nothing was found.
  void SetScanNote(QString note);
  // The root caption of a target in the folder view, by drive letter.
  void SetRootNameSource(FolderIndex::RootNameSource rootNameOf) { rootNameOf_ = std::move(rootNameOf); }
  // The folder view is built the first time it is shown.
  void ShowView(View view);
  View view() const { return view_; }
  // Where the type tree puts each extension group and how it names it: by
  // the file-type filters the listing was made with. Set before SetResults.
  void SetTypeRules(TypeTreeRules rules);
  // Language texts: headers, category captions, summary.
  void ApplyTexts();

  // What the notifications of the page do.
  void ShowGroupAt(const QModelIndex& index);   // "itemselect" on "TypeTree": a group or folder
  void SortByColumn(int column);                // "headerclick" on "FileList"
  void TickAllRows(bool tick);                  // "selectchanged" on "ChkAllListSel"
  void RefillPage(int page);                    // "updatepage" on "Pagination"
  // Selects a folder in the folder view and shows its children.
  void OpenFolder(uint32_t folder);

  const std::vector<FileEntryRecord>& results() const { return results_; }
  const ExtensionGroups& groups() const { return groups_; }
  const CheckedEntries& checked() const { return checked_; }
  FileListModel* fileModel() { return fileModel_; }
  TypeTreeModel* treeModel() { return treeModel_; }
  FolderTreeModel* folderModel() { return folderModel_; }
  // The ticked entries in the order recovery writes them.
  std::vector<const FileEntryRecord*> TickedInOrder() const;

 private:
  void OnTicksChanged();
  void WriteSummary();
  void WriteNote();
  void FitColumns();
  void FitNameColumn();
  bool eventFilter(QObject* watched, QEvent* event) override;
  void SyncTickAll();
  void ShowRows(std::vector<uint32_t> rows);
  void UseTreeModel(QAbstractItemModel* model);
  void BuildFolders();
  void ContinueFolders(uint64_t generation);
  void ShowBuiltFolders();
  void ShowBusy(bool busy);
  void ShowFirstGroup();
  void WriteViewSwitch();

  Controls c_;
  std::vector<FileEntryRecord> results_;
  ExtensionGroups groups_;
  CheckedEntries checked_;
  FileListModel* fileModel_;
  TypeTreeModel* treeModel_;
  FolderTreeModel* folderModel_;
  std::function<QString(const FileEntryRecord&)> pathOf_;
  FolderIndex::RootNameSource rootNameOf_;
  View view_ = View::kByType;
  QPersistentModelIndex shownGroup_;
  uint32_t shownFolder_ = FolderIndex::kNone;
  uint64_t buildGeneration_ = 0;  // a new scan stops the reading of the last one's folders
  std::vector<uint32_t> shown_;
  bool otherDropped_ = false;
  QString scanNote_;
  int sortColumn_ = -1;
  int pathWidth_ = 110;  // the path column's width when the list has room for it
  int detailsWidth_ = 150;  // the same for the details column
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

}  // namespace pellmoor::app
