#pragma once
// A stand-in UDisks2 service (tests/support/fake_udisks.py, run by the system
// python3 where python3-dbus lives) on a private bus,
// which DBUS_SYSTEM_BUS_ADDRESS points at while it runs.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace pellmoor::test {

struct FakeUdisksSetup {
  // Device path as the program names it -> file whose descriptor is handed out.
  std::vector<std::pair<std::string, std::string>> devices;
  std::vector<std::string> denied;  // device paths whose OpenDevice polkit refuses
  bool writable = false;            // hand out read-write descriptors
};

class FakeUdisks {
 public:
  // False (and the test should skip) without dbus-daemon or python3's dbus and gi.
  static bool Available();

  explicit FakeUdisks(const FakeUdisksSetup& setup);
  ~FakeUdisks();
  FakeUdisks(const FakeUdisks&) = delete;
  FakeUdisks& operator=(const FakeUdisks&) = delete;

  bool running() const { return !address_.empty(); }
  const std::string& address() const { return address_; }
  // Every OpenDevice call so far: "OpenDevice <path> <mode> no_user_interaction=<0|1>".
  std::vector<std::string> Calls() const;

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  std::string address_;
  std::string previousAddress_;
  bool hadPreviousAddress_ = false;
};

// A path that exists but that the process (and, for root, the user nobody)
// cannot open: a file of zeros (sparse) with no permissions at all; a disk
// list shows it with the length given.
std::filesystem::path MakeUnreadableFile(const std::filesystem::path& path, uint64_t bytes = 0);

// Drops the right of root to read any file from the calling thread (and the
// threads it starts) while it lives, so that a file without permissions
// cannot be opened directly; does nothing for other users.
class ScopedNoFileReadOverride {
 public:
  ScopedNoFileReadOverride();
  ~ScopedNoFileReadOverride();
  ScopedNoFileReadOverride(const ScopedNoFileReadOverride&) = delete;
  ScopedNoFileReadOverride& operator=(const ScopedNoFileReadOverride&) = delete;

 private:
  bool dropped_ = false;
};

}  // namespace pellmoor::test
