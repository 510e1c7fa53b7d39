// The loader in the stand-in game: the loader thread starts only in ModernWarfare.exe, recognises
// the build by its executable's identity, starts the verified splash program for the right rows,
// and leaves the video library working whatever happens to the translation.
#include <gtest/gtest.h>
#include <windows.h>

#include <tlhelp32.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/fnv1a.h"
#include "common/sha256.h"
#include "common/utf.h"
#include "tests/loader/loader_sandbox.h"

namespace dx::test {
namespace {

constexpr const char* kSplashName = "Dorvex-MW19-Splash.exe";

struct FileIdentity {
    uint32_t timestamp = 0;
    uint32_t imageSize = 0;
    size_t timestampOffset = 0;
};

uint32_t readU32(const std::string& bytes, size_t offset) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

FileIdentity identityOf(const std::string& image) {
    const uint32_t header = readU32(image, 0x3C);
    return {readU32(image, header + 8), readU32(image, header + 24 + 56), header + 8};
}

std::string identityDetail(const FileIdentity& identity) {
    char text[64];
    std::snprintf(text, sizeof(text), "pe_timestamp=%08lx image_size=%08lx",
                  static_cast<unsigned long>(identity.timestamp),
                  static_cast<unsigned long>(identity.imageSize));
    return text;
}

std::vector<std::string> events(const std::string& log) {
    std::vector<std::string> found;
    for (const auto& line : splitLines(log)) {
        const size_t at = line.find(" event=");
        if (at != std::string::npos)
            found.push_back(line.substr(at + 7));
    }
    return found;
}

bool hasEvent(const std::string& log, const std::string& eventWithDetail) {
    for (const auto& event : events(log))
        if (event == eventWithDetail || event.rfind(eventWithDetail + " ", 0) == 0)
            return true;
    return false;
}

// The running splash programs whose parent is `parent`: their ids, and handles opened at once.
// Ending them through the handles cannot reach another process: Wine gives a finished process's
// id to the next new one (another test's program, run beside this one) at once.
struct SplashChildren {
    std::vector<DWORD> ids;
    std::vector<HANDLE> processes;
};
SplashChildren splashChildren(DWORD parent) {
    SplashChildren found;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return found;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID == parent &&
            _wcsicmp(entry.szExeFile, L"Dorvex-MW19-Splash.exe") == 0) {
            found.ids.push_back(entry.th32ProcessID);
            if (HANDLE process =
                    OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID))
                found.processes.push_back(process);
        }
    }
    CloseHandle(snapshot);
    return found;
}

// Ends the splash programs a test's game started (only those).
void endProcesses(const std::vector<HANDLE>& processes) {
    for (HANDLE process : processes) {
        TerminateProcess(process, 0);
        WaitForSingleObject(process, 5000);
        CloseHandle(process);
    }
}

// Replaces (or adds) RCDATA resource `id` of a copy of the loader.
void replaceResource(const std::filesystem::path& module, int id, const std::string& bytes) {
    HANDLE update = BeginUpdateResourceW(module.c_str(), FALSE);
    ASSERT_NE(update, nullptr);
    ASSERT_TRUE(UpdateResourceW(update, RT_RCDATA, MAKEINTRESOURCEW(id),
                                MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                                const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size())));
    ASSERT_TRUE(EndUpdateResourceW(update, FALSE));
}

// Which splash program a game folder holds: the windowless stand-in, named by a changed copy of
// the loader, or the built splash program beside the built loader left as it is.
enum class Splash { StandIn, Built };

// A game folder: the stand-in game of one build under a given name, the built loader as
// bink2w64.dll, the stand-in original in .dx-backup and a splash program.
class GameFolder {
  public:
    explicit GameFolder(int build, const std::wstring& exeName = L"ModernWarfare.exe",
                        Splash splashProgram = Splash::StandIn)
        : game_(dir_.path() / "game"), exe_(game_ / exeName) {
        std::filesystem::create_directories(dir_.path() / "appdata");
        copyInto(testProgramPath(L"standin-game-build" + std::to_wstring(build) + L".exe"), exe_);
        copyInto(builtLoaderPath(), game_ / "bink2w64.dll");
        copyInto(testProgramPath(L"standin-bink.dll"), game_ / ".dx-backup" / "bink2w64.dll");
        if (splashProgram == Splash::Built) {
            copyInto(builtLoaderPath().parent_path() / kSplashName, game_ / kSplashName);
            return;
        }
        // The windowless stand-in splash program, and a loader copy whose splash identity
        // resource names it (size, then SHA-256).
        const auto splash = game_ / kSplashName;
        copyInto(testProgramPath(L"standin-splash.exe"), splash);
        const std::string splashBytes = readBytes(splash);
        Sha256Digest digest{};
        EXPECT_EQ(sha256File(splash.wstring(), digest), 0u);
        const uint32_t size = static_cast<uint32_t>(splashBytes.size());
        std::string identity(reinterpret_cast<const char*>(&size), 4);
        identity.append(reinterpret_cast<const char*>(digest.data()), digest.size());
        replaceResource(game_ / "bink2w64.dll", 104, identity);
    }

