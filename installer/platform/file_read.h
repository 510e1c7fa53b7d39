// Reading store, settings and game files (Windows): whole small files, the start of large ones,
// and large ones line by line.
//
// Files are opened for reading with full sharing, so a store client that has them open for writing
// does not make them unreadable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "installer/platform/errors.h"
#include "installer/platform/line_reader.h"

namespace dx {

// Store files read whole are small; a larger file is refused rather than loaded.
inline constexpr uint64_t kMaxStoreFileBytes = 64ull * 1024 * 1024;

// The whole content of `path`; an error when it cannot be opened or read, or is larger than
// `maxBytes` (a system error with ERROR_FILE_TOO_LARGE).
Result<std::string> readWholeFile(std::string_view path, uint64_t maxBytes = kMaxStoreFileBytes);

// The first `maxBytes` bytes of `path`, or the whole file when it is shorter; an error when it
// cannot be opened or read.
Result<std::string> readFileStart(std::string_view path, size_t maxBytes);

// Reads `path` once from its start to its end: returns its SHA-256 as 64 lower-case hex digits,
// and puts its first `startBytes` bytes (the whole file when shorter) into `start` from the same
// read, so that a caller that needs a large file's headers and its digest reads it once. On an
// error, `start` holds what was read before it.
Result<std::string> hashFileWithStart(std::string_view path, size_t startBytes, std::string& start);

// A line reader over `path` (the file stays open while the reader lives); an error when it
// cannot be opened. Read errors come out of the reader.
Result<LineReader> openLineReader(std::string_view path);

}  // namespace dx
