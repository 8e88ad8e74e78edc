#pragma once
// Shared by the deep-scan fuzz targets: an application-data folder of their
// own, and a carving engine whose in-memory store is started afresh now and
// then so that it does not grow without end over millions of runs.

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "carving/file_type_recovery.h"
#include "platform/codepage.h"

namespace pellmoor::fuzz {

class FuzzCarver {
 public:
  FuzzCarver() {
    char folder[] = "/tmp/pellmoor-fuzz-XXXXXX";
    if (mkdtemp(folder)) {
      folder_ = folder;
      ::setenv("XDG_DATA_HOME", folder, 1);
    }
    // What it finds stays in memory: no scan log is written.
    engine_.KeepResultsInMemory();
  }
  ~FuzzCarver() {
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  // The engine, with a fresh store every few thousand runs. It carves from
  // the reader each call is given; its own image is a placeholder.
  CFileTypeRecovery& Engine() {
    if (runs_++ % kRunsPerLog == 0) {
      const std::string placeholder = folder_ + "/area.img";
      std::ofstream(placeholder, std::ios::binary) << std::string(512, '\0');
      engine_.OpenImageForCarving(512, u"File_Type_fuzz", 0, Utf8ToUtf16(placeholder));
    }
    return engine_;
  }

 private:
  static constexpr uint64_t kRunsPerLog = 4096;
  std::string folder_;
  uint64_t runs_ = 0;
  CFileTypeRecovery engine_;
};

}  // namespace pellmoor::fuzz
