#pragma once
// Asking the system for a disk the user may not open, from the window: the
// question to UDisks2 (and the polkit password prompt it may bring up) runs
// off the window's thread, so that the window keeps painting meanwhile.

#include <string>

namespace pellmoor::app {

// AskUdisksToReadDevice's answer for the disk at that path.
int AskToReadDisk(const std::string& devicePath);

}  // namespace pellmoor::app
