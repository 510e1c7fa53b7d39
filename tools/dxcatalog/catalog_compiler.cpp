#include "tools/dxcatalog/catalog_compiler.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>
#include <unordered_map>

#include "common/fnv1a.h"
#include "tools/dxcatalog/catalog_reader.h"
#include "tools/dxcatalog/coverage.h"
#include "tools/dxcatalog/glyph_coverage.h"

namespace dx::dxcatalog {
namespace {

constexpr size_t kMaxRecords = 262'144;
constexpr uint32_t kHighBit = 0x8000'0000u;

void putU32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

void putU64(std::string& out, uint64_t value) {
    putU32(out, static_cast<uint32_t>(value));
    putU32(out, static_cast<uint32_t>(value >> 32));
}

std::string where(const PoEntry& entry) {
    return entry.file + ":" + std::to_string(entry.line) + ": ";
}

struct Record {
    std::string key;
    uint64_t keyHash = 0;
    std::vector<const PoEntry*> variants;
    bool strict = false;
    bool sourceIndexed = false;
};

std::expected<std::string, std::string> readFile(const std::string& path) {
    std::ifstream in(std::filesystem::path(std::u8string(path.begin(), path.end())),
                     std::ios::binary);
    if (!in)
        return std::unexpected(path + ": cannot open the file");
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad())
        return std::unexpected(path + ": cannot read the file");
    return bytes.str();
}

// The bytes of each file, in order; false, with the error on `err`, when one cannot be read.
bool readFiles(const std::vector<std::string>& files, std::vector<std::string>& bytes,
               std::string& err) {
    for (const std::string& file : files) {
        auto read = readFile(file);
        if (!read) {
            err += read.error() + "\n";
            return false;
        }
        bytes.push_back(std::move(*read));
    }
    return true;
}

// Writes beside the destination and renames, so a failed write leaves no partial catalog.
std::expected<void, std::string> writeFile(const std::string& path, const std::string& bytes) {
    const std::filesystem::path target(std::u8string(path.begin(), path.end()));
    std::filesystem::path temporary = target;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return std::unexpected(path + ": cannot write the file");
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return std::unexpected(path + ": cannot write the file");
    }
    return {};
}

// dxcatalog check: the glyph coverage report on out, exit 1 when a font lacks a character.
int runCheck(const std::string& catalogFile, const std::vector<std::string>& fontFiles,
             std::string& out, std::string& err) {
    auto catalog = readFile(catalogFile);
    if (!catalog) {
        err += catalog.error() + "\n";
        return 1;
    }
    std::vector<std::string> fontBytes;
    if (!readFiles(fontFiles, fontBytes, err))
        return 1;
    std::vector<NamedFile> fonts;
    for (size_t i = 0; i < fontFiles.size(); ++i)
        fonts.push_back({fontFiles[i], fontBytes[i]});
    auto coverage = checkGlyphCoverage({catalogFile, *catalog}, fonts);
    if (!coverage) {
        err += coverage.error() + "\n";
        return 1;
    }
    out += coverage->report;
    return coverage->complete ? 0 : 1;
}

// dxcatalog coverage: the report on out and the template written to `missingFile`.
int runCoverage(const std::vector<std::string>& args, std::string& out, std::string& err) {
    std::vector<std::string> poFiles;
    std::string harvestFile, missingFile = "missing.pot";
    std::optional<loader::KeyFamily> family;
    for (size_t i = 1; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--harvest" && hasValue) {
            harvestFile = args[++i];
        } else if (args[i] == "--family" && hasValue) {
            family = loader::keyFamilyNamed(args[++i]);
            if (!family) {
                err += "unknown family " + args[i] + "; the families are:";
                for (const loader::KeyFamily known : loader::keyFamilies())
                    err += " " + std::string(loader::keyFamilyName(known));
                err += "\n";
                return 2;
            }
        } else if (args[i] == "-o" && hasValue) {
            missingFile = args[++i];
        } else {
            poFiles.push_back(args[i]);
        }
    }
    if (poFiles.empty() || harvestFile.empty())
        return -1;
    std::vector<std::string> bytes;
    if (!readFiles(poFiles, bytes, err) || !readFiles({harvestFile}, bytes, err))
        return 1;
    std::vector<NamedFile> named;
    for (size_t i = 0; i < poFiles.size(); ++i)
        named.push_back({poFiles[i], bytes[i]});
    auto coverage = reportCoverage(named, {harvestFile, bytes.back()}, family);
    if (!coverage) {
        err += coverage.error() + "\n";
        return 1;
    }
    if (auto written = writeFile(missingFile, coverage->missingPot); !written) {
        err += written.error() + "\n";
        return 1;
    }
    out += coverage->report;
    return 0;
}

}  // namespace

