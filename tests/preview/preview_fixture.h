#pragma once
// Shared pieces of the preview tests: the built helper programs, the sample
// originals, office packages made by make_office_samples.py, stand-in
// programs and process checks.

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "preview/document_view.h"
#include "support/test_support.h"

namespace pellmoor::test {

// Originals of the forensics-samples-files package.
inline const std::filesystem::path kSampleFiles = "/usr/share/forensics-samples/original-files";

// The folder where the build put Player, Player1, tool and Extract.
std::string HelperFolder();

// Tools for a converter: the built helpers, and the given folder as ScanLog.
PreviewTools ToolsFor(const std::filesystem::path& scanLog);

// Office packages and archives made once per test program; empty path when
// python3 is missing.
const std::filesystem::path& OfficeSamples();

// Writes an executable shell script (a stand-in for a program).
void WriteScript(const std::filesystem::path& path, const std::string& body);

// True while the process exists and is not a zombie.
bool ProcessRunning(pid_t pid);

// True when the process is gone within a few seconds (a signal takes effect
// a moment after kill returns).
bool ProcessEnds(pid_t pid);

// Reads a process id that a stand-in wrote, waiting up to a few seconds for it.
pid_t WaitForPidFile(const std::filesystem::path& path);

// Width and height of a PNG from its header; false when it is no PNG.
bool PngSize(const std::filesystem::path& path, uint32_t* width, uint32_t* height);

}  // namespace pellmoor::test
