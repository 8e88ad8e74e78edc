#pragma once
// The found entries arranged by folder: one root per scanned target, the
// folders named by the entries' paths below it, and for every folder its
// files, its subfolders and how many files lie in it or below. Each entry's
// path is asked for once, while building; everything after that (counts,
// children, ticking a whole folder) works on the index alone.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "app/workflow/checked_entries.h"
#include "engine/file_entry_record.h"

namespace pellmoor::app {

class FolderIndex {
 public:
  // The folder path of an entry, names each followed by "/" ("DCIM/100CANON/");
  // empty for an entry at the top of its target.
  using PathSource = std::function<QString(const FileEntryRecord&)>;
  // The caption of a target's root node, by the entries' drive letter.
  using RootNameSource = std::function<QString(uint16_t driveLetter)>;

  static constexpr uint32_t kNone = UINT32_MAX;

  enum class TickState { kNone, kSome, kAll };

  struct Folder {
    uint32_t parent = kNone;
    uint32_t row = 0;                 // position among its parent's subfolders (or among the roots)
    QString name;
    QString path;                     // as the path source wrote it; empty for a root
    std::vector<uint32_t> subfolders;  // folder ids, by name without regard to case
    uint32_t firstFile = 0;           // its files are FilesOf(id): a run of files_
    uint32_t fileCount = 0;
    uint32_t filesBelow = 0;          // files here and in every subfolder
    uint32_t tickedBelow = 0;
    FileEntryRecord record;           // what the file list shows for this folder
  };

  FolderIndex();
  ~FolderIndex();

  // Arranges the entries of `results`; folder entries (the directory
  // attribute) name their folder and lend it their times, but are not files
  // of it. `results` must outlive the index.
  void Build(const std::vector<FileEntryRecord>& results, const PathSource& pathOf,
             const RootNameSource& rootNameOf);
  // The same in steps, so that a window stays responsive while the engines
  // are asked for a million paths: Begin, then Continue until it returns
  // true, each call placing at most `entries` entries.
  void Begin(const std::vector<FileEntryRecord>& results, PathSource pathOf, RootNameSource rootNameOf);
  bool Continue(std::size_t entries);
  std::size_t placed() const;  // entries placed so far
  void Clear();
  bool built() const { return results_ != nullptr && !builder_; }
  bool building() const { return builder_ != nullptr; }

  const std::vector<uint32_t>& roots() const { return roots_; }
  const Folder& folder(uint32_t id) const { return folders_[id]; }
  std::size_t folderCount() const { return folders_.size(); }
  // The folder an entry of the result list lies in.
  uint32_t FolderOfEntry(uint32_t resultIndex) const {
    return resultIndex < folderOfEntry_.size() ? folderOfEntry_[resultIndex] : kNone;
  }

  // The files directly in a folder, as result indices in result order.
  std::span<const uint32_t> FilesOf(uint32_t id) const {
    return std::span<const uint32_t>(files_).subspan(folders_[id].firstFile, folders_[id].fileCount);
  }
  // Every file in a folder and below it.
  std::vector<uint32_t> FilesBelow(uint32_t id) const;
  // Ticks or unticks every file below a folder; returns how many changed.
  std::size_t SetTicked(CheckedEntries& checked, uint32_t id, bool tick) const;
  // Counts the ticked files below every folder afresh.
  void RecountTicks(const CheckedEntries& checked);
  TickState TickStateOf(uint32_t id) const;

 private:
  struct Builder;
  uint32_t AddFolder(uint32_t parent, QString name, QString path, uint16_t driveLetter);
  uint32_t FolderForPath(uint16_t drive, const QString& path);
  void Finish();

  const std::vector<FileEntryRecord>* results_ = nullptr;
  std::vector<Folder> folders_;   // a parent always comes before its subfolders
  std::vector<uint32_t> roots_;
  std::vector<uint32_t> folderOfEntry_;
  std::vector<uint32_t> files_;   // the files of every folder, folder after folder
  std::unique_ptr<Builder> builder_;  // while building
};

}  // namespace pellmoor::app
