// The loader's video exports forward every call to the game's own library, loaded once from the
// backup folder beside the loader; a missing or broken library ends the process at the first call.
#include <gtest/gtest.h>
#include <windows.h>

#include <bit>
#include <regex>
#include <thread>
#include <vector>

#include "common/utf.h"
#include "loader/video_exports.h"
#include "tests/loader/loader_sandbox.h"
#include "tests/standin/standin_video_abi.h"

namespace dx::test {
namespace {

using namespace dx::standin;

// Drops the index and keeps the name as a string, so a name's position in the array stands for its
// export index. That holds only while the export list is in index order.
#define DX_TEST_EXPORT_NAME(index, name) #name,
constexpr const char* kExportNames[] = {DX_VIDEO_EXPORTS(DX_TEST_EXPORT_NAME)};
#undef DX_TEST_EXPORT_NAME

// Reads the pointer as an address inside a module, not as a name. The reference count is left
// alone, so the handle needs no FreeLibrary; an address in no loaded module gives null.
HMODULE moduleOf(const void* address) {
    HMODULE module = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        static_cast<LPCWSTR>(address), &module);
    return module;
}

// Calls export `index` through `address` with its sentinels; the result's bits and the expected
// bits.
template <VideoKind K>
std::pair<uint64_t, uint64_t> callAndExpect(FARPROC address, int index) {
    // The cast has to match the export's kind: on x64 an integer result comes back in a general
    // register, a float or double in an SSE register.
    const auto result =
        VideoSentinels<K>::call(reinterpret_cast<VideoFunction<K>*>(address), index);
    const auto expected = VideoSentinels<K>::expected(index);
    // Floating results are compared as bits, so 0.0 and -0.0 differ and a NaN can match itself. A
    // float's 32 bits are widened with zeros.
    if constexpr (K == VideoKind::Integer)
        return {result, expected};
    else if constexpr (K == VideoKind::Double)
        return {std::bit_cast<uint64_t>(result), std::bit_cast<uint64_t>(expected)};
    else
        return {std::bit_cast<uint32_t>(result), std::bit_cast<uint32_t>(expected)};
}

// Turns the run-time index into the compile-time kind that the template needs.
std::pair<uint64_t, uint64_t> callExport(FARPROC address, int index) {
    switch (videoKind(index)) {
        case VideoKind::Integer:
            return callAndExpect<VideoKind::Integer>(address, index);
        case VideoKind::Double:
            return callAndExpect<VideoKind::Double>(address, index);
        case VideoKind::Float:
            return callAndExpect<VideoKind::Float>(address, index);
    }
    return {};
}

// Counts matching lines, not occurrences. The spaces around the event make the match exact, so
// "bink_ready" does not count a longer name that starts the same way.
size_t countEvents(const std::string& log, const std::string& event) {
    size_t count = 0;
    for (const auto& line : splitLines(log))
        count += line.find(" event=" + event + " ") != std::string::npos;
    return count;
}

TEST(VideoProxyTest, EveryExportForwardsArgumentsResultsAndReturnAddressExactly) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "appdata");
    // Has to be in force before the loader is loaded, because the log checked at the end is read
    // from below this folder.
    ScopedLocalAppData appData(dir.path() / "appdata");
    const auto game = dir.path() / "game";
    copyInto(builtLoaderPath(), game / "bink2w64.dll");
    copyInto(testProgramPath(L"standin-bink.dll"), game / ".dx-backup" / "bink2w64.dll");

    // With a full path, this flag makes Windows look for the library's own dependencies in its
    // folder rather than in the test program's.
    HMODULE loader =
        LoadLibraryExW((game / "bink2w64.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_NE(loader, nullptr);
    // Loading alone does not touch the game's own library.
    EXPECT_EQ(GetModuleHandleW((game / ".dx-backup" / "bink2w64.dll").c_str()), nullptr);

    // Several threads make the first call at the same moment: one loads, the others wait.
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<std::thread> threads;
    // Sized before the threads start, so each one writes its own element and the vector never
    // reallocates under them.
    std::vector<std::pair<uint64_t, uint64_t>> firstCalls(4);
    for (int t = 0; t < 4; ++t) {
        // `t` is captured by value because the loop changes it while the threads are already
        // running.
        threads.emplace_back([&, t] {
            WaitForSingleObject(go, INFINITE);
            firstCalls[t] = callExport(GetProcAddress(loader, kExportNames[t]), t);
        });
    }
    // The event is manual-reset, so one signal releases all four threads, including one that
    // reaches its wait only afterwards.
    SetEvent(go);
    for (auto& thread : threads)
        thread.join();
    CloseHandle(go);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(firstCalls[t].first, firstCalls[t].second) << kExportNames[t];

    // The full path is needed here: the loader and the original share the file name bink2w64.dll
    // and are both loaded.
    HMODULE original = GetModuleHandleW((game / ".dx-backup" / "bink2w64.dll").c_str());
    ASSERT_NE(original, nullptr);
    ASSERT_NE(original, loader);
    // Asked of the original, not the loader. A stub that called the original instead of jumping to
    // it would leave a return address inside the loader, and the check in the loop would fail.
    auto lastReturnAddress =
        reinterpret_cast<void* (*)()>(GetProcAddress(original, "StandinLastReturnAddress"));
    ASSERT_NE(lastReturnAddress, nullptr);

    for (int index = 0; index < DX_VIDEO_EXPORT_COUNT; ++index) {
        SCOPED_TRACE(kExportNames[index]);
        FARPROC address = GetProcAddress(loader, kExportNames[index]);
        ASSERT_NE(address, nullptr);
        // Ordinal = index + 1, and the export is the loader's own stub.
        EXPECT_EQ(GetProcAddress(loader, MAKEINTRESOURCEA(index + 1)), address);
        // GetProcAddress follows a forwarder entry into the target library, so an address inside
        // the loader rules out a plain PE forwarder.
        EXPECT_EQ(moduleOf(reinterpret_cast<const void*>(address)), loader);

        const auto [result, expected] = callExport(address, index);
        EXPECT_EQ(result, expected);
        // The original returned straight to this program, not into the loader.
        EXPECT_EQ(moduleOf(lastReturnAddress()), GetModuleHandleW(nullptr));
    }
    EXPECT_EQ(GetProcAddress(loader, MAKEINTRESOURCEA(DX_VIDEO_EXPORT_COUNT + 1)), nullptr);

    const std::string log = readBytes(dir.path() / "appdata" / "Dorvex" / "MW19" / "loader.log");
    // One ready event after four racing first calls and the whole loop shows that the original was
    // loaded only once.
    EXPECT_EQ(countEvents(log, "bink_ready"), 1u) << log;
    EXPECT_EQ(countEvents(log, "bink_failure"), 0u) << log;
}

// Runs the probe on a game folder prepared by `prepare`; returns the probe's output.
struct ProbeRun {
    // Empty when the probe was still running after the 30 s wait.
    std::optional<DWORD> exitCode;
    std::string output;
    std::vector<std::string> failureLines;
    std::string log;
};

// Uses a separate process because a failing first call ends the process that makes it. The loader
// and any backups must already be in the game folder.
ProbeRun runProbe(const TempDir& dir, int index) {
    const auto game = dir.path() / "game";
    std::filesystem::create_directories(dir.path() / "appdata");
    ScopedLocalAppData appData(dir.path() / "appdata");
    ChildProcess probe(testProgramPath(L"standin-video-probe.exe"),
                       L"\"" + (game / "bink2w64.dll").wstring() + L"\" " + std::to_wstring(index),
                       dir.path() / "probe.txt");
    ProbeRun run;
    run.exitCode = probe.wait(30000);
    run.output = probe.output();
    // Removes carriage returns so that the expected texts can use plain "\n".
    std::erase(run.output, '\r');
    run.failureLines = splitLines(readBytes(game / "dx_mw19_bink_fail.log"));
    run.log = readBytes(dir.path() / "appdata" / "Dorvex" / "MW19" / "loader.log");
    return run;
}

std::string hexBits(int index) {
    char text[32];
    uint64_t bits = 0;
    switch (videoKind(index)) {
        case VideoKind::Integer:
            bits = VideoSentinels<VideoKind::Integer>::expected(index);
            break;
        case VideoKind::Double:
            bits = std::bit_cast<uint64_t>(VideoSentinels<VideoKind::Double>::expected(index));
            break;
        case VideoKind::Float:
            bits = std::bit_cast<uint32_t>(VideoSentinels<VideoKind::Float>::expected(index));
            break;
    }
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(bits));
    return text;
}

