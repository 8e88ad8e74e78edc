#pragma once
// Read-only access to the parts of a zip package (office documents), with
// limits on entry count and inflated sizes so that a zip bomb is refused
// instead of filling the memory.

#include <cstddef>
#include <string>
#include <vector>

struct zip;

namespace pellmoor {

class ZipPackage {
 public:
  ZipPackage() = default;
  ~ZipPackage();
  ZipPackage(const ZipPackage&) = delete;
  ZipPackage& operator=(const ZipPackage&) = delete;

  // 0; kErrorInvalidParameter when it is no readable zip; kErrorFileTooLarge
  // when it lists more entries than a document has any need for.
  int Open(const std::string& path);

  // Names of all entries, in the order of the central directory.
  const std::vector<std::string>& Names() const { return names_; }

  // Inflates one part. kErrorFileNotFound when it is missing, kErrorFileTooLarge
  // when it (or the package so far) inflates beyond the limits,
  // kErrorInvalidParameter when its data is damaged.
  int Read(const std::string& name, std::string* data);

 private:
  zip* archive_ = nullptr;
  std::vector<std::string> names_;
  std::size_t inflatedSoFar_ = 0;
};

}  // namespace pellmoor
