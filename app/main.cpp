/*
 * Entry point: passes the arguments to RunDesktopProgram and returns its result.
 */
#include "app/startup.h"

int main(int argc, char** argv) { return pellmoor::app::RunDesktopProgram(argc, argv); }
