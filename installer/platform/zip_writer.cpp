/*
 * Builds a zip archive in a growing byte string. add() validates and compresses one file, appends
 * its local header, name and data to `data_`, and keeps an Entry with what the directory must
 * repeat. finish() copies `data_` and appends a directory record for each Entry plus the end
 * record, so it leaves the writer unchanged and more files can follow. Both kinds of record take
 * their common fields from putSharedFields(), which keeps them in agreement.
 */
#include "installer/platform/zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <optional>

namespace dx {
namespace {

constexpr uint16_t kVersionNeeded = 20;  // deflate
constexpr uint16_t kUtf8Names = 1u << 11;
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;
// The largest value a 32-bit field can hold. Checking sizes against it first is what makes the
// narrowing casts in add() lossless.
constexpr uint64_t kMaxOffset = std::numeric_limits<uint32_t>::max();
constexpr size_t kMaxEntries = 0xFFFF;

// Writes the low byte first whatever the host's byte order, so 0x04034B50 goes out through put32()
// as 50 4B 03 04.
void put16(std::string& out, uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// Five bits of hour, six of minute, five of half seconds: 13:45:31 packs to 0x6DAF and reads back
// as 13:45:30.
uint16_t dosTime(const ZipTime& t) {
    return static_cast<uint16_t>((t.hour << 11) | (t.minute << 5) | (t.second / 2));
}

uint16_t dosDate(const ZipTime& t) {
    // Years count from 1980, so an earlier one becomes 1980 with its month and day kept; 5 March
    // 2024 gives (44 << 9) | (3 << 5) | 5 = 0x5865.
    const unsigned year = t.year < 1980 ? 0 : t.year - 1980;
    return static_cast<uint16_t>((year << 9) | (t.month << 5) | t.day);
}

// Raw deflate (no zlib header) of `bytes`; null when zlib fails.
std::optional<std::string> deflateRaw(std::string_view bytes) {
    z_stream stream{};
    // Negative window bits select the raw format; a zip entry carries its own CRC and sizes.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        return std::nullopt;
    // deflateBound() covers the worst case for a single Z_FINISH call, so no output loop is
    // needed; the string is cut to the real length afterwards.
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        return std::nullopt;
    return out;
}

bool validName(std::string_view name) {
    // The length limit comes from the 16-bit name length field.
    if (name.empty() || name.size() > 0xFFFF || name.front() == '/' ||
        name.find('\\') != std::string_view::npos || name.find(':') != std::string_view::npos)
        return false;
    size_t start = 0;
    // `<=` gives a trailing slash one more pass: for "a/" `start` becomes 2, the size, and the
    // empty element is refused. For "a/b" it becomes 4 and the loop ends.
    while (start <= name.size()) {
        const size_t end = std::min(name.find('/', start), name.size());
        const std::string_view element = name.substr(start, end - start);
        if (element.empty() || element == "." || element == "..")
            return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

// The fields the local header and the central directory entry share, in their common order:
// version needed, flags, method, time, date, CRC-32, both sizes, name length.
void ZipWriter::putSharedFields(std::string& out, const Entry& entry) const {
    // These fields take 24 bytes. The signature and extra length bring a local header to 30, and a
    // directory record comes to 46, the figures add() counts with.
    put16(out, kVersionNeeded);
    put16(out, kUtf8Names);
    put16(out, entry.method);
    put16(out, dosTime(time_));
    put16(out, dosDate(time_));
    put32(out, entry.crc);
    put32(out, entry.compressedSize);
    put32(out, entry.size);
    put16(out, static_cast<uint32_t>(entry.name.size()));
}

Status ZipWriter::add(std::string_view name, std::string_view bytes) {
    if (!validName(name))
        return fail(errorf("geçersiz arşiv dosyası adı: %q", name));
    for (const Entry& entry : entries_)
        if (entry.name == name)
            return fail(errorf("arşivde aynı ad iki kez: %q", name));
    if (entries_.size() == kMaxEntries || bytes.size() > kMaxOffset)
        return fail(Error("arşiv çok büyük"));

    Entry entry;
    entry.name = std::string(name);
    entry.size = static_cast<uint32_t>(bytes.size());
    entry.crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    std::optional<std::string> packed = deflateRaw(bytes);
    if (!packed)
        return fail(errorf("sıkıştırma başarısız: %q", name));
    // A tie is stored. An empty file deflates to two bytes, so it is stored with size 0.
    const bool deflated = packed->size() < bytes.size();
    const std::string_view stored = deflated ? std::string_view(*packed) : bytes;
    entry.method = deflated ? kDeflated : kStored;
    entry.compressedSize = static_cast<uint32_t>(stored.size());
    // Taken before the header is appended, so it points at the entry's signature.
    entry.offset = static_cast<uint32_t>(data_.size());
    // The central directory still has to follow; both must stay addressable by 32-bit offsets.
    if (data_.size() + 30 + name.size() + stored.size() + 46 * (entries_.size() + 1) > kMaxOffset)
        return fail(Error("arşiv çok büyük"));

    // `data_` and `entries_` change only from here on, after the last check, so a failed add()
    // leaves the archive as it was.
    put32(data_, 0x04034B50);
    putSharedFields(data_, entry);
    put16(data_, 0);  // no extra field
    data_ += name;
    data_ += stored;
    entries_.push_back(std::move(entry));
    return {};
}

std::string ZipWriter::finish() const {
    std::string out = data_;
    const uint32_t directoryOffset = static_cast<uint32_t>(out.size());
    for (const Entry& entry : entries_) {
        put32(out, 0x02014B50);
        put16(out, kVersionNeeded);  // made by: MS-DOS attributes, version 2.0
        putSharedFields(out, entry);
        put16(out, 0);  // extra field
        put16(out, 0);  // comment
        put16(out, 0);  // disk number
        put16(out, 0);  // internal attributes
        put32(out, 0);  // external attributes
        put32(out, entry.offset);
        out += entry.name;
    }
    // Must be computed before the end record is appended, which is not part of the directory.
    const uint32_t directorySize = static_cast<uint32_t>(out.size()) - directoryOffset;
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    // The count appears twice, for this disk and for the whole archive; with a single disk they
    // are equal.
    put16(out, static_cast<uint32_t>(entries_.size()));
    put16(out, static_cast<uint32_t>(entries_.size()));
    put32(out, directorySize);
    put32(out, directoryOffset);
    put16(out, 0);  // comment
    return out;
}

}  // namespace dx