    const std::filesystem::path& game() const { return game_; }
    const std::filesystem::path& exe() const { return exe_; }
    std::filesystem::path logFile() const {
        return dir_.path() / "appdata" / "Dorvex" / "MW19" / "loader.log";
    }

    struct Run {
        std::string log;
        std::string output;
        std::vector<DWORD> splashes;
    };

    // Runs the game and waits until `done(log)` holds (or, with no `done`, 1.5 seconds), then lets
    // the game call the video functions and exit. Splash programs the game started are recorded
    // and ended.
    Run run(const std::function<bool(const std::string&)>& done) {
        ScopedLocalAppData appData(dir_.path() / "appdata");
        // A fresh event per run: a set event left from an earlier run would let the game go on at
        // once.
        static int runs = 0;
        const std::wstring eventName = L"dorvex-test-game-" +
                                       std::to_wstring(GetCurrentProcessId()) + L"-" +
                                       std::to_wstring(++runs);
        HANDLE exitEvent = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
        Run result;
        std::vector<HANDLE> splashProcesses;
        {
            ChildProcess game(exe_, L"wait " + eventName + L" videos",
                              dir_.path() / "game-output.txt");
            if (done)
                waitForFile(logFile(), done);
            else
                Sleep(1500);
            SplashChildren splashes = splashChildren(game.id());
            result.splashes = std::move(splashes.ids);
            splashProcesses = std::move(splashes.processes);
            SetEvent(exitEvent);
            EXPECT_EQ(game.wait(20000), 0u);
            result.output = game.output();
        }
        CloseHandle(exitEvent);
        endProcesses(splashProcesses);
        result.log = readBytes(logFile());
        std::erase(result.output, '\r');
        return result;
    }

  private:
    TempDir dir_;
    std::filesystem::path game_;
    std::filesystem::path exe_;
};

const std::string kVideosOk =
    "video BinkOpen ok\nvideo BinkSetFileOffset ok\nvideo RADTimerRead ok\n";

// The loader thread has passed the splash decision and the catalog step.
bool catalogDecided(const std::string& log) {
    return hasEvent(log, "scanner_started") || hasEvent(log, "catalog_load_failed");
}

TEST(LoaderStartTest, OnlyAHostNamedModernWarfareInAnyLetterCaseStartsTheLoaderThread) {
    struct Case {
        const wchar_t* name;
        bool starts;
    };
    for (const Case& c : {Case{L"mODERNwARFARE.exe", true}, Case{L"ModernWarfare2.exe", false},
                          Case{L"Modern Warfare.exe", false}}) {
        SCOPED_TRACE(fromWide(c.name));
        GameFolder folder(0, c.name);
        const auto run = folder.run(
            c.starts ? std::function<bool(const std::string&)>(catalogDecided) : nullptr);
        EXPECT_EQ(run.output, "game build 0\n" + kVideosOk);
        const std::string& log = run.log;
        EXPECT_TRUE(hasEvent(log, "bink_ready")) << log;
        EXPECT_EQ(hasEvent(log, "session_start core=1.1.1 patch=v1.0.10"), c.starts) << log;
        if (c.starts) {
            const auto identity = identityOf(readBytes(folder.exe()));
            EXPECT_TRUE(hasEvent(log, "game_profile " + identityDetail(identity))) << log;
        }
    }
}

TEST(LoaderStartTest, ATimeStampOfAKnownBuildWithAnotherImageSizeIsUnsupported) {
    GameFolder folder(5);
    // Build 5 with build 0's link time stamp: a known time stamp, an unknown image size.
    const auto known = identityOf(readBytes(testProgramPath(L"standin-game-build0.exe")));
    std::string image = readBytes(folder.exe());
    auto identity = identityOf(image);
    ASSERT_NE(identity.imageSize, known.imageSize);
    std::memcpy(image.data() + identity.timestampOffset, &known.timestamp, 4);
    {
        std::ofstream out(folder.exe(), std::ios::binary | std::ios::trunc);
        out.write(image.data(), static_cast<std::streamsize>(image.size()));
    }
    identity.timestamp = known.timestamp;

    const auto run = folder.run([](const std::string& log) {
        return hasEvent(log, "unsupported_game_build") || hasEvent(log, "game_profile");
    });
    EXPECT_TRUE(hasEvent(run.log, "unsupported_game_build " + identityDetail(identity))) << run.log;
    EXPECT_FALSE(hasEvent(run.log, "game_profile")) << run.log;
    EXPECT_TRUE(run.splashes.empty());
    EXPECT_EQ(run.output, "game build 5\n" + kVideosOk);
}

