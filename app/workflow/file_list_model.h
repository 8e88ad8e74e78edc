#pragma once
// "FileList" as a Qt model: the rows are indices into the main window's
// result list, so a million found files cost a million integers, not a
// million widgets. Column 0 carries the row's check box and file-type icon;
// every column sorts from its header.

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QStringList>
#include <functional>
#include <vector>

#include "app/workflow/checked_entries.h"
#include "engine/file_entry_record.h"

namespace pellmoor::app {

// In the order of the skin's header items.
enum FileListColumn : int {
  kColumnName = 0,
  kColumnPath,
  kColumnSize,
  kColumnType,
  kColumnModified,
  kColumnCreated,
  kColumnCondition,
  kColumnDetails,  // what a carved file says about itself: date taken, camera, artist, title
  kFileListColumns
};

// The column of a header item of the skin ("FileName", "Size", ...); -1 for others.
int FileListColumnOfHeader(const QString& headerName);

// The skin's icon for a record: "folder.png", "exe.png", "image.png",
// "music.png", "video.png", "doc.png", "zip.png" or "default.png"; files
// whose first bytes contradict their extension get the "_error" form.
QString FileIconName(const FileEntryRecord& record);

// What the list says of a file's state, as an index into the language's
// condition texts: what a person should know before opening it.
enum class FileCondition : int {
  kDeleted = 0,      // found through its file system, deleted
  kLive,             // still listed by its file system
  kCarved,           // found by its content alone, without a name
  kContradicts,      // its first bytes are not what its name says
  kDamaged,          // carved, but its own structure breaks before its end
};
FileCondition ConditionOf(const FileEntryRecord& record);

// Texts of the columns as the list shows them.
QString FileTypeText(const FileEntryRecord& record);        // "folder", "jpg", "file"
QString FileTimeText(uint64_t fileTime);                     // "2024-3-7 09:05:00", "    ----    "
QString FileDetailsText(const FileEntryRecord& record);      // "2021-05-04 10:11:12, Canon EOS 80D"
// Whether any of the records tells its details (only carved files can).
bool AnyFileDetails(const std::vector<FileEntryRecord>& records);

// Rows of the folder view that stand for a folder rather than an entry of the
// result list. Their ids carry kFolderRowBit; ticking one ticks every file
// below that folder.
inline constexpr uint32_t kFolderRowBit = 0x80000000u;

class FolderRows {
 public:
  virtual ~FolderRows() = default;
  virtual const FileEntryRecord& FolderRecord(uint32_t folder) const = 0;
  virtual QString FolderRowPath(uint32_t folder) const = 0;  // the folder holding it
  virtual Qt::CheckState FolderCheckState(uint32_t folder) const = 0;
  virtual bool FolderHasFiles(uint32_t folder) const = 0;
  // Returns how many files changed.
  virtual std::size_t SetFolderTicked(uint32_t folder, bool tick) = 0;
};

class FileListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit FileListModel(QObject* parent = nullptr);

  // The result list and the ticks live in the main window; both must outlive
  // the rows shown.
  void SetResults(const std::vector<FileEntryRecord>* results, CheckedEntries* checked);
  // Shows these entries of the result list (one group, or one folder's
  // children; ids with kFolderRowBit are folders of `folders`).
  void ShowEntries(std::vector<uint32_t> indices);
  void SetFolderRows(FolderRows* folders) { folders_ = folders; }
  void Clear() { ShowEntries({}); }

  // The folder path of an entry, for the "Path" column; asked only for rows
  // on show and when sorting by path.
  void SetPathSource(std::function<QString(const FileEntryRecord&)> pathOf);
  // Where the file-type icons are found (a folder of the skin).
  void SetIconFolder(const QString& folder);
  void SetHeaderTexts(const QStringList& texts);
  // The condition column's texts, in the order of FileCondition.
  void SetConditionTexts(const QStringList& texts);

  const FileEntryRecord* RecordAt(int row) const;
  // The row's entry in the result list, or its folder id with kFolderRowBit.
  uint32_t ResultIndexAt(int row) const { return rows_[static_cast<std::size_t>(row)]; }
  bool IsFolderRow(int row) const { return (ResultIndexAt(row) & kFolderRowBit) != 0; }
  const std::vector<uint32_t>& Rows() const { return rows_; }

  // Ticks or unticks every row on show ("ChkAllListSel").
  void SetAllTicked(bool tick);
  bool AllTicked() const;
  // Rows that were ticked elsewhere (the type tree) are drawn afresh.
  void RefreshTicks();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  void sort(int column, Qt::SortOrder order) override;

 signals:
  // A tick changed: the selection summary is due.
  void TicksChanged();

 private:
  const FileEntryRecord& RecordOf(uint32_t id) const;
  QString PathOf(uint32_t id) const;
  QIcon IconOf(const FileEntryRecord& record) const;
  Qt::CheckState CheckStateOf(uint32_t id) const;
  std::size_t SetTicked(uint32_t id, bool tick);

  const std::vector<FileEntryRecord>* results_ = nullptr;
  CheckedEntries* checked_ = nullptr;
  FolderRows* folders_ = nullptr;
  std::vector<uint32_t> rows_;
  std::function<QString(const FileEntryRecord&)> pathOf_;
  QString iconFolder_;
  QStringList headers_;
  QStringList conditions_;  // by FileCondition
  mutable QHash<QString, QIcon> icons_;
  mutable QHash<uint32_t, QString> paths_;  // result index -> folder path, filled as asked
};

}  // namespace pellmoor::app
