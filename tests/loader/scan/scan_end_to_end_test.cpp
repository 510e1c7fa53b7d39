// The memory scan end to end: the stand-in game of one build, with its memory laid out as that
// build keeps its localized texts, runs with the built loader in its folder; what the game shows
// turns Turkish where the build's scan mode allows it, while the game's own threads read the texts
// and a chaos thread writes English back and takes an entry page away.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "loader/catalog.h"
#include "loader/scan/fixed_entry_table.h"
#include "tests/loader/loader_sandbox.h"
#include "tests/loader/sample_catalog.h"
#include "tests/standin/menu_tables.h"
#include "tests/standin/standin_texts.h"

namespace dx::test {
namespace {

using standin::kStandinTexts;

// The hex texts of the record's translations (or, for a text without key, of the record whose
// English source it is).
std::vector<std::string> turkishOf(const standin::StandinText& text) {
    const loader::CatalogRecord* record = text.key != nullptr
                                              ? sampleCatalog().findByKey(text.key)
                                              : sampleCatalog().findBySource(text.english, 4096);
    std::vector<std::string> found;
    if (record == nullptr)
        return found;
    for (const auto variants : {record->primaryVariants, record->exactVariants})
        for (const loader::CatalogVariant& variant : variants)
            if (variant.translation != nullptr)
                found.push_back(hexOf(variant.translation));
    return found;
}

struct Shown {
    std::map<size_t, std::string> texts;  // entry index -> text in hex
    std::map<size_t, std::string> table;  // menu table entry -> text in hex
    std::map<size_t, std::string> fixed;  // fixed entry row -> text in hex
    long long incomplete = -1;
};

class ScanEndToEndTest : public ::testing::TestWithParam<int> {
  protected:
    ScanEndToEndTest() : folder_(GetParam(), L"scan") {
        names_ = {folder_.eventName(L"show"), folder_.eventName(L"calm"),
                  folder_.eventName(L"exit")};
        show_ = CreateEventW(nullptr, FALSE, FALSE, names_[0].c_str());
        calm_ = CreateEventW(nullptr, TRUE, FALSE, names_[1].c_str());
        exit_ = CreateEventW(nullptr, TRUE, FALSE, names_[2].c_str());
    }
    ~ScanEndToEndTest() override {
        for (HANDLE event : {show_, calm_, exit_})
            CloseHandle(event);
    }

    std::filesystem::path output() const { return folder_.output(); }
    std::filesystem::path log() const { return folder_.log(); }

    // Starts the game with its world laid out; null (after a failed expectation) unless the game
    // runs, its loader scans and the world is ready. The loader may start scanning before the game
    // has laid out its texts (the Steam row does not wait); it finds them on a later pass.
    std::unique_ptr<ChildProcess> startGame() {
        ScopedLocalAppData appData(folder_.appData());
        auto game = std::make_unique<ChildProcess>(
            folder_.program(),
            L"world " + names_[0] + L" " + names_[1] + L" wait " + names_[2] + L" videos",
            output());
        EXPECT_TRUE(game->started());
        const std::string started = waitForFile(log(), [](const std::string& text) {
            return text.find("event=scanner_started") != std::string::npos;
        });
        EXPECT_NE(started.find("event=scanner_started"), std::string::npos) << started;
        const std::string world = waitForFile(output(), [](const std::string& out) {
            return out.find("world ready") != std::string::npos;
        });
        EXPECT_NE(world.find("world ready"), std::string::npos) << world;
        if (!game->started() || world.find("world ready") == std::string::npos)
            return nullptr;
        return game;
    }