TEST(LoaderStartTest, TheSplashProgramStartsForTheUnpackagedSteamRowAndRowThreeOnly) {
    // Not packaged here (no package family name), so rows 0 and 3 start it; row 2 would need the
    // Xbox package, rows 1 and 4 never start it.
    for (int build = 0; build < 5; ++build) {
        SCOPED_TRACE(build);
        GameFolder folder(build);
        const auto run = folder.run(catalogDecided);
        EXPECT_TRUE(hasEvent(run.log, "game_profile")) << run.log;
        EXPECT_EQ(run.splashes.size(), build == 0 || build == 3 ? 1u : 0u);
        EXPECT_EQ(run.output, "game build " + std::to_string(build) + "\n" + kVideosOk);
    }
}

// The deliverables as built, signed ones included: the loader's identity check accepts the splash
// program built (and signed) before it.
TEST(LoaderStartTest, TheBuiltLoaderStartsTheBuiltSplashProgramOnTheSteamRow) {
    GameFolder folder(0, L"ModernWarfare.exe", Splash::Built);
    const auto run = folder.run(catalogDecided);
    EXPECT_TRUE(hasEvent(run.log, "game_profile")) << run.log;
    EXPECT_EQ(run.splashes.size(), 1u);
    EXPECT_EQ(run.output, "game build 0\n" + kVideosOk);
}

TEST(LoaderStartTest, ASplashProgramWithOneByteChangedIsNotStartedAndTheGameRunsOn) {
    GameFolder folder(0);
    const auto splash = folder.game() / kSplashName;
    std::string bytes = readBytes(splash);
    ASSERT_GT(bytes.size(), 4096u);
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
    {
        std::ofstream out(splash, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const auto run = folder.run(catalogDecided);
    EXPECT_TRUE(catalogDecided(run.log)) << run.log;
    EXPECT_TRUE(run.splashes.empty());
    EXPECT_EQ(run.output, "game build 0\n" + kVideosOk);
}

// A catalog of one record (menu/yes: Yes -> Evet), with a header version of its own.
std::string oneRecordCatalog(uint32_t version) {
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto u64 = [](uint64_t v) { return std::string(reinterpret_cast<const char*>(&v), 8); };
    const std::string record = u64(fnv1a64("menu/yes")) + u64(0) + u32(8) + u32(1) +
                               std::string("menu/yes\0", 9) + u32(3) + u32(4) +
                               std::string("Yes\0", 4) + std::string("Evet\0", 5);
    return "MW19" + u32(version) + u32(1) + u32(0) + u64(record.size()) + record;
}

TEST(LoaderStartTest, TheCatalogResourceDecidesTranslationAndTheVideosWorkEitherWay) {
    struct Case {
        const char* name;
        uint32_t version;
        const char* event;
    };
    // Version 0: the loader as built, with the sample translation compiled into it.
    for (const Case& c :
         {Case{"built in", 0, "catalog_ready"}, Case{"valid", 4, "catalog_ready records=1"},
          Case{"fails validation", 5, "catalog_load_failed"}}) {
        SCOPED_TRACE(c.name);
        GameFolder folder(0);
        // A copy of the loader that carries the test's catalog as its resource.
        if (c.version != 0)
            replaceResource(folder.game() / "bink2w64.dll", 101, oneRecordCatalog(c.version));

        const auto run = folder.run(catalogDecided);
        EXPECT_TRUE(hasEvent(run.log, c.event)) << run.log;
        EXPECT_EQ(hasEvent(run.log, "scanner_started"), c.version != 5) << run.log;
        EXPECT_TRUE(hasEvent(run.log, "bink_ready")) << run.log;
        EXPECT_EQ(run.output, "game build 0\n" + kVideosOk);
    }
}

TEST(LoaderVersionTest, TheVersionBlockNamesTheLoaderAndItsPatch) {
    const std::wstring path = builtLoaderPath().wstring();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
    auto value = [&](const wchar_t* name) {
        wchar_t* text = nullptr;
        UINT length = 0;
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
        if (!VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&text), &length))
            return std::string("<missing>");
        return fromWide(text);
    };
    // The harvest build says so, for a support person who looks at the file's properties.
    EXPECT_EQ(value(L"ProductName"),
              DX_HARVEST_BUILD ? "Dorvex Loader (harvest)" : "Dorvex Loader");
    EXPECT_EQ(value(L"FileVersion"), "1.1.1");
    EXPECT_EQ(value(L"ProductVersion"), "1.1.1");
    EXPECT_EQ(value(L"Comments"), DX_HARVEST_BUILD ? "game=mw19 patch_version=v1.0.10 build=harvest"
                                                   : "game=mw19 patch_version=v1.0.10");
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010001u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00010000u);
}

}  // namespace
}  // namespace dx::test
