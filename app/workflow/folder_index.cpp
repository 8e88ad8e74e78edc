#include "app/workflow/folder_index.h"

#include <QHash>
#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

namespace pellmoor::app {

namespace {

bool IsSeparator(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

// A subfolder by its parent and name.
using ChildKey = std::pair<uint32_t, QString>;

}  // namespace

uint32_t FolderIndex::AddFolder(uint32_t parent, QString name, QString path, uint16_t driveLetter) {
  const uint32_t id = static_cast<uint32_t>(folders_.size());
  Folder& folder = folders_.emplace_back();
  folder.parent = parent;
  folder.name = std::move(name);
  folder.path = std::move(path);
  std::memset(&folder.record, 0, sizeof folder.record);
  folder.record.driveLetter = driveLetter;
  folder.record.isFolder = 1;
  folder.record.contentState = 1;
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
}

void FolderIndex::Build(const std::vector<FileEntryRecord>& results, const PathSource& pathOf,
                        const RootNameSource& rootNameOf) {
  Clear();
  results_ = &results;
  folderOfEntry_.assign(results.size(), kNone);
  std::map<uint16_t, uint32_t> rootOfDrive;
  QHash<ChildKey, uint32_t> childNamed;
  // Neighbours often share a folder: the last path is compared before
  // anything is looked up.
  std::map<uint16_t, QHash<QString, uint32_t>> folderOfPath;  // per drive
  // Counted apart from the folders, which are large and scattered in memory.
  std::vector<uint32_t> fileCounts;
  uint16_t lastDrive = 0;
  QString lastPath;
  uint32_t lastFolder = kNone;

  auto rootFor = [&](uint16_t drive) {
    auto it = rootOfDrive.find(drive);
    if (it != rootOfDrive.end()) return it->second;
    QString name = rootNameOf ? rootNameOf(drive) : QString();
    if (name.isEmpty()) name = QStringLiteral("#%1").arg(drive);
    return rootOfDrive.emplace(drive, AddFolder(kNone, std::move(name), QString(), drive)).first->second;
  };
  // The folder of a path below a root, made with its parents when new.
  auto folderFor = [&](uint16_t drive, const QString& path) {
    QHash<QString, uint32_t>& known = folderOfPath[drive];
    if (auto it = known.constFind(path); it != known.cend()) return *it;
    uint32_t at = rootFor(drive);
    for (qsizetype start = 0; start < path.size();) {
      qsizetype end = start;
      while (end < path.size() && !IsSeparator(path[end])) ++end;
      if (end > start) {
        QString name = path.mid(start, end - start);
        auto& child = childNamed[ChildKey(at, name)];
        if (child == 0) {
          // Ids start at 0; the map keeps id + 1 so that 0 means "none yet".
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
  };

  for (std::size_t i = 0; i < results.size(); ++i) {
    const FileEntryRecord& entry = results[i];
    QString path = pathOf ? pathOf(entry) : QString();
    uint32_t folder;
    if (lastFolder != kNone && entry.driveLetter == lastDrive && path == lastPath) {
      folder = lastFolder;
    } else {
      folder = folderFor(entry.driveLetter, path);
      lastDrive = entry.driveLetter;
      lastPath = std::move(path);
      lastFolder = folder;
    }
    folderOfEntry_[i] = folder;
    if (!entry.isFolder) {
      if (folder >= fileCounts.size()) fileCounts.resize(folders_.size() + 1024);
      ++fileCounts[folder];
      continue;
    }
    // A folder entry: its own folder exists even when nothing was found in it.
    const QString name = QString::fromUtf8(RecordName(entry));
    if (name.isEmpty()) continue;
    QString own = lastPath;
    if (!own.isEmpty() && !IsSeparator(own.back())) own += QLatin1Char('/');
    const uint32_t id = folderFor(entry.driveLetter, own + name + QLatin1Char('/'));
    folders_[id].record = entry;
  }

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
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (results[i].isFolder) continue;
    files_[fileCounts[folderOfEntry_[i]]++] = static_cast<uint32_t>(i);
  }
  for (Folder& folder : folders_) folder.fileCount = folder.filesBelow;

  for (Folder& folder : folders_) {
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

std::vector<uint32_t> FolderIndex::FilesBelow(uint32_t id) const {
  std::vector<uint32_t> files;
  if (id >= folders_.size()) return files;
  files.reserve(folders_[id].filesBelow);
  std::vector<uint32_t> pending{id};
  while (!pending.empty()) {
    const Folder& folder = folders_[pending.back()];
    pending.pop_back();
    const std::span<const uint32_t> own = FilesOf(static_cast<uint32_t>(&folder - folders_.data()));
    files.insert(files.end(), own.begin(), own.end());
    pending.insert(pending.end(), folder.subfolders.begin(), folder.subfolders.end());
  }
  return files;
}

std::size_t FolderIndex::SetTicked(CheckedEntries& checked, uint32_t id, bool tick) const {
  if (!results_) return 0;
  return checked.Set(*results_, FilesBelow(id), tick);
}

void FolderIndex::RecountTicks(const CheckedEntries& checked) {
  for (uint32_t id = 0; id < folders_.size(); ++id)
    folders_[id].tickedBelow = static_cast<uint32_t>(checked.CountTicked(FilesOf(id)));
  for (std::size_t id = folders_.size(); id-- > 0;)
    if (folders_[id].parent != kNone) folders_[folders_[id].parent].tickedBelow += folders_[id].tickedBelow;
}

FolderIndex::TickState FolderIndex::TickStateOf(uint32_t id) const {
  const Folder& folder = folders_[id];
  if (folder.tickedBelow == 0) return TickState::kNone;
  return folder.tickedBelow == folder.filesBelow ? TickState::kAll : TickState::kSome;
}

}  // namespace pellmoor::app
