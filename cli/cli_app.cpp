/*
 * Builds the command line with CLI11 and parses it into locals, then dispatches to one command
 * runner. There are four subcommands, and three of them share the source options. Exactly one
 * source form must be given, and usage errors from either the parser or that check exit with 2.
 * The disks command returns before the source check and before the interrupt handler is installed.
 * The other commands first get the UDisks choice and the interrupt handler.
 */
#include "cli/cli_app.h"

#include <CLI/CLI.hpp>

#include "cli/commands.h"
#include "cli/progress.h"

namespace pellmoor::cli {

namespace {

// The SOURCE forms shared by every command that reads a disk or an image.
void AddSourceOptions(CLI::App* command, SourceOptions* source) {
  // allow_extra_args(false) lets one --attach take only the value right after it, so a following
  // SOURCE positional is not taken as another image.
  command->add_option("--attach", source->attach,
                      "attach an image file of a whole disk first (as `pellmoor disks --attach`)")
      ->allow_extra_args(false);
  command->add_option("SOURCE", source->path,
                      "image file or block device (/dev/sdX, /dev/sdXN)");
  command->add_option("--partition", source->partition,
                      "treat the image as a whole disk and use its N-th partition (1-based)")
      ->check(CLI::PositiveNumber);
  // --start and --count are tied to this option through needs(disk); given without --disk, they
  // make CLI11 throw a ParseError.
  auto* disk = command->add_option("--disk", source->disk, "disk number of the disk table")
                   ->check(CLI::NonNegativeNumber);
  command->add_option("--start", source->start, "first sector of the area (with --disk)")->needs(disk);
  command->add_option("--count", source->count, "sectors of the area (with --disk)")->needs(disk);
}

bool SourceGiven(const SourceOptions& source) {
  // True when exactly one of a path and a disk number is set; both, or neither, fail. A negative
  // disk number counts as no --disk.
  return !source.path.empty() != (source.disk >= 0);
}

}  // namespace

int RunCli(int argc, char** argv) {
  CLI::App app{"pellmoor: finds lost files on disks, partitions and disk images"};
  // require_subcommand(1) turns a run with no subcommand into a parse error.
  app.require_subcommand(1);

  SourceOptions source;
  std::string outputPath;
  ScanOptions scan;

  std::vector<std::string> attach;
  bool disksJson = false;
  auto* disks = app.add_subcommand("disks", "list disks, partitions and unpartitioned space");
  disks->add_option("--attach", attach, "list an image file of a whole disk as a disk of its own")
      ->allow_extra_args(false);
  disks->add_flag("--json", disksJson, "print one JSON array");

  auto* image = app.add_subcommand("image", "copy a disk, partition or image into an image file");
  AddSourceOptions(image, &source);
  image->add_option("--out", outputPath, "the image file to write")->required();

  auto* scanCommand = app.add_subcommand("scan", "scan for lost files and list them");
  AddSourceOptions(scanCommand, &source);
  scanCommand->add_flag("--deep", scan.deep, "deep scan (formatted or lost volumes); goes on from a saved one");
  scanCommand->add_flag("--restart", scan.restart, "start the deep scan afresh instead of going on");
  scanCommand->add_option("--types", scan.types, "type patterns, e.g. \"*.jpg|*.png|.other\"");
  scanCommand->add_flag("--json", scan.json, "print one JSON array");

  RecoverOptions recover;
  auto* recoverCommand = app.add_subcommand("recover", "scan and copy the lost files out");
  AddSourceOptions(recoverCommand, &source);
  recoverCommand->add_option("--out", recover.outputFolder, "folder that receives the files")->required();
  recoverCommand->add_flag("--deep", recover.deep, "deep scan (formatted or lost volumes); goes on from a saved one");
  recoverCommand->add_flag("--restart", recover.restart, "start the deep scan afresh instead of going on");
  recoverCommand->add_option("--types", recover.types, "type patterns, e.g. \"*.jpg|*.png|.other\"");
  recoverCommand->add_flag("--tree", recover.tree, "re-create the scanned folder tree below the folder");

  bool noUdisks = false;
  // One bool is bound to all three subcommands, since only one of them is parsed per run.
  for (CLI::App* command : {image, scanCommand, recoverCommand})
    command->add_flag("--no-udisks", noUdisks,
                      "do not ask UDisks2 (and polkit) for a disk you may not open");
  app.set_version_flag("--version", std::string("pellmoor ") + PELLMOOR_VERSION);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help, the version or the error; its zero result (help or --version)
    // exits 0, and every real parse error becomes 2.
    return app.exit(e) == 0 ? 0 : 2;
  }
  if (*disks) return RunDisksCommand(attach, disksJson);
  if (!SourceGiven(source)) {
    std::fprintf(stderr, "pellmoor: name one SOURCE: an image file, a block device, or --disk N\n");
    return 2;
  }
  // UDisks is asked only when --no-udisks was not given and the process runs as a user in a
  // desktop session.
  source.askUdisks = !noUdisks && InDesktopSessionAsUser();
  InstallInterruptHandler();
  if (*image) return RunImageCommand(source, outputPath);
  if (*scanCommand) return RunScanCommand(source, scan);
  if (*recoverCommand) return RunRecoverCommand(source, recover);
  // Not reached after a successful parse, because exactly one subcommand is required; it still
  // returns the usage status.
  return 2;
}

}  // namespace pellmoor::cli