TEST(VideoProxyTest, OnlyTheEarlierGenerationsBackupServesTheVideos) {
    TempDir dir;
    copyInto(builtLoaderPath(), dir.path() / "game" / "bink2w64.dll");
    copyInto(testProgramPath(L"standin-bink.dll"),
             dir.path() / "game" / ".ziz-backup" / "bink2w64.dll");
    // Each index gets a new process, so each is a first call. Index 56 is the one the
    // MissingExport case below reports as missing.
    for (int index : {1, 56}) {
        const ProbeRun run = runProbe(dir, index);
        EXPECT_EQ(run.exitCode, 0u) << run.output;
        EXPECT_EQ(run.output, "loaded\nresult " + hexBits(index) + "\n");
        EXPECT_TRUE(run.failureLines.empty());
    }
}

struct FailureCase {
    const char* name;
    const char* dxBackup;   // stand-in file for .dx-backup, "damaged", or null
    const char* zizBackup;  // stand-in file for .ziz-backup, or null
    // Has to match the whole line after the "BINK_FAIL: " prefix, so literal dots, brackets and
    // backslashes are escaped.
    const char* firstLine;  // pattern of the first failure line
};

class VideoProxyFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(VideoProxyFailureTest, FirstCallWritesTwoFailureLinesAndEndsTheProcess) {
    const FailureCase& c = GetParam();
    TempDir dir;
    const auto game = dir.path() / "game";
    copyInto(builtLoaderPath(), game / "bink2w64.dll");
    // "damaged" is a marker, not a file name. The file written for it starts with "MM" instead of
    // the "MZ" of a Windows image, so it exists but cannot load.
    if (c.dxBackup != nullptr && std::string(c.dxBackup) == "damaged")
        dir.write("game/.dx-backup/bink2w64.dll", std::string(70000, 'M') + "Z not an image");
    else if (c.dxBackup != nullptr)
        copyInto(testProgramPath(toWide(c.dxBackup)), game / ".dx-backup" / "bink2w64.dll");
    if (c.zizBackup != nullptr)
        copyInto(testProgramPath(toWide(c.zizBackup)), game / ".ziz-backup" / "bink2w64.dll");

