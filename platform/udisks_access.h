#pragma once
// Reading a disk the user may not open, through UDisks2: the service on the
// system bus opens the block device read-only for a caller that polkit allows
// (asking for a password through the desktop's agent when the policy says so)
// and hands over the descriptor. The descriptor is kept for the life of the
// process, and OpenSourceReadOnly answers a denied open of that path with a
// copy of it, so every reader above sees an ordinary handle.
//
// The bus is the one in $DBUS_SYSTEM_BUS_ADDRESS, or the system bus.

#include <string>

#include "platform/os_file.h"

namespace pellmoor {

// Asks UDisks2 for a read-only descriptor of the block device at that path
// and keeps it. Returns
//   kErrorSuccess        a descriptor is kept (or was already),
//   kErrorAccessDenied   polkit refused, or the user cancelled the password,
//   kErrorNotSupported   no UDisks2 on the bus, or it does not know the path.
// Blocks while the user answers the password prompt.
int AskUdisksToReadDevice(const std::string& devicePath);

// A new read-only handle of a kept descriptor (the caller closes it), or
// kErrorAccessDenied when none is kept for that path.
int OpenKeptDescriptor(const std::string& devicePath, OsHandle* handle);

// True when a descriptor of that path is kept.
bool HasKeptDescriptor(const std::string& devicePath);

}  // namespace pellmoor
