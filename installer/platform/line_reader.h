// Line-by-line reading of store files with a bound on the line length.
//
// A line is the text up to a line feed, with a carriage return just before the line feed dropped;
// the last line of a file needs no line feed. A line longer than the limit stops the reading with
// an error, so a damaged or hostile file never makes the reader hold more than about twice the
// limit in memory.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "installer/platform/errors.h"

namespace dx {

class LineReader {
  public:
    static constexpr size_t kMaxLine = 65536;

    // Fills up to `capacity` bytes of `buffer`; returns how many it wrote (0 at the end of the
    // data) or a read error.
    using Source = std::function<Result<size_t>(char* buffer, size_t capacity)>;

    explicit LineReader(Source source, size_t maxLine = kMaxLine);
    // Lines of a text held in memory (which must outlive the reader).
    static LineReader fromText(std::string_view text, size_t maxLine = kMaxLine);

    // The next line in `line` (valid until the next call). False at the end of the data or after
    // an error; error() then tells which.
    bool next(std::string_view& line);
    // The read error, or the error of a line over the limit; null at a clean end.
    const Error* error() const { return error_ ? &*error_ : nullptr; }

  private:
    bool fill();

    Source source_;
    size_t maxLine_;
    std::string buffer_;
    size_t start_ = 0;
    bool end_ = false;
    std::optional<Error> error_;
};

}  // namespace dx
