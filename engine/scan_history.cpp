/*
 * Keeps the process-wide record of resumable deep scans in the ScanLog "config" file: an 8-byte
 * scan number followed by packed HistoryEntry records. Load reads it once at construction,
 * finishing a save that stopped before its rename; Save rewrites it through "config.tmp", fsync
 * and rename. FindDiskEntry and FindImageEntry match a disk area by the volume's free bytes or an
 * image by its last write time, drop a stale entry together with its folder, and set found_ and
 * foundFolder_, which CurrentHistoryFolder reports; otherwise the folder is named after number_,
 * which BeginHistoryEntry advances.
 */
#include "engine/scan_history.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/text_format.h"
#include "platform/codepage.h"
#include "platform/endian.h"
#include "platform/os_error.h"
#include "platform/os_file.h"
#include "storage/disk_queries.h"

namespace pellmoor {

namespace fs = std::filesystem;

namespace {

// Entries go to and from the file as raw bytes, so their fields are stored in host order; the
// assert ties that order to little-endian, the same order Save writes the number in.
static_assert(std::endian::native == std::endian::little,
              "history entries are stored in host order on little-endian machines");

constexpr std::size_t kNumberBytes = 8;
// A history holds a few entries per scanned area; a "config" far beyond this
// is damaged, and only its start is read.
constexpr std::size_t kMaxHistoryBytes = kNumberBytes + 65536 * sizeof(HistoryEntry);
constexpr char kProductFolder[] = "/Varnholt Pellmoor/ScanLog";

// At most kHistoryPathChars units are read, so a field with no terminating zero still ends at its
// size.
std::u16string FieldText(const char16_t* field) {
  std::size_t n = 0;
  while (n < kHistoryPathChars && field[n] != 0) ++n;
  return std::u16string(field, n);
}

void SetField(char16_t* field, const std::u16string& text) {
  // Keeps at most 259 units and zero-fills the rest, so the last unit is always 0; longer text is
  // cut.
  const std::size_t n = std::min(text.size(), kHistoryPathChars - 1);
  std::fill_n(field, kHistoryPathChars, u'\0');
  std::copy_n(text.begin(), n, field);
}

std::u16string WithoutTrailingSeparators(std::u16string path) {
  while (path.size() > 1 && (path.back() == u'/' || path.back() == u'\\')) path.pop_back();
  return path;
}

// Folder paths compare without case and without a trailing separator, so
// "…/17/" and "…/17" name the same history folder.
bool SameFolder(const std::u16string& a, const std::u16string& b) {
  const std::u16string x = WithoutTrailingSeparators(a);
  const std::u16string y = WithoutTrailingSeparators(b);
  return x.size() == y.size() &&
         std::equal(x.begin(), x.end(), y.begin(),
                    [](char16_t p, char16_t q) { return LowerAscii(p) == LowerAscii(q); });
}

// True when path lies strictly below root, after resolving the symbolic links
// of its parents. Folder names in "config" are not trusted to point anywhere
// else: a damaged file must never make us delete a user's folder.
bool IsStrictlyBelow(const fs::path& path, const fs::path& root) {
  std::error_code ec;
  const fs::path base = fs::weakly_canonical(root, ec);
  if (ec) return false;
  // Only the parent is resolved: when the last name is a symbolic link it is judged, and later
  // removed, as the link itself and not its target.
  const fs::path parent = fs::weakly_canonical(path.parent_path(), ec);
  if (ec) return false;
  const fs::path name = path.filename();
  if (name.empty() || name == "." || name == "..") return false;
  const fs::path relative = (parent / name).lexically_relative(base);
  if (relative.empty() || relative == ".") return false;
  // With root /a/ScanLog, /a/ScanLog/17 gives "17" and passes, while /a/Other gives "../Other" and
  // the root itself gives ".", and both fail.
  return *relative.begin() != "..";
}

bool WriteWhole(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    // An interrupted write is retried; a write of zero bytes counts as a failure so that the loop
    // cannot spin.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Syncing the folder makes the rename of config durable; any failure here is ignored.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

// Input too short leaves number 0 and an empty list; a trailing partial entry is dropped, so 8 + 2
// * 1120 + 100 bytes give two entries.
void ParseHistoryFile(const uint8_t* data, std::size_t size, uint64_t* number,
                      std::vector<HistoryEntry>* entries) {
  *number = 0;
  entries->clear();
  if (data == nullptr || size < kNumberBytes) return;
  *number = Le64(data);
  const std::size_t whole = (size - kNumberBytes) / sizeof(HistoryEntry);
  entries->reserve(whole);
  for (std::size_t i = 0; i < whole; ++i) {
    HistoryEntry entry;
    std::memcpy(&entry, data + kNumberBytes + i * sizeof(HistoryEntry), sizeof(entry));
    // Readers treat both paths as zero-terminated texts.
    entry.imagePath[kHistoryPathChars - 1] = 0;
    entry.historyFolder[kHistoryPathChars - 1] = 0;
    entries->push_back(entry);
  }
}

std::string ScanLogFolderBelow(const std::string& appDataFolder) {
  return appDataFolder + kProductFolder;
}

ScanHistory& ScanHistory::Instance() {
  static ScanHistory history(RoamingAppDataFolder());
  return history;
}

ScanHistory::ScanHistory(const std::string& appDataFolder)
    : scanLogFolder_(ScanLogFolderBelow(appDataFolder)) {
  Load();
}

void ScanHistory::SetFreeBytesQuery(FreeBytesQuery query) { freeBytesQuery_ = std::move(query); }

std::u16string ScanHistory::FolderOfNumber(uint64_t number) const {
  return Utf8ToUtf16(scanLogFolder_ + "/" + std::to_string(number) + "/");
}

std::u16string ScanHistory::CurrentHistoryFolder() const {
  return found_ ? foundFolder_ : FolderOfNumber(number_);
}

void ScanHistory::Load() {
  const std::string configPath = scanLogFolder_ + "/config";
  const std::string tmpPath = configPath + ".tmp";
  std::error_code ec;
  // A save that stopped between its write and its rename left only the new file.
  if (!fs::exists(configPath, ec) && fs::is_regular_file(tmpPath, ec)) {
    ::rename(tmpPath.c_str(), configPath.c_str());
  }
  // A missing or empty config leaves number 0 and no entries, as after construction.
  const uintmax_t size = fs::file_size(configPath, ec);
  if (ec || size == 0) return;
  std::ifstream in(configPath, std::ios::binary);
  if (!in) return;
  std::vector<uint8_t> bytes(std::min<uintmax_t>(size, kMaxHistoryBytes));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A short read keeps only the bytes actually read, so ParseHistoryFile never sees unread zeros.
  bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  ParseHistoryFile(bytes.data(), bytes.size(), &number_, &entries_);
}

// The new history is written beside the old one and renamed over it only when
// every byte reached the disk, so a failed save keeps the previous history.
void ScanHistory::Save() {
  const std::string configPath = scanLogFolder_ + "/config";
  const std::string tmpPath = configPath + ".tmp";
  std::error_code ec;
  fs::create_directories(scanLogFolder_, ec);
  const int fd = ::open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  uint8_t numberBytes[kNumberBytes];
  // The number is written lowest byte first, whatever the host.
  for (std::size_t i = 0; i < kNumberBytes; ++i) numberBytes[i] = static_cast<uint8_t>(number_ >> (8 * i));
  bool ok = WriteWhole(fd, numberBytes, sizeof(numberBytes));
  for (std::size_t i = 0; ok && i < entries_.size(); ++i) {
    ok = WriteWhole(fd, &entries_[i], sizeof(HistoryEntry));
  }
  ok = ok && ::fsync(fd) == 0;
  // close runs even after a failed write, so the descriptor is not left open, and its own failure
  // fails the save.
  ok = (::close(fd) == 0) && ok;
  // On any failure the temporary file is removed and config keeps its previous contents.
  if (!ok || ::rename(tmpPath.c_str(), configPath.c_str()) != 0) {
    ::unlink(tmpPath.c_str());
    return;
  }
  SyncFolder(scanLogFolder_);
}

uint64_t ScanHistory::CurrentFreeBytes(char16_t driveLetter) const {
  uint64_t freeBytes = 0;
  const int status = freeBytesQuery_ ? freeBytesQuery_(driveLetter, &freeBytes)
                                     : GetVolumeFreeBytes(driveLetter, &freeBytes);
  // A failed query gives 0 free bytes, which then takes part in matching like any other value.
  return status == 0 ? freeBytes : 0;
}

void ScanHistory::BeginHistoryEntry() {
  // Clearing the found folder makes CurrentHistoryFolder name the new number's folder, and any
  // entry or folder left under that number by an earlier run is removed first.
  ++number_;
  found_ = false;
  foundFolder_.clear();
  RemoveHistoryEntry(FolderOfNumber(number_));
}

void ScanHistory::GiveBackNumber() {
  if (number_ > 0) --number_;
}

void ScanHistory::RemoveHistoryEntry(const std::u16string& historyFolder) {
  const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const HistoryEntry& e) {
    return SameFolder(FieldText(e.historyFolder), historyFolder);
  });
  if (it != entries_.end()) entries_.erase(it);

