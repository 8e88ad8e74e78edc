/*
 * Implements the shared test helpers. These locate the helper programs, build a PreviewTools set
 * for a test folder, generate office samples once with a Python script, write executable scripts,
 * check processes and read PNG sizes. Process state is read from /proc. The waits poll every 10 ms
 * for at most 2000 tries, about 20 seconds.
 */
#include "preview_fixture.h"

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

namespace pellmoor::test {

std::string HelperFolder() { return PELLMOOR_HELPER_DIR; }

PreviewTools ToolsFor(const std::filesystem::path& scanLog) {
  PreviewTools tools;
  tools.programFolder = HelperFolder();
  // The scan log folder is given with a trailing slash.
  tools.scanLogFolder = scanLog.string() + "/";
  return tools;
}

const std::filesystem::path& OfficeSamples() {
  // The static folder lives for the whole test program, so the returned reference stays valid.
  // Because folder is set before the script runs, a failed run leaves path empty and is never
  // retried.
  static std::unique_ptr<TempDir> folder;
  static std::filesystem::path path;
  if (!folder && HaveTool("python3")) {
    folder = std::make_unique<TempDir>();
    const std::string script = (SourceDir() / "tests/preview/make_office_samples.py").string();
    if (RunCommand("python3 '" + script + "' '" + folder->path().string() + "'") == 0)
      path = folder->path();
  }
  return path;
}

void WriteScript(const std::filesystem::path& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  // Mode 0755 makes the file executable, and its #! line has sh run it.
  chmod(path.c_str(), 0755);
}

bool ProcessRunning(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The command name in parentheses may itself hold spaces or parentheses, so the last ')' is
  // searched for; the state letter comes one space after it.
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size()) return false;
  const char state = line[close + 2];
  // Zombie (Z) and dead (X) entries count as ended, because a killed child that is not yet reaped
  // still has an entry.
  return state != 'Z' && state != 'X';
}

// The waits are generous: on a machine busy with a build a started shell can
// take seconds to write its id, and an ended one seconds to be reaped.
bool ProcessEnds(pid_t pid) {
  if (pid <= 0) return false;  // no id was written
  // 2000 tries of 10 ms each allow about 20 seconds.
  for (int i = 0; i < 2000; ++i) {
    if (!ProcessRunning(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

pid_t WaitForPidFile(const std::filesystem::path& path) {
  for (int i = 0; i < 2000; ++i) {
    std::ifstream in(path);
    pid_t pid = 0;
    // A file that is missing, empty or holds no positive number yields no id and is read again.
    if (in >> pid && pid > 0) return pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

bool PngSize(const std::filesystem::path& path, uint32_t* width, uint32_t* height) {
  const std::vector<uint8_t> head = ReadFileHead(path, 24);
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (head.size() < 24 || !std::equal(kSignature, kSignature + 8, head.begin())) return false;
  // Width and height are the big-endian 32-bit values at offsets 16 and 20, inside the IHDR chunk
  // that follows the 8-byte signature.
  auto be32 = [&](std::size_t at) {
    return (uint32_t(head[at]) << 24) | (uint32_t(head[at + 1]) << 16) | (uint32_t(head[at + 2]) << 8) |
           head[at + 3];
  };
  *width = be32(16);
  *height = be32(20);
  return true;
}

}  // namespace pellmoor::test