    const ProbeRun run = runProbe(dir, 0);
    // Stops here on a timeout, since the next check dereferences the exit code.
    ASSERT_TRUE(run.exitCode.has_value()) << "the probe did not end";
    EXPECT_NE(*run.exitCode, 0u);
    // Loading the loader succeeded; the process ended inside the first call.
    EXPECT_EQ(run.output, "loaded\n");

    // Must be an ASSERT, because the checks below index both lines.
    ASSERT_EQ(run.failureLines.size(), 2u) << run.output;
    EXPECT_TRUE(std::regex_match(run.failureLines[0],
                                 std::regex(std::string(R"(\[\d+\] BINK_FAIL: )") + c.firstLine)))
        << run.failureLines[0];
    EXPECT_TRUE(std::regex_match(
        run.failureLines[1],
        std::regex(R"(\[\d+\] BINK_FAIL: InitOnceExecuteOnce failed -> RaiseFailFastException! )"
                   R"(\(err=\d+, path=\))")))
        << run.failureLines[1];
    EXPECT_EQ(countEvents(run.log, "bink_failure"), 2u) << run.log;
    EXPECT_EQ(countEvents(run.log, "bink_ready"), 0u) << run.log;
}

// In the first pattern, (?!2,|3,) rejects errors 2 and 3, file or path not found, which would mean
// the damaged file was never reached. The comma keeps the test exact: 193 passes, and so would 23.
// The case names become part of the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, VideoProxyFailureTest,
    ::testing::Values(
        // A present but damaged backup is reported as it is; the older folder is not tried.
        FailureCase{"DamagedBackup", "damaged", "standin-bink.dll",
                    R"(LoadLibraryExW failed for original bink \(err=(?!2,|3,)\d+, )"
                    R"(path=.*\\game\\\.dx-backup\\bink2w64\.dll\))"},
        // Neither backup: the last path tried is the earlier generation's.
        FailureCase{"NoBackup", nullptr, nullptr,
                    R"(LoadLibraryExW failed for original bink \(err=\d+, )"
                    R"(path=.*\\game\\\.ziz-backup\\bink2w64\.dll\))"},
        // An original without BinkSetSpeakerVolumes: the failing export's index.
        FailureCase{"MissingExport", "standin-bink-incomplete.dll", nullptr,
                    R"(GetProcAddress failed for export \(err=56, )"
                    R"(path=.*\\game\\\.dx-backup\\bink2w64\.dll\))"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dx::test
