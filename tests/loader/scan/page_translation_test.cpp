#include "loader/scan/page_translation.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "loader/scan/text_swap.h"
#include "tests/loader/loader_sandbox.h"
#include "tests/loader/scan/scan_arena.h"
#include "tests/loader/scan/scan_catalog.h"

namespace dx::loader {
namespace {

using test::highwayKey;
using test::ScanArena;
using test::scanTestCatalog;
using test::translationOf;
using test::wordOf;

constexpr size_t kEntryPage = 1;

// One entry as a test lays it out: the key text and the value text in the areas it names.
enum class Area { Far, Near, Outside };

class PageTranslationTest : public ::testing::Test {
  protected:
    PageTranslationTest() {
        arena_.commit(0, 8);
        arena_.commitTextAreas();
        g_menuMask = 0;
        g_translatedCount = 0;
    }

    uintptr_t textIn(Area area, const std::string& bytes) {
        switch (area) {
            case Area::Far:
                return arena_.farText(bytes);
            case Area::Near:
                return arena_.nearText(bytes);
            case Area::Outside:
                break;
        }
        return arena_.outsideText(bytes);
    }

    // Entry n of the test page uses words 2n and 2n + 1 (k = 2n + 1), so entries never share a
    // word. Writes its key text and value text into the areas named.
    static size_t slotIndex(size_t n) { return 2 * n + 1; }
    uintptr_t slot(size_t n) const { return page() + 8 * slotIndex(n); }
    uintptr_t entry(size_t n, const std::string& key, const std::string& value,
                    Area keyArea = Area::Far, Area valueArea = Area::Far) {
        return entryWithValue(n, key, textIn(valueArea, value), keyArea);
    }
    uint64_t entryWithValue(size_t n, const std::string& key, uint64_t valueWord,
                            Area keyArea = Area::Far) {
        ScanArena::putEntry(page(), slotIndex(n), textIn(keyArea, key), valueWord);
        return valueWord;
    }
    uint64_t valueWord(size_t n) const { return ScanArena::get(slot(n)); }
    const char* value(size_t n) const { return reinterpret_cast<const char*>(valueWord(n)); }
    void clearPage() const {
        std::memset(reinterpret_cast<void*>(page() - 8), 0, ScanArena::kPage + 8);
    }

    uintptr_t page() const { return arena_.page(kEntryPage); }

    // True when nothing on the page is left pending; `result_` holds what the call did.
    bool translate(uint32_t scanMode, const RangeList& nearArea) {
        result_ = translatePage(scanTestCatalog(), ScanArena::copy(page()), arena_.farRanges(),
                                nearArea, static_cast<ScanMode>(scanMode));
        return !result_.pending;
    }
    bool translate(uint32_t scanMode) { return translate(scanMode, arena_.nearRanges()); }

    // Entries 0 to 3: the four weapon keys with their English texts.
    void putFourWeapons() {
        entry(0, "weapon/rifle_a", "Rifle A");
        entry(1, "weapon/rifle_b", "Rifle B");
        entry(2, "weapon/rifle_c", "Rifle C");
        entry(3, "weapon/rifle_d", "Rifle D");
    }

    ScanArena arena_;
    PageResult result_;
};

// Four distinct recognised keys make a table whose exchanges need no proof; with three, each
// exchange needs confirmIsolatedEntry, which scanMode 0 never gives and scanMode 1 gives main-menu
// keys whose text is their plain source.
TEST_F(PageTranslationTest, FourKeysMakeATableThreeNeedConfirmation) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        uint32_t scanMode;
        bool translated;
    };
    const std::vector<std::string> weapons = {"weapon/rifle_a", "weapon/rifle_b", "weapon/rifle_c",
                                              "weapon/rifle_d"};
    const std::vector<std::string> menus = {"menu/campaign", "menu/multiplayer",
                                            "lua_menu/coop_caps"};
    const Case cases[] = {
        {"four keys, mode 0", weapons, 0, true},
        {"three keys, mode 0", {weapons.begin(), weapons.end() - 1}, 0, false},
        {"three keys, mode 2", {weapons.begin(), weapons.end() - 1}, 2, false},
        {"three menu keys, mode 0", menus, 0, false},
        {"three menu keys, mode 1", menus, 1, true},
    };
    for (const Case& c : cases) {
        clearPage();
        std::vector<uintptr_t> english;
        for (size_t i = 0; i < c.keys.size(); ++i) {
            const CatalogVariant& primary =
                scanTestCatalog().findByKey(c.keys[i].c_str())->primaryVariants[0];
            english.push_back(
                entry(i, c.keys[i], std::string(primary.source, primary.sourceLength)));
        }
        EXPECT_EQ(translate(c.scanMode), c.translated) << c.name;
        for (size_t i = 0; i < c.keys.size(); ++i) {
            const char* expected =
                c.translated ? translationOf(c.keys[i]) : reinterpret_cast<const char*>(english[i]);
            EXPECT_EQ(value(i), expected) << c.name << " " << c.keys[i];
        }
    }
}

