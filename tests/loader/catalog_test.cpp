/*
 * Checks the catalog loader and its lookups against files built in memory by catalog_bytes.h. The
 * usual path is to sort records by key hash, turn them into bytes, load these through Loaded and
 * then query by key, source text, runtime hash, variant or speaker label. The catalog keeps
 * pointers into the loaded bytes, so the bytes have to outlive it. Game texts are passed as a
 * pointer and a count of available bytes, and many cases put the terminating zero just inside or
 * just outside that count. The last test does the same at the edge of an unreadable page.
 */
#include "loader/catalog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/loader/catalog_bytes.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace dx::loader {
namespace {

using test::CatalogHeader;
using test::TestRecord;
using test::TestVariant;

// Each byte is followed by a space, the last one too, so the expected text must also end in a
// space.
std::string hexBytes(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // With a signed char, a byte such as 0x82 would be negative and c >> 4 would index before the
    // digits.
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
        out += ' ';
    }
    return out;
}

// A catalog loaded from bytes that stay alive beside it.
struct Loaded {
    // Declared before the catalog, so it is destroyed after it and the catalog's pointers do not
    // outlive their bytes.
    std::string bytes;
    Catalog catalog;
    bool ok;

    explicit Loaded(std::string data) : bytes(std::move(data)) {
        // Loads from the member, not from the parameter, which has been moved from. The result is
        // stored rather than asserted, because many tests expect a failure.
        ok = catalog.load(bytes.data(), bytes.size());
    }
    const CatalogRecord* key(const std::string& k) const { return catalog.findByKey(k.c_str()); }
};

TEST(CatalogTest, WorkedExampleIsFiftyBytesAndLoads) {
    const std::string bytes = test::recordBytes({.key = "menu/yes", .variants = {{"Yes", "Evet"}}});
    // The worked example of the format: key menu/yes, source Yes, translation Evet.
    EXPECT_EQ(hexBytes(bytes),
              "82 f6 69 fc 94 d2 df 70 00 00 00 00 00 00 00 00 08 00 00 00 01 00 00 00 "
              "6d 65 6e 75 2f 79 65 73 00 03 00 00 00 04 00 00 00 59 65 73 00 45 76 65 74 00 ");
    // 24 fixed bytes, 9 for the key with its zero, 8 for the two lengths, 4 for Yes and 5 for
    // Evet, each with its zero.
    ASSERT_EQ(bytes.size(), 50u);

    Loaded loaded(test::catalogBytes({{.key = "menu/yes", .variants = {{"Yes", "Evet"}}}}));
    ASSERT_TRUE(loaded.ok);
    const CatalogRecord* record = loaded.key("menu/yes");
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->primaryVariants[0].translation, "Evet");
    // The translation points into the loaded bytes: nothing is copied.
    EXPECT_EQ(record->primaryVariants[0].translation, loaded.bytes.data() + 24 + 24 + 9 + 8 + 4);
}

// One record for each shape: two primary variants, a single one, an exact form, a source-indexed
// one and one without a translation. Other tests count five records and look some up by key. The
// header bytes stand in a literal of their own because C is a hex digit and would be read as part
// of \x06.
std::vector<TestRecord> sampleRecords() {
    return test::sortedByKeyHash({
        {.key = "menu/campaign", .variants = {{"Campaign", "Harekât"}, {"CAMPAIGN", "HAREKÂT"}}},
        {.key = "menu/multiplayer", .variants = {{"Multiplayer", "Çok Oyunculu"}}},
        {.key = "lua_menu/coop_caps",
         .variants = {{"CO-OP", "ORTAK"},
                      {"\x8a\x02\x06"
                       "CO-OP",
                       "ORTAK", true}}},
        {.key = "menu/quit", .variants = {{"Quit", "Çık"}}, .sourceIndexed = true},
        {.key = "menu/untranslated", .variants = {{"Untranslated", ""}}},
    });
}

