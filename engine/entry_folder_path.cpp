/*
 * Gets an entry's folder path from the engine into a fixed buffer, cuts it at its terminating zero
 * and turns backslashes into slashes.
 */
#include "engine/entry_folder_path.h"

#include "platform/codepage.h"

namespace pellmoor {

std::u16string EntryFolderPath(IFileRecoveryParse& engine, const FileEntryRecord& entry) {
  std::u16string path(kEntryPathChars, u'\0');
  if (engine.GetEntryPath(&entry, path.data(), kEntryPathChars) != kErrorSuccess && path[0] == 0) return {};
  path.resize(Utf16Length(path.c_str()));
  for (char16_t& c : path)
    if (c == u'\\') c = u'/';
  return path;
}

}  // namespace pellmoor
