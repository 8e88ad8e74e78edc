#pragma once
// The sectors a deep scan handed to the NTFS and FAT rebuilds, in order,
// kept in the scan's history folder. The rebuilds hold what they learn
// (former MFTs, cluster sizes, FAT layouts, folders met and entries waiting
// for a layout) in memory; a resumed scan hands them the same sectors again,
// read afresh from the source, and they reach the state they had, so that
// what they write at the end is what a scan that ran through writes.
//
// File: a 32-byte header ("PMRJ", version, sector size, area start, area
// sectors), then 9-byte steps: the kind and the absolute sector, ascending.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/os_file.h"

namespace pellmoor {

inline constexpr char16_t kRebuildJournalName[] = u"Rebuild_Sectors";
inline constexpr std::size_t kJournalHeaderBytes = 32;
inline constexpr std::size_t kJournalStepBytes = 9;

enum class RebuildStepKind : uint8_t {
  kFileRecord = 1,   // an NTFS file record
  kFolderStart = 2,  // a FAT folder start ("." then "..")
  kFolderSector = 3, // another sector of FAT directory entries
  kExfatDirectorySector = 4,  // a sector of exFAT directory entries
};
// The first and last kinds a journal may hold; any other byte is damage.
inline constexpr RebuildStepKind kFirstRebuildStepKind = RebuildStepKind::kFileRecord;
inline constexpr RebuildStepKind kLastRebuildStepKind = RebuildStepKind::kExfatDirectorySector;

struct RebuildStep {
  RebuildStepKind kind = RebuildStepKind::kFileRecord;
  uint64_t sector = 0;
};

// What a journal must have been written for: the same area, read in sectors of that size.
struct RebuildJournalArea {
  uint32_t sectorSize = 512;
  uint64_t areaStart = 0;
  uint64_t areaSectors = 0;
};

// Statuses of reading a journal.
inline constexpr int kJournalReadable = 0;
inline constexpr int kJournalMissing = 1;
inline constexpr int kJournalDamaged = 2;

std::vector<uint8_t> EncodeJournalHeader(const RebuildJournalArea& area);
bool JournalHeaderMatches(std::span<const uint8_t> bytes, const RebuildJournalArea& area);

// Decodes the whole steps at the start of bytes, in order. A step must be of
// a known kind, lie inside the area and come after *lastSector (updated; 0
// with *anyBefore false before the first step). Decoding stops before the
// first step at or past endSector (*reachedEnd set). False on a bad step.
bool DecodeJournalSteps(std::span<const uint8_t> bytes, const RebuildJournalArea& area,
                        uint64_t endSector, uint64_t* lastSector, bool* anyBefore,
                        bool* reachedEnd, std::vector<RebuildStep>* steps);

// Reads the journal at path through visit, step by step, up to the first
// step at or past endSector. *keptBytes: the bytes those steps take with the
// header. kJournalReadable, kJournalMissing, or kJournalDamaged (wrong area,
// bad header or step); a torn last step is no damage. With a null visit the
// journal is only checked.
int ReadRebuildJournal(const std::string& path, const RebuildJournalArea& area, uint64_t endSector,
                       const std::function<void(const RebuildStep&)>& visit, uint64_t* keptBytes);

// Records the steps of the scan under way: appended in memory, written at
// Flush (and whenever a good piece has gathered).
class RebuildJournalWriter {
 public:
  RebuildJournalWriter() = default;
  ~RebuildJournalWriter();
  RebuildJournalWriter(const RebuildJournalWriter&) = delete;
  RebuildJournalWriter& operator=(const RebuildJournalWriter&) = delete;

  // Opens the journal at path: keptBytes of it stay (a checked journal that
  // goes on), or with 0 it starts anew with its header. 0 or the status.
  int Open(const std::string& path, const RebuildJournalArea& area, uint64_t keptBytes);
  void Close();
  void Note(RebuildStepKind kind, uint64_t sector);
  // Writes what was noted; 0 or the status (the journal is then given up).
  int Flush();
  bool open() const { return handle_ != kInvalidHandle; }

 private:
  OsHandle handle_ = kInvalidHandle;
  uint64_t written_ = 0;
  std::vector<uint8_t> pending_;
};

}  // namespace pellmoor