    // Asks the game what it shows and reads its answer.
    Shown show() {
        // The game's standard output is a file in text mode: its lines end in CR LF.
        const size_t before = countOf(readBytes(output()), "\nshown");
        SetEvent(show_);
        const std::string text = waitForFile(
            output(), [&](const std::string& out) { return countOf(out, "\nshown") > before; });
        Shown shown;
        const std::vector<std::string> lines = splitLines(text);
        size_t last = lines.size();
        while (last > 0 && lines[last - 1] != "shown")
            --last;
        for (size_t i = 0; i + 1 < last; ++i) {
            const std::string& line = lines[i];
            const size_t lastSpace = line.rfind(' ');
            if (line.rfind("show ", 0) == 0) {
                shown.texts[std::stoul(line.substr(5))] = line.substr(lastSpace + 1);
            } else if (line.rfind("table ", 0) == 0) {
                shown.table[std::stoul(line.substr(6))] = line.substr(lastSpace + 1);
            } else if (line.rfind("fixed ", 0) == 0) {
                shown.fixed[std::stoul(line.substr(6))] = line.substr(lastSpace + 1);
            } else if (line.rfind("integrity ", 0) == 0) {
                shown.incomplete = std::stoll(line.substr(10));
            }
        }
        return shown;
    }

    static size_t countOf(const std::string& text, const std::string& part) {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }

    bool isTurkish(const Shown& shown, size_t index) const {
        const auto texts = turkishOf(kStandinTexts[index]);
        const auto it = shown.texts.find(index);
        return it != shown.texts.end() &&
               std::find(texts.begin(), texts.end(), it->second) != texts.end();
    }

