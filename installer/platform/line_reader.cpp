/*
 * Splits a stream of bytes into lines while holding only the unread part in memory. next looks for
 * a line feed in buffer_ from start_ on and calls fill for another chunk when there is none. fill
 * records the end of the input in end_ and a read failure in error_.
 */
#include "installer/platform/line_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace dx {
namespace {

constexpr size_t kChunk = 64 * 1024;

std::string_view dropCarriageReturn(std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

}  // namespace

LineReader::LineReader(Source source, size_t maxLine)
    : source_(std::move(source)), maxLine_(maxLine) {}

LineReader LineReader::fromText(std::string_view text, size_t maxLine) {
    // The lambda advances this shared position, so copies of it go on from the same place. Only
    // the view is kept: the text's bytes must outlive the reader.
    auto rest = std::make_shared<std::string_view>(text);
    return LineReader(
        [rest](char* buffer, size_t capacity) -> Result<size_t> {
            const size_t n = std::min(capacity, rest->size());
            std::memcpy(buffer, rest->data(), n);
            rest->remove_prefix(n);
            return n;
        },
        maxLine);
}

bool LineReader::fill() {
    // Keep only the unread part, then append one chunk.
    buffer_.erase(0, start_);
    start_ = 0;
    const size_t old = buffer_.size();
    buffer_.resize(old + kChunk);
    Result<size_t> got = source_(buffer_.data() + old, kChunk);
    if (!got) {
        buffer_.resize(old);
        error_ = std::move(got.error());
        return false;
    }
    buffer_.resize(old + std::min(*got, kChunk));
    // Only a read of zero bytes means the end; a short read does not.
    if (*got == 0)
        end_ = true;
    return true;
}

bool LineReader::next(std::string_view& line) {
    // An error is final: later calls fail too, even if unread bytes remain.
    if (error_)
        return false;
    for (;;) {
        const std::string_view pending = std::string_view(buffer_).substr(start_);
        const size_t feed = pending.find('\n');
        // At the end, leftover bytes without a line feed form the last line. "a\nb" gives "a" and
        // "b"; "a\n" gives just "a", with no empty line after it.
        if (feed != std::string_view::npos || (end_ && !pending.empty())) {
            const size_t length = feed == std::string_view::npos ? pending.size() : feed;
            const std::string_view text = dropCarriageReturn(pending.substr(0, length));
            if (text.size() > maxLine_)
                break;
            // Steps over the line feed too, when there is one.
            start_ += feed == std::string_view::npos ? length : length + 1;
            line = text;
            return true;
        }
        if (end_)
            return false;
        // Without a line feed, more than the limit plus a carriage return is already too long.
        if (pending.size() > maxLine_ + 1)
            break;
        if (!fill())
            return false;
    }
    // Both breaks lead here. With a limit of 10, 11 pending bytes may still be 10 and a carriage
    // return, so reading goes on; 12 without a line feed cannot fit.
    error_ = errorf("satır %d bayttan uzun", maxLine_);
    return false;
}

}  // namespace dx
