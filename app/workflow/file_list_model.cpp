/*
 * Implements the Qt table model behind the file list, where each row is only an id held in rows_:
 * either an index into the result vector or, with kFolderRowBit set, a folder number answered by a
 * FolderRows object. SetResults points the model at the result list and the ticks and empties the
 * rows, then ShowEntries chooses which ids are shown. data() turns a row's record into column
 * text, a check state, an icon and an alignment, and caches each icon and each file path the first
 * time it is asked for. Every tick goes through CheckedEntries for files or FolderRows for
 * folders, and a change that alters any tick emits TicksChanged. sort() reorders only rows_,
 * inside a model reset.
 */
#include "app/workflow/file_list_model.h"

#include <QDateTime>
#include <QFile>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "engine/file_category.h"
#include "engine/file_details.h"
#include "engine/text_format.h"
#include "platform/os_file.h"
#include "app/workflow/size_text.h"

namespace pellmoor::app {

namespace {

// The name is a fixed buffer of kRecordNameBytes, and strnlen stops at the first NUL or at the
// buffer's end, so a name that fills the whole buffer with no terminator still gets a bounded
// view.
std::string_view NameOf(const FileEntryRecord& record) {
  return std::string_view(record.name, strnlen(record.name, kRecordNameBytes));
}

// Takes the text after the last dot, so "a.tar.gz" gives "gz"; both "README" and "a." give an
// empty view.
std::string_view ExtensionText(const FileEntryRecord& record) {
  const std::string_view name = NameOf(record);
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

// Lowers only ASCII A-Z and leaves the bytes of multi-byte UTF-8 characters as they are, so keys
// built with it ignore case for ASCII letters only.
std::string LowerKey(std::string_view text) {
  std::string key(text);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return key;
}

// Sorts rows by their keys (one per row, in row order); only row positions
// move while sorting. Descending swaps the operands, so equal keys keep
// their order.
template <typename Key>
void SortRowsByKeys(std::vector<uint32_t>& rows, Qt::SortOrder order, const std::vector<Key>& keys) {
  // Positions index both rows and keys, so the comparators look keys up by position; e.g. rows
  // {7,3,5} with keys {2,1,2} sort ascending to positions {1,0,2}, giving rows {3,7,5}, and
  // descending to {0,2,1}, giving {7,5,3}.
  std::vector<uint32_t> positions(rows.size());
  for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = static_cast<uint32_t>(i);
  if (order == Qt::AscendingOrder)
    std::stable_sort(positions.begin(), positions.end(), [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
  else
    std::stable_sort(positions.begin(), positions.end(), [&](uint32_t a, uint32_t b) { return keys[b] < keys[a]; });
  std::vector<uint32_t> sorted(rows.size());
  for (std::size_t i = 0; i < positions.size(); ++i) sorted[i] = rows[positions[i]];
  rows.swap(sorted);
}

// Each key is computed once before sorting, so keyOf runs once per row rather than once per
// comparison; Key needs only operator<.
template <typename Key, typename KeyOf>
void SortRows(std::vector<uint32_t>& rows, Qt::SortOrder order, KeyOf keyOf) {
  std::vector<Key> keys;
  keys.reserve(rows.size());
  for (const uint32_t index : rows) keys.push_back(keyOf(index));
  SortRowsByKeys(rows, order, keys);
}

// Sorts rows by name without ASCII case. The first 16 bytes of each lowered
// name, as two integers beside the row, decide most comparisons without
// touching the names; the whole names settle the rest, then the row order.
template <typename RecordOf>
void SortRowsByName(std::vector<uint32_t>& rows, Qt::SortOrder order, const RecordOf& recordOf) {
  // head and next hold the first 16 lowered bytes, big-endian, so comparing the integers orders
  // them the same way as comparing the bytes one by one; position points into both lowered and
  // rows.
  struct Item {
    uint64_t head;
    uint64_t next;
    uint32_t position;
  };
  std::vector<std::string> lowered(rows.size());
  std::vector<Item> items(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    lowered[i] = LowerKey(NameOf(recordOf(rows[i])));
    // Zero-filled, so a name shorter than 16 bytes is padded with 0, which sorts below every byte:
    // "ab" already falls before "abc" by head alone.
    unsigned char bytes[16] = {};
    // At most 16 bytes are copied, whatever the name's length.
    std::memcpy(bytes, lowered[i].data(), std::min<std::size_t>(lowered[i].size(), 16));
    uint64_t head = 0, next = 0;
    for (int k = 0; k < 8; ++k) {
      // Bytes go in as unsigned char, which agrees with std::string::compare, since that also
      // compares char as unsigned char; the integer test and the full-name test therefore never
      // disagree.
      head = head << 8 | bytes[k];
      next = next << 8 | bytes[8 + k];
    }
    items[i] = {head, next, static_cast<uint32_t>(i)};
  }
  const bool ascending = order == Qt::AscendingOrder;
  // For descending order only l and r are swapped. The last tie-break still uses a and b, and
  // because std::sort is not stable, that position test is what keeps equal names in their earlier
  // row order.
  std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    const Item& l = ascending ? a : b;
    const Item& r = ascending ? b : a;
    if (l.head != r.head) return l.head < r.head;
    if (l.next != r.next) return l.next < r.next;
    // Reached only when the first 16 bytes are equal, to compare the whole lowered names.
    if (const int c = lowered[l.position].compare(lowered[r.position])) return c < 0;
    return a.position < b.position;  // equal names keep their order either way
  });
  std::vector<uint32_t> sorted(rows.size());
  for (std::size_t i = 0; i < items.size(); ++i) sorted[i] = rows[items[i].position];
  rows.swap(sorted);
}

// The type column's text, lower-cased, as a sort key.
std::string TypeKey(const FileEntryRecord& record) {
  if (record.isFolder) return "folder";
  const std::string_view name = NameOf(record);
  const std::size_t dot = name.rfind('.');
  // Same text as FileTypeText but lowered, so "JPG" and "jpg" share one key.
  return dot == std::string_view::npos ? std::string("file") : LowerKey(name.substr(dot + 1));
}

}  // namespace

// The index in kHeaders is the FileListColumn, so the array must follow the enum's order; "Size"
// gives 2, which is kColumnSize. The match is case-sensitive.
int FileListColumnOfHeader(const QString& headerName) {
  static const char* const kHeaders[kFileListColumns] = {"FileName", "Path",         "Size",     "Type",
                                                         "ModifiedTime", "CreatedTime", "Condition", "Details"};
  for (int i = 0; i < kFileListColumns; ++i)
    if (headerName == QLatin1String(kHeaders[i])) return i;
  return -1;
}

// The order of the checks decides the result. A carved record reports kDamaged or kCarved whatever
// its deleted flag, a non-folder whose content contradicts its name comes next, and only then does
// deleted or live apply.
FileCondition ConditionOf(const FileEntryRecord& record) {
  if (record.sourceKind == kSourceCarving)
    return record.contentState == kContentDamaged ? FileCondition::kDamaged : FileCondition::kCarved;
  if (!record.isFolder && record.contentState == kContentContradicts) return FileCondition::kContradicts;
  return record.deleted ? FileCondition::kDeleted : FileCondition::kLive;
}

// "exe" is tested before the category, so "Setup.EXE" gives "exe.png" whatever CategoryFolderOf
// says, and "exe_error.png" when its content contradicts its name.
QString FileIconName(const FileEntryRecord& record) {
  QString base;
  if (record.isFolder) {
    base = QStringLiteral("folder");
  } else if (LowerKey(ExtensionText(record)) == "exe") {
    base = QStringLiteral("exe");
  } else {
    const std::string_view folder = CategoryFolderOf(NameOf(record));
    if (folder == "photo") base = QStringLiteral("image");
    else if (folder == "audio") base = QStringLiteral("music");
    else if (folder == "video") base = QStringLiteral("video");
    else if (folder == "document") base = QStringLiteral("doc");
    else if (folder == "archive") base = QStringLiteral("zip");
    else base = QStringLiteral("default");
  }
  // Content state 0: the first bytes contradict the extension.
  if (!record.isFolder && record.contentState == kContentContradicts) base += QStringLiteral("_error");
  return base + QStringLiteral(".png");
}

// The extension is shown as written, not lowered: "Photo.JPG" shows "JPG" and "README" shows
// "file".
QString FileTypeText(const FileEntryRecord& record) {
  if (record.isFolder) return QStringLiteral("folder");
  const std::string_view name = NameOf(record);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return QStringLiteral("file");
  return QString::fromUtf8(name.data() + dot + 1, static_cast<qsizetype>(name.size() - dot - 1));
}

// Zero stands for no time and gets a placeholder. Other values are formatted in UTC, so no local
// zone offset is added; month and day are not zero-padded.
QString FileTimeText(uint64_t fileTime) {
  if (fileTime == 0) return QStringLiteral("    ----    ");
  // Calendar time as stored: the records keep the volume's own clock.
  const QDateTime time = QDateTime::fromSecsSinceEpoch(FileTimeToUnixSeconds(fileTime), Qt::UTC);
  return time.toString(QStringLiteral("yyyy-M-d hh:mm:ss"));
}

QString FileDetailsText(const FileEntryRecord& record) {
  return QString::fromStdString(DetailsLine(FileDetailsOf(record)));
}

// Only carved records have their details computed, and the search stops at the first one whose
// details are not empty.
bool AnyFileDetails(const std::vector<FileEntryRecord>& records) {
  return std::any_of(records.begin(), records.end(), [](const FileEntryRecord& record) {
    return record.sourceKind == kSourceCarving && !FileDetailsOf(record).empty();
  });
}

// headers_ must hold kFileListColumns texts, because SetHeaderTexts and headerData index it by
// column; conditions_ follows the order of FileCondition.
FileListModel::FileListModel(QObject* parent) : QAbstractTableModel(parent) {
  headers_ = {QStringLiteral("Name"),     QStringLiteral("Path"),    QStringLiteral("Size"),
              QStringLiteral("Type"),     QStringLiteral("Modified"), QStringLiteral("Created"),
              QStringLiteral("Condition"), QStringLiteral("Details")};
  conditions_ = {QStringLiteral("deleted"), QStringLiteral("live"), QStringLiteral("carved"),
                 QStringLiteral("name and content differ"), QStringLiteral("carved, damaged")};
}

// Rows and cached paths are dropped because their ids indexed the previous result list; folders_
// is left as it was.
void FileListModel::SetResults(const std::vector<FileEntryRecord>* results, CheckedEntries* checked) {
  beginResetModel();
  results_ = results;
  checked_ = checked;
  rows_.clear();
  paths_.clear();
  endResetModel();
}

// Folder ids are kept only while a FolderRows is set, and file ids only below the result count;
// e.g. with 10 results and no FolderRows, {3, 12, kFolderRowBit|2} keeps just {3}.
void FileListModel::ShowEntries(std::vector<uint32_t> indices) {
  beginResetModel();
  rows_ = std::move(indices);
  if (results_)
    std::erase_if(rows_, [this](uint32_t i) { return (i & kFolderRowBit) ? !folders_ : i >= results_->size(); });
  else rows_.clear();
  endResetModel();
}

// Cached paths came from the previous source, so they are dropped; no signal is emitted here.
void FileListModel::SetPathSource(std::function<QString(const FileEntryRecord&)> pathOf) {
  pathOf_ = std::move(pathOf);
  paths_.clear();
}

// Cached icons were loaded from the old folder, so the cache is emptied.
void FileListModel::SetIconFolder(const QString& folder) {
  iconFolder_ = folder;
  icons_.clear();
}

void FileListModel::SetHeaderTexts(const QStringList& texts) {
  // Fewer texts than columns leave the rest of the headers as they were; extra texts are ignored.
  for (int i = 0; i < std::min<int>(texts.size(), kFileListColumns); ++i) headers_[i] = texts[i];
  emit headerDataChanged(Qt::Horizontal, 0, kFileListColumns - 1);
}

// data() reads these with QStringList::value, so a list shorter than FileCondition shows an empty
// text for the missing conditions.
void FileListModel::SetConditionTexts(const QStringList& texts) {
  conditions_ = texts;
  if (rowCount() > 0) emit dataChanged(index(0, kColumnCondition), index(rowCount() - 1, kColumnCondition));
}

const FileEntryRecord& FileListModel::RecordOf(uint32_t id) const {
  // The high bit chooses the source, and the remaining bits are the folder number handed to
  // FolderRows; folder ids need folders_ set, file ids need results_.
  return (id & kFolderRowBit) ? folders_->FolderRecord(id & ~kFolderRowBit) : (*results_)[id];
}

// The bounds-checked form of RecordOf that data() and setData use.
const FileEntryRecord* FileListModel::RecordAt(int row) const {
  if (!results_ || row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return nullptr;
  return &RecordOf(rows_[static_cast<std::size_t>(row)]);
}

Qt::CheckState FileListModel::CheckStateOf(uint32_t id) const {
  if (id & kFolderRowBit) return folders_->FolderCheckState(id & ~kFolderRowBit);
  return checked_->IsTicked(id) ? Qt::Checked : Qt::Unchecked;
}

// Returns how many files changed, where 0 means there is nothing to redraw.
std::size_t FileListModel::SetTicked(uint32_t id, bool tick) {
  if (id & kFolderRowBit) return folders_->SetFolderTicked(id & ~kFolderRowBit, tick);
  return checked_->Set(*results_, id, tick);
}

void FileListModel::SetAllTicked(bool tick) {
  if (!checked_ || !results_ || rows_.empty()) return;
  std::vector<uint32_t> files;
  std::size_t changed = 0;
  // Each folder row is ticked on its own because it may cover many files, while the file rows are
  // gathered for a single Set call.
  for (const uint32_t id : rows_) {
    if (id & kFolderRowBit) changed += SetTicked(id, tick);
    else files.push_back(id);
  }
  changed += checked_->Set(*results_, files, tick);
  // With nothing changed, no redraw and no TicksChanged.
  if (changed == 0) return;
  emit dataChanged(index(0, kColumnName), index(rowCount() - 1, kColumnName), {Qt::CheckStateRole});
  emit TicksChanged();
}

// Skipped empty folders count neither way, so the result is true only when at least one counted
// row exists and every counted row is fully checked; a partly ticked folder makes it false.
bool FileListModel::AllTicked() const {
  if (!checked_ || rows_.empty()) return false;
  bool anyFiles = false;
  for (const uint32_t id : rows_) {
    // An empty folder has nothing to tick and does not count either way.
    if ((id & kFolderRowBit) && !folders_->FolderHasFiles(id & ~kFolderRowBit)) continue;
    if (CheckStateOf(id) != Qt::Checked) return false;
    anyFiles = true;
  }
  return anyFiles;
}

void FileListModel::RefreshTicks() {
  if (!rows_.empty())
    emit dataChanged(index(0, kColumnName), index(rowCount() - 1, kColumnName), {Qt::CheckStateRole});
}

int FileListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kFileListColumns;
}

// Folder rows ask FolderRows every time. A file's path is computed once per result index and then
// kept in paths_ until SetPathSource or SetResults; with no source the text is empty.
QString FileListModel::PathOf(uint32_t id) const {
  if (id & kFolderRowBit) return folders_->FolderRowPath(id & ~kFolderRowBit);
  if (!pathOf_) return {};
  auto it = paths_.constFind(id);
  if (it != paths_.cend()) return *it;
  return *paths_.insert(id, pathOf_((*results_)[id]));
}

// Icons are cached under the icon's file name, so every record that maps to "image.png" shares one
// QIcon. The cache keeps an entry even when neither the PNG nor the SVG file exists.
QIcon FileListModel::IconOf(const FileEntryRecord& record) const {
  if (iconFolder_.isEmpty()) return {};
  const QString name = FileIconName(record);
  auto it = icons_.constFind(name);
  if (it != icons_.cend()) return *it;
  QString file = iconFolder_ + QLatin1Char('/') + name;
  // The skin may draw its icons as SVG under the same base name.
  if (!QFile::exists(file)) file.replace(QStringLiteral(".png"), QStringLiteral(".svg"));
  return *icons_.insert(name, QIcon(file));
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
  // Invalid indexes and out-of-range rows give an empty QVariant for every role.
  const FileEntryRecord* record = index.isValid() ? RecordAt(index.row()) : nullptr;
  if (!record) return {};
  const int column = index.column();
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
    switch (column) {
      // The length comes from NameOf, so a name without a terminator is still read within its
      // buffer.
      case kColumnName: return QString::fromUtf8(record->name, static_cast<qsizetype>(NameOf(*record).size()));
      case kColumnSize:
        return record->isFolder ? QString() : LocalSizeText(record->size);
      case kColumnType: return FileTypeText(*record);
      case kColumnModified: return FileTimeText(record->modified);
      case kColumnCreated: return FileTimeText(record->created);
      case kColumnPath: return PathOf(rows_[static_cast<std::size_t>(index.row())]);
      // value() gives an empty string when the condition's index lies beyond the texts.
      case kColumnCondition: return conditions_.value(static_cast<int>(ConditionOf(*record)));
      case kColumnDetails: return FileDetailsText(*record);
      default: return {};
    }
  }
  if (role == Qt::CheckStateRole && column == kColumnName && checked_)
    return CheckStateOf(rows_[static_cast<std::size_t>(index.row())]);
  if (role == Qt::DecorationRole && column == kColumnName) return IconOf(*record);
  if (role == Qt::TextAlignmentRole && column == kColumnSize)
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  // UserRole holds for every column and gives the raw id, including kFolderRowBit for folder rows.
  if (role == Qt::UserRole) return QVariant::fromValue(ResultIndexAt(index.row()));
  return {};
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Vertical headers, other roles and out-of-range sections fall back to the base class.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kFileListColumns)
    return QAbstractTableModel::headerData(section, orientation, role);
  return headers_[section];
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  // Only the name column is checkable, matching where data() and setData handle CheckStateRole.
  if (index.isValid() && index.column() == kColumnName) f |= Qt::ItemIsUserCheckable;
  return f;
}