    StandinGameFolder folder_;
    std::vector<std::wstring> names_;
    HANDLE show_ = nullptr;
    HANDLE calm_ = nullptr;
    HANDLE exit_ = nullptr;
};

// Builds 0, 1 and 2 stand for rows 0 (Steam, scan mode 2), 1 (scan mode 0) and 2 (Xbox PC, scan
// mode 1) of the default release data set.
uint32_t scanModeOf(int build) {
    return build == 0 ? 2 : build == 1 ? 0 : 1;
}

TEST_P(ScanEndToEndTest, TheGameShowsTurkishWhereItsScanModeAllows) {
    const uint32_t scanMode = scanModeOf(GetParam());
    for (const auto& text : kStandinTexts)
        ASSERT_FALSE(turkishOf(text).empty()) << "not in the sample translation: " << text.english;

    const auto game = startGame();
    ASSERT_TRUE(game);
    const ULONGLONG scanStart = GetTickCount64();

    // The three main-menu entries turn Turkish within the fast phase (30 seconds).
    const size_t mainMenu[] = {0, 1, 2};
    bool menusTurkish = false;
    while (!menusTurkish && GetTickCount64() - scanStart < 30000) {
        const Shown shown = show();
        menusTurkish = std::all_of(std::begin(mainMenu), std::end(mainMenu),
                                   [&](size_t i) { return isTurkish(shown, i); });
        if (!menusTurkish)
            Sleep(200);
    }
    EXPECT_TRUE(menusTurkish);
    std::printf("main menu Turkish after %llu ms of scanning\n",
                static_cast<unsigned long long>(GetTickCount64() - scanStart));

    // The game writes its English texts back a last time and stops its chaos; two full passes
    // later everything the scan mode allows is Turkish again.
    Sleep(3000);
    SetEvent(calm_);
    Sleep(6000);
    const Shown shown = show();
    EXPECT_EQ(shown.incomplete, 0) << "the game read a text that was not complete";
    for (size_t i = 0; i < std::size(kStandinTexts); ++i) {
        const auto& text = kStandinTexts[i];
        const bool turkish = standin::shownInTurkish(text.shown, scanMode);
        ASSERT_EQ(shown.texts.count(i), 1u) << i;
        if (turkish)
            EXPECT_TRUE(isTurkish(shown, i)) << (text.key ? text.key : text.english);
        else
            EXPECT_EQ(shown.texts.at(i), hexOf(text.english))
                << (text.key ? text.key : text.english);
    }

    // The loader thread's alive line, 30 seconds after the scan started, reports all three menus.
    const std::string alive = waitForFile(
        log(),
        [](const std::string& text) { return text.find("menu_mask=7 ") != std::string::npos; },
        40000);
    EXPECT_NE(alive.find("event=scanner_alive menu_mask=7 translated="), std::string::npos)
        << alive;

    SetEvent(exit_);
    EXPECT_EQ(game->wait(20000), 0u);
    EXPECT_NE(game->output().find("video RADTimerRead ok"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Builds, ScanEndToEndTest, ::testing::Values(0, 1, 2));

// The build-specific string tables with the stand-in games of builds 0 (Steam: the table beside
// the far-area offset), 2 (Xbox PC: the table elsewhere in the far area, and the fixed entries)
// and 3 (the table found by the search). The fixed entries' keys lie where the page translation
// never looks for keys, so only the fixed-entry visit can turn them Turkish.
using StringTablesEndToEndTest = ScanEndToEndTest;

TEST_P(StringTablesEndToEndTest, TheMenuTableAndTheFixedEntriesTurnTurkishAndStaySo) {
    // What each table entry shows once translated: the translation of a translated entry's English
    // text (a source of the sample translation), every other entry as the game wrote it.
    std::vector<std::string> expected(standin::kMenuTableEntries);
    size_t translatedEntries = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto english = standin::menuTableText(i);
        if (!standin::menuTableEntryTranslated(i)) {
            expected[i] = english ? hexOf(english->c_str()) : "";
            continue;
        }
        ASSERT_TRUE(english) << i;
        const loader::CatalogRecord* record =
            sampleCatalog().findBySource(english->c_str(), english->size() + 1);
        ASSERT_NE(record, nullptr) << "not in the sample translation: " << *english;
        expected[i] = hexOf(record->primaryVariants.front().translation);
        ++translatedEntries;
    }
    EXPECT_EQ(translatedEntries, 1086u);
    const auto mismatches = [&](const Shown& shown) {
        size_t count = 0;
        for (size_t i = 0; i < expected.size(); ++i)
            count += shown.table.count(i) == 0 || shown.table.at(i) != expected[i];
        return count;
    };
    // A fixed entry whose key the sample translation has shows that record's translation of its
    // English text; the others keep their English text.
    std::vector<std::string> fixedExpected;
    for (size_t row = 0; GetParam() == 2 && row < loader::fixedEntryTable().size(); ++row) {
        const char* english = standin::fixedEntryEnglish(row);
        fixedExpected.push_back(hexOf(english));
        const std::string key(loader::fixedEntryTable()[row].key);
        if (const loader::CatalogRecord* record = sampleCatalog().findByKey(key.c_str()))
            for (const loader::CatalogVariant& variant : record->primaryVariants)
                if (std::string_view(variant.source, variant.sourceLength) == english)
                    fixedExpected.back() = hexOf(variant.translation);
    }

    const auto game = startGame();
    ASSERT_TRUE(game);
    const ULONGLONG scanStart = GetTickCount64();
    Shown shown = show();
    while (mismatches(shown) != 0 && GetTickCount64() - scanStart < 20000) {
        Sleep(200);
        shown = show();
    }
    EXPECT_EQ(mismatches(shown), 0u);
    std::printf("menu table Turkish after %llu ms of scanning\n",
                static_cast<unsigned long long>(GetTickCount64() - scanStart));

    // Later passes, past a 3-second search interval, leave it so.
    Sleep(4000);
    shown = show();
    EXPECT_EQ(mismatches(shown), 0u);
    ASSERT_EQ(shown.fixed.size(), fixedExpected.size());
    for (size_t row = 0; row < fixedExpected.size(); ++row)
        EXPECT_EQ(shown.fixed.at(row), fixedExpected[row]) << loader::fixedEntryTable()[row].key;
    EXPECT_EQ(shown.incomplete, 0);

    SetEvent(exit_);
    EXPECT_EQ(game->wait(20000), 0u);
}

INSTANTIATE_TEST_SUITE_P(Builds, StringTablesEndToEndTest, ::testing::Values(0, 2, 3));

}  // namespace
}  // namespace dx::test
