/*
 * Opens a zip read-only with libzip, lists its entry names and inflates single parts into strings.
 * inflatedSoFar_ grows over every Read of the same package, so the package limit holds across all
 * parts together; Read needs a successful Open first.
 */
#include "preview/zip_package.h"

#include <zip.h>

#include "platform/os_error.h"
#include "preview/preview_limits.h"

namespace pellmoor {

ZipPackage::~ZipPackage() {
  if (archive_) zip_discard(archive_);
}

int ZipPackage::Open(const std::string& path) {
  int error = 0;
  archive_ = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!archive_) return error == ZIP_ER_NOENT ? kErrorFileNotFound : kErrorInvalidParameter;
  const zip_int64_t count = zip_get_num_entries(archive_, 0);
  if (count < 0) return kErrorInvalidParameter;
  if (count > kMaxPackageEntries) return kErrorFileTooLarge;
  names_.reserve(static_cast<std::size_t>(count));
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive_, static_cast<zip_uint64_t>(i), 0);
    // An entry whose name cannot be read is kept as "", so positions still match the central
    // directory.
    names_.emplace_back(name ? name : "");
  }
  return kErrorSuccess;
}

int ZipPackage::Read(const std::string& name, std::string* data) {
  data->clear();
  if (!archive_) return kErrorInvalidHandle;
  const zip_int64_t index = zip_name_locate(archive_, name.c_str(), 0);
  if (index < 0) return kErrorFileNotFound;
  zip_stat_t stat;
  zip_stat_init(&stat);
  // The stated size is refused early; the loop below holds even when it lies.
  if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &stat) == 0 &&
      (stat.valid & ZIP_STAT_SIZE) && stat.size > kMaxPartBytes)
    return kErrorFileTooLarge;
  zip_file_t* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
  if (!file) return kErrorInvalidParameter;
  int status = kErrorSuccess;
  char piece[64 * 1024];
  for (;;) {
    const zip_int64_t got = zip_fread(file, piece, sizeof piece);
    if (got < 0) {
      status = kErrorInvalidParameter;
      break;
    }
    if (got == 0) break;
    const std::size_t n = static_cast<std::size_t>(got);
    // Checked before appending, on inflated bytes: a part already at 32 MiB less 10 KiB that gets
    // a further 64 KiB piece is refused.
    if (data->size() + n > kMaxPartBytes || inflatedSoFar_ + n > kMaxPackageBytes) {
      status = kErrorFileTooLarge;
      break;
    }
    data->append(piece, n);
    inflatedSoFar_ += n;
  }
  zip_fclose(file);
  // A refused or damaged part leaves data empty, never half-filled.
  if (status != kErrorSuccess) data->clear();
  return status;
}

}  // namespace pellmoor