std::expected<std::string, std::string> buildCatalog(const std::vector<PoEntry>& entries) {
    std::vector<Record> records;
    std::unordered_map<std::string, size_t> byKey;
    for (const PoEntry& entry : entries) {
        auto [it, added] = byKey.emplace(entry.key, records.size());
        if (added) {
            if (records.size() == kMaxRecords)
                return std::unexpected(where(entry) + "more than 262144 keys");
            records.push_back({entry.key, fnv1a64(entry.key), {}, false, false});
        }
        Record& record = records[it->second];
        record.variants.push_back(&entry);
        record.strict = record.strict || entry.strict;
        record.sourceIndexed = record.sourceIndexed || entry.sourceIndexed;
    }
    if (records.empty()) {
        const std::string file = entries.empty() ? std::string() : entries.front().file;
        return std::unexpected(file + ":1: no translation entries");
    }

    for (const Record& record : records) {
        const PoEntry* primary = nullptr;
        for (const PoEntry* variant : record.variants) {
            if (variant->exact) {
                if (record.sourceIndexed)
                    return std::unexpected(where(*variant) +
                                           "dx-exact variant in a dx-source-indexed record");
                if (variant->translation.empty())
                    return std::unexpected(where(*variant) +
                                           "dx-exact variant needs a translation (a fuzzy one "
                                           "counts as none)");
                continue;
            }
            if (record.sourceIndexed && primary != nullptr)
                return std::unexpected(where(*variant) +
                                       "a dx-source-indexed record has exactly one variant");
            if (primary == nullptr)
                primary = variant;
        }
        if (primary == nullptr)
            return std::unexpected(where(*record.variants.front()) + "key " + record.key +
                                   " has only dx-exact variants; it needs a primary one");
        if (record.sourceIndexed && primary->translation.empty())
            return std::unexpected(where(*primary) +
                                   "a dx-source-indexed record needs a translation (a fuzzy one "
                                   "counts as none)");
    }

    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return a.keyHash < b.keyHash; });
    std::string payload;
    for (const Record& record : records) {
        putU64(payload, record.keyHash);
        putU64(payload, record.sourceIndexed ? fnv1a64(record.variants.front()->source) : 0);
        putU32(payload, static_cast<uint32_t>(record.key.size()));
        putU32(payload,
               static_cast<uint32_t>(record.variants.size()) | (record.strict ? kHighBit : 0));
        payload += record.key;
        payload.push_back('\0');
        for (const PoEntry* variant : record.variants) {
            putU32(payload,
                   static_cast<uint32_t>(variant->source.size()) | (variant->exact ? kHighBit : 0));
            putU32(payload, static_cast<uint32_t>(variant->translation.size()));
            payload += variant->source;
            payload.push_back('\0');
            payload += variant->translation;
            payload.push_back('\0');
        }
    }
    std::string out = "MW19";
    putU32(out, 4);
    putU32(out, static_cast<uint32_t>(records.size()));
    putU32(out, 0);
    putU64(out, payload.size());
    return out + payload;
}

std::expected<std::string, std::string> dumpCatalog(std::string_view bytes) {
    auto records = readCatalog(bytes);
    if (!records)
        return std::unexpected(records.error());
    std::string out = kPoHeader;
    for (const RawRecord& record : *records) {
        bool first = true;
        for (const RawVariant& variant : record.variants) {
            PoEntryText entry;
            entry.key = record.key;
            entry.source = variant.source;
            entry.translation = variant.translation;
            entry.flags.exact = variant.exact;
            // The record's flags go with its first variant.
            entry.flags.strict = first && record.strict;
            entry.flags.sourceIndexed = first && record.sourceHash != 0;
            first = false;
            appendPoEntry(out, entry);
        }
    }
    return out;
}