// A key needs 129 readable bytes in its range: a key 128 bytes before the end of the far area is
// not one, so the page has three keys instead of four and nothing is exchanged in scanMode 0.
TEST_F(PageTranslationTest, KeyNeeds129BytesToTheEndOfItsRange) {
    for (const size_t room : {size_t{129}, size_t{128}}) {
        ScanArena arena;
        arena.commit(0, 8);
        arena.commit(arena.layout().farFirst, 1);  // a far area of one page
        const uintptr_t farEnd = arena.page(arena.layout().farFirst + 1);
        const std::string lastKey = "weapon/rifle_d";
        std::memcpy(reinterpret_cast<void*>(farEnd - room), lastKey.c_str(), lastKey.size() + 1);
        const uintptr_t entries = arena.page(kEntryPage);
        const char* keys[] = {"weapon/rifle_a", "weapon/rifle_b", "weapon/rifle_c"};
        const char* sources[] = {"Rifle A", "Rifle B", "Rifle C", "Rifle D"};
        for (size_t i = 0; i < 3; ++i)
            ScanArena::putEntry(entries, 2 * i + 1, arena.farText(keys[i]),
                                arena.farText(sources[i]));
        const uintptr_t english = arena.farText(sources[3]);
        ScanArena::putEntry(entries, 7, farEnd - room, english);

        const PageResult result = translatePage(scanTestCatalog(), ScanArena::copy(entries),
                                                arena.farRanges(), {}, ScanMode::Plain);
        const bool isKey = room == 129;
        EXPECT_EQ(!result.pending, isKey) << room;
        EXPECT_EQ(ScanArena::valueOf(entries, 7), isKey ? wordOf(translationOf(lastKey)) : english)
            << room;
    }
}

// "runtime/" and "draw/" keys are the loader's own families: their entries are never exchanged,
// not even on a table page.
TEST_F(PageTranslationTest, RuntimeAndDrawKeysAreNeverExchanged) {
    putFourWeapons();
    const uintptr_t loading = entry(5, test::runtimeKey("Loading"), "Loading");
    const uintptr_t ammo = entry(6, "draw/hud_ammo", "Ammo left");
    EXPECT_TRUE(translate(0));
    EXPECT_EQ(value(3), translationOf("weapon/rifle_d"));
    EXPECT_EQ(valueWord(5), loading);
    EXPECT_EQ(valueWord(6), ammo);
}

// A value that already is the record's translation is recognised and left alone; the page is
// done. The same entry with its English text and no proof stays pending.
TEST_F(PageTranslationTest, TranslationAlreadyInPlaceIsLeftAlone) {
    entryWithValue(0, "menu/campaign", wordOf(translationOf("menu/campaign")));
    EXPECT_TRUE(translate(0));
    EXPECT_EQ(value(0), translationOf("menu/campaign"));

    const uint64_t english = entry(0, "menu/campaign", "Campaign");
    EXPECT_FALSE(translate(0));
    EXPECT_EQ(valueWord(0), english);
}

// A key from the near area whose value lies in neither area is never exchanged. For a narrative
// key it keeps the page pending until the value is the translation; other keys do not.
TEST_F(PageTranslationTest, NearKeyWithValueOutsideBothAreas) {
    struct Case {
        std::string key;
        std::string value;  // empty: the record's translation
        bool done;
    };
    const Case cases[] = {
        {highwayKey(0), "Move up 0", false},
        {highwayKey(0), "", true},
        {"weapon/rifle_a", "Rifle A", true},
    };
    for (const Case& c : cases) {
        const uint64_t outside =
            c.value.empty() ? wordOf(translationOf(c.key)) : textIn(Area::Outside, c.value);
        entryWithValue(0, c.key, outside, Area::Near);
        EXPECT_EQ(translate(2), c.done) << c.key << " " << c.value;
        EXPECT_EQ(valueWord(0), outside) << c.key;
    }
}

