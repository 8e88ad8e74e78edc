#pragma once
// Shared helpers of the test programs: temporary folders, running tools.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pellmoor::test {

// A fresh folder below the system's temporary folder, removed at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Runs a shell command; returns its exit status. Output is captured in *output when given.
int RunCommand(const std::string& command, std::string* output = nullptr);

// True when the program is on PATH (or under /sbin, /usr/sbin).
bool HaveTool(const std::string& name);

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);
// The first `bytes` bytes (fewer when the file is shorter).
std::vector<uint8_t> ReadFileHead(const std::filesystem::path& path, std::size_t bytes);
void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// sha256 of a file as hex, through sha256sum.
std::string Sha256Of(const std::filesystem::path& path);

// Decompresses /usr/share/forensics-samples/fs.<name>.xz into dir; empty path
// when the package is not installed.
std::filesystem::path ForensicsSample(const std::string& name, const std::filesystem::path& dir);

// The fixtures of one scripts/make-fixtures.sh mode, made once per version of
// the script (and FIXTURE_SEED) and kept beside the test program, so that the
// test processes CTest starts share one set. Empty when the script failed;
// *skipReason (when given) then holds its output, and *skipped whether it
// asked to be skipped (status 77: a tool is missing).
std::filesystem::path CachedFixtures(const std::string& mode, std::string* skipReason = nullptr,
                                     bool* skipped = nullptr);

// Path of the source tree and of the built command-line program.
std::filesystem::path SourceDir();
std::filesystem::path CliPath();

}  // namespace pellmoor::test

namespace pellmoor::test {

// Real file systems made by the real tools into an image file of sizeMiB.
// Each returns false (and the test should skip) when the tool is missing.
bool MakeFatImage(const std::filesystem::path& image, int sizeMiB, int fatBits,
                  int sectorsPerCluster = 0);
bool MakeNtfsImage(const std::filesystem::path& image, int sizeMiB);
bool MakeExtImage(const std::filesystem::path& image, int sizeMiB, const std::string& type);

}  // namespace pellmoor::test