  const fs::path folder(Utf16ToUtf8(WithoutTrailingSeparators(historyFolder)));
  std::error_code ec;
  // symlink_status makes a dangling link count as present; the folder is removed even when no
  // entry named it, but only inside the ScanLog folder.
  if (!fs::exists(fs::symlink_status(folder, ec))) return;
  if (!IsStrictlyBelow(folder, scanLogFolder_)) return;
  fs::remove_all(folder, ec);
}

long ScanHistory::LookUpDisk(uint32_t diskNumber, uint64_t start, uint64_t count,
                             uint64_t freeBytes, const std::u16string* keepFolder) {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    HistoryEntry& e = entries_[i];
    // Only the first entry for the same disk and area is considered. Example: saved with 1000 free
    // bytes, now 1200, and not the scan being saved: the entry and its logs are removed and the
    // scan starts over.
    if (e.diskNumber != diskNumber || e.areaStart != start || e.areaSectors != count) continue;
    if (e.freeBytes == freeBytes) return static_cast<long>(i);
    if (keepFolder && SameFolder(FieldText(e.historyFolder), *keepFolder)) {
      // The scan being saved changed its own volume (its logs may live there).
      e.freeBytes = freeBytes;
      return static_cast<long>(i);
    }
    RemoveHistoryEntry(FieldText(e.historyFolder));
    return -1;
  }
  return -1;
}

