#pragma once

#include <string>

#include "cli/source_spec.h"

namespace pellmoor::cli {

struct ScanOptions {
  bool deep = false;
  std::string types;
  bool json = false;
};

// Each returns the exit status: 0 success, 1 failure (message on stderr).
int RunImageCommand(const SourceOptions& source, const std::string& outputPath);
int RunScanCommand(const SourceOptions& source, const ScanOptions& options);

}  // namespace pellmoor::cli
