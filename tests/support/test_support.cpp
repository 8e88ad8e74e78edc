/*
 * Shared test helpers. They make uniquely named temporary folders, run shell commands with their
 * error output captured, read and write whole files, and build file-system images with the mkfs
 * tools. CachedFixtures builds a fixture set once per script text and seed next to the test
 * program. It works in a folder named by pid and renames that folder into place, so parallel test
 * processes share one finished set. A static object points XDG_DATA_HOME at a folder of its own
 * before main runs.
 */
#include "support/test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>

namespace pellmoor::test {

TempDir::TempDir() {
  std::random_device rd;
  // Up to 100 random names are tried; create_directory returns false when a name already exists,
  // so a clash moves on to a new name instead of sharing another test's folder.
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() /
                     ("pellmoor-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // Read-only copies made by tests must not keep the folder alive.
  RunCommand("chmod -R u+w '" + path_.string() + "' 2>/dev/null");
  // The error-code overload keeps a failed removal from throwing out of a destructor; the folder
  // is then left behind.
  std::filesystem::remove_all(path_, ec);
}

int RunCommand(const std::string& command, std::string* output) {
  // Error output joins the same pipe. With HaveTool's ">/dev/null" the shell sees "command -v x
  // >/dev/null 2>&1", so both streams are silenced.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  std::array<char, 4096> buf;
  std::string text;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) text.append(buf.data(), n);
  int status = ::pclose(pipe);
  if (output) *output = text;
  // Only a normal exit yields a status; a command ended by a signal gives -1, the same as a pipe
  // that could not be opened.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveTool(const std::string& name) {
  // /sbin and /usr/sbin are appended to PATH because the mkfs tools are often there; exit status 0
  // means the name was found.
  return RunCommand("PATH=$PATH:/sbin:/usr/sbin command -v " + name + " >/dev/null") == 0;
}

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  // One read of the whole file: an iterator over its bytes takes seconds for
  // a volume image in an unoptimised sanitizer build.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  // The stream was opened at its end, so tellg gives the file size; the gcount resize below keeps
  // only what was actually read.
  std::vector<uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

std::vector<uint8_t> ReadFileHead(const std::filesystem::path& path, std::size_t bytes) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> head(bytes);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(bytes));
  // Asking for 512 bytes of a 100-byte file gives 100 bytes; a file that cannot be opened gives an
  // empty vector.
  head.resize(static_cast<std::size_t>(in.gcount()));
  return head;
}

void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string Sha256Of(const std::filesystem::path& path) {
  std::string out;
  RunCommand("sha256sum '" + path.string() + "'", &out);
  // A normal run prints the 64 hex digits before the file name, so the first 64 characters are the
  // digest.
  return out.substr(0, 64);
}

std::filesystem::path ForensicsSample(const std::string& name, const std::filesystem::path& dir) {
  const std::filesystem::path xz = "/usr/share/forensics-samples/fs." + name + ".xz";
  if (!std::filesystem::exists(xz)) return {};
  const auto image = dir / ("fs." + name);
  // xz -dc writes the decompressed image into dir; a failing run returns an empty path, just as a
  // missing sample does.
  if (RunCommand("xz -dc '" + xz.string() + "' > '" + image.string() + "'") != 0) return {};
  return image;
}