TEST(CatalogTest, EveryHeaderRecordAndVariantRuleRejectsTheWholeCatalog) {
    const std::vector<TestRecord> good = sampleRecords();
    const std::string valid = test::catalogBytes(good);
    // The unchanged file has to load first; otherwise the rejections below would prove nothing
    // about the rule each case breaks.
    ASSERT_TRUE(Loaded(valid).ok);

    // Changes a copy after sorting and does not sort again, so a case can put the records in the
    // wrong order. The file header is computed afterwards and agrees with the changed records.
    auto with = [&](auto change) {
        std::vector<TestRecord> records = good;
        change(records);
        return test::catalogBytes(records);
    };
    // Leaves the records valid and changes the header alone; fields the case does not set still
    // come from the records.
    auto header = [&](auto change) {
        CatalogHeader h;
        change(h);
        return test::catalogBytes(good, h);
    };
    // The file header takes 24 bytes and is not part of the payload size.
    const uint64_t payload = valid.size() - 24;
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Single-record files keep the order of hashes out of the case. For the count above payload /
    // 24, the record takes 24 + 2 + 8 + 2 + 1 = 37 bytes, which leaves room for one record at
    // most, while the header claims two.
    const Case cases[] = {
        {"one byte longer than its records", valid + std::string(1, '\0')},
        {"payload size one more", header([&](auto& h) { h.payloadSize = payload + 1; })},
        {"payload size one less", header([&](auto& h) { h.payloadSize = payload - 1; })},
        {"magic", header([](auto& h) { h.magic = "MW20"; })},
        {"version 3", header([](auto& h) { h.version = 3; })},
        {"reserved not 0", header([](auto& h) { h.reserved = 1; })},
        {"record count 0", header([](auto& h) { h.recordCount = 0; })},
        {"record count one too many", header([&](auto& h) { h.recordCount = good.size() + 1; })},
        {"record count above payload / 24",
         test::catalogBytes({{.key = "k", .variants = {{"s", ""}}}}, {.recordCount = 2})},
        {"key of 129 bytes", with([](auto& r) { r[0].key = std::string(129, 'k'); })},
        {"variant count 0", test::catalogBytes({{.key = "k", .variants = {}}})},
        {"variant count above the variants", with([](auto& r) { r[0].variantCount = 3; })},
        {"key hash not the key's", with([](auto& r) { r[0].keyHash = r[0].hash() ^ 1; })},
        {"descending key hashes", with([](auto& r) { std::swap(r[0], r[1]); })},
        {"no primary variant", test::catalogBytes({{.key = "k", .variants = {{"s", "t", true}}}})},
        {"exact form in a record with a source hash", with([](auto& r) {
             // Sorting by hash decides where the source-indexed record stands, so it is searched
             // for instead of being named by its position.
             for (auto& record : r)
                 if (record.sourceIndexed)
                     record.variants.push_back({"x", "y", true});
         })},
        {"exact form without translation",
         test::catalogBytes({{.key = "k", .variants = {{"s", "t"}, {"u", "", true}}}})},
        {"source hash with two primary variants",
         test::catalogBytes(
             {{.key = "k", .variants = {{"s", "t"}, {"u", "v"}}, .sourceIndexed = true}})},
        {"source hash with an empty translation",
         test::catalogBytes({{.key = "k", .variants = {{"s", ""}}, .sourceIndexed = true}})},
        {"source hash not the source's",
         test::catalogBytes({{.key = "k", .variants = {{"s", "t"}}, .sourceHash = 7}})},
        {"empty source", test::catalogBytes({{.key = "k", .variants = {{"", "t"}}}})},
        {"empty key", test::catalogBytes({{.key = "", .variants = {{"s", "t"}}}})},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(Loaded(c.bytes).ok) << c.what;

    // Missing terminating zeros: overwrite the zero after the key, the source and the translation.
    const std::string one = test::catalogBytes({{.key = "key", .variants = {{"src", "tr"}}}});
    // The offsets are 51, 63 and 66: 48 bytes of file header and fixed record part, then 3 of key,
    // or 4 of key, 8 of lengths and 3 of source, or 2 of translation after the source's own zero.
    for (const size_t zero : {24u + 24u + 3u, 24u + 24u + 4u + 8u + 3u, 24u + 24u + 4u + 8u + 6u}) {
        // Guards the arithmetic: if the layout changed, the test would otherwise overwrite some
        // other byte and be rejected for the wrong reason.
        ASSERT_EQ(one[zero], '\0');
        std::string broken = one;
        // Replacing the byte keeps the file's size, so the size checks still agree and the missing
        // zero is the one thing wrong.
        broken[zero] = 'x';
        EXPECT_FALSE(Loaded(broken).ok) << "zero byte at " << zero;
    }

    // Every shorter file, with its header made to agree with the size, is rejected too.
    for (size_t size = 24; size < valid.size(); ++size) {
        std::string cut = valid.substr(0, size);
        const uint64_t cutPayload = size - 24;
        // Writes the payload size little-endian into bytes 16 to 23. Without this the loader could
        // reject the file by its size alone and the cut records would go untested.
        for (int i = 0; i < 8; ++i)
            cut[16 + i] = static_cast<char>(cutPayload >> (8 * i));
        EXPECT_FALSE(Loaded(cut).ok) << "cut at " << size;
    }
    // These sizes are shorter than the 24-byte header, so there is no complete payload size to
    // correct.
    for (const size_t size : {0u, 1u, 23u})
        EXPECT_FALSE(Loaded(valid.substr(0, size)).ok) << size;
    Catalog empty;
    EXPECT_FALSE(empty.load(nullptr, 0));
}

TEST(CatalogTest, AcceptedEdges) {
    // A key of exactly 128 bytes, equal key hashes in a row, an empty primary translation.
    const std::string longKey(128, 'k');
    // Both menu/twice records have the same hash, and the stable sort leaves First ahead of
    // Second. The 128-byte key is the longest accepted; 129 bytes are rejected in the test above.
    Loaded loaded(test::catalogBytes(test::sortedByKeyHash({
        {.key = longKey, .variants = {{"Long", "Uzun"}}},
        {.key = "menu/twice", .variants = {{"First", "Birinci"}}},
        {.key = "menu/twice", .variants = {{"Second", "İkinci"}}},
        {.key = "menu/empty", .variants = {{"Empty", ""}}},
    })));
    ASSERT_TRUE(loaded.ok);
    ASSERT_NE(loaded.key(longKey), nullptr);
    // Only the first record of equal hashes is compared.
    ASSERT_NE(loaded.key("menu/twice"), nullptr);
    EXPECT_STREQ(loaded.key("menu/twice")->primaryVariants[0].translation, "Birinci");
    const CatalogRecord* empty = loaded.key("menu/empty");
    ASSERT_NE(empty, nullptr);
    // An empty translation comes back as a null pointer, not as an empty string, so users of a
    // variant have to check for null.
    EXPECT_EQ(empty->primaryVariants[0].translation, nullptr);
    const std::string shown = "Empty";
    // A variant without a translation still matches its source, so a match alone does not mean
    // there is text to show.
    EXPECT_EQ(matchVariant(*empty, shown.c_str(), shown.size() + 1, 0), &empty->primaryVariants[0]);
}

TEST(CatalogTest, FailedLoadKeepsThePreviousCatalog) {
    const std::string good = test::catalogBytes(sampleRecords());
    Catalog catalog;
    ASSERT_TRUE(catalog.load(good.data(), good.size()));
    // The extra byte makes the file longer than its header says. The earlier catalog must stay
    // complete, with its records and its key lookup.
    const std::string bad = good + "x";
    EXPECT_FALSE(catalog.load(bad.data(), bad.size()));
    EXPECT_EQ(catalog.records().size(), 5u);
    EXPECT_NE(catalog.findByKey("menu/quit"), nullptr);
}

TEST(CatalogTest, FindByKey) {
    Loaded loaded(test::catalogBytes(sampleRecords()));
    ASSERT_TRUE(loaded.ok);
    struct Case {
        // Texts with a zero inside are built with an explicit length, since building from a plain
        // literal would stop at the first zero and lose the bytes behind it.
        std::string text;  // with its zero byte where there is one
        const char* found;
    };
    // The text ends at its first zero, so what follows does not matter. A shorter key, a tab,
    // 0x7f, 0x80, an empty text and 129 letters before the zero all find nothing.
    const Case cases[] = {
        {std::string("menu/quit\0", 10), "menu/quit"},
        {std::string("menu/quit\0garbage", 17), "menu/quit"},
        {std::string("menu/qui\0", 9), nullptr},
        {std::string("menu/quit\x7f\0", 11), nullptr},
        {std::string("menu/quit\x80\0", 11), nullptr},
        {std::string("menu/\tquit\0", 11), nullptr},
        {std::string("\0", 1), nullptr},
        {std::string(129, 'a') + '\0', nullptr},
    };
    for (const Case& c : cases) {
        const CatalogRecord* record = loaded.catalog.findByKey(c.text.data());
        if (c.found == nullptr) {
            EXPECT_EQ(record, nullptr) << c.text;
        } else {
            ASSERT_NE(record, nullptr) << c.text;
            // Compares the key the record holds, so the bytes behind the zero in the query must
            // not have become part of it.
            EXPECT_EQ(record->keyText(), c.found);
        }
    }
}

TEST(CatalogTest, SourceIndexAndTranslationOwners) {
    Loaded loaded(test::catalogBytes(test::sortedByKeyHash({
        {.key = "menu/quit", .variants = {{"Quit", "Çık"}}, .sourceIndexed = true},
        {.key = "menu/options", .variants = {{"Options", "Seçenekler"}}, .sourceIndexed = true},
        {.key = "menu/plain", .variants = {{"Plain", "Düz"}}},
    })));
    ASSERT_TRUE(loaded.ok);
    const Catalog& c = loaded.catalog;
    EXPECT_EQ(c.sourceIndex().size(), 2u);
    // Options has 7 letters and is the longest of the two indexed sources; with its zero, a text
    // can need 8 bytes.
    EXPECT_EQ(c.longestIndexedSource(), 7u);
    EXPECT_TRUE(c.firstByteIndexed('Q'));
    EXPECT_TRUE(c.firstByteIndexed('O'));
    // Plain has a translation but no source hash, so its first letter stays out of the index.
    EXPECT_FALSE(c.firstByteIndexed('P'));

    const std::string quit("Quit\0", 5);
    ASSERT_NE(c.findBySource(quit.data(), quit.size()), nullptr);
    // The 5 available bytes are the four letters and the zero; the next check takes the zero away
    // and finds nothing.
    EXPECT_EQ(c.findBySource(quit.data(), quit.size())->keyText(), "menu/quit");
    EXPECT_EQ(c.findBySource(quit.data(), 4), nullptr);  // the zero byte is not available
    EXPECT_EQ(c.findBySource("Quitter", 8), nullptr);
    EXPECT_EQ(c.findBySource("Plain", 6), nullptr);  // not source-indexed
    // Longer than the longest indexed source: no zero byte within 8 bytes.
    EXPECT_EQ(c.findBySource("Options!", 9), nullptr);

    // Three header bytes stand before the source. findBySource compares from the first byte and
    // fails, while findBySourceOrHeader also tries the text behind the header.
    const std::string header("\x85\x01\x05Quit\0", 8);
    EXPECT_EQ(c.findBySource(header.data(), header.size()), nullptr);
    ASSERT_NE(c.findBySourceOrHeader(header.data(), header.size()), nullptr);
    const std::string plainPrefix("\x41\x01\x05Quit\0", 8);  // not a header byte
    EXPECT_EQ(c.findBySourceOrHeader(plainPrefix.data(), plainPrefix.size()), nullptr);

    const CatalogRecord* options = c.findByKey("menu/options");
    ASSERT_NE(options, nullptr);
    // A translation is recognised by the address of its first byte: one byte further in gives no
    // owner, and neither does the translation of a record without a source hash.
    EXPECT_EQ(c.ownerOfTranslation(options->primaryVariants[0].translation), options);
    EXPECT_EQ(c.ownerOfTranslation(options->primaryVariants[0].translation + 1), nullptr);
    EXPECT_EQ(c.ownerOfTranslation(c.findByKey("menu/plain")->primaryVariants[0].translation),
              nullptr);
}

TEST(CatalogTest, FindRuntimeText) {
    // Builds the key from the hash of the text, in lower-case hex without leading zeros. The
    // longest result is 10 + 16 characters and a zero, 27 of the 32 bytes.
    auto runtimeKey = [](const std::string& text) {
        char key[32];
        std::snprintf(key, sizeof key, "runtime/0x%llx",
                      static_cast<unsigned long long>(fnv1a64(text)));
        return std::string(key);
    };
    const std::string good = "Press any key", indexed = "Loading", twice = "Paused",
                      empty = "Waiting";
    // Only the first record qualifies. The others differ from it in one point each: a source hash,
    // a second variant, or no translation.
    Loaded loaded(test::catalogBytes(test::sortedByKeyHash({
        {.key = runtimeKey(good), .variants = {{good, "Bir tuşa basın"}}},
        {.key = runtimeKey(indexed), .variants = {{indexed, "Yükleniyor"}}, .sourceIndexed = true},
        {.key = runtimeKey(twice), .variants = {{twice, "Duraklatıldı"}, {"Pause", "Duraklat"}}},
        {.key = runtimeKey(empty), .variants = {{empty, ""}}},
    })));
    ASSERT_TRUE(loaded.ok);
    const Catalog& c = loaded.catalog;
    EXPECT_STREQ(c.findRuntimeText(good.c_str(), good.size() + 1), "Bir tuşa basın");
    // The count is an upper limit: the search ends at the zero after 13 letters and does not need
    // 1000 bytes to exist.
    EXPECT_STREQ(c.findRuntimeText(good.c_str(), 1000), "Bir tuşa basın");
    EXPECT_EQ(c.findRuntimeText(good.c_str(), good.size()), nullptr);  // no zero byte in reach
    EXPECT_EQ(c.findRuntimeText(indexed.c_str(), indexed.size() + 1), nullptr);
    EXPECT_EQ(c.findRuntimeText(twice.c_str(), twice.size() + 1), nullptr);
    EXPECT_EQ(c.findRuntimeText(empty.c_str(), empty.size() + 1), nullptr);
    EXPECT_EQ(c.findRuntimeText("", 1), nullptr);
}

TEST(CatalogTest, ScoreMatch) {
    const CatalogVariant campaign{"Campaign", 8, "Harekât"};
    // The length of 11 is 3 header bytes and 8 letters, without the terminating zero. The literal
    // is split because C would continue the hex escape.
    const CatalogVariant headerSource{
        "\x8a\x02\x09"
        "Campaign",
        11, "Harekât"};
    // Scores are 2 for an equal source, also behind a header, 1 for a probable match by the
    // header's length byte, and 0 for none.
    struct Case {
        const char* what;
        std::string text;
        size_t available;  // 0: the text's size
        const CatalogVariant* variant;
        int score;
    };
    // Kampanya and Campaign both have 8 letters, so with the zero the right length byte is 9: it
    // scores 1 where 5 scores 0. The length byte does not matter when the source itself follows
    // the header. A variant whose own source is a header form has to be equal and gets no probable
    // match.
    const Case cases[] = {
        {"plain equal", std::string("Campaign\0", 9), 0, &campaign, 2},
        {"no room for the zero byte", std::string("Campaign\0", 9), 8, &campaign, 0},
        {"longer text", std::string("Campaigns\0", 10), 0, &campaign, 0},
        {"header, wrong length byte", std::string("\x8a\x02\x05Kampanya\0", 12), 0, &campaign, 0},
        {"header, right length byte, other bytes", std::string("\x8a\x02\x09Kampanya\0", 12), 0,
         &campaign, 1},
        {"header then the plain source",
         std::string("\x8a\x02\x05"
                     "Campaign\0",
                     12),
         0, &campaign, 2},
        {"one-byte prefix then the source",
         std::string("\x8a"
                     "Campaign\0",
                     10),
         0, &campaign, 2},
        {"not a header byte", std::string("\x7a\x02\x09Kampanya\0", 12), 0, &campaign, 0},
        {"header source, equal",
         std::string("\x8a\x02\x09"
                     "Campaign\0",
                     12),
         0, &headerSource, 2},
        {"header source, other bytes", std::string("\x8a\x02\x09Kampanya\0", 12), 0, &headerSource,
         0},
    };
    for (const Case& c : cases) {
        // One case passes 8 for a text of 9 bytes, which hides the zero from the function while it
        // is still in memory.
        const size_t available = c.available == 0 ? c.text.size() : c.available;
        EXPECT_EQ(scoreMatch(c.text.data(), available, *c.variant), c.score) << c.what;
    }
}

TEST(CatalogTest, MatchVariant) {
    // Translations that are equal texts at different addresses count as the same.
    Loaded loaded(test::catalogBytes(test::sortedByKeyHash({
        {.key = "menu/differ", .variants = {{"Play", "Oyna"}, {"Play", "Başlat"}}},
        {.key = "menu/same", .variants = {{"Play", "Oyna"}, {"Play", "Oyna"}}},
        {.key = "menu/higher",
         .variants = {{"Kampanya", "Bir"}, {"Kampanyb", "İki"}, {"Campaign", "Harekât"}}},
        {.key = "menu/probable", .variants = {{"Campaign", "Harekât"}}},
        {.key = "menu/strict", .variants = {{"Campaign", "Harekât"}}, .strict = true},
        {.key = "menu/exact",
         .variants = {{"Options", "Seçenekler"}, {"\x8a\x02\x08Options", "SEÇENEKLER", true}}},
        {.key = "menu/header", .variants = {{"\x8a\x02\x06Start", "Başla"}}},
        {.key = "lua_menu/tac_ops", .variants = {{"Tactical", "Taktik"}}},
    })));
    ASSERT_TRUE(loaded.ok);
    // Returns a reference, so the key must be one of the records above.
    auto record = [&](const char* key) -> const CatalogRecord& {
        const CatalogRecord* r = loaded.key(key);
        EXPECT_NE(r, nullptr) << key;
        return *r;
    };
    const std::string play("Play\0", 5);
    // Both variants score 2, but Oyna and Başlat differ, so there is no ground for choosing
    // either. In menu/same the tie is harmless and the first variant is returned.
    EXPECT_EQ(matchVariant(record("menu/differ"), play.data(), play.size(), 1), nullptr);
    EXPECT_EQ(matchVariant(record("menu/same"), play.data(), play.size(), 1),
              &record("menu/same").primaryVariants[0]);

    // Two probable matches with different translations cancel; the exact third one wins.
    const std::string header(
        "\x8a\x02\x09"
        "Campaign\0",
        12);
    // Kampanya and Kampanyb have 8 letters and score 1 by the length byte 9. Campaign follows the
    // header itself and scores 2, so the tie below it no longer counts.
    EXPECT_EQ(matchVariant(record("menu/higher"), header.data(), header.size(), 2),
              &record("menu/higher").primaryVariants[2]);

    // No source is equal to this text, so it can score at most 1, by its length byte. Mode 2
    // accepts that, mode 1 does not, and a strict record refuses it even in mode 2.
    const std::string encoded("\x8a\x02\x09Kampanyx\0", 12);
    EXPECT_EQ(matchVariant(record("menu/probable"), encoded.data(), encoded.size(), 2),
              &record("menu/probable").primaryVariants[0]);
    EXPECT_EQ(matchVariant(record("menu/probable"), encoded.data(), encoded.size(), 1), nullptr);
    EXPECT_EQ(matchVariant(record("menu/strict"), encoded.data(), encoded.size(), 2), nullptr);

    const CatalogRecord& exact = record("menu/exact");
    const std::string exactForm("\x8a\x02\x08Options\0", 11);
    // In mode 1 the exact form comes before the primary variant, although the plain source behind
    // the header would match as well.
    EXPECT_EQ(matchVariant(exact, exactForm.data(), exactForm.size(), 1), &exact.exactVariants[0]);
    // Mode 0 ignores exact forms; the plain source right behind the header still scores 2.
    EXPECT_EQ(matchVariant(exact, exactForm.data(), exactForm.size(), 0),
              &exact.primaryVariants[0]);
    // A translation already in place is recognised by its address, with no bytes available.
    EXPECT_EQ(matchVariant(exact, exact.exactVariants[0].translation, 0, 1),
              &exact.exactVariants[0]);
    EXPECT_EQ(matchVariant(exact, exact.primaryVariants[0].translation, 0, 0),
              &exact.primaryVariants[0]);

    // Mode 0 skips header-form primary sources.
    const CatalogRecord& start = record("menu/header");
    // The text is equal to the primary source, header included, so the result depends on the mode
    // alone.
    const std::string startForm("\x8a\x02\x06Start\0", 9);
    EXPECT_EQ(matchVariant(start, startForm.data(), startForm.size(), 0), nullptr);
    EXPECT_EQ(matchVariant(start, startForm.data(), startForm.size(), 1),
              &start.primaryVariants[0]);

    // The expected-text table: the game shows "Co-op" for this record in modes 1 and 2.
    const CatalogRecord& tacOps = record("lua_menu/tac_ops");
    // Co-op has nothing in common with the source Tactical; the match comes from the entry the
    // table holds for this key. It needs mode 1 or 2 and the terminating zero, so 5 available
    // bytes are too few.
    const std::string coop("Co-op\0", 6);
    EXPECT_EQ(matchVariant(tacOps, coop.data(), coop.size(), 1), &tacOps.primaryVariants[0]);
    EXPECT_EQ(matchVariant(tacOps, coop.data(), coop.size(), 0), nullptr);
    EXPECT_EQ(matchVariant(tacOps, coop.data(), 5, 1), nullptr);
}

TEST(CatalogTest, ExpectedTextTable) {
    const ExpectedText* plain = findExpectedText("mp_accolades/survivorkills");
    ASSERT_NE(plain, nullptr);
    // The text is compared through its stored length, so a wrong length shows up even when the
    // letters are right.
    EXPECT_EQ(std::string(plain->text, plain->length), "Survivalist");
    // The header-form entries come from the release data set: one per key, each a header form.
    for (const char* key : {"weapon_flavor/pi_golf21_14_flavor", "lua_menu/coop_caps",
                            "weapon_flavor/ar_falima_9_flavor"}) {
        const ExpectedText* entry = findExpectedText(key);
        ASSERT_NE(entry, nullptr) << key;
        ASSERT_NE(entry->text, nullptr) << key;
        // The cast keeps header bytes such as 0x8a from turning negative where char is signed.
        EXPECT_TRUE(isHeaderByte(static_cast<unsigned char>(entry->text[0]))) << key;
    }
    EXPECT_EQ(findExpectedText("menu/campaign"), nullptr);
    EXPECT_EQ(findExpectedText(""), nullptr);
}

TEST(CatalogTest, SpeakerLabels) {
    // Griggs, Soldier 2 and the 63-letter name have no translation, Nikolai has one, and Lt.
    // stands under a key outside the speaker records.
    Loaded loaded(test::catalogBytes(test::sortedByKeyHash({
        {.key = "marines/dialogue_name_griggs", .variants = {{"Griggs", ""}}},
        {.key = "sp_actor_name/sgt", .variants = {{"Sgt.", "Çvş."}}},
        {.key = "sp_actor_name/cpt", .variants = {{"Cpt.", "Yzb."}}},
        {.key = "sp_actor_name/nikolai", .variants = {{"Nikolai", "Nikolay"}}},
        {.key = "sp_actor_name/soldier_2", .variants = {{"Soldier 2", ""}}},
        {.key = "sp_actor_name/long", .variants = {{std::string(63, 'L'), ""}}},
        {.key = "menu/not_a_speaker", .variants = {{"Lt.", "Tğm."}}},
    })));
    ASSERT_TRUE(loaded.ok);
    const Catalog& c = loaded.catalog;
    // Sgt. and Cpt. are the two titles; Lt. is translated too, but its key keeps it out.
    ASSERT_EQ(c.titles().size(), 2u);
    // An untranslated name is joined with each translated title. The expectations below also fix
    // the order of the results.
    const auto composed = c.composedNames("Griggs");
    ASSERT_EQ(composed.size(), 2u);
    EXPECT_EQ(composed[0], "Çvş. Griggs");
    EXPECT_EQ(composed[1], "Yzb. Griggs");
    // These are untranslated speaker names as well, yet no title is joined to them.
    EXPECT_TRUE(c.composedNames("Soldier 2").empty());
    EXPECT_TRUE(c.composedNames(std::string(63, 'L')).empty());

    struct Case {
        std::string label;
        const char* translation;
    };
    // A title alone and a bare untranslated name give nothing, although both are parts of labels
    // that do translate.
    const Case cases[] = {
        {"Cpt. Griggs", "Yzb. Griggs"},
        {"Sgt. Griggs", "Çvş. Griggs"},
        {"Nikolai", "Nikolay"},
        {"Sgt. Nikolai", nullptr},  // the name has its own translation: not composed
        {"Lt. Griggs", nullptr},    // not a speaker record
        {"Griggs", nullptr},
        {"Cpt.", nullptr},
    };
    for (const Case& k : cases) {
        // The length leaves out the terminating zero here, unlike the counts of available bytes in
        // the other lookups.
        const char* t = c.translateSpeakerLabel(k.label.c_str(), k.label.size());
        if (k.translation == nullptr) {
            EXPECT_EQ(t, nullptr) << k.label;
        } else {
            EXPECT_STREQ(t, k.translation) << k.label;
        }
    }
}

TEST(CatalogTest, ProcessCatalogLoadsOnlyValidBytes) {
    // Static, because the process-wide catalog points into these bytes and stays loaded after the
    // test returns.
    static const std::string bytes = test::catalogBytes(sampleRecords());
    const std::string bad = bytes.substr(0, bytes.size() - 1);
    EXPECT_FALSE(loadCatalog(bad.data(), bad.size()));
    // Holds as long as nothing in this process has loaded a catalog before this point.
    EXPECT_TRUE(catalog().records().empty());
    ASSERT_TRUE(loadCatalog(bytes.data(), bytes.size()));
    EXPECT_EQ(catalog().records().size(), 5u);
}

#ifdef _WIN32
// Game memory that cannot be read: every query answers "none" or 0 instead of crashing.
TEST(CatalogTest, UnreadableGameMemoryGivesNone) {
    Loaded loaded(test::catalogBytes(sampleRecords()));
    ASSERT_TRUE(loaded.ok);
    const Catalog& c = loaded.catalog;
    auto* base = static_cast<char*>(VirtualAlloc(nullptr, 8192, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(base, nullptr);
    ASSERT_NE(VirtualAlloc(base, 4096, MEM_COMMIT, PAGE_READWRITE), nullptr);
    // Two pages are reserved and the first is committed, so boundary - 1 is the last readable byte
    // and reading boundary itself faults.
    char* boundary = base + 4096;

    // A key that ends right before the unreadable page is still found; one that runs into it is
    // not.
    std::memcpy(boundary - 10, "menu/quit", 10);
    ASSERT_NE(c.findByKey(boundary - 10), nullptr);
    // Moved up by one byte, the last letter fills the last readable byte and the zero would lie in
    // the unreadable page.
    std::memcpy(boundary - 9, "menu/quit", 9);
    EXPECT_EQ(c.findByKey(boundary - 9), nullptr);
    EXPECT_EQ(c.findByKey(boundary), nullptr);
    // The caller claims more bytes than are readable.
    std::memcpy(boundary - 4, "Quit", 4);
    EXPECT_EQ(c.findBySource(boundary - 4, 100), nullptr);
    EXPECT_EQ(c.findBySourceOrHeader(boundary, 100), nullptr);
    EXPECT_EQ(c.findRuntimeText(boundary - 4, 100), nullptr);
    // The key comes from readable memory here; the record is needed as a valid variant to compare
    // with the unreadable texts.
    const CatalogRecord& campaign = *c.findByKey("menu/campaign");
    // All 8 letters can be read and are equal to the source, but the check for the zero behind
    // them faults, which has to give 0 and not 2.
    std::memcpy(boundary - 8, "Campaign", 8);
    EXPECT_EQ(scoreMatch(boundary - 8, 100, campaign.primaryVariants[0]), 0);
    EXPECT_EQ(scoreMatch(boundary, 100, campaign.primaryVariants[0]), 0);
    EXPECT_EQ(matchVariant(campaign, boundary - 8, 100, 2), nullptr);
    // This record has an exact form and its key has an expected text, so mode 2 covers more
    // comparisons than the record before it.
    EXPECT_EQ(matchVariant(*c.findByKey("lua_menu/coop_caps"), boundary, 100, 2), nullptr);
    // MEM_RELEASE needs a size of 0 and the address the reservation returned; it frees both pages
    // at once.
    VirtualFree(base, 0, MEM_RELEASE);
}
#endif

}  // namespace
}  // namespace dx::loader
