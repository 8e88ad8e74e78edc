/*
 * Runs a fake UDisks2 service for tests as a python3 child process on a private D-Bus bus. The
 * constructor passes device mappings, denied paths and the writable flag as arguments, and waits
 * for the child to write its bus address. It then points DBUS_SYSTEM_BUS_ADDRESS at that address;
 * the destructor restores the variable and stops the child. Calls reads the log the script writes.
 * Helpers also make a file without permissions and drop root's file-read capabilities for a scope.
 */
#include "support/fake_udisks.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace pellmoor::test {

namespace {

// Reads or sets the calling thread's capabilities with raw capget/capset. Version 3 uses two data
// structs, and pid 0 in the header means the caller.
bool Capabilities(__user_cap_data_struct (&data)[2], bool set) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

// Both capability numbers are below 32, so their bits live in data[0].
constexpr unsigned kFileReadCaps = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

}  // namespace

bool FakeUdisks::Available() {
  return HaveTool("dbus-daemon") &&
         RunCommand("/usr/bin/python3 -c 'import dbus, dbus.mainloop.glib, gi.repository.GLib' 2>/dev/null") == 0;
}

FakeUdisks::FakeUdisks(const FakeUdisksSetup& setup) {
  const std::string addressFile = (dir_ / "address").string();
  const std::string script = (SourceDir() / "tests/support/fake_udisks.py").string();
  std::vector<std::string> arguments = {"/usr/bin/python3", script, "--address-file", addressFile,
                                        "--log", (dir_ / "calls.log").string()};
  for (const auto& [device, backing] : setup.devices) {
    arguments.push_back("--device");
    arguments.push_back(device + "=" + backing);
  }
  for (const auto& device : setup.denied) {
    arguments.push_back("--deny");
    arguments.push_back(device);
  }
  if (setup.writable) arguments.push_back("--writable");
  std::vector<char*> argv;
  // execv wants non-const char*, so the pointers come from the strings' data(). They stay valid
  // because arguments is not changed afterwards.
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_ = ::fork();
  // If execv fails, the child leaves with 127 through _exit, which skips the parent's copied
  // destructors and atexit handlers.
  if (pid_ == 0) {
    ::execv("/usr/bin/python3", argv.data());
    ::_exit(127);
  }
  // After a failed fork no address is read, so running() reports false.
  if (pid_ < 0) return;
  // Ready once the address file appears (the name is owned by then).
  for (int attempt = 0; attempt < 500; ++attempt) {
    std::ifstream in(addressFile);
    if (in && std::getline(in, address_) && !address_.empty()) break;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (address_.empty()) return;
  if (const char* previous = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) {
    hadPreviousAddress_ = true;
    previousAddress_ = previous;
  }
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
}

FakeUdisks::~FakeUdisks() {
  if (hadPreviousAddress_)
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", previousAddress_.c_str(), 1);
  else
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

std::vector<std::string> FakeUdisks::Calls() const {
  std::vector<std::string> calls;
  std::ifstream in(dir_ / "calls.log");
  for (std::string line; std::getline(in, line);) calls.push_back(line);
  return calls;
}

std::filesystem::path MakeUnreadableFile(const std::filesystem::path& path, uint64_t bytes) {
  // Creates or empties the file, then resize_file extends it with zeros to the given size.
  std::ofstream(path).flush();
  std::filesystem::resize_file(path, bytes);
  ::chmod(path.c_str(), 0);
  return path;
}

ScopedNoFileReadOverride::ScopedNoFileReadOverride() {
  // Only root's capabilities are changed; for others dropped_ stays false and the destructor does
  // nothing.
  if (::geteuid() != 0) return;
  __user_cap_data_struct data[2] = {};
  if (!Capabilities(data, false)) return;
  // Only the effective bits are cleared. They remain permitted, so the destructor can raise them
  // again.
  data[0].effective &= ~kFileReadCaps;
  dropped_ = Capabilities(data, true);
}

ScopedNoFileReadOverride::~ScopedNoFileReadOverride() {
  if (!dropped_) return;
  __user_cap_data_struct data[2] = {};
  if (!Capabilities(data, false)) return;
  // Raises the bits again only where they are still permitted.
  data[0].effective |= kFileReadCaps & data[0].permitted;
  Capabilities(data, true);
}

}  // namespace pellmoor::test