std::filesystem::path CachedFixtures(const std::string& mode, std::string* skipReason, bool* skipped) {
  namespace fs = std::filesystem;
  const fs::path script = SourceDir() / "scripts/make-fixtures.sh";
  const auto text = ReadFileBytes(script);
  // A fixture seed from the environment makes other volumes: it is part of the key.
  const char* seed = std::getenv("FIXTURE_SEED");
  // The hash of the script's bytes plus the seed names the folder, so editing the script or
  // changing FIXTURE_SEED leads to a fresh set instead of reusing an old one.
  const std::size_t key = std::hash<std::string>{}(std::string(text.begin(), text.end()) +
                                                   (seed ? seed : ""));
  std::error_code ec;
  // Sets are kept beside the running test program, whose path comes from /proc/self/exe.
  const fs::path home = fs::read_symlink("/proc/self/exe", ec).parent_path();
  const fs::path ready = home / (mode + "-fixtures-" + std::to_string(key));
  // "done" is written only after the script succeeded, so a folder without it is never returned.
  if (fs::exists(ready / "done")) return ready;
  // Made aside and renamed into place: parallel test processes never see
  // half a set, and the first rename wins.
  const fs::path work =
      home / (mode + "-fixtures-" + std::to_string(key) + "." + std::to_string(::getpid()));
  // Clears a work folder left by an earlier process that had the same pid.
  fs::remove_all(work, ec);
  std::string output;
  const int status = RunCommand("'" + script.string() + "' " + mode + " '" + work.string() + "' 2>&1", &output);
  if (status != 0 || RunCommand("touch '" + (work / "done").string() + "'") != 0) {
    fs::remove_all(work, ec);
    if (skipReason) *skipReason = output;
    // Exit status 77 is passed back through *skipped, so the caller can skip the test rather than
    // fail it.
    if (skipped) *skipped = status == 77;
    return {};
  }
  fs::rename(work, ready, ec);
  // A failed rename, for example because another process already put its set at ready, discards
  // this copy; the check below still returns the set that won.
  if (ec) fs::remove_all(work, ec);
  return fs::exists(ready / "done") ? ready : fs::path();
}

// Both paths are macros fixed when the tests are compiled.
std::filesystem::path SourceDir() { return PELLMOOR_SOURCE_DIR; }
std::filesystem::path CliPath() { return PELLMOOR_CLI_PATH; }

}  // namespace pellmoor::test

namespace pellmoor::test {

namespace {
const std::string kSbinPath = "PATH=$PATH:/sbin:/usr/sbin ";

bool MakeEmpty(const std::filesystem::path& image, int sizeMiB) {
  // "M" means MiB, so sizeMiB 32 runs "truncate -s 32M" and gives a 33554432-byte file of zeros.
  return RunCommand("truncate -s " + std::to_string(sizeMiB) + "M '" + image.string() + "'") == 0;
}
}  // namespace

bool MakeFatImage(const std::filesystem::path& image, int sizeMiB, int fatBits,
                  int sectorsPerCluster) {
  if (!HaveTool("mkfs.vfat") || !MakeEmpty(image, sizeMiB)) return false;
  std::string command = kSbinPath + "mkfs.vfat -F " + std::to_string(fatBits);
  // A value of 0 leaves the cluster size to mkfs.vfat.
  if (sectorsPerCluster) command += " -s " + std::to_string(sectorsPerCluster);
  return RunCommand(command + " '" + image.string() + "'") == 0;
}

bool MakeNtfsImage(const std::filesystem::path& image, int sizeMiB) {
  if (!HaveTool("mkfs.ntfs") || !MakeEmpty(image, sizeMiB)) return false;
  return RunCommand(kSbinPath + "mkfs.ntfs -F -q -f '" + image.string() + "'") == 0;
}

bool MakeExtImage(const std::filesystem::path& image, int sizeMiB, const std::string& type) {
  if (!HaveTool("mke2fs") || !MakeEmpty(image, sizeMiB)) return false;
  return RunCommand(kSbinPath + "mke2fs -q -F -t " + type + " '" + image.string() + "'") == 0;
}

}  // namespace pellmoor::test

namespace pellmoor::test {
namespace {
// Every test program keeps its scan history and logs in a folder of its own,
// never in the user's application-data folder.
struct IsolatedAppData {
  // Runs during static initialisation, before main, and overwrites any inherited value, so no test
  // reads the user's own folder.
  IsolatedAppData() { ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1); }
  TempDir dir;
};
// The object lives until the program exits, and its TempDir is removed then.
const IsolatedAppData g_isolatedAppData;
}  // namespace
}  // namespace pellmoor::test