long ScanHistory::LookUpImage(const std::u16string& imagePath, uint64_t writeTime,
                              const std::u16string* keepFolder) {
  // Disk entries are saved with an empty image path, so an empty path must not be looked up here.
  if (imagePath.empty()) return -1;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    HistoryEntry& e = entries_[i];
    if (FieldText(e.imagePath) != imagePath) continue;
    if (e.imageWriteTime == writeTime) return static_cast<long>(i);
    if (keepFolder && SameFolder(FieldText(e.historyFolder), *keepFolder)) {
      e.imageWriteTime = writeTime;
      return static_cast<long>(i);
    }
    RemoveHistoryEntry(FieldText(e.historyFolder));
    return -1;
  }
  return -1;
}

int ScanHistory::FindDiskEntry(uint32_t diskNumber, uint64_t start, uint64_t count,
                               char16_t driveLetter, HistoryEntry* out) {
  // With no folder to keep, any change of free bytes removes the stored entry.
  const long i = LookUpDisk(diskNumber, start, count, CurrentFreeBytes(driveLetter), nullptr);
  found_ = i >= 0;
  foundFolder_ = found_ ? FieldText(entries_[i].historyFolder) : std::u16string();
  if (found_ && out) *out = entries_[i];
  return found_ ? 1 : 0;
}

int ScanHistory::FindImageEntry(const std::u16string& imagePath, HistoryEntry* out) {
  uint64_t writeTime = 0;
  FileLastWriteTime(Utf16ToUtf8(imagePath), &writeTime);
  const long i = LookUpImage(imagePath, writeTime, nullptr);
  found_ = i >= 0;
  foundFolder_ = found_ ? FieldText(entries_[i].historyFolder) : std::u16string();
  if (found_ && out) *out = entries_[i];
  return found_ ? 1 : 0;
}

int ScanHistory::SaveHistoryEntry(char16_t driveLetter, uint32_t diskNumber, uint64_t start,
                                  uint64_t count, uint64_t rangeStart, uint64_t rangeLength,
                                  uint64_t rangeDone, uint64_t totalDone, uint64_t foundCount,
                                  const std::u16string& historyFolder,
                                  const std::u16string& imagePath) {
  uint64_t freeBytes = 0;
  uint64_t writeTime = 0;
  long i;
  // A non-empty image path makes this an image entry; otherwise the disk area and the volume's
  // current free bytes identify it.
  if (!imagePath.empty()) {
    FileLastWriteTime(Utf16ToUtf8(imagePath), &writeTime);
    i = LookUpImage(imagePath, writeTime, &historyFolder);
  } else {
    freeBytes = CurrentFreeBytes(driveLetter);
    i = LookUpDisk(diskNumber, start, count, freeBytes, &historyFolder);
  }
  if (i < 0) {
    HistoryEntry entry;
    std::memset(&entry, 0, sizeof(entry));
    entry.diskNumber = diskNumber;
    entry.areaStart = start;
    entry.areaSectors = count;
    entry.freeBytes = freeBytes;
    entry.imageWriteTime = writeTime;
    SetField(entry.imagePath, imagePath);
    SetField(entry.historyFolder, historyFolder);
    entries_.push_back(entry);
    i = static_cast<long>(entries_.size() - 1);
  }
  // Found or new, the entry takes the latest progress and the whole history is saved; a failed
  // save is not reported.
  HistoryEntry& e = entries_[i];
  e.rangeStart = rangeStart;
  e.rangeLength = rangeLength;
  e.rangeDone = rangeDone;
  e.totalDone = totalDone;
  e.foundCount = foundCount;
  Save();
  return 0;
}

// Returns the name whose bytes sort lowest among regular, non-hidden files whose name contains
// namePart; a folder that cannot be read reports the same as no match.
int FindLogInFolder(const std::u16string& namePart, const std::u16string& folder,
                    std::u16string* fileName) {
  const std::string part = Utf16ToUtf8(namePart);
  std::error_code ec;
  std::vector<std::string> names;
  for (fs::directory_iterator it(Utf16ToUtf8(folder), ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    if (!it->is_regular_file(ec)) continue;
    if (name.find(part) != std::string::npos) names.push_back(name);
  }
  if (names.empty()) return kErrorFileNotFound;
  // Folder order is not stable on every file system; the smallest name is.
  *fileName = Utf8ToUtf16(*std::min_element(names.begin(), names.end()));
  return kErrorSuccess;
}

}  // namespace pellmoor
