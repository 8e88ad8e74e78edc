#pragma once
// The results page: "TypeTree" with the found files grouped by category and
// extension, "FileList" with the files of the chosen group, the tick boxes
// and the selection summary. Both views show Qt models over one result list,
// so a million found files stay quick to list, sort and tick.

#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

#include "app/workflow/checked_entries.h"
#include "app/workflow/extension_groups.h"
#include "app/workflow/file_list_model.h"
#include "app/workflow/type_filters.h"
#include "app/workflow/type_tree_model.h"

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
  };
  CResultsPage(const Controls& controls, QObject* parent);

  // A new scan: everything found before goes.
  void Clear();
  // The listing's result. otherDropped: the listing left out the files of no
  // known type (the scan found too many); the page says so.
  void SetResults(std::vector<FileEntryRecord> results, bool otherDropped,
                  std::function<QString(const FileEntryRecord&)> pathOf);
  bool HasResults() const { return !results_.empty(); }
  // Where the type tree puts each extension group and how it names it: by
  // the file-type filters the listing was made with. Set before SetResults.
  void SetTypeRules(TypeTreeRules rules);
  // Language texts: headers, category captions, summary.
  void ApplyTexts();

  // What the notifications of the page do.
  void ShowGroupAt(const QModelIndex& index);   // "itemselect" on "TypeTree"
  void SortByColumn(int column);                // "headerclick" on "FileList"
  void TickAllRows(bool tick);                  // "selectchanged" on "ChkAllListSel"

  const std::vector<FileEntryRecord>& results() const { return results_; }
  const ExtensionGroups& groups() const { return groups_; }
  const CheckedEntries& checked() const { return checked_; }
  FileListModel* fileModel() { return fileModel_; }
  TypeTreeModel* treeModel() { return treeModel_; }
  // The ticked entries in the order recovery writes them.
  std::vector<const FileEntryRecord*> TickedInOrder() const;

 private:
  void OnTicksChanged();
  void WriteSummary();
  void SyncTickAll();

  Controls c_;
  std::vector<FileEntryRecord> results_;
  ExtensionGroups groups_;
  CheckedEntries checked_;
  FileListModel* fileModel_;
  TypeTreeModel* treeModel_;
  std::vector<uint32_t> shown_;
  bool otherDropped_ = false;
  int sortColumn_ = -1;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

}  // namespace pellmoor::app
