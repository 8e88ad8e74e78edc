#pragma once
// The exFAT volumes of scripts/make-fixtures.sh (mode exfat), made once per
// version of the script and shared by the test processes.

#include <filesystem>
#include <string>

#include "tests/fs/ntfs/ntfs_test_helpers.h"

namespace pellmoor::test {

struct ExfatFixture {
  bool ready = false;
  std::string skipReason;
  std::filesystem::path dir;
};

// Skipped with the script's reason when mkfs.exfat, exfat-fuse, a loop device
// or FUSE are missing.
inline const ExfatFixture& ExfatFixtureVolumes() {
  static const ExfatFixture fixture = [] {
    ExfatFixture f;
    bool skipped = false;
    f.dir = CachedFixtures("exfat", &f.skipReason, &skipped);
    f.ready = !f.dir.empty();
    if (!f.ready && !skipped) ADD_FAILURE() << "make-fixtures.sh exfat failed: " << f.skipReason;
    return f;
  }();
  return fixture;
}

#define PELLMOOR_REQUIRE_EXFAT_FIXTURES(fixture)                          \
  const ::pellmoor::test::ExfatFixture& fixture = ::pellmoor::test::ExfatFixtureVolumes(); \
  if (!fixture.ready) GTEST_SKIP() << fixture.skipReason

}  // namespace pellmoor::test
