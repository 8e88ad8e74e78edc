#pragma once
// What an engine operation may return. Every IFileRecoveryParse operation
// answers with one of these and nothing else:
//   kErrorSuccess (0);
//   a Windows error number of OsError (platform/os_error.h), positive;
//   kStatusCancelled, or whatever other non-zero answer a progress callback
//   gave, passed on unchanged.
// Codes private to one file system's readers (NTFS's "no FILE signature",
// "attribute not found", "no resident data") never leave its engine: each
// engine maps them at its interface.
//
// Three operations keep a fixed non-zero answer of the interface; their
// meanings are named here, so that no bare 1 stands for success.

#include "platform/os_error.h"

namespace pellmoor {

// ListByType (and the result store's ListByExtension): the whole scan log was
// read; kListLogUnreadable when there is no log to read.
inline constexpr int kListReadToEnd = 1;
inline constexpr int kListLogUnreadable = 0;

// NextFreeRange always answers this; a run of 0 sectors means no more free space.
inline constexpr int kFreeRangeAnswered = 1;

}  // namespace pellmoor
