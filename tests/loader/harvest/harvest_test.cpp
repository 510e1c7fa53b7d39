// The harvest build's recorder inside page translation and the speaker-label path, on pages of a
// real reservation (harvest tree only: the recording exists only there).
#include "loader/harvest/harvest.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "loader/scan/page_translation.h"
#include "loader/speaker/speaker_label.h"
#include "tests/loader/catalog_bytes.h"
#include "tests/loader/scan/scan_arena.h"
#include "tests/loader/scan/scan_catalog.h"
#include "tests/support/temp_dir.h"
#include "tools/dxcatalog/po_reader.h"

namespace dx::loader {
namespace {

using test::ScanArena;

const std::string kKey128 = "script/" + std::string(121, 'k');
const std::string kKey129 = "script/" + std::string(122, 'k');

class HarvestTest : public ::testing::Test {
  protected:
    HarvestTest() {
        SetEnvironmentVariableW(L"LOCALAPPDATA", dir_.path().c_str());
        arena_.commit(0, 8);
        arena_.commitTextAreas();
        static const std::string bytes = test::catalogBytes(test::scanTestRecords());
        static const bool loaded = loadCatalog(bytes.data(), bytes.size());
        EXPECT_TRUE(loaded);
    }

    std::filesystem::path harvestFile() const {
        return dir_.path() / "Dorvex" / "MW19" / "harvest.pot";
    }
    std::string harvest() const { return test::readFileBytes(harvestFile()).value_or(""); }

    // Entry n of the test page: words 2n and 2n + 1.
    void entry(size_t n, uint64_t key, uint64_t value) {
        ScanArena::putEntry(arena_.page(1), 2 * n + 1, key, value);
    }
    void entry(size_t n, const std::string& key, const std::string& value) {
        entry(n, arena_.farText(key), arena_.farText(value));
    }
    void translate() {
        translatePage(catalog(), ScanArena::copy(arena_.page(1)), arena_.farRanges(),
                      arena_.nearRanges(), ScanMode::Fixed);
    }

    test::TempDir dir_;
    ScanArena arena_;
};

// One page with every kind of entry; then a speaker label. The file lists exactly the entries the
// catalog cannot serve, with the bytes the game holds, and nothing read past its range.
TEST_F(HarvestTest, RecordsExactlyWhatTheCatalogCannotServe) {
    struct Case {
        std::string key, value;
        bool recorded, stale;
    };
    const Case cases[] = {
        {"lua_menu/armory", "Armory", true, false},
        {"lua_menu/header_new",
         "\x8a\x02\x0a"
         "NEW THING",
         true, false},                                           // a header form, byte for byte
        {kKey128, "Bravo 6, going dark.", true, false},          // the longest key
        {"menu/multiplayer", "Multiplayer Online", true, true},  // the game's English changed
        {"weapon/intel",
         "\x85\x01\x06"
         "Intxx",
         true, true},  // a header-form source the game no longer shows
        {"weapon/rifle_a", "Rifle A", false, false},  // translated
        {"weapon/scope",
         "\x90\x02\x06"
         "SCOPX",
         false, false},  // the game's own encoding of a text of the right length: still known
        {kKey129, "Too long a key", false, false},
        {"runtime/0x1234", "Loading", false, false},
        {"draw/hud_new", "Reload", false, false},
        {"Campaign Menu", "Text", false, false},          // not a key
        {"lua_menu/key_list", "menu/yes", false, false},  // a list of keys, not an entry
        {"lua_menu/not_text",
         "\xff\xfe"
         "abc",
         false, false},  // neither UTF-8 nor a header form
    };
    size_t n = 0;
    for (const Case& c : cases)
        entry(n++, c.key, c.value);
    // A value cut by uncommitted memory: no zero byte before the end of the far area.
    const uintptr_t farEnd = arena_.page(arena_.layout().farFirst + arena_.layout().farPages);
    std::memset(reinterpret_cast<void*>(farEnd - 12), 'x', 12);
    entry(n++, arena_.farText("lua_menu/cut_text"), farEnd - 12);
    // A value outside both text areas: nothing readable to record.
    entry(n++, arena_.farText("lua_menu/outside"), arena_.outsideText("Outside"));
    translate();

    char out[kLabelBytes];
    const std::string label = std::string(1, kLabelLead) + "Sgt. Kyle Garrick";
    EXPECT_FALSE(turkishSpeakerLabel(label.c_str(), label.size(), out));
    saveHarvestAtExit();

    const std::string file = harvest();
    const auto entries = dxcatalog::readPo(file, "harvest.pot");
    ASSERT_TRUE(entries) << entries.error() << file;
    std::set<std::pair<std::string, std::string>> got, expected;
    std::set<std::string> staleKeys;
    for (const dxcatalog::PoEntry& e : *entries) {
        got.emplace(e.key, e.source);
        if (e.stale)
            staleKeys.insert(e.key);
    }
    for (const Case& c : cases) {
        if (c.recorded)
            expected.emplace(c.key, c.value);
        EXPECT_EQ(staleKeys.contains(c.key), c.stale) << c.key;
    }
    expected.emplace(test::runtimeKey("Sgt. Kyle Garrick"), "Sgt. Kyle Garrick");
    EXPECT_EQ(got, expected) << file;
    EXPECT_NE(file.find("#. speaker\nmsgctxt \"" + test::runtimeKey("Sgt. Kyle Garrick")),
              std::string::npos);
    EXPECT_NE(file.find("\"X-Harvest-Entries: 6\\n\""), std::string::npos) << file;
    EXPECT_FALSE(std::filesystem::exists(harvestFile().string() + ".tmp"));
}

// The periodic write happens at once the first time and then at most every 30 seconds; the write
// at process end takes whatever is new. Seen texts are recorded once.
TEST_F(HarvestTest, WritesAtMostEvery30SecondsAndAtTheEnd) {
    entry(0, "lua_menu/first_text", "First");
    translate();
    saveHarvestNow();
    const std::string first = harvest();
    EXPECT_NE(first.find("lua_menu/first_text"), std::string::npos) << first;

    entry(1, "lua_menu/second_text", "Second");
    translate();
    translate();
    saveHarvestNow();
    EXPECT_EQ(harvest(), first);
    saveHarvestAtExit();
    const std::string last = harvest();
    EXPECT_NE(last.find("lua_menu/second_text"), std::string::npos) << last;
    EXPECT_EQ(last.find("lua_menu/second_text"), last.rfind("lua_menu/second_text"));
}

}  // namespace
}  // namespace dx::loader
