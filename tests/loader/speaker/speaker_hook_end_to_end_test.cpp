// The speaker-label hook end to end: the built loader in the stand-in game of the Steam build
// (build 0) and of the Xbox PC build (build 2), whose images carry the hook's layout at the game's
// own offsets and a game thread that shows "Sgt. Price" every few milliseconds.
#include <gtest/gtest.h>
#include <windows.h>

#include <regex>
#include <string>

#include "tests/loader/loader_sandbox.h"

namespace dx::test {
namespace {

class SpeakerHookEndToEndTest : public testing::TestWithParam<int> {};

size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST_P(SpeakerHookEndToEndTest, TheGameThreadReceivesTheTurkishLabelThroughTheLoadersCallback) {
    const int build = GetParam();
    const std::string ready = build == 0 ? "event=steam_hud_ready " : "event=xbox_hud_ready ";
    const std::string mismatch = "_hud_code_mismatch";
    const StandinGameFolder folder(build, L"hud");
    ScopedLocalAppData appData(folder.appData());
    const auto logFile = folder.log();

    const std::wstring eventName = folder.eventName(L"exit");
    HANDLE exitEvent = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    std::string output;
    std::string log;
    {
        ChildProcess process(folder.program(), L"hud wait " + eventName, folder.output());
        ASSERT_TRUE(process.started());
        log = waitForFile(logFile, [&](const std::string& text) {
            return text.find(ready) != std::string::npos ||
                   text.find(mismatch) != std::string::npos;
        });
        // The callback joins the list at the next poll; let the game show its label a while.
        Sleep(1500);
        SetEvent(exitEvent);
        EXPECT_EQ(process.wait(20000), 0u);
        output = process.output();
    }
    CloseHandle(exitEvent);
    log = readBytes(logFile);

    EXPECT_EQ(countOf(log, ready), 1u) << log;
    EXPECT_EQ(countOf(log, mismatch), 0u) << log;
    EXPECT_NE(output.find("hud ready"), std::string::npos) << output;
    std::smatch result;
    ASSERT_TRUE(std::regex_search(output, result,
                                  std::regex("hud calls (\\d+) owner (\\w+) labels (\\w+) "
                                             "foreign_runs (\\d+)")))
        << output;
    EXPECT_GE(std::stoi(result[1]), 20) << output;
    EXPECT_EQ(result[2], "game") << output;
    EXPECT_EQ(result[3], "turkish") << output;
    EXPECT_GT(std::stoi(result[4]), 0) << output;
}

INSTANTIATE_TEST_SUITE_P(Builds, SpeakerHookEndToEndTest, testing::Values(0, 2),
                         [](const auto& info) { return info.param == 0 ? "Steam" : "Xbox"; });

}  // namespace
}  // namespace dx::test
