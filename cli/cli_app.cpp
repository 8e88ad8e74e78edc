#include "cli/cli_app.h"

#include <CLI/CLI.hpp>

namespace pellmoor::cli {

int RunCli(int argc, char** argv) {
  CLI::App app{"pellmoor: finds lost files on disks, partitions and disk images"};
  app.require_subcommand(1);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;
  }
  return 0;
}

}  // namespace pellmoor::cli
