/*
 * Runs the recover command. It runs or resumes a scan, creates the output folder, and then hands
 * each found entry to the engine's Recover. With --tree it walks the scanned tree from its root;
 * otherwise it visits the type-filtered listing into category folders. The engine reports finished
 * files through OnRecoverMessage, and RecoveryTally decides which reports are printed and counted.
 * The closing line measures written and failed files against the larger of the listed total and
 * the processed count.
 */
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

#include "engine/text_format.h"
#include "cli/commands.h"
#include "cli/entry_format.h"
#include "cli/progress.h"
#include "cli/scan_session.h"
#include "engine/recovery_path.h"
#include "engine/recovery_tally.h"
#include "engine/safe_name.h"
#include "platform/codepage.h"
#include "platform/os_error.h"

namespace pellmoor::cli {

namespace {

namespace fs = std::filesystem;

// What the engines report while they write: one line per finished file.
struct RecoveryReport {
  // Output paths are printed relative to this root.
  fs::path outputRoot;
  RecoveryTally tally;
};

std::string Shown(const RecoveryReport& report, const std::u16string& path) {
  const fs::path relative = fs::path(Utf16ToUtf8(path)).lexically_relative(report.outputRoot);
  // lexically_relative gives an empty path when no relative form exists; the full path is shown
  // then.
  return relative.empty() ? Utf16ToUtf8(path) : relative.string();
}

void ReportFile(RecoveryReport& report, const std::u16string& path, int status) {
  // The tally filters each report, and a false result leaves it unprinted.
  if (!report.tally.FileDone(path, status)) return;
  if (status == kErrorSuccess)
    std::printf("recovered  %s\n", Shown(report, path).c_str());
  else
    std::printf("failed     %s: %s\n", Shown(report, path).c_str(), ErrorMessage(status));
  std::fflush(stdout);
}

int OnRecoverMessage(void* context, int percent, int, int status, const char16_t* outputPath) {
  auto* report = static_cast<RecoveryReport*>(context);
  // Only messages that mark the end of a file are reported; progress messages just pass through.
  if (MessageEndsFile(percent, status, outputPath))
    ReportFile(*report, std::u16string(outputPath, Utf16Length(outputPath)), status);
  // Every message also checks for an interrupt, so a cancel reaches the engine at its next
  // callback.
  return InterruptRequested() ? kStatusCancelled : 0;
}

// The separator count of the output root becomes the depth base handed to Recover; a trailing
// separator is not counted.
int DepthBase(const fs::path& folder) {
  int32_t separators = 0;
  CountPathSeparators(Utf8ToUtf16(folder.string()), &separators);
  return separators;
}

// Recover one entry; the engine tells the end of each file through the callback.
int RecoverOne(IFileRecoveryParse& engine, RecoveryReport& report, const FileEntryRecord& entry,
               const fs::path& target, int depthBase) {
  const std::u16string path = Utf8ToUtf16(target.string());
  report.tally.BeginEntry();
  const int status = engine.Recover(&entry, path.c_str(), depthBase);
  // The status returned here is reported only when the tally says this entry is still to be
  // counted after Recover returns.
  if (report.tally.EntryStillToCount(entry, status)) ReportFile(report, path, status);
  return status;
}

}  // namespace

int RunRecoverCommand(const SourceOptions& source, const RecoverOptions& options) {
  ScanSession session;
  std::string error;
  // The deep and restart flags make up the scan options of the session; its error text is printed
  // on failure.
  if (RunScanSession(source, {options.deep, options.restart}, &session, &error) != 0) {
    std::fprintf(stderr, "pellmoor: %s\n", error.c_str());
    return 1;
  }
  std::error_code ec;
  const fs::path root = fs::absolute(options.outputFolder, ec);
  // Folders that already exist are fine; if either step leaves an error, the command stops.
  fs::create_directories(root, ec);
  if (ec) {
    std::fprintf(stderr, "pellmoor: cannot create %s: %s\n", root.c_str(), ec.message().c_str());
    return 1;
  }
  RecoveryReport report;
  report.outputRoot = root;
  IFileRecoveryParse& engine = *session.engine;
  // Recovery messages go to OnRecoverMessage, with the report as their context.
  engine.SetScanCallbacks(nullptr, OnRecoverMessage, &report, 100);
  const int depthBase = DepthBase(root);

  std::vector<FileEntryRecord> entries;
  uint32_t total = 0;
  bool cancelled = false;
  if (options.tree) {
    // The scanned tree from its root: folders re-created by the engine with
    // everything the scan found below them.
    if (engine.ListFolder(nullptr, 0, &entries) != kErrorSuccess) {
      std::fprintf(stderr, "pellmoor: cannot read the scan log of %s\n", session.source.description.c_str());
      return 1;
    }
    // A failed count leaves total at 0; the tally's processed count raises it at the end.
    uint32_t files = 0;
    if (engine.CountFiles(nullptr, 0, &files) == kErrorSuccess) total = files;
    // Root files of one name are kept both, as the engine keeps them in folders.
    std::set<std::string> rootFiles;
    for (const auto& entry : entries) {
      // Carved files have no folder of their own on the disk: they share one.
      const fs::path parent = entry.sourceKind == kSourceCarving ? root / CarvedFolderOf(entry) : root;
      const std::string name = MakeSafeFileName(RecordName(entry));
      const fs::path target =
          parent / (entry.isFolder ? name : FirstFreeName(name, [&](const std::string& candidate) {
            return !rootFiles.insert((parent / candidate).string()).second;
          }));
      // A cancel stops the walk, and files already written stay.
      if (RecoverOne(engine, report, entry, target, depthBase) == kStatusCancelled) {
        cancelled = true;
        break;
      }
    }
  } else {
    // Each file is recovered as the listing hands it over; after a cancel
    // the rest are only counted, for the total.
    struct RecoverEach final : ListedEntryVisitor {
      IFileRecoveryParse& engine;
      RecoveryReport& report;
      const std::string root;
      const int depthBase;
      uint32_t listed = 0;
      bool cancelled = false;
      RecoverEach(IFileRecoveryParse& e, RecoveryReport& r, std::string folder, int base)
          : engine(e), report(r), root(std::move(folder)), depthBase(base) {}
      int Visit(const FileEntryRecord& entry, std::string_view) override {
        ++listed;
        // After a cancel, Visit still counts entries and returns 0, so the listing runs to its end
        // and listed holds the full total.
        if (!cancelled)
          cancelled = RecoverOne(engine, report, entry, CategoryRecoveryPath(root, RecordName(entry)), depthBase) ==
                      kStatusCancelled;
        return 0;
      }
    } recoverEach(engine, report, root.string(), depthBase);
    if (VisitFoundFiles(session, options.types, recoverEach, &error) != 0) {
      std::fprintf(stderr, "pellmoor: %s\n", error.c_str());
      return 1;
    }
    total = recoverEach.listed;
    cancelled = recoverEach.cancelled;
  }
  const RecoveryTally& tally = report.tally;
  // Taking the larger keeps the total from falling below the number of files the tally processed.
  total = std::max(total, tally.processed());
  std::printf("recovered %u of %u files, %u failed\n", tally.written(), total, tally.failed());
  if (cancelled) std::fprintf(stderr, "pellmoor: recovery cancelled\n");
  // The exit status is 1 when any file failed or the run was cancelled.
  return tally.failed() || cancelled ? 1 : 0;
}

}  // namespace pellmoor::cli
