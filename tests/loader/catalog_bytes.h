// Writes catalog files for tests, including malformed ones: every field can be overridden.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/fnv1a.h"

namespace dx::test {

struct TestVariant {
    std::string source{};
    std::string translation{};  // empty: no translation
    bool exact = false;
};

// An unset optional is computed from the rest of the record; a set one is written as it is, so a
// file can contradict its own contents.
struct TestRecord {
    std::string key{};
    std::vector<TestVariant> variants{};
    bool strict = false;
    bool sourceIndexed = false;  // source hash = FNV-1a of the first variant's source
    std::optional<uint64_t> keyHash{};
    std::optional<uint64_t> sourceHash{};
    std::optional<uint32_t> variantCount{};

    // Sorting uses this too, so an overridden key hash also decides the record's place.
    uint64_t hash() const { return keyHash.value_or(fnv1a64(key)); }
};

// Little-endian whatever the host: 0x01020304 is written as 04 03 02 01.
inline void putU32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

inline void putU64(std::string& out, uint64_t value) {
    putU32(out, static_cast<uint32_t>(value));
    putU32(out, static_cast<uint32_t>(value >> 32));
}

// A record is 24 fixed bytes (two hashes, key length, variant count), the key with a zero byte,
// then for each variant two lengths and two zero-terminated texts.
inline std::string recordBytes(const TestRecord& record) {
    std::string out;
    putU64(out, record.hash());
    uint64_t sourceHash = 0;
    if (record.sourceIndexed)
        sourceHash = fnv1a64(record.variants.at(0).source);
    putU64(out, record.sourceHash.value_or(sourceHash));
    putU32(out, static_cast<uint32_t>(record.key.size()));
    const uint32_t count =
        record.variantCount.value_or(static_cast<uint32_t>(record.variants.size()));
    // The top bit carries the strict flag and the low 31 bits the count: two variants in a strict
    // record give 0x80000002.
    putU32(out, count | (record.strict ? 0x8000'0000u : 0));
    out += record.key;
    out.push_back('\0');
    for (const TestVariant& v : record.variants) {
        putU32(out, static_cast<uint32_t>(v.source.size()) | (v.exact ? 0x8000'0000u : 0));
        putU32(out, static_cast<uint32_t>(v.translation.size()));
        out += v.source;
        out.push_back('\0');
        out += v.translation;
        out.push_back('\0');
    }
    return out;
}

// Unset optionals are taken from the records. The header fills 24 bytes, with the payload size at
// offset 16.
struct CatalogHeader {
    std::optional<uint32_t> recordCount{};
    std::optional<uint64_t> payloadSize{};
    uint32_t version = 4;
    uint32_t reserved = 0;
    std::string magic = "MW19";
};

// The records in the given order (see sortedByKeyHash), after a header computed from them.
inline std::string catalogBytes(const std::vector<TestRecord>& records,
                                const CatalogHeader& header = {}) {
    std::string payload;
    for (const TestRecord& record : records)
        payload += recordBytes(record);
    std::string out = header.magic;
    putU32(out, header.version);
    putU32(out, header.recordCount.value_or(static_cast<uint32_t>(records.size())));
    putU32(out, header.reserved);
    putU64(out, header.payloadSize.value_or(payload.size()));
    return out + payload;
}

inline std::vector<TestRecord> sortedByKeyHash(std::vector<TestRecord> records) {
    // A stable sort keeps records with equal hashes in the caller's order, which decides the one a
    // lookup finds.
    std::stable_sort(records.begin(), records.end(),
                     [](const TestRecord& a, const TestRecord& b) { return a.hash() < b.hash(); });
    return records;
}

}  // namespace dx::test