std::expected<std::string, std::string> catalogStats(std::string_view bytes) {
    auto records = readCatalog(bytes);
    if (!records)
        return std::unexpected(records.error());
    size_t sourceIndexed = 0, strict = 0, untranslated = 0;
    size_t longestKey = 0, longestSource = 0, longestTranslation = 0;
    std::map<size_t, size_t> exactForms;  // exact-form variants per record -> records
    std::map<std::string, size_t> families;
    for (const RawRecord& record : *records) {
        sourceIndexed += record.sourceHash != 0;
        strict += record.strict;
        longestKey = std::max(longestKey, record.key.size());
        size_t exact = 0;
        for (const RawVariant& variant : record.variants) {
            exact += variant.exact;
            untranslated += !variant.exact && variant.translation.empty();
            longestSource = std::max(longestSource, variant.source.size());
            longestTranslation = std::max(longestTranslation, variant.translation.size());
        }
        if (exact > 0)
            ++exactForms[exact];
        // A family is the key up to its first "/"; the subtitles of all levels count as one.
        std::string family(record.key.substr(0, record.key.find('/') + 1));
        if (family.starts_with("subtitle_"))
            family = "subtitle_*/";
        ++families[family];
    }
    std::ostringstream out;
    out << "records: " << records->size() << "\n"
        << "source-indexed: " << sourceIndexed << "\n"
        << "strict: " << strict << "\n";
    for (const auto& [count, withCount] : exactForms)
        out << "records with " << count << " exact-form variant" << (count == 1 ? "" : "s") << ": "
            << withCount << "\n";
    out << "primary variants without translation: " << untranslated << "\n"
        << "longest key: " << longestKey << " bytes\n"
        << "longest source: " << longestSource << " bytes\n"
        << "longest translation: " << longestTranslation << " bytes\n"
        << "largest key families:\n";
    std::vector<std::pair<std::string, size_t>> sorted(families.begin(), families.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    for (size_t i = 0; i < sorted.size() && i < 10; ++i)
        out << "  " << sorted[i].first << " " << sorted[i].second << "\n";
    return out.str();
}

int runDxcatalog(const std::vector<std::string>& args, std::string& out, std::string& err) {
    static const char* usage =
        "usage: dxcatalog build IN.po [IN2.po ...] -o OUT\n"
        "       dxcatalog dump CATALOG\n"
        "       dxcatalog stats CATALOG\n"
        "       dxcatalog check CATALOG --font FILE [FILE ...]\n"
        "       dxcatalog coverage IN.po [IN2.po ...] --harvest harvest.pot [--family F]"
        " [-o missing.pot]\n";
    if (args.empty()) {
        err += usage;
        return 2;
    }
    const std::string& command = args[0];
    if (command == "build") {
        std::vector<std::string> inputs;
        std::string output;
        for (size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "-o" && i + 1 < args.size() && output.empty())
                output = args[++i];
            else
                inputs.push_back(args[i]);
        }
        if (inputs.empty() || output.empty()) {
            err += usage;
            return 2;
        }
        std::vector<PoEntry> entries;
        for (const std::string& input : inputs) {
            auto text = readFile(input);
            if (!text) {
                err += text.error() + "\n";
                return 1;
            }
            auto read = readPo(*text, input);
            if (!read) {
                err += read.error() + "\n";
                return 1;
            }
            entries.insert(entries.end(), std::make_move_iterator(read->begin()),
                           std::make_move_iterator(read->end()));
        }
        if (entries.empty()) {
            err += inputs.front() + ":1: no translation entries\n";
            return 1;
        }
        auto catalog = buildCatalog(entries);
        if (!catalog) {
            err += catalog.error() + "\n";
            return 1;
        }
        if (auto written = writeFile(output, *catalog); !written) {
            err += written.error() + "\n";
            return 1;
        }
        return 0;
    }
    if ((command == "dump" || command == "stats") && args.size() == 2) {
        auto bytes = readFile(args[1]);
        if (!bytes) {
            err += bytes.error() + "\n";
            return 1;
        }
        auto result = command == "dump" ? dumpCatalog(*bytes) : catalogStats(*bytes);
        if (!result) {
            err += args[1] + ": " + result.error() + "\n";
            return 1;
        }
        out += *result;
        return 0;
    }
    if (command == "check" && args.size() >= 4 && args[2] == "--font")
        return runCheck(args[1], {args.begin() + 3, args.end()}, out, err);
    if (command == "coverage") {
        if (const int status = runCoverage(args, out, err); status >= 0)
            return status;
    }
    err += usage;
    return 2;
}

}  // namespace dx::dxcatalog
