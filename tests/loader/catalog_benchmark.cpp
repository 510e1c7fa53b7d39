// Benchmark: a synthetic catalog the size of a release (48,867 records, about 13 MB), built with
// the catalog compiler. Prints the time of loading it next to the time of reading the same bytes
// from a file, and lookups per second for findByKey and findBySource. Figures only; nothing here
// passes or fails on time.
//   catalog_benchmark [FOLDER]   (the catalog file is written there; default: the temp folder)
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "loader/catalog.h"
#include "tools/dxcatalog/catalog_compiler.h"

namespace {

using Clock = std::chrono::steady_clock;

// The clock is steady, so a change of the system time during a run cannot distort or reverse a
// measurement.
double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Words of varying length, so texts look like game texts of the release's length spread.
std::string words(std::mt19937_64& random, size_t bytes, const char* alphabet) {
    std::string out;
    std::uniform_int_distribution<int> wordLength(2, 9);
    const size_t letters = std::char_traits<char>::length(alphabet);
    while (out.size() < bytes) {
        if (!out.empty())
            out += ' ';
        for (int i = wordLength(random); i > 0; --i)
            out += alphabet[random() % letters];
    }
    // The last word usually overshoots, so this cut is what makes the size exactly the number of
    // bytes asked for.
    out.resize(bytes);
    return out;
}

std::vector<dx::dxcatalog::PoEntry> syntheticEntries() {
    static const char* families[] = {"subtitle_highway/", "draw/",         "lua_menu/",  "menu/",
                                     "lua_menu_mp/",      "attachments/",  "challenge/", "runtime/",
                                     "vidsubtitles/",     "sp_actor_name/"};
    // The fixed seed repeats the same entries in each run with the same standard library, so
    // figures from two runs stand for equal work.
    std::mt19937_64 random(19);
    std::uniform_int_distribution<size_t> textLength(8, 160);
    std::vector<dx::dxcatalog::PoEntry> entries;
    for (int r = 0; r < 48'867; ++r) {
        dx::dxcatalog::PoEntry entry;
        entry.file = "synthetic.po";
        entry.line = r + 1;
        // The number r makes the key unique: r = 12 gives lua_menu/text_12.
        entry.key = std::string(families[r % 10]) + "text_" + std::to_string(r);
        // A few very long texts, as subtitles of cut scenes are.
        const size_t length = r % 5000 == 0 ? 17'000 : textLength(random);
        entry.source = words(random, length, "abcdefghijklmnopqrstuvwxyz");
        entry.translation = words(random, length + length / 8, "abcçdefgğhıijklmnoöprsştuüvyz");
        // Multiples of 53 are source-indexed. The length limit takes out r = 0 alone, the one
        // number here that is a multiple of both 53 and 5000, which leaves 922 of them.
        entry.sourceIndexed = r % 53 == 0 && length <= 204;
        // The loader rejects a source hash with an empty translation, so indexed records keep
        // theirs, for example r = 24,751 = 53 * 467.
        if (r % 467 == 0 && !entry.sourceIndexed)
            entry.translation.clear();
        entries.push_back(entry);
        // Exact forms go on unindexed records, because the loader rejects a record that has both
        // an exact form and a source hash.
        if (r % 4 == 1 && !entry.sourceIndexed) {
            // An exact-form variant: the game's header form of the source.
            dx::dxcatalog::PoEntry exact = entry;
            // The third byte runs from 1 to 255, so it cannot be a zero that ends the source
            // early: a length of 160 gives 161.
            exact.source = std::string("\x8a\x02") + static_cast<char>(length % 255 + 1) +
                           entry.source.substr(0, length / 2);
            // An exact form must have a translation to load, so a cleared one is replaced by x.
            exact.translation = entry.translation.empty() ? "x" : entry.translation;
            exact.exact = true;
            entries.push_back(exact);
        }
    }
    return entries;
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path folder =
        argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
    const auto entries = syntheticEntries();
    const auto built = dx::dxcatalog::buildCatalog(entries);
    if (!built) {
        std::fprintf(stderr, "%s\n", built.error().c_str());
        return 1;
    }
    const std::filesystem::path file = folder / "dorvex-catalog-benchmark.bin";
    {
        // The end of this block closes the stream, which flushes the bytes to the file before it
        // is measured and read back.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(built->data(), static_cast<std::streamsize>(built->size()));
    }

    constexpr int kRounds = 20;
    double readBest = 1e300, loadBest = 1e300;
    // The loaded catalog points into this buffer, so it must stay alive and unchanged through the
    // lookups below.
    std::string bytes;
    for (int round = 0; round < kRounds; ++round) {
        auto start = Clock::now();
        // The timed part covers opening the file, asking its size, allocating the zero-filled
        // buffer and reading into it.
        std::ifstream in(file, std::ios::binary);
        std::string read(std::filesystem::file_size(file), '\0');
        in.read(read.data(), static_cast<std::streamsize>(read.size()));
        readBest = std::min(readBest, millisecondsSince(start));
        bytes = std::move(read);
    }
    dx::loader::Catalog catalog;
    for (int round = 0; round < kRounds; ++round) {
        // Each round loads into an empty catalog built before the clock starts; the last one is
        // kept for the lookups.
        dx::loader::Catalog fresh;
        auto start = Clock::now();
        if (!fresh.load(bytes.data(), bytes.size())) {
            std::fprintf(stderr, "the synthetic catalog did not load\n");
            return 1;
        }
        loadBest = std::min(loadBest, millisecondsSince(start));
        if (round == kRounds - 1)
            catalog = std::move(fresh);
    }

    std::vector<std::string> keys;
    for (const auto& record : catalog.records())
        keys.emplace_back(record.key, record.keyLength);
    std::vector<std::string> sources;
    for (const auto* record : catalog.sourceIndex())
        sources.emplace_back(record->primaryVariants[0].source,
                             record->primaryVariants[0].sourceLength);

    // Counting the hits uses the result of each lookup, so the compiler cannot drop the calls, and
    // it lets the exit code tell whether one missed.
    size_t found = 0;
    auto start = Clock::now();
    constexpr size_t kKeyLookups = 2'000'000;
    for (size_t i = 0; i < kKeyLookups; ++i)
        found += catalog.findByKey(keys[i % keys.size()].c_str()) != nullptr;
    const double keyMs = millisecondsSince(start);
    start = Clock::now();
    constexpr size_t kSourceLookups = 2'000'000;
    for (size_t i = 0; i < kSourceLookups; ++i) {
        const std::string& source = sources[i % sources.size()];
        // The size includes the terminating zero, which findBySource must find within the bytes it
        // is given.
        found += catalog.findBySource(source.c_str(), source.size() + 1) != nullptr;
    }
    const double sourceMs = millisecondsSince(start);

    std::printf("catalog: %zu records, %zu bytes, %zu source-indexed\n", catalog.records().size(),
                bytes.size(), catalog.sourceIndex().size());
    std::printf("read file:      %8.3f ms (best of %d)\n", readBest, kRounds);
    std::printf("loadCatalog:    %8.3f ms (best of %d)\n", loadBest, kRounds);
    // The time is in milliseconds, so 2,000,000 lookups in 50 ms print as 40,000,000 per second.
    std::printf("findByKey:      %8.0f lookups/s\n", kKeyLookups / (keyMs / 1000));
    std::printf("findBySource:   %8.0f lookups/s\n", kSourceLookups / (sourceMs / 1000));
    std::printf("(found %zu of %zu)\n", found, kKeyLookups + kSourceLookups);
    std::printf("ratio loadCatalog / read file: %.2f\n", loadBest / readBest);
    std::filesystem::remove(file);
    return found == kKeyLookups + kSourceLookups ? 0 : 1;
}