// The three main-menu entries set the three bits of the menu mask.
TEST_F(PageTranslationTest, MainMenuEntriesCompleteTheMenuMask) {
    entry(0, "menu/campaign", "Campaign");
    entry(1, "menu/multiplayer", "Multiplayer");
    EXPECT_FALSE(translate(2));  // two keys make no table, and scanMode 2 gives them no proof
    EXPECT_EQ(g_menuMask.load(), 0u);

    entry(2, "lua_menu/coop_caps", "CO-OP");
    entry(3, "weapon/rifle_a", "Rifle A");
    EXPECT_TRUE(translate(2));
    EXPECT_EQ(g_menuMask.load(), kAllMenuEntries);
    EXPECT_EQ(g_translatedCount.load(), 4u);
    EXPECT_EQ(result_.exchanged, 4u);
    EXPECT_STREQ(value(1), "Çok Oyunculu");
}

// Every exchange of a highway subtitle is counted; only the first ten are logged.
TEST_F(PageTranslationTest, EleventhHighwayExchangeIsCountedButNotLogged) {
    test::TempDir dir;
    test::ScopedLocalAppData env(dir.path());
    g_highwayEvents = 0;
    for (int line = 0; line <= 10; ++line)
        entry(static_cast<size_t>(line), highwayKey(line), "Move up " + std::to_string(line));
    EXPECT_TRUE(translate(0));
    EXPECT_EQ(g_translatedCount.load(), 11u);
    EXPECT_EQ(result_.exchanged, 11u);
    const std::string log = dir.read("Dorvex\\MW19\\loader.log");
    std::vector<std::string> logged;
    for (const std::string& line : test::splitLines(log)) {
        const size_t at = line.find("event=highway_translated ");
        if (at != std::string::npos)
            logged.push_back(line.substr(at + 25));
    }
    ASSERT_EQ(logged.size(), 10u) << log;
    EXPECT_EQ(logged.front(), highwayKey(0));
    EXPECT_EQ(logged.back(), highwayKey(9));
}

// The game writes a slot after the pass copied the page: a changed value or a changed key makes
// that exchange fail and keeps the page pending; the game's pointer stays. The next pass, on the
// new bytes, translates what the game wrote.
TEST_F(PageTranslationTest, SlotRewrittenBetweenCopyAndExchange) {
    putFourWeapons();
    const PageCopy before = ScanArena::copy(page());
    const uint64_t gameValue = arena_.farText("Rifle B");
    ScanArena::put(slot(1), gameValue);                      // a new value
    ScanArena::put(slot(2) - 8, arena_.farText("menu/no"));  // another key
    EXPECT_TRUE(
        translatePage(scanTestCatalog(), before, arena_.farRanges(), {}, ScanMode::Plain).pending);
    EXPECT_EQ(value(0), translationOf("weapon/rifle_a"));
    EXPECT_EQ(valueWord(1), gameValue);
    EXPECT_STREQ(value(2), "Rifle C");
    EXPECT_EQ(value(3), translationOf("weapon/rifle_d"));

    // The game puts its English texts back everywhere; the next pass, on the new bytes,
    // translates all four again.
    putFourWeapons();
    EXPECT_TRUE(translate(0));
    const char* keys[] = {"weapon/rifle_a", "weapon/rifle_b", "weapon/rifle_c", "weapon/rifle_d"};
    for (size_t n = 0; n < 4; ++n)
        EXPECT_EQ(value(n), translationOf(keys[n])) << keys[n];
}

// Memory that goes away under the pass: the entry page, or the texts behind the values. No fault
// leaves the routine; the page stays pending and nothing is written.
TEST_F(PageTranslationTest, DecommittedMemoryMidPassKeepsThePagePending) {
    // Keys on the first far page, English values on a far page of their own.
    const size_t valuePage = arena_.layout().farFirst + 8;
    const char* keys[] = {"weapon/rifle_a", "weapon/rifle_b", "weapon/rifle_c", "weapon/rifle_d"};
    const char* sources[] = {"Rifle A", "Rifle B", "Rifle C", "Rifle D"};
    std::vector<uint64_t> english;
    for (size_t n = 0; n < 4; ++n)
        english.push_back(entryWithValue(n, keys[n], arena_.text(valuePage, sources[n])));
    const PageCopy copied = ScanArena::copy(page());
    const RangeList farArea = arena_.farRanges();

    arena_.decommit(valuePage, 1);
    EXPECT_TRUE(translatePage(scanTestCatalog(), copied, farArea, {}, ScanMode::Plain).pending);
    for (size_t n = 0; n < 4; ++n)
        EXPECT_EQ(valueWord(n), english[n]);

    arena_.commit(valuePage, 1);  // back, but zero-filled: still no English text there
    EXPECT_TRUE(translatePage(scanTestCatalog(), copied, farArea, {}, ScanMode::Plain).pending);

    arena_.decommit(kEntryPage, 1);
    for (size_t n = 0; n < 4; ++n)
        arena_.text(valuePage, sources[n]);  // the texts again, at the same addresses
    EXPECT_TRUE(translatePage(scanTestCatalog(), copied, farArea, {}, ScanMode::Plain).pending);
    arena_.commit(kEntryPage, 1);  // back, zero-filled: nothing was written to it
    EXPECT_EQ(valueWord(0), 0u);
}

