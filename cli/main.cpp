/*
 * Hands the arguments to RunCli and returns its result as the exit status.
 */
#include "cli/cli_app.h"

int main(int argc, char** argv) { return pellmoor::cli::RunCli(argc, argv); }
