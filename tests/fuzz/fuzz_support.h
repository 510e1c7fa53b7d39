// What the fuzz targets share: the check of a property, and ways of taking a few parameters and a
// text from the fuzzer's bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "installer/platform/line_reader.h"

// A property that does not hold stops the run as a finding, with the condition and its place, so
// that libFuzzer keeps the input.
#define DX_FUZZ_CHECK(condition)                                                                  \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                         \
        }                                                                                         \
    } while (false)

namespace dx::fuzz {

inline std::string_view text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Takes parameters from the front of the fuzzer's bytes; what is left is the input proper.
class FuzzInput {
  public:
    FuzzInput(const uint8_t* data, size_t size) : rest_(text(data, size)) {}

    // The next byte, or 0 when none is left.
    uint8_t byte() {
        if (rest_.empty())
            return 0;
        const auto value = static_cast<uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return value;
    }
    std::string_view rest() const { return rest_; }

  private:
    std::string_view rest_;
};

// The lines of `text` as a file read in pieces of the given sizes (cycled; each 1 to 16 bytes)
// would give them: the reader must find the same lines whatever the pieces.
inline LineReader chunkedLines(std::string_view text, std::string_view pieces, size_t maxLine) {
    struct State {
        std::string_view rest;
        std::string_view pieces;
        size_t next = 0;
    };
    auto state = std::make_shared<State>(State{text, pieces});
    return LineReader(
        [state](char* buffer, size_t capacity) -> Result<size_t> {
            size_t piece = capacity;
            if (!state->pieces.empty()) {
                piece = 1 + static_cast<uint8_t>(state->pieces[state->next]) % 16;
                state->next = (state->next + 1) % state->pieces.size();
            }
            const size_t n = std::min({capacity, piece, state->rest.size()});
            std::memcpy(buffer, state->rest.data(), n);
            state->rest.remove_prefix(n);
            return n;
        },
        maxLine);
}

// A line limit for a reader: small ones reach the over-long-line path with small inputs.
inline size_t lineLimit(uint8_t choice) {
    constexpr size_t kLimits[] = {8, 64, LineReader::kMaxLine};
    return kLimits[choice % 3];
}

// A store file read line by line. The fuzzer's first byte chooses the line limit, the second how
// many of the file's first bytes give the sizes of the pieces it is read in; the rest is the file.
struct LineFile {
    size_t maxLine;
    std::string_view file;
    std::string_view pieces;

    LineFile(const uint8_t* data, size_t size) {
        FuzzInput input(data, size);
        maxLine = lineLimit(input.byte());
        const size_t pieceCount = input.byte() % 8;
        file = input.rest();
        pieces = file.substr(0, pieceCount);
    }
    LineReader whole() const { return LineReader::fromText(file, maxLine); }
    LineReader inPieces() const { return chunkedLines(file, pieces, maxLine); }
};

}  // namespace dx::fuzz
