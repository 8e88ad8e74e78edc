#pragma once
// Ending the helper processes that this program started, found by the file
// they run, never by a name that other programs may share.

#include <string>

namespace pellmoor {

// Asks every process of the current user whose executable is exactly
// `executablePath` to end (SIGTERM). Returns how many were asked.
int EndProcessesRunning(const std::string& executablePath);

}  // namespace pellmoor
