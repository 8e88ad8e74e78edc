/*
 * Option sets filled by the command-line parser, and one runner for each subcommand; the source
 * options come from source_args.h.
 */
#pragma once

#include <string>
#include <vector>

#include "cli/source_args.h"

namespace pellmoor::cli {

struct ScanOptions {
  bool deep = false;
  bool restart = false;
  // Holds the --types text exactly as typed.
  std::string types;
  bool json = false;
};

struct RecoverOptions {
  std::string outputFolder;
  bool deep = false;
  bool restart = false;
  std::string types;
  bool tree = false;
};

// Each returns the exit status: 0 success, 1 failure (message on stderr).
int RunDisksCommand(const std::vector<std::string>& attach, bool json);
int RunImageCommand(const SourceOptions& source, const std::string& outputPath);
int RunScanCommand(const SourceOptions& source, const ScanOptions& options);
int RunRecoverCommand(const SourceOptions& source, const RecoverOptions& options);

}  // namespace pellmoor::cli
