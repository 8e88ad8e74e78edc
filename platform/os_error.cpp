/*
 * Turns errno values into statuses that keep Windows error numbers, and statuses into display
 * text, each through one constant table searched front to back. LastOsError reads errno when it is
 * called, so it must run right after the failing call, before anything else can change errno.
 * ErrorMessage has an entry for every OsError value and for kStatusCancelled.
 */
#include "platform/os_error.h"

#include <cerrno>

namespace pellmoor {

namespace {

// Several errno values share one status: EMFILE and ENFILE both become kErrorTooManyOpenFiles.
struct ErrnoMapping {
  int errnoValue;
  int status;
};

// Each errno appears once, so order does not matter. The mapping loses detail: ENOSPC, EDQUOT and
// EFBIG all become kErrorDiskFull, and EISDIR becomes kErrorAccessDenied.
constexpr ErrnoMapping kErrnoTable[] = {
    {ENOENT, kErrorFileNotFound},     {ENOTDIR, kErrorPathNotFound},
    {EMFILE, kErrorTooManyOpenFiles}, {ENFILE, kErrorTooManyOpenFiles},
    {EACCES, kErrorAccessDenied},     {EPERM, kErrorAccessDenied},
    {EBADF, kErrorInvalidHandle},     {ENOMEM, kErrorNotEnoughMemory},
    {EROFS, kErrorWriteProtect},      {ENXIO, kErrorNotReady},
    {ENODEV, kErrorNotReady},         {ENOMEDIUM, kErrorNotReady},
    {ESPIPE, kErrorSeek},             {EIO, kErrorReadFault},
    {ETXTBSY, kErrorSharingViolation},{EOPNOTSUPP, kErrorNotSupported},
    {ENOTTY, kErrorNotSupported},     {EEXIST, kErrorAlreadyExists},
    {EINVAL, kErrorInvalidParameter}, {EFAULT, kErrorInvalidParameter},
    {EISDIR, kErrorAccessDenied},     {EPIPE, kErrorBrokenPipe},
    {ENOSPC, kErrorDiskFull},         {EDQUOT, kErrorDiskFull},
    {EFBIG, kErrorDiskFull},          {ERANGE, kErrorInsufficientBuffer},
    {EILSEQ, kErrorInvalidName},      {ENOTEMPTY, kErrorDirNotEmpty},
    {EBUSY, kErrorBusy},              {ENAMETOOLONG, kErrorFilenameTooLong},
};

// Pairs a status with the text that ErrorMessage returns for it.
struct MessageEntry {
  int status;
  const char* text;
};

constexpr MessageEntry kMessages[] = {
    {kErrorSuccess, "The operation completed successfully."},
    {kErrorFileNotFound, "The system cannot find the file specified."},
    {kErrorPathNotFound, "The system cannot find the path specified."},
    {kErrorTooManyOpenFiles, "The system cannot open the file."},
    {kErrorAccessDenied, "Access is denied."},
    {kErrorInvalidHandle, "The handle is invalid."},
    {kErrorNotEnoughMemory, "Not enough memory resources are available to process this command."},
    {kErrorWriteProtect, "The media is write protected."},
    {kErrorNotReady, "The device is not ready."},
    {kErrorSeek, "The drive cannot locate a specific area or track on the disk."},
    {kErrorWriteFault, "The system cannot write to the specified device."},
    {kErrorReadFault, "The system cannot read from the specified device."},
    {kErrorSharingViolation, "The process cannot access the file because it is being used by another process."},
    {kErrorHandleEof, "Reached the end of the file."},
    {kErrorNotSupported, "The request is not supported."},
    {kErrorFileExists, "The file exists."},
    {kErrorInvalidParameter, "The parameter is incorrect."},
    {kErrorBrokenPipe, "The pipe has been ended."},
    {kErrorDiskFull, "There is not enough space on the disk."},
    {kErrorInsufficientBuffer, "The data area passed to a system call is too small."},
    {kErrorInvalidName, "The filename, directory name, or volume label syntax is incorrect."},
    {kErrorDirNotEmpty, "The directory is not empty."},
    {kErrorBusy, "The requested resource is in use."},
    {kErrorAlreadyExists, "Cannot create a file when that file already exists."},
    {kErrorFilenameTooLong, "The filename or extension is too long."},
    {kErrorFileTooLarge, "The file size exceeds the limit allowed and cannot be saved."},
    {kErrorIoDevice, "The request could not be performed because of an I/O device error."},
    {kErrorFileCorrupt, "The file or directory is corrupted and unreadable."},
    {kErrorTimeout, "This operation returned because the timeout period expired."},
    {kStatusCancelled, "The operation was cancelled."},
};

}  // namespace

int ErrorFromErrno(int errnoValue) {
  // An errno of 0 means success, so LastOsError after a call that left errno at 0 reports no
  // error.
  if (errnoValue == 0) return kErrorSuccess;
  for (const auto& m : kErrnoTable)
    if (m.errnoValue == errnoValue) return m.status;
  // An errno absent from the table, ETIMEDOUT for example, is reported as kErrorIoDevice, never as
  // kErrorTimeout.
  return kErrorIoDevice;
}

int LastOsError() { return ErrorFromErrno(errno); }

const char* ErrorMessage(int status) {
  for (const auto& m : kMessages)
    if (m.status == status) return m.text;
  // Any status without an entry gets this generic text.
  return "An unexpected error occurred.";
}

}  // namespace pellmoor
