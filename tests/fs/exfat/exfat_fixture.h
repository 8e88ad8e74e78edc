#pragma once
// The exFAT volumes of scripts/make-fixtures.sh (mode exfat), made once per
// test program.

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
  static TempDir dir;
  static const ExfatFixture fixture = [] {
    ExfatFixture f;
    f.ready = MakeNtfsFixtures("exfat", dir.path(), &f.skipReason);
    f.dir = dir.path();
    return f;
  }();
  return fixture;
}

#define PELLMOOR_REQUIRE_EXFAT_FIXTURES(fixture)                          \
  const ::pellmoor::test::ExfatFixture& fixture = ::pellmoor::test::ExfatFixtureVolumes(); \
  if (!fixture.ready) GTEST_SKIP() << fixture.skipReason

}  // namespace pellmoor::test
