// The archive lister's table, read back for display: its lines hold names
// taken from the archive, which may be anything.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "preview/archive_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view table(reinterpret_cast<const char*>(data), size);
  (void)pellmoor::ReadableArchiveListing(table);
  return 0;
}
