#include "platform/udisks_access.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/os_error.h"

namespace pellmoor {

namespace {

constexpr char kService[] = "org.freedesktop.UDisks2";
constexpr char kManagerPath[] = "/org/freedesktop/UDisks2/Manager";
constexpr char kManagerInterface[] = "org.freedesktop.UDisks2.Manager";
constexpr char kBlockInterface[] = "org.freedesktop.UDisks2.Block";
// The user may take a while to type the password into the polkit agent.
constexpr uint64_t kAnswerTimeoutUsec = 15ULL * 60 * 1000000;

struct KeptDescriptors {
  std::mutex mutex;
  std::map<std::string, int> byPath;  // read-only descriptors, never closed
};

KeptDescriptors& Kept() {
  static KeptDescriptors kept;
  return kept;
}

struct BusDeleter {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageDeleter {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using BusPtr = std::unique_ptr<sd_bus, BusDeleter>;
using MessagePtr = std::unique_ptr<sd_bus_message, MessageDeleter>;

// The error names of UDisks2 and polkit that mean "not allowed"; cancelling the
// password prompt arrives as one of them too.
bool IsRefusal(const sd_bus_error& error) {
  static constexpr const char* kRefusals[] = {
      "org.freedesktop.UDisks2.Error.NotAuthorized",
      "org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain",
      "org.freedesktop.UDisks2.Error.NotAuthorizedDismissed",
      "org.freedesktop.UDisks2.Error.Cancelled",
      "org.freedesktop.DBus.Error.AccessDenied",
      "org.freedesktop.DBus.Error.AuthFailed",
  };
  if (!error.name) return false;
  for (const char* name : kRefusals)
    if (std::strcmp(error.name, name) == 0) return true;
  return false;
}

int StatusOfCallError(const sd_bus_error& error) {
  return IsRefusal(error) ? kErrorAccessDenied : kErrorNotSupported;
}

// The block object UDisks2 keeps for the path, through ResolveDevice.
int ResolveBlockObject(sd_bus* bus, const std::string& devicePath, std::string* object) {
  sd_bus_message* raw = nullptr;
  if (sd_bus_message_new_method_call(bus, &raw, kService, kManagerPath, kManagerInterface,
                                     "ResolveDevice") < 0)
    return kErrorNotSupported;
  MessagePtr call(raw);
  if (sd_bus_message_append(call.get(), "a{sv}", 1, "path", "s", devicePath.c_str()) < 0 ||
      sd_bus_message_append(call.get(), "a{sv}", 0) < 0)
    return kErrorNotSupported;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  raw = nullptr;
  const int called = sd_bus_call(bus, call.get(), 0, &error, &raw);
  MessagePtr reply(raw);
  const int status = called < 0 ? StatusOfCallError(error) : kErrorSuccess;
  sd_bus_error_free(&error);
  if (status != kErrorSuccess) return status;
  const char* path = nullptr;
  if (sd_bus_message_enter_container(reply.get(), 'a', "o") <= 0 ||
      sd_bus_message_read(reply.get(), "o", &path) <= 0 || !path)
    return kErrorNotSupported;  // not a block device UDisks2 manages
  *object = path;
  return kErrorSuccess;
}

// OpenDevice("r") on the block object; *descriptor is our own copy of the answer.
int OpenReadOnlyThroughUdisks(sd_bus* bus, const std::string& object, int* descriptor) {
  sd_bus_message* raw = nullptr;
  if (sd_bus_message_new_method_call(bus, &raw, kService, object.c_str(), kBlockInterface,
                                     "OpenDevice") < 0)
    return kErrorNotSupported;
  MessagePtr call(raw);
  // Lets polkit ask the user for a password through the session's agent.
  sd_bus_message_set_allow_interactive_authorization(call.get(), 1);
  if (sd_bus_message_append(call.get(), "s", "r") < 0 ||
      sd_bus_message_append(call.get(), "a{sv}", 1, "auth.no_user_interaction", "b", 0) < 0)
    return kErrorNotSupported;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  raw = nullptr;
  const int called = sd_bus_call(bus, call.get(), kAnswerTimeoutUsec, &error, &raw);
  MessagePtr reply(raw);
  const int status = called < 0 ? StatusOfCallError(error) : kErrorSuccess;
  sd_bus_error_free(&error);
  if (status != kErrorSuccess) return status;
  int received = -1;
  if (sd_bus_message_read(reply.get(), "h", &received) <= 0 || received < 0) return kErrorNotSupported;
  // The message owns the received descriptor; keep a copy of our own.
  const int own = ::fcntl(received, F_DUPFD_CLOEXEC, 3);
  if (own < 0) return LastOsError();
  // A source is only ever read: a descriptor that could write is given back.
  const int flags = ::fcntl(own, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) != O_RDONLY) {
    ::close(own);
    return kErrorAccessDenied;
  }
  *descriptor = own;
  return kErrorSuccess;
}

}  // namespace

int AskUdisksToReadDevice(const std::string& devicePath) {
  if (HasKeptDescriptor(devicePath)) return kErrorSuccess;
  sd_bus* raw = nullptr;
  if (sd_bus_open_system(&raw) < 0) return kErrorNotSupported;
  BusPtr bus(raw);
  std::string object;
  if (int status = ResolveBlockObject(bus.get(), devicePath, &object)) return status;
  int descriptor = -1;
  if (int status = OpenReadOnlyThroughUdisks(bus.get(), object, &descriptor)) return status;
  auto& kept = Kept();
  std::lock_guard lock(kept.mutex);
  auto [it, inserted] = kept.byPath.emplace(devicePath, descriptor);
  if (!inserted) ::close(descriptor);  // another thread was quicker
  return kErrorSuccess;
}

int OpenKeptDescriptor(const std::string& devicePath, OsHandle* handle) {
  *handle = kInvalidHandle;
  auto& kept = Kept();
  std::lock_guard lock(kept.mutex);
  const auto it = kept.byPath.find(devicePath);
  if (it == kept.byPath.end()) return kErrorAccessDenied;
  const int copy = ::fcntl(it->second, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) return LastOsError();
  *handle = copy;
  return kErrorSuccess;
}

bool HasKeptDescriptor(const std::string& devicePath) {
  auto& kept = Kept();
  std::lock_guard lock(kept.mutex);
  return kept.byPath.count(devicePath) != 0;
}

}  // namespace pellmoor
