#pragma once
// Bounds on what a preview reads, runs and shows. Previewed files are
// recovered bytes that may be anything, including files made to hurt.

#include <cstddef>

namespace pellmoor {

// A converter program gets 61 x 100 ms before it is ended with its group.
inline constexpr int kConverterTimeoutMs = 61 * 100;

// Text shown of one document; the rest is cut off.
inline constexpr std::size_t kMaxPreviewTextBytes = 1024 * 1024;

// Office packages (zip): entries listed, bytes of one XML part once
// inflated, bytes inflated over the whole package, parts (slides, sheets) read.
inline constexpr long long kMaxPackageEntries = 10000;
inline constexpr std::size_t kMaxPartBytes = 32u * 1024 * 1024;
inline constexpr std::size_t kMaxPackageBytes = 96u * 1024 * 1024;
inline constexpr std::size_t kMaxPackageParts = 1000;

// Shared strings kept of a workbook (their text also counts against the part size).
inline constexpr std::size_t kMaxSharedStrings = 1000000;

// Dump of data without a converter: bytes read of a file, bytes per line.
inline constexpr std::size_t kDumpFileBytes = 8192;
inline constexpr std::size_t kDumpLineBytes = 1024;

}  // namespace pellmoor
