// A zip archive built in memory: local headers, the central directory and its end record, names
// in UTF-8 (flag bit 11), each file deflated by zlib (or stored when that is not smaller) with its
// CRC-32. No zip64: an archive, and every file in it, stays below 4 GiB and 65,535 entries, which
// add() enforces. Platform-free.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "installer/platform/errors.h"

namespace dx {

// The local date and time written for each entry (the zip format keeps even seconds).
struct ZipTime {
    unsigned year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

class ZipWriter {
  public:
    explicit ZipWriter(ZipTime time) : time_(time) {}

    // Adds a file named `name` ("/" between folders, no leading "/", no ".." element) holding
    // `bytes`. Fails on such a name, a repeated name, or an archive that would outgrow the limits.
    Status add(std::string_view name, std::string_view bytes);
    // The archive with every file added so far.
    std::string finish() const;

  private:
    struct Entry {
        std::string name;
        uint32_t crc = 0;
        uint16_t method = 0;
        uint32_t compressedSize = 0;
        uint32_t size = 0;
        uint32_t offset = 0;
    };
    void putSharedFields(std::string& out, const Entry& entry) const;

    ZipTime time_;
    std::vector<Entry> entries_;
    std::string data_;  // the local headers and file data
};

}  // namespace dx
