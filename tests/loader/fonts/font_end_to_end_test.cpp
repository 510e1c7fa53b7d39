// The fonts end to end: the stand-in game of builds 0, 2 and 3 with its font records laid out, the
// built loader in its folder; a game thread uses the fonts a few seconds after the start and
// reports which bytes it read.
#include <gtest/gtest.h>
#include <windows.h>

#include <span>
#include <string>
#include <vector>

#include "common/sha256.h"
#include "loader/catalog.h"
#include "loader/fonts/font_records.h"
#include "loader/fonts/font_release_data.h"
#include "loader/resources.h"
#include "tests/loader/fonts/font_fixture.h"
#include "tests/loader/loader_sandbox.h"
#include "tests/loader/sample_catalog.h"

namespace dx::test {
namespace {

// The SHA-256 of the replacement font the built loader carries for `slot`, in hex.
std::string loaderFontDigest(int slot) {
    HMODULE loader = LoadLibraryExW(builtLoaderPath().c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    EXPECT_NE(loader, nullptr);
    if (loader == nullptr)
        return {};
    const auto bytes = loader::findResource(loader, loader::kFontResourceFirst + slot);
    const auto digest = sha256(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    FreeLibrary(loader);
    return digest ? sha256Hex(*digest) : std::string();
}

class FontEndToEndTest : public ::testing::TestWithParam<int> {
  protected:
    FontEndToEndTest() : folder_(GetParam(), L"fonts") {}

    // Runs the game with `fontsCommand` ("fonts" or "fonts-altered"), its fonts used 4 seconds
    // after the world is laid out; the lines it printed.
    std::vector<std::string> run(const std::wstring& fontsCommand) {
        HANDLE exit = CreateEventW(nullptr, TRUE, FALSE, folder_.eventName(L"exit").c_str());
        ScopedLocalAppData appData(folder_.appData());
        ChildProcess game(folder_.program(),
                          fontsCommand + L" 4000 world " + folder_.eventName(L"show") + L" " +
                              folder_.eventName(L"calm") + L" wait " + folder_.eventName(L"exit"),
                          output());
        EXPECT_TRUE(game.started());
        waitForFile(
            output(),
            [](const std::string& text) { return text.find("font 1 ") != std::string::npos; },
            30000);
        SetEvent(exit);
        EXPECT_EQ(game.wait(20000), 0u);
        CloseHandle(exit);
        return splitLines(readBytes(output()));
    }

    std::filesystem::path output() const { return folder_.output(); }
    size_t patchedEvents(int slot) const { return fontPatchedEvents(folder_.appData(), slot); }
    static std::string lineStartingWith(const std::vector<std::string>& lines,
                                        const std::string& start) {
        for (const std::string& line : lines)
            if (line.rfind(start, 0) == 0)
                return line;
        return {};
    }

    StandinGameFolder folder_;
};

// The loader changed the records before the game used them: the game read the loader's fonts.
// Only row 3's thread logs the exchange ("font_patched" once per font); rows 0 and 2 log nothing on
// their way.
TEST_P(FontEndToEndTest, TheGameReadsTheLoadersFonts) {
    const std::vector<std::string> lines = run(L"fonts");
    for (int slot = 0; slot < loader::kFontSlotCount; ++slot) {
        const std::string prefix =
            "font " + std::to_string(slot) + " " + std::string(loader::kGameFontFiles[slot]) + " ";
        EXPECT_EQ(lineStartingWith(lines, prefix),
                  prefix + loaderFontDigest(slot) + " pointer changed");
        EXPECT_EQ(patchedEvents(slot), GetParam() == 3 ? 1u : 0u);
    }
}

// The game's fonts differ by one byte from the files the release data describes: the loader
// changes nothing and logs nothing.
TEST_P(FontEndToEndTest, FontsThatAreNotTheExpectedBytesAreLeftAlone) {
    const std::vector<std::string> lines = run(L"fonts-altered");
    for (int slot = 0; slot < loader::kFontSlotCount; ++slot) {
        const std::string line = lineStartingWith(lines, "font " + std::to_string(slot) + " ");
        EXPECT_TRUE(line.ends_with(" pointer game")) << line;
        EXPECT_EQ(line.find(loaderFontDigest(slot)), std::string::npos) << line;
        EXPECT_EQ(patchedEvents(slot), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, FontEndToEndTest, ::testing::Values(0, 2, 3));

// The Steam build's six early main-menu entries, shown in the header forms of the release data:
// those whose key the translation has are Turkish by the time the game uses its fonts, the others
// keep the game's text. Needs the fixed-entry visit of the string tables.
class EarlyMenuEndToEndTest : public FontEndToEndTest {};

TEST_P(EarlyMenuEndToEndTest, TheEarlyMenuEntriesAreTurkishBeforeTheFontsAreUsed) {
    const std::vector<std::string> lines = run(L"fonts");
    for (const loader::FixedEntry& entry : loader::kEarlyMenuEntries) {
        const std::string key(entry.key);
        const loader::CatalogRecord* record = sampleCatalog().findByKey(key.c_str());
        const std::string shown = lineStartingWith(lines, "early " + key + " ");
        if (record == nullptr) {
            EXPECT_EQ(shown, "early " + key + " " + hexOf(entry.expected));
            continue;
        }
        bool turkish = false;
        for (const auto variants : {record->primaryVariants, record->exactVariants})
            for (const loader::CatalogVariant& variant : variants)
                turkish = turkish || (variant.translation != nullptr &&
                                      shown == "early " + key + " " + hexOf(variant.translation));
        EXPECT_TRUE(turkish) << shown;
    }
}

INSTANTIATE_TEST_SUITE_P(SteamBuild, EarlyMenuEndToEndTest, ::testing::Values(0));

}  // namespace
}  // namespace dx::test
