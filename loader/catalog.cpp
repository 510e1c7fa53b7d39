#include "loader/catalog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/fnv1a.h"
#include "loader/guarded_memory.h"

namespace dx::loader {
namespace {

constexpr size_t kHeaderSize = 24;
constexpr size_t kRecordFixedSize = 24;
constexpr uint32_t kMaxRecords = 262'144;
constexpr uint32_t kMaxKeyLength = 128;
constexpr uint32_t kHighBit = 0x8000'0000u;
constexpr size_t kPageSize = 4096;
// Texts of unknown length are read in chunks that never cross a page, so a zero byte just before
// an unreadable page is still found. The host build has no fault handling and its memory checkers
// see objects, not pages: there it reads no byte beyond the zero.
#ifdef _WIN32
constexpr size_t kScanChunk = 256;
#else
constexpr size_t kScanChunk = 1;
#endif

// The seven plain entries of the expected-text table; the header-form entries come from the
// release data set.
constexpr ExpectedText kPlainExpectedTexts[] = {
    {"lua_menu/tac_ops", "Co-op", 5},
    {"regiments/custom_clan_tag", "Custom Clan Tag", 15},
    {"lua_menu/custom_clan_tag", "Custom Clan Tag", 15},
    {"killstreaks/manual_turret", "Shield Turret", 13},
    {"mp_accolades/killstreakgunshipkills", "Death From Above", 16},
    {"mp_accolades/killstreakvtoljetkills", "Guard Dog", 9},
    {"mp_accolades/survivorkills", "Survivalist", 11},
};

constexpr ExpectedText kHeaderFormExpectedTexts[] = {
#include "loader/expected_texts.inc"
    {{}, nullptr, 0},  // end; no key is empty
};

uint32_t readU32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint64_t readU64(const unsigned char* p) {
    return static_cast<uint64_t>(readU32(p)) | static_cast<uint64_t>(readU32(p + 4)) << 32;
}

const unsigned char* bytesOf(const void* p) {
    return static_cast<const unsigned char*>(p);
}

bool readByte(const unsigned char* p, unsigned char& byte) {
    return guardedCopy(&byte, p, 1);
}

// Reads game memory at `p` up to the first zero byte, looking at no more than `limit` bytes.
// `visit(chunk, size)` sees the bytes before the zero. Returns the length before the zero byte, or
// -1 when there is no zero byte within `limit` bytes, a read faults or `visit` returns false.
template <class Visit>
long long scanToZero(const unsigned char* p, size_t limit, Visit visit) {
    unsigned char chunk[kScanChunk];
    size_t done = 0;
    while (done < limit) {
        const uintptr_t address = reinterpret_cast<uintptr_t>(p + done);
        size_t size = kPageSize - address % kPageSize;
        size = std::min({size, sizeof chunk, limit - done});
        if (!guardedCopy(chunk, p + done, size))
            return -1;
        const void* zero = std::memchr(chunk, 0, size);
        const size_t before =
            zero == nullptr ? size
                            : static_cast<size_t>(static_cast<const unsigned char*>(zero) - chunk);
        if (!visit(chunk, before))
            return -1;
        done += before;
        if (zero != nullptr)
            return static_cast<long long>(done);
    }
    return -1;
}

// Two translations differ when they lie at different addresses and are not the same text.
bool translationsDiffer(const char* a, const char* b) {
    if (a == b)
        return false;
    return a == nullptr || b == nullptr || std::strcmp(a, b) != 0;
}

bool startsWithHeaderByte(const CatalogVariant& variant) {
    return isHeaderByte(static_cast<unsigned char>(variant.source[0]));
}

// A rank title: ASCII letters followed by one final ".".
bool isTitleText(std::string_view text) {
    if (text.size() < 2 || text.back() != '.')
        return false;
    return std::all_of(text.begin(), text.end() - 1,
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

// The catalog's bytes and how far Catalog::load has read and checked them.
struct CatalogCursor {
    const unsigned char* bytes;
    size_t size;
    size_t pos;

    size_t left() const { return size - pos; }
    const unsigned char* here() const { return bytes + pos; }
};

// Where a record's variants lie in the variant list: its primary variants, then its exact forms.
struct VariantExtent {
    size_t first;
    size_t primaryCount;
    size_t exactCount;
};

// The records and variants of valid catalog bytes, before the indexes are built.
struct CatalogContents {
    std::vector<CatalogVariant> variants;
    std::vector<CatalogRecord> records;  // pointing into `variants`
    std::vector<size_t> speakers;  // found while the key bytes are at hand, not in a second pass
};

// The record count of a valid header for a catalog of `size` bytes, or 0.
uint32_t readHeader(const unsigned char* bytes, size_t size) {
    if (bytes == nullptr || size < kHeaderSize || std::memcmp(bytes, "MW19", 4) != 0)
        return 0;
    const uint32_t version = readU32(bytes + 4);
    const uint32_t recordCount = readU32(bytes + 8);
    const uint32_t reserved = readU32(bytes + 12);
    const uint64_t payloadSize = readU64(bytes + 16);
    if (version != 4 || reserved != 0 || recordCount == 0 || recordCount > kMaxRecords ||
        recordCount > payloadSize / kRecordFixedSize || payloadSize != size - kHeaderSize)
        return 0;
    return recordCount;
}

// Reads a record's fixed part and its key into `record` (without variants), and its variant count.
bool readRecordHead(CatalogCursor& in, CatalogRecord& record, uint32_t& variantCount) {
    if (in.left() < kRecordFixedSize)
        return false;
    const unsigned char* fixed = in.here();
    record = {};
    record.keyHash = readU64(fixed);
    record.sourceHash = readU64(fixed + 8);
    record.keyLength = readU32(fixed + 16);
    const uint32_t variantWord = readU32(fixed + 20);
    variantCount = variantWord & ~kHighBit;
    record.strict = (variantWord & kHighBit) != 0;
    in.pos += kRecordFixedSize;
    if (record.keyLength == 0 || record.keyLength > kMaxKeyLength || variantCount == 0)
        return false;
    const unsigned char* key = in.here();
    if (in.left() < size_t{record.keyLength} + 1 || key[record.keyLength] != 0)
        return false;
    record.key = reinterpret_cast<const char*>(key);
    if (fnv1a64(key, record.keyLength) != record.keyHash)
        return false;
    in.pos += record.keyLength + 1;
    return true;
}

// Reads one variant of `record`; `exactForm` tells which kind it is.
bool readVariant(CatalogCursor& in, const CatalogRecord& record, CatalogVariant& variant,
                 bool& exactForm) {
    if (in.left() < 8)
        return false;
    const uint32_t sourceWord = readU32(in.here());
    const uint32_t translationLength = readU32(in.here() + 4);
    const uint32_t sourceLength = sourceWord & ~kHighBit;
    exactForm = (sourceWord & kHighBit) != 0;
    in.pos += 8;
    if (sourceLength == 0)
        return false;
    if (exactForm && (record.sourceHash != 0 || translationLength == 0))
        return false;
    const uint64_t need = uint64_t{sourceLength} + translationLength + 2;
    if (in.left() < need)
        return false;
    const unsigned char* source = in.here();
    const unsigned char* translation = source + sourceLength + 1;
    if (source[sourceLength] != 0 || translation[translationLength] != 0)
        return false;
    variant = {reinterpret_cast<const char*>(source), sourceLength,
               translationLength == 0 ? nullptr : reinterpret_cast<const char*>(translation)};
    in.pos += need;
    return true;
}

// Reads the `count` variants of `record` and appends them to `variants`, primary variants first
// (`exact` is scratch space for the exact forms). Checks the record's rules on its variants.
bool readVariants(CatalogCursor& in, const CatalogRecord& record, uint32_t count,
                  std::vector<CatalogVariant>& variants, std::vector<CatalogVariant>& exact,
                  VariantExtent& extent) {
    extent = {variants.size(), 0, 0};
    exact.clear();
    for (uint32_t v = 0; v < count; ++v) {
        CatalogVariant variant;
        bool exactForm = false;
        if (!readVariant(in, record, variant, exactForm))
            return false;
        if (exactForm) {
            exact.push_back(variant);
        } else {
            variants.push_back(variant);
            ++extent.primaryCount;
        }
    }
    if (extent.primaryCount == 0)
        return false;
    if (record.sourceHash != 0) {
        const CatalogVariant& primary = variants[extent.first];
        if (extent.primaryCount != 1 || primary.translation == nullptr ||
            fnv1a64(reinterpret_cast<const unsigned char*>(primary.source), primary.sourceLength) !=
                record.sourceHash)
            return false;
    }
    extent.exactCount = exact.size();
    variants.insert(variants.end(), exact.begin(), exact.end());
    return true;
}

// Reads the `count` records after the header, which must end exactly at the end of the bytes, in
// ascending key-hash order.
bool readRecords(const unsigned char* bytes, size_t size, uint32_t count, CatalogContents& out) {
    std::vector<VariantExtent> extents;
    std::vector<CatalogVariant> exact;
    out.variants.reserve(count + count / 4);
    out.records.reserve(count);
    extents.reserve(count);

    CatalogCursor in{bytes, size, kHeaderSize};
    for (uint32_t r = 0; r < count; ++r) {
        CatalogRecord record;
        uint32_t variantCount = 0;
        if (!readRecordHead(in, record, variantCount))
            return false;
        if (!out.records.empty() && record.keyHash < out.records.back().keyHash)
            return false;
        if (isSpeakerKey(record.keyText()))
            out.speakers.push_back(r);
        VariantExtent extent;
        if (!readVariants(in, record, variantCount, out.variants, exact, extent))
            return false;
        out.records.push_back(record);
        extents.push_back(extent);
    }
    if (in.pos != size)
        return false;

    // Valid: the variant list no longer moves, so the records can point into it.
    for (size_t r = 0; r < out.records.size(); ++r) {
        const VariantExtent& extent = extents[r];
        out.records[r].primaryVariants = {out.variants.data() + extent.first, extent.primaryCount};
        out.records[r].exactVariants = {out.variants.data() + extent.first + extent.primaryCount,
                                        extent.exactCount};
    }
    return true;
}

}  // namespace

bool textEqualsAt(const void* text, const char* expected, size_t size) {
    const unsigned char* p = bytesOf(text);
    unsigned char chunk[256];
    for (size_t done = 0; done < size;) {
        const size_t part = std::min(sizeof chunk, size - done);
        if (!guardedCopy(chunk, p + done, part) || std::memcmp(chunk, expected + done, part) != 0)
            return false;
        done += part;
    }
    unsigned char terminator;
    return readByte(p + size, terminator) && terminator == 0;
}

const ExpectedText* findExpectedText(std::string_view key) {
    if (key.empty())
        return nullptr;
    for (const ExpectedText& entry : kHeaderFormExpectedTexts)
        if (entry.key == key)
            return &entry;
    for (const ExpectedText& entry : kPlainExpectedTexts)
        if (entry.key == key)
            return &entry;
    return nullptr;
}

bool Catalog::load(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    const uint32_t recordCount = readHeader(bytes, size);
    if (recordCount == 0)
        return false;
    CatalogContents contents;
    if (!readRecords(bytes, size, recordCount, contents))
        return false;

    Catalog built;
    built.variants_ = std::move(contents.variants);
    built.records_ = std::move(contents.records);
    built.indexSources();
    built.indexSpeakers(contents.speakers);
    *this = std::move(built);
    return true;
}

void Catalog::indexSources() {
    for (const CatalogRecord& record : records_) {
        if (record.sourceHash == 0)
            continue;
        const CatalogVariant& primary = record.primaryVariants[0];
        sourceIndex_.push_back(&record);
        translationOwners_.emplace_back(primary.translation, &record);
        firstBytes_[static_cast<unsigned char>(primary.source[0])] = true;
        longestIndexedSource_ = std::max(longestIndexedSource_, primary.sourceLength);
    }
    std::stable_sort(sourceIndex_.begin(), sourceIndex_.end(),
                     [](const CatalogRecord* a, const CatalogRecord* b) {
                         return a->sourceHash < b->sourceHash;
                     });
    // Sorted by address; for an address listed twice the first record stays first, and lookups
    // find it.
    std::stable_sort(
        translationOwners_.begin(), translationOwners_.end(),
        [](const auto& a, const auto& b) { return std::less<const char*>()(a.first, b.first); });
}

void Catalog::indexSpeakers(std::span<const size_t> speakers) {
    std::vector<const char*> titleTranslations;
    std::vector<std::string_view> untranslatedNames;
    for (const size_t index : speakers) {
        const CatalogRecord& record = records_[index];
        const CatalogVariant& first = record.primaryVariants[0];
        const std::string_view source(first.source, first.sourceLength);
        if (source.size() < 2 || source.size() > 62)
            continue;
        if (first.translation != nullptr) {
            if (isTitleText(source)) {
                titles_.emplace_back(first.source, first.sourceLength);
                titleTranslations.push_back(first.translation);
            } else {
                names_.emplace(source, first.translation);
            }
        } else if (source.find_first_of(".0123456789") == std::string_view::npos) {
            untranslatedNames.push_back(source);
        }
    }
    for (const std::string_view name : untranslatedNames) {
        std::vector<std::string>& composed = composedNames_[name];
        if (!composed.empty())
            continue;
        for (const char* title : titleTranslations)
            composed.push_back(std::string(title) + " " + std::string(name));
    }
}

const CatalogRecord* Catalog::findByKeyBytes(std::string_view key) const {
    const uint64_t hash = fnv1a64(key);
    const auto it = std::lower_bound(
        records_.begin(), records_.end(), hash,
        [](const CatalogRecord& record, uint64_t h) { return record.keyHash < h; });
    if (it == records_.end() || it->keyHash != hash || it->keyText() != key)
        return nullptr;
    return &*it;
}

const CatalogRecord* Catalog::findByKey(const void* gameText) const {
    char key[kMaxKeyLength + 1];
    size_t length = 0;
    bool printable = true;
    const long long found =
        scanToZero(bytesOf(gameText), sizeof key, [&](const unsigned char* chunk, size_t size) {
            for (size_t i = 0; i < size; ++i) {
                if (chunk[i] < 0x20 || chunk[i] > 0x7E) {
                    printable = false;
                    return false;
                }
                key[length++] = static_cast<char>(chunk[i]);
            }
            return true;
        });
    if (found <= 0 || !printable)
        return nullptr;
    return findByKeyBytes(std::string_view(key, length));
}

const CatalogRecord* Catalog::findBySource(const void* text, size_t available) const {
    const unsigned char* p = bytesOf(text);
    unsigned char first;
    if (available == 0 || !readByte(p, first) || !firstBytes_[first])
        return nullptr;
    uint64_t hash = kFnv1aOffset;
    const size_t limit = std::min<size_t>(available, size_t{longestIndexedSource_} + 1);
    const long long length = scanToZero(p, limit, [&](const unsigned char* chunk, size_t size) {
        hash = fnv1a64(chunk, size, hash);
        return true;
    });
    if (length < 0)
        return nullptr;
    const auto it = std::lower_bound(
        sourceIndex_.begin(), sourceIndex_.end(), hash,
        [](const CatalogRecord* record, uint64_t h) { return record->sourceHash < h; });
    if (it == sourceIndex_.end() || (*it)->sourceHash != hash)
        return nullptr;
    const CatalogVariant& primary = (*it)->primaryVariants[0];
    if (primary.sourceLength != static_cast<unsigned long long>(length) ||
        !textEqualsAt(p, primary.source, primary.sourceLength))
        return nullptr;
    return *it;
}

const CatalogRecord* Catalog::findBySourceOrHeader(const void* text, size_t available) const {
    if (const CatalogRecord* record = findBySource(text, available))
        return record;
    unsigned char first;
    if (available >= 4 && readByte(bytesOf(text), first) && isHeaderByte(first))
        return findBySource(bytesOf(text) + 3, available - 3);
    return nullptr;
}

const char* Catalog::findRuntimeText(const void* text, size_t available) const {
    const unsigned char* p = bytesOf(text);
    uint64_t hash = kFnv1aOffset;
    const long long length = scanToZero(p, available, [&](const unsigned char* chunk, size_t size) {
        hash = fnv1a64(chunk, size, hash);
        return true;
    });
    if (length <= 0)
        return nullptr;
    char key[27];
    const int keyLength =
        std::snprintf(key, sizeof key, "runtime/0x%llx", static_cast<unsigned long long>(hash));
    const CatalogRecord* record = findByKeyBytes(std::string_view(key, keyLength));
    if (record == nullptr || record->sourceHash != 0 || record->primaryVariants.size() != 1)
        return nullptr;
    const CatalogVariant& primary = record->primaryVariants[0];
    if (primary.sourceLength != static_cast<unsigned long long>(length) ||
        primary.translation == nullptr || primary.translation[0] == '\0' ||
        !textEqualsAt(p, primary.source, primary.sourceLength))
        return nullptr;
    return primary.translation;
}

const CatalogRecord* Catalog::ownerOfTranslation(const void* address) const {
    const char* wanted = static_cast<const char*>(address);
    const auto it = std::lower_bound(
        translationOwners_.begin(), translationOwners_.end(), wanted,
        [](const auto& entry, const char* a) { return std::less<const char*>()(entry.first, a); });
    if (it == translationOwners_.end() || it->first != wanted)
        return nullptr;
    return it->second;
}

const char* Catalog::translateSpeakerLabel(const char* text, size_t length) const {
    if (const char* translation = findRuntimeText(text, length + 1))
        return translation;
    const std::string_view label(text, length);
    if (const auto name = names_.find(label); name != names_.end())
        return name->second;
    const size_t space = label.find(' ');
    if (space == std::string_view::npos)
        return nullptr;
    const std::string_view title = label.substr(0, space);
    const std::string_view rest = label.substr(space + 1);
    const auto position = std::find_if(titles_.begin(), titles_.end(), [&](const auto& t) {
        return std::string_view(t.first, t.second) == title;
    });
    if (position == titles_.end())
        return nullptr;
    const std::span<const std::string> composed = composedNames(rest);
    const size_t index = static_cast<size_t>(position - titles_.begin());
    if (index >= composed.size())
        return nullptr;
    return composed[index].c_str();
}

std::span<const std::string> Catalog::composedNames(std::string_view name) const {
    const auto it = composedNames_.find(name);
    if (it == composedNames_.end())
        return {};
    return it->second;
}

int scoreMatch(const void* text, size_t available, const CatalogVariant& variant) {
    const unsigned char* p = bytesOf(text);
    const size_t n = variant.sourceLength;
    if (n >= available)
        return 0;
    if (textEqualsAt(p, variant.source, n))
        return 2;
    if (startsWithHeaderByte(variant))
        return 0;
    unsigned char first;
    if (!readByte(p, first) || !isHeaderByte(first))
        return 0;
    if (n + 1 < available && textEqualsAt(p + 1, variant.source, n))
        return 2;
    unsigned char after;
    if (n + 3 < available && readByte(p + n + 3, after) && after == 0) {
        if (textEqualsAt(p + 3, variant.source, n))
            return 2;
        unsigned char lengthByte;
        if (n < 255 && readByte(p + 2, lengthByte) && lengthByte == n + 1)
            return 1;
    }
    return 0;
}

const CatalogVariant* matchVariant(const CatalogRecord& record, const void* text, size_t available,
                                   int mode) {
    const unsigned char* p = bytesOf(text);
    const bool probableAllowed = mode == 2 && !record.strict &&
                                 std::none_of(record.primaryVariants.begin(),
                                              record.primaryVariants.end(), startsWithHeaderByte);

    if (mode != 0) {
        for (const CatalogVariant& variant : record.exactVariants) {
            if (variant.translation == text ||
                (variant.sourceLength < available &&
                 textEqualsAt(p, variant.source, variant.sourceLength)))
                return &variant;
        }
    }

    const CatalogVariant* best = nullptr;
    int bestScore = 0;
    for (const CatalogVariant& variant : record.primaryVariants) {
        if (variant.translation != nullptr && variant.translation == text)
            return &variant;
        if (mode == 0 && startsWithHeaderByte(variant))
            continue;
        const int score = scoreMatch(text, available, variant);
        if (score == 1 && !probableAllowed)
            continue;
        if (score > bestScore) {
            best = &variant;
            bestScore = score;
        } else if (score != 0 && score == bestScore && best != nullptr &&
                   translationsDiffer(best->translation, variant.translation)) {
            // Two equally good variants that would show different texts: neither is trusted.
            best = nullptr;
        }
    }
    if (best != nullptr)
        return best;

    if (mode != 0 && record.primaryVariants.size() == 1) {
        const ExpectedText* expected = findExpectedText(record.keyText());
        if (expected != nullptr && expected->text != nullptr && expected->length < available &&
            textEqualsAt(p, expected->text, expected->length))
            return &record.primaryVariants[0];
    }
    return nullptr;
}

namespace {

Catalog& processCatalog() {
    static Catalog instance;
    return instance;
}

}  // namespace

bool loadCatalog(const void* bytes, size_t size) {
    return processCatalog().load(bytes, size);
}

const Catalog& catalog() {
    return processCatalog();
}

}  // namespace dx::loader
