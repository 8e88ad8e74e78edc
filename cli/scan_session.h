#pragma once
// The command line's side of a scan session: the source from its arguments,
// the session's reports on stderr, then the type listing.

#include <memory>
#include <string>

#include "cli/source_args.h"
#include "engine/recovery_engine.h"
#include "recovery/scan_session.h"

namespace pellmoor::cli {

struct ScanSession {
  ResolvedSource source;
  // The command line offers no reopening of a quick scan, so its history
  // folder (the scan log) goes when the command is done. A deep scan's stays:
  // the next deep scan of the same source goes on from it.
  pellmoor::ScanSession scan;
  IFileRecoveryParse* engine = nullptr;  // the session's
  bool cancelled = false;  // Ctrl-C during the scan: what was found is kept
};

struct ScanRequest {
  bool deep = false;
  bool restart = false;  // a deep scan starts afresh instead of going on from a saved one
};

// Resolves, creates the engine and scans with progress on stderr. Returns 0,
// or 1 with a one-line message in *error.
int RunScanSession(const SourceOptions& options, const ScanRequest& request,
                   ScanSession* session, std::string* error);

// Every file the scan found that matches the type patterns ("*.jpg|*.png",
// ".other"; all types when patterns is empty), handed to the visitor one at
// a time with its folder path, without holding the listing. 0, or 1 with a
// message.
int VisitFoundFiles(ScanSession& session, const std::string& patterns, ListedEntryVisitor& visitor,
                    std::string* error);

}  // namespace pellmoor::cli
