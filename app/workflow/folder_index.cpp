/*
 * Builds a FolderIndex in two phases. While a Builder exists, Continue walks the results in order,
 * asks each entry's path once and maps it through FolderForPath, which creates the drive's root
 * and any missing folders along the path, counting files per folder as it goes. Finish then lays
 * files_ out as one run per folder, sorts subfolders by name, gives each folder its row, sums
 * counts up the tree and drops the Builder, and dropping it is what makes built() true. After
 * that, FilesBelow, SetTicked and RecountTicks read only folders_ and files_.
 */
#include "app/workflow/folder_index.h"

#include <QHash>
#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

namespace pellmoor::app {

namespace {

bool IsSeparator(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

}  // namespace

// What building needs and the finished index does not.
struct FolderIndex::Builder {
  PathSource pathOf;
  RootNameSource rootNameOf;
  std::size_t next = 0;  // the next entry to place
  std::map<uint16_t, uint32_t> rootOfDrive;
  // Holds id + 1, so the 0 that operator[] inserts for an unseen key means the folder does not
  // exist yet.
  QHash<std::pair<uint32_t, QString>, uint32_t> childNamed;  // (parent, name) -> id + 1
  std::map<uint16_t, QHash<QString, uint32_t>> folderOfPath;  // per drive
  // Counted apart from the folders, which are large and scattered in memory.
  std::vector<uint32_t> fileCounts;
  // Neighbours often share a folder: the last path is compared before
  // anything is looked up.
  uint16_t lastDrive = 0;
  // Kept as pathOf returned it; a folder entry's own path is built from it.
  QString lastPath;
  uint32_t lastFolder = kNone;
};

FolderIndex::FolderIndex() = default;
FolderIndex::~FolderIndex() = default;

// A folder's id is its position in folders_. A parent is always made before its children, so it
// always has the smaller id, and the backward passes in Finish and RecountTicks rely on that. The
// record starts zeroed and marked as a folder until a real folder entry replaces it.
uint32_t FolderIndex::AddFolder(uint32_t parent, QString name, QString path, uint16_t driveLetter) {
  const uint32_t id = static_cast<uint32_t>(folders_.size());
  Folder& folder = folders_.emplace_back();
  folder.parent = parent;
  folder.name = std::move(name);
  folder.path = std::move(path);
  std::memset(&folder.record, 0, sizeof folder.record);
  folder.record.driveLetter = driveLetter;
  folder.record.isFolder = 1;
  folder.record.contentState = kContentNotChecked;
  SetNameField(folder.record.name, folder.name.toStdString());
  if (parent == kNone) roots_.push_back(id);
  else folders_[parent].subfolders.push_back(id);
  return id;
}

void FolderIndex::Clear() {
  results_ = nullptr;
  folders_.clear();
  roots_.clear();
  folderOfEntry_.clear();
  files_.clear();
  builder_.reset();
}

void FolderIndex::Build(const std::vector<FileEntryRecord>& results, const PathSource& pathOf,
                        const RootNameSource& rootNameOf) {
  Begin(results, pathOf, rootNameOf);
  Continue(results.size());
}

void FolderIndex::Begin(const std::vector<FileEntryRecord>& results, PathSource pathOf,
                        RootNameSource rootNameOf) {
  // Begins from empty, and each entry's folder stays kNone until the entry is placed.
  Clear();
  results_ = &results;
  folderOfEntry_.assign(results.size(), kNone);
  builder_ = std::make_unique<Builder>();
  builder_->pathOf = std::move(pathOf);
  builder_->rootNameOf = std::move(rootNameOf);
}

// During a build, the count placed so far; otherwise every entry.
std::size_t FolderIndex::placed() const { return builder_ ? builder_->next : folderOfEntry_.size(); }

// The folder of a path below a drive's root, made with its parents when new.
uint32_t FolderIndex::FolderForPath(uint16_t drive, const QString& path) {
  Builder& b = *builder_;
  // Cached per drive by the exact path text, so "A/B/" and "A\\B\\" are separate cache keys that
  // still reach the same folders through childNamed.
  QHash<QString, uint32_t>& known = b.folderOfPath[drive];
  if (auto it = known.constFind(path); it != known.cend()) return *it;
  auto root = b.rootOfDrive.find(drive);
  if (root == b.rootOfDrive.end()) {
    QString name = b.rootNameOf ? b.rootNameOf(drive) : QString();
    // A root with no caption is named "#" followed by the drive value.
    if (name.isEmpty()) name = QStringLiteral("#%1").arg(drive);
    root = b.rootOfDrive.emplace(drive, AddFolder(kNone, std::move(name), QString(), drive)).first;
  }
  uint32_t at = root->second;
  // Empty segments from doubled or leading separators are skipped, and an empty path gives the
  // root itself. E.g. "DCIM/100CANON/" makes DCIM with path "DCIM/", then 100CANON under it with
  // path "DCIM/100CANON/".
  for (qsizetype start = 0; start < path.size();) {
    qsizetype end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (end > start) {
      QString name = path.mid(start, end - start);
      uint32_t& child = b.childNamed[std::make_pair(at, name)];
      if (child == 0) {
        QString prefix = path.left(end);
        prefix += QLatin1Char('/');
        child = AddFolder(at, std::move(name), std::move(prefix), drive) + 1;
      }
      at = child - 1;
    }
    start = end + 1;
  }
  known.insert(path, at);
  return at;
}

bool FolderIndex::Continue(std::size_t entries) {
  if (!builder_) return true;
  Builder& b = *builder_;
  const std::vector<FileEntryRecord>& results = *results_;
  // Places at most `entries` entries per call. With an empty result list nothing is placed and the
  // build finishes at once.
  const std::size_t end = std::min(results.size(), b.next + entries);
  for (; b.next < end; ++b.next) {
    const FileEntryRecord& entry = results[b.next];
    QString path = b.pathOf ? b.pathOf(entry) : QString();
    uint32_t folder;
    // Neighbours sharing the previous drive and path reuse its folder without a lookup.
    if (b.lastFolder != kNone && entry.driveLetter == b.lastDrive && path == b.lastPath) {
      folder = b.lastFolder;
    } else {
      folder = FolderForPath(entry.driveLetter, path);
      b.lastDrive = entry.driveLetter;
      b.lastPath = std::move(path);
      b.lastFolder = folder;
    }
    folderOfEntry_[b.next] = folder;
    if (!entry.isFolder) {
      // Indexed by folder id, and grown to the folder count plus 1024 so that new folders do not
      // each force a resize; Finish trims the slack.
      if (folder >= b.fileCounts.size()) b.fileCounts.resize(folders_.size() + 1024);
      ++b.fileCounts[folder];
      continue;
    }
    // A folder entry: its own folder exists even when nothing was found in it.
    const QString name = QString::fromUtf8(RecordName(entry));
    if (name.isEmpty()) continue;
    // lastPath is this entry's path in both branches, so e.g. entry "100CANON" under "DCIM/" names
    // folder "DCIM/100CANON/". The entry itself still lies in its parent's folder but is never
    // counted as a file.
    QString own = b.lastPath;
    if (!own.isEmpty() && !IsSeparator(own.back())) own += QLatin1Char('/');
    const uint32_t id = FolderForPath(entry.driveLetter, own + name + QLatin1Char('/'));
    folders_[id].record = entry;
  }
  // False while entries remain, so only the call that places the last entry runs Finish.
  if (b.next < results.size()) return false;
  Finish();
  return true;
}

void FolderIndex::Finish() {
  const std::vector<FileEntryRecord>& results = *results_;
  std::vector<uint32_t>& fileCounts = builder_->fileCounts;
  // The files of each folder as one run of files_, in result order.
  fileCounts.resize(folders_.size());
  uint32_t next = 0;
  for (std::size_t id = 0; id < folders_.size(); ++id) {
    folders_[id].firstFile = next;
    folders_[id].filesBelow = fileCounts[id];
    next += fileCounts[id];
    fileCounts[id] = folders_[id].firstFile;  // now where its next file goes
  }
  files_.resize(next);
  // Walking the results in order keeps each folder's run in result order.
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (results[i].isFolder) continue;
    files_[fileCounts[folderOfEntry_[i]]++] = static_cast<uint32_t>(i);
  }
  // fileCount is copied before filesBelow is turned into subtree sums.
  for (Folder& folder : folders_) folder.fileCount = folder.filesBelow;
  builder_.reset();