// Texts without a recognised key are exchanged by their English source only where the page shows
// that it holds localized texts: texts of two records, or one text beside another record's
// translation, or four recognised keys.
TEST_F(PageTranslationTest, TextsWithoutKeysNeedAMixedPage) {
    struct Case {
        const char* name;
        std::vector<std::string> texts;  // English sources on words 1, 3, 5...
        const char* besideTranslation;   // a translation of this key on word 100, or null
        bool exchanged;
    };
    const Case cases[] = {
        {"one text", {"Ammo"}, nullptr, false},
        {"the same text twice", {"Ammo", "Ammo"}, nullptr, false},
        {"two records", {"Ammo", "Armor"}, nullptr, true},
        {"one text beside its own translation", {"Ammo"}, "ui/ammo", false},
        {"one text beside another translation", {"Ammo"}, "ui/health", true},
        {"a header form",
         {"\x81\x01\x05"
          "Ammo",
          "Armor"},
         nullptr,
         true},
    };
    for (const Case& c : cases) {
        clearPage();
        std::vector<uint64_t> english;
        for (size_t i = 0; i < c.texts.size(); ++i)
            english.push_back(
                entryWithValue(i, "no key", arena_.farText(c.texts[i]), Area::Outside));
        if (c.besideTranslation != nullptr)
            ScanArena::put(page() + 8 * 100, wordOf(translationOf(c.besideTranslation)));
        EXPECT_TRUE(translate(0)) << c.name;
        for (size_t i = 0; i < c.texts.size(); ++i) {
            const CatalogRecord* owner = scanTestCatalog().ownerOfTranslation(value(i));
            if (c.exchanged)
                EXPECT_EQ(owner, scanTestCatalog().findBySourceOrHeader(
                                     reinterpret_cast<const void*>(english[i]), 64))
                    << c.name;
            else
                EXPECT_EQ(valueWord(i), english[i]) << c.name;
        }
    }
}

// The steps of the isolated-entry proof, one row each.
TEST_F(PageTranslationTest, ConfirmIsolatedEntry) {
    struct Case {
        const char* name;
        std::string key;
        std::string text;  // the game text behind the value
        uint32_t scanMode;
        bool confirmed;
    };
    const Case cases[] = {
        {"mode 0 never", "menu/campaign", "Campaign", 0, false},
        {"narrative plain source", highwayKey(1), "Move up 1", 2, true},
        {"narrative behind a header", highwayKey(1), "\x8a\x07\x0aMove up 1", 2, true},
        {"narrative, wrong length byte", highwayKey(1), "\x8a\x07\x0bMove up 1", 2, false},
        {"menu key plain, mode 1", "menu/campaign", "Campaign", 1, true},
        {"menu key plain, mode 2", "menu/campaign", "Campaign", 2, false},
        {"settings key plain, mode 1", "lua_menu/gamepad", "Gamepad", 1, true},
        {"header-form source exactly", "weapon/intel", "\x85\x01\x06Intel", 2, true},
        {"exact form with header byte", "weapon/scope", "\x90\x02\x06SCOPE", 2, true},
        {"ordinary key plain", "weapon/rifle_a", "Rifle A", 2, false},
        {"expected text", "lua_menu/tac_ops", "Co-op", 2, true},
        {"expected-table key, its source", "lua_menu/tac_ops", "Tactical Operations", 2, true},
        {"expected-table key, other text", "lua_menu/tac_ops", "Tac Ops", 2, false},
    };
    for (const Case& c : cases) {
        const uintptr_t text = arena_.farText(c.text);
        const CatalogRecord* record = scanTestCatalog().findByKey(c.key.c_str());
        ASSERT_NE(record, nullptr) << c.key;
        EXPECT_EQ(confirmIsolatedEntry(*record, text, rangeRemaining(arena_.farRanges(), text),
                                       static_cast<ScanMode>(c.scanMode)),
                  c.confirmed)
            << c.name;
    }
}

}  // namespace
}  // namespace dx::loader

