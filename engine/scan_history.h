#pragma once
// Where scan logs live and which deep scans can be resumed: one process-wide
// history, loaded from "config" in the ScanLog folder on first use.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pellmoor {

inline constexpr uint32_t kImageDiskNumber = 128;
inline constexpr std::size_t kHistoryPathChars = 260;

#pragma pack(push, 1)
struct HistoryEntry {
  uint32_t diskNumber;   // 128 for an image
  uint32_t zero;
  uint64_t areaStart;
  uint64_t areaSectors;
  uint64_t rangeStart;   // relative to the area start
  uint64_t rangeLength;
  uint64_t rangeDone;
  uint64_t totalDone;
  uint64_t foundCount;
  uint64_t freeBytes;     // disks: free bytes of the volume when saved
  uint64_t imageWriteTime;  // images: last-write FILETIME
  char16_t imagePath[kHistoryPathChars];
  char16_t historyFolder[kHistoryPathChars];
};
#pragma pack(pop)
static_assert(sizeof(HistoryEntry) == 1120);

// The ScanLog folder below an application-data folder (no trailing "/").
std::string ScanLogFolderBelow(const std::string& appDataFolder);

class ScanHistory {
 public:
  // The process-wide history; the first call loads it.
  static ScanHistory& Instance();

  // Test hook: a history rooted at another application-data folder.
  explicit ScanHistory(const std::string& appDataFolder);

  const std::string& scanLogFolder() const { return scanLogFolder_; }
  uint64_t number() const { return number_; }
  const std::vector<HistoryEntry>& entries() const { return entries_; }

  // The found folder after a matching lookup, else the folder of the current
  // number; always ends with "/".
  std::u16string CurrentHistoryFolder() const;
  void BeginHistoryEntry();
  // The deep-scan coordinator gives its number back when its quick pass fails.
  void GiveBackNumber();
  int FindDiskEntry(uint32_t diskNumber, uint64_t start, uint64_t count, char16_t driveLetter,
                    HistoryEntry* out);
  int FindImageEntry(const std::u16string& imagePath, HistoryEntry* out);
  int SaveHistoryEntry(char16_t driveLetter, uint32_t diskNumber, uint64_t start, uint64_t count,
                       uint64_t rangeStart, uint64_t rangeLength, uint64_t rangeDone,
                       uint64_t totalDone, uint64_t foundCount, const std::u16string& historyFolder,
                       const std::u16string& imagePath);
  void RemoveHistoryEntry(const std::u16string& historyFolder);

  // Test hook: where free bytes of a volume come from (GetVolumeFreeBytes by default).
  using FreeBytesQuery = std::function<int(char16_t driveLetter, uint64_t* freeBytes)>;
  void SetFreeBytesQuery(FreeBytesQuery query);

  // The history folder of a number: ScanLog folder + "/" + n + "/".
  std::u16string FolderOfNumber(uint64_t number) const;

 private:
  void Load();
  void Save();
  uint64_t CurrentFreeBytes(char16_t driveLetter) const;
  // Index of the matching entry, or -1; a mismatching entry is removed unless it
  // belongs to keepFolder (the scan being saved keeps its own folder).
  long LookUpDisk(uint32_t diskNumber, uint64_t start, uint64_t count, uint64_t freeBytes,
                  const std::u16string* keepFolder);
  long LookUpImage(const std::u16string& imagePath, uint64_t writeTime,
                   const std::u16string* keepFolder);
  FreeBytesQuery freeBytesQuery_;
  std::string scanLogFolder_;
  uint64_t number_ = 0;
  std::vector<HistoryEntry> entries_;
  bool found_ = false;
  std::u16string foundFolder_;
};

// First file in folder (names starting with "." skipped) whose name contains
// namePart; 0 and the bare name, or 2 when there is none.
int FindLogInFolder(const std::u16string& namePart, const std::u16string& folder,
                    std::u16string* fileName);

// Parses the bytes of a "config" file: the number and every whole entry.
void ParseHistoryFile(const uint8_t* data, std::size_t size, uint64_t* number,
                      std::vector<HistoryEntry>* entries);

}  // namespace pellmoor