  for (Folder& folder : folders_) {
    // Stable, so names equal apart from case keep the order they were made in; row is the position
    // after sorting.
    std::stable_sort(folder.subfolders.begin(), folder.subfolders.end(), [this](uint32_t a, uint32_t b) {
      return folders_[a].name.compare(folders_[b].name, Qt::CaseInsensitive) < 0;
    });
    for (std::size_t row = 0; row < folder.subfolders.size(); ++row)
      folders_[folder.subfolders[row]].row = static_cast<uint32_t>(row);
  }
  for (std::size_t row = 0; row < roots_.size(); ++row) folders_[roots_[row]].row = static_cast<uint32_t>(row);
  // Parents come before their subfolders, so one backward pass sums every subtree.
  for (std::size_t id = folders_.size(); id-- > 0;)
    if (folders_[id].parent != kNone) folders_[folders_[id].parent].filesBelow += folders_[id].filesBelow;
}

// An explicit stack: each folder's own files go in first, and its subfolders are popped
// last-first, so the result follows neither result order nor name order. Gives nothing before the
// index is built or for an unknown id.
std::vector<uint32_t> FolderIndex::FilesBelow(uint32_t id) const {
  std::vector<uint32_t> files;
  if (!built() || id >= folders_.size()) return files;
  files.reserve(folders_[id].filesBelow);
  std::vector<uint32_t> pending{id};
  while (!pending.empty()) {
    const uint32_t at = pending.back();
    pending.pop_back();
    const std::span<const uint32_t> own = FilesOf(at);
    files.insert(files.end(), own.begin(), own.end());
    const std::vector<uint32_t>& subfolders = folders_[at].subfolders;
    pending.insert(pending.end(), subfolders.begin(), subfolders.end());
  }
  return files;
}

std::size_t FolderIndex::SetTicked(CheckedEntries& checked, uint32_t id, bool tick) const {
  if (!built()) return 0;
  return checked.Set(*results_, FilesBelow(id), tick);
}

// The same two passes as Finish: each folder's own ticked files first, then sums from the back,
// because parents come before children.
void FolderIndex::RecountTicks(const CheckedEntries& checked) {
  if (!built()) return;
  for (uint32_t id = 0; id < folders_.size(); ++id)
    folders_[id].tickedBelow = static_cast<uint32_t>(checked.CountTicked(FilesOf(id)));
  for (std::size_t id = folders_.size(); id-- > 0;)
    if (folders_[id].parent != kNone) folders_[folders_[id].parent].tickedBelow += folders_[id].tickedBelow;
}

// E.g. 10 files below with 10 ticked gives kAll and with 3 ticked gives kSome; a folder with
// nothing below has 0 ticked and gives kNone.
FolderIndex::TickState FolderIndex::TickStateOf(uint32_t id) const {
  const Folder& folder = folders_[id];
  if (folder.tickedBelow == 0) return TickState::kNone;
  return folder.tickedBelow == folder.filesBelow ? TickState::kAll : TickState::kSome;
}

}  // namespace pellmoor::app