namespace dx::loader {
namespace {

// Over many generated pages of random words mixed with pointers to keys, English texts (plain and
// behind a header), translations and text middles, in every scan mode: each slot the translation
// changed held a value whose key (the word before) names a record it now shows a translation of,
// or an English text whose record it now shows the translation of; no other word is written.
TEST(PageTranslationPropertyTest, EveryWrittenSlotShowsATranslationOfItsOwnRecord) {
    const Catalog& catalog = scanTestCatalog();
    test::TempDir dir;
    test::ScopedLocalAppData env(dir.path());  // the highway lines go to a test log
    ScanArena arena;
    arena.commit(0, 8);
    arena.commitTextAreas();

    std::vector<uint64_t> keyWords, textWords, translationWords;
    for (const CatalogRecord& record : catalog.records()) {
        const std::string key(record.keyText());
        keyWords.push_back(arena.farText(key));
        keyWords.push_back(arena.nearText(key));
        for (const auto variants : {record.primaryVariants, record.exactVariants}) {
            for (const CatalogVariant& variant : variants) {
                const std::string source(variant.source, variant.sourceLength);
                textWords.push_back(arena.farText(source));
                textWords.push_back(arena.nearText(source));
                textWords.push_back(arena.outsideText(source));
                if (!isHeaderByte(static_cast<unsigned char>(source[0])))
                    textWords.push_back(arena.farText(
                        std::string{'\x88', 'x', static_cast<char>(source.size() + 1)} + source));
                if (variant.translation != nullptr)
                    translationWords.push_back(wordOf(variant.translation));
            }
        }
    }
    const RangeList farRanges = arena.farRanges();
    const RangeList nearRanges = arena.nearRanges();
    const uintptr_t page = arena.page(1);

    std::mt19937_64 random(20261215);
    auto pick = [&](const std::vector<uint64_t>& words) { return words[random() % words.size()]; };
    size_t written = 0;
    for (int round = 0; round < 3000; ++round) {
        uint64_t before[kPageWords + 1];
        for (uint64_t& word : before) {
            switch (random() % 8) {
                case 0:
                case 1:
                    word = pick(keyWords);
                    break;
                case 2:
                case 3:
                    word = pick(textWords);
                    break;
                case 4:
                    word = pick(translationWords);
                    break;
                case 5:
                    word = pick(textWords) + 1 + random() % 3;  // inside a text
                    break;
                case 6:
                    word = 0;
                    break;
                default:
                    word = random();
                    break;
            }
        }
        std::memcpy(reinterpret_cast<void*>(page - 8), before, sizeof before);
        const uint32_t scanMode = static_cast<uint32_t>(random() % 3);
        const bool withNear = random() % 2 == 0;
        translatePage(catalog, ScanArena::copy(page), farRanges,
                      withNear ? nearRanges : RangeList{}, static_cast<ScanMode>(scanMode));

        uint64_t after[kPageWords + 1];
        std::memcpy(after, reinterpret_cast<const void*>(page - 8), sizeof after);
        ASSERT_EQ(after[0], before[0]) << "the prefix word is never written, round " << round;
        for (size_t i = 1; i <= kPageWords; ++i) {
            if (after[i] == before[i])
                continue;
            ++written;
            const CatalogRecord* byKey = catalog.findByKey(reinterpret_cast<void*>(before[i - 1]));
            const size_t available = rangeRemaining(farRanges, before[i]);
            const CatalogRecord* bySource =
                available == 0
                    ? nullptr
                    : catalog.findBySourceOrHeader(reinterpret_cast<void*>(before[i]), available);
            bool owned =
                bySource != nullptr && after[i] == wordOf(bySource->primaryVariants[0].translation);
            if (byKey != nullptr) {
                for (const auto variants : {byKey->primaryVariants, byKey->exactVariants})
                    for (const CatalogVariant& variant : variants)
                        owned = owned || after[i] == wordOf(variant.translation);
            }
            ASSERT_TRUE(owned) << "round " << round << " word " << i << " scan mode " << scanMode;
        }
    }
    // The generator makes pages that the translation acts on, so the property is not empty.
    EXPECT_GT(written, 1000u);
}

}  // namespace
}  // namespace dx::loader