bool FileListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole || index.column() != kColumnName || !checked_ || !RecordAt(index.row()))
    return false;
  // A partly ticked folder becomes fully ticked on a click.
  const bool tick = value.value<Qt::CheckState>() != Qt::Unchecked;
  // Returns true even when no file changed, as when ticking a folder whose files are all ticked
  // already; only a real change emits signals.
  if (SetTicked(ResultIndexAt(index.row()), tick) == 0) return true;
  emit dataChanged(index, index, {Qt::CheckStateRole});
  emit TicksChanged();
  return true;
}

void FileListModel::sort(int column, Qt::SortOrder order) {
  // A column out of range returns without resetting the model.
  if (!results_ || column < 0 || column >= kFileListColumns) return;
  // Ids resolve through RecordOf, so folder rows sort by the same keys as files.
  auto results = [this](uint32_t id) -> const FileEntryRecord& { return RecordOf(id); };
  beginResetModel();
  switch (column) {
    case kColumnName:
      SortRowsByName(rows_, order, results);
      break;
    case kColumnSize:
      // Folders before files, then by size.
      SortRows<std::pair<int, uint64_t>>(rows_, order, [&](uint32_t i) {
        // The keys are (0,0) for folders and (1,size) for files: ascending gives folders, then a 2
        // KB file, then a 5 KB file. Descending reverses the whole pair, so folders then come
        // last.
        return std::pair<int, uint64_t>(results(i).isFolder ? 0 : 1, results(i).isFolder ? 0 : results(i).size);
      });
      break;
    case kColumnType: {
      // Few distinct types: each row's key is its type's rank among them.
      std::map<std::string, uint32_t> distinct;
      std::vector<uint32_t> ids(rows_.size());
      std::vector<std::map<std::string, uint32_t>::iterator> byId;
      for (std::size_t i = 0; i < rows_.size(); ++i) {
        auto [it, added] = distinct.try_emplace(TypeKey(results(rows_[i])), static_cast<uint32_t>(byId.size()));
        if (added) byId.push_back(it);
        ids[i] = it->second;
      }
      std::vector<uint32_t> rankOfId(byId.size());
      uint32_t rank = 0;
      for (auto& [text, id] : distinct) rankOfId[id] = rank++;
      for (uint32_t& id : ids) id = rankOfId[id];
      SortRowsByKeys(rows_, order, ids);
      break;
    }
    // Times sort by the time itself: their texts are not zero-padded, so
    // "2024-10-1" would sort before "2024-9-30" as text.
    case kColumnModified:
      SortRows<uint64_t>(rows_, order, [&](uint32_t i) { return results(i).modified; });
      break;
    case kColumnCreated:
      SortRows<uint64_t>(rows_, order, [&](uint32_t i) { return results(i).created; });
      break;
    case kColumnPath:
      // Sorting by path fills the path cache for every row shown; the keys are case-folded.
      SortRows<QString>(rows_, order, [&](uint32_t i) { return PathOf(i).toCaseFolded(); });
      break;
    case kColumnCondition:
      SortRows<int>(rows_, order, [&](uint32_t i) { return static_cast<int>(ConditionOf(results(i))); });
      break;
    case kColumnDetails:
      // Each row's details text is built once, as its key.
      SortRows<QString>(rows_, order, [&](uint32_t i) { return FileDetailsText(results(i)).toCaseFolded(); });
      break;
  }
  endResetModel();
}

}  // namespace pellmoor::app
