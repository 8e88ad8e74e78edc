#pragma once

namespace pellmoor::cli {

// Parses the command line and runs the command; returns the exit status
// (0 success, 1 failure, 2 usage error).
int RunCli(int argc, char** argv);

}  // namespace pellmoor::cli
