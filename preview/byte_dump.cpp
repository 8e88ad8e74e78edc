/*
 * Shows raw bytes as UTF-16 text. BytesAsText maps each byte to the character with the same code
 * and breaks lines. FileHeadAsText reads at most kDumpFileBytes from the start of a file and
 * passes them to BytesAsText.
 */
#include "preview/byte_dump.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error.h"
#include "preview/preview_limits.h"

namespace pellmoor {

std::u16string BytesAsText(const uint8_t* data, std::size_t size) {
  std::u16string text;
  // Reserves room for one character per byte, one break per full line and the final break.
  text.reserve(size + size / kDumpLineBytes + 1);
  for (std::size_t i = 0; i < size; ++i) {
    if (i != 0 && i % kDumpLineBytes == 0) text.push_back(u'\n');
    text.push_back(data[i] == 0 ? u'.' : static_cast<char16_t>(data[i]));
  }
  text.push_back(u'\n');
  return text;
}

int FileHeadAsText(const std::string& path, std::u16string* text) {
  text->clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return LastOsError();
  uint8_t head[kDumpFileBytes];
  std::size_t got = 0;
  while (got < sizeof head) {
    const ssize_t n = read(fd, head + got, sizeof head - got);
    // A read cut short by a signal is retried instead of ending the dump.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int status = LastOsError();
      close(fd);
      return status;
    }
    // End of file: a file shorter than the buffer yields only the bytes read.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  *text = BytesAsText(head, got);
  return kErrorSuccess;
}

}  // namespace pellmoor
