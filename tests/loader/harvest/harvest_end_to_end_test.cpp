// The harvest build end to end: the stand-in game shows texts the sample translation cannot serve
// (tests/standin/harvest_texts.h) beside its translated world; the harvest build of the loader
// lists exactly those in harvest.pot in its log folder, and the shipped build writes no such file.
// Built in both trees; DX_HARVEST_BUILD says which loader this tree builds.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <set>
#include <string>
#include <utility>

#include "tests/loader/loader_sandbox.h"
#include "tests/standin/harvest_texts.h"
#include "tools/dxcatalog/po_reader.h"

namespace dx::test {
namespace {

class HarvestEndToEndTest : public ::testing::Test {
  protected:
    HarvestEndToEndTest() : folder_(2, L"harvest") {}

    std::filesystem::path harvestFile() const {
        return folder_.appData() / "Dorvex" / "MW19" / "harvest.pot";
    }

    // Starts the game with its world and the harvest texts; null (after a failed expectation)
    // unless both are laid out and the loader scans.
    std::unique_ptr<ChildProcess> startGame() {
        ScopedLocalAppData appData(folder_.appData());
        auto game = std::make_unique<ChildProcess>(
            folder_.program(),
            L"world " + folder_.eventName(L"show") + L" " + folder_.eventName(L"calm") +
                L" harvest-texts wait " + folder_.eventName(L"exit"),
            folder_.output());
        EXPECT_TRUE(game->started());
        const std::string out = waitForFile(folder_.output(), [](const std::string& text) {
            return text.find("harvest texts ") != std::string::npos;
        });
        EXPECT_NE(out.find("harvest texts ready"), std::string::npos) << out;
        const std::string log = waitForFile(folder_.log(), [](const std::string& text) {
            return text.find("event=scanner_started") != std::string::npos;
        });
        EXPECT_NE(log.find("event=scanner_started"), std::string::npos) << log;
        if (!game->started() || out.find("harvest texts ready") == std::string::npos)
            return nullptr;
        return game;
    }

    StandinGameFolder folder_;
};

// The game runs a few scan passes and exits; the file written at its end lists exactly the
// harvest texts meant for it.
TEST_F(HarvestEndToEndTest, ListsExactlyWhatTheCatalogCannotServe) {
    HANDLE exitEvent = CreateEventW(nullptr, TRUE, FALSE, folder_.eventName(L"exit").c_str());
    const auto game = startGame();
    ASSERT_TRUE(game);
    Sleep(5000);
    SetEvent(exitEvent);
    EXPECT_EQ(game->wait(20000), 0u);
    CloseHandle(exitEvent);
    const std::string log = readBytes(folder_.log());

    if (!DX_HARVEST_BUILD) {
        EXPECT_FALSE(std::filesystem::exists(harvestFile()));
        EXPECT_EQ(log.find("harvest"), std::string::npos) << log;
        return;
    }
    EXPECT_NE(log.find("event=harvest_build "), std::string::npos) << log;
    const std::string file = readBytes(harvestFile());
    const auto entries = dxcatalog::readPo(file, "harvest.pot");
    ASSERT_TRUE(entries) << entries.error();
    std::set<std::pair<std::string, std::string>> got, expected;
    std::set<std::string> staleKeys;
    for (const dxcatalog::PoEntry& entry : *entries) {
        got.emplace(entry.key, entry.source);
        if (entry.stale)
            staleKeys.insert(entry.key);
    }
    for (const standin::HarvestText& text : standin::kHarvestTexts) {
        if (text.harvested)
            expected.emplace(text.key, text.english);
        EXPECT_EQ(staleKeys.contains(text.key), text.stale) << text.key;
    }
    EXPECT_EQ(got, expected) << file;
    EXPECT_EQ(entries->size(), got.size()) << "an entry listed twice";
}

// A game ended from outside (no process end for the loader) leaves the last periodic file whole:
// it is replaced in one step, never written in place.
TEST_F(HarvestEndToEndTest, AKilledGameLeavesAWholeFile) {
    if (!DX_HARVEST_BUILD)
        GTEST_SKIP() << "the shipped build writes no harvest file";
    auto game = startGame();
    ASSERT_TRUE(game);
    const std::string first = waitForFile(harvestFile(), [](const std::string& text) {
        return text.find("X-Harvest-Entries: ") != std::string::npos;
    });
    game.reset();  // ends the process at once
    const std::string file = readBytes(harvestFile());
    const auto entries = dxcatalog::readPo(file, "harvest.pot");
    ASSERT_TRUE(entries) << entries.error();
    const std::string count = "X-Harvest-Entries: " + std::to_string(entries->size()) + "\\n";
    EXPECT_NE(file.find(count), std::string::npos) << file;
    EXPECT_GT(entries->size(), 0u);
}

}  // namespace
}  // namespace dx::test
