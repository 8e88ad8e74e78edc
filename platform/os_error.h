#pragma once
// Status numbers shared by every engine and storage call. They keep the values
// of the Windows error codes so that a status means the same everywhere
// (stored results, messages, callbacks), whatever errno produced it.

namespace pellmoor {

enum OsError : int {
  kErrorSuccess = 0,
  kErrorFileNotFound = 2,
  kErrorPathNotFound = 3,
  kErrorTooManyOpenFiles = 4,
  kErrorAccessDenied = 5,
  kErrorInvalidHandle = 6,
  kErrorNotEnoughMemory = 8,
  kErrorWriteProtect = 19,
  kErrorNotReady = 21,
  kErrorSeek = 25,
  kErrorWriteFault = 29,
  kErrorReadFault = 30,
  kErrorSharingViolation = 32,
  kErrorHandleEof = 38,
  kErrorNotSupported = 50,
  kErrorFileExists = 80,
  kErrorInvalidParameter = 87,
  kErrorBrokenPipe = 109,
  kErrorDiskFull = 112,
  kErrorInsufficientBuffer = 122,
  kErrorInvalidName = 123,
  kErrorDirNotEmpty = 145,
  kErrorBusy = 170,
  kErrorAlreadyExists = 183,
  kErrorFilenameTooLong = 206,
  kErrorFileTooLarge = 223,
  kErrorIoDevice = 1117,
  kErrorFileCorrupt = 1392,
  kErrorTimeout = 1460,
};

// Returned by every long operation whose progress callback asked it to stop:
// the answer every progress window gives when the user cancels.
inline constexpr int kStatusCancelled = -9527;

// The status for an errno value (one table, shared by every caller).
int ErrorFromErrno(int errnoValue);

// The status for the current errno.
int LastOsError();

// US-English text of a status, for display ("Access is denied.").
const char* ErrorMessage(int status);

}  // namespace pellmoor
