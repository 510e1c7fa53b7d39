// The built installer as a player or a script starts it: the preview host from the command line,
// the support bundle from the command line without any window, and, without a usable web-view
// runtime (always so under Wine), the Turkish question that offers the page in the default
// browser.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "common/utf.h"
#include "installer/platform/installer_log.h"
#include "installer/platform/json_decode.h"
#include "installer/service/support_bundle.h"
#include "installer/shell/runtime_prompt.h"
#include "installer/shell/webview_runtime.h"
#include "tests/installer/platform/scoped_environment.h"
#include "tests/installer/service/read_zip.h"
#include "tests/installer/shell/loopback_client.h"
#include "tests/support/registry_value.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_file.h"

namespace dx {
namespace {

using namespace std::chrono_literals;

constexpr const char* kTitle = "Dorvex - Call of Duty: Modern Warfare";

// The built installer started with `args`, its standard output and error on pipes.
class Installer {
  public:
    explicit Installer(const std::string& args) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE outWrite = nullptr;
        HANDLE errWrite = nullptr;
        EXPECT_TRUE(CreatePipe(&out_, &outWrite, &inherit, 0));
        EXPECT_TRUE(CreatePipe(&err_, &errWrite, &inherit, 0));
        SetHandleInformation(out_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(err_, HANDLE_FLAG_INHERIT, 0);
        std::wstring commandLine =
            L"\"" + test::treeFile(DX_INSTALLER_EXE).wstring() + L"\" " + toWide(args);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = outWrite;
        startup.hStdError = errWrite;
        PROCESS_INFORMATION process{};
        started_ = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                  nullptr, &startup, &process);
        EXPECT_TRUE(started_) << GetLastError();
        CloseHandle(outWrite);
        CloseHandle(errWrite);
        process_ = process.hProcess;
        id_ = process.dwProcessId;
        CloseHandle(process.hThread);
    }
    ~Installer() {
        if (process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT)
            TerminateProcess(process_, 99);
        CloseHandle(process_);
        CloseHandle(out_);
        CloseHandle(err_);
    }

    // The first line of standard output, read within `wait`.
    std::string firstLine(std::chrono::milliseconds wait) {
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (text.find('\n') == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            DWORD available = 0;
            if (!PeekNamedPipe(out_, nullptr, 0, nullptr, &available, nullptr))
                break;
            if (available == 0) {
                std::this_thread::sleep_for(20ms);
                continue;
            }
            char chunk[512];
            DWORD got = 0;
            if (!ReadFile(out_, chunk, std::min<DWORD>(available, sizeof chunk), &got, nullptr))
                break;
            text.append(chunk, got);
        }
        return text.substr(0, text.find('\n'));
    }
    // Everything written to standard error once the program has ended.
    std::string errors() {
        std::string text;
        char chunk[512];
        DWORD got = 0;
        while (ReadFile(err_, chunk, sizeof chunk, &got, nullptr) && got > 0)
            text.append(chunk, got);
        return text;
    }
    // The exit status, or 259 (still active) when it has not ended within `wait`.
    DWORD exitCode(std::chrono::milliseconds wait) {
        WaitForSingleObject(process_, static_cast<DWORD>(wait.count()));
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        return code;
    }
    // The program's message box, once it shows one within `wait`.
    HWND messageBox(std::chrono::milliseconds wait) { return shownWindow(L"#32770", wait); }
    DWORD id() const { return id_; }
    // The program's visible window of the class `wanted`, once it shows one within `wait`.
    HWND shownWindow(const wchar_t* wanted, std::chrono::milliseconds wait) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < deadline) {
            struct Search {
                DWORD id;
                const wchar_t* wanted;
                HWND found;
            } search{id_, wanted, nullptr};
            EnumWindows(
                [](HWND window, LPARAM data) -> BOOL {
                    auto* s = reinterpret_cast<Search*>(data);
                    DWORD owner = 0;
                    GetWindowThreadProcessId(window, &owner);
                    wchar_t className[32] = {};
                    GetClassNameW(window, className, 32);
                    if (owner == s->id && std::wstring(className) == s->wanted &&
                        IsWindowVisible(window)) {
                        s->found = window;
                        return FALSE;
                    }
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&search));
            if (search.found)
                return search.found;
            std::this_thread::sleep_for(50ms);
        }
        return nullptr;
    }

  private:
    HANDLE out_ = nullptr;
    HANDLE err_ = nullptr;
    HANDLE process_ = nullptr;
    DWORD id_ = 0;
    bool started_ = false;
};

std::string windowText(HWND window) {
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return fromWide(text);
}

// The port and token of a printed address; fails the test when the line is not one.
std::pair<uint16_t, std::string> parseAddress(const std::string& line) {
    const std::regex address(R"(http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]{64}))");
    std::smatch match;
    EXPECT_TRUE(std::regex_match(line, match, address)) << "line: " << line;
    if (match.empty())
        return {0, ""};
    return {static_cast<uint16_t>(std::stoi(match[1].str())), match[2].str()};
}

// Calls `method` through a running preview host; the answer's JSON.
Json callThrough(uint16_t port, const std::string& token, const std::string& body) {
    const std::string answer =
        test::exchange(port, test::callRequest("Host: 127.0.0.1:" + std::to_string(port) +
                                                   "\r\nX-Dorvex-Token: " + token + "\r\n",
                                               body));
    EXPECT_EQ(test::statusOf(answer), 200) << answer;
    return Json::parse(test::bodyOf(answer), nullptr, false);
}

TEST(InstallerProgramTest, PreviewPrintsItsAddressServesTheServiceAndEndsOnCloseApp) {
    Installer installer("--preview --no-browser");
    const auto [port, token] = parseAddress(installer.firstLine(60s));
    ASSERT_NE(port, 0);
    EXPECT_EQ(callThrough(port, token, R"({"id": 1, "method": "OpenURL", "args": ["ftp://x"]})"),
              (Json{{"id", 1}, {"error", "geçersiz web adresi"}}));
    EXPECT_EQ(
        callThrough(port, token,
                    R"({"id": 2, "method": "CheckStatus", "args": [""]})")["result"]["status"],
        "NotInstalled");
    callThrough(port, token, R"({"id": 3, "method": "CloseApp", "args": []})");
    EXPECT_EQ(installer.exitCode(20s), 0u);
}

TEST(InstallerProgramTest, AWrongCommandLineStopsWithStatus1) {
    const struct {
        const char* args;
        const char* error;
    } cases[] = {
        {"--preveiw", "bilinmeyen seçenek: \"--preveiw\""},
        {"--preview --port 0", "geçersiz bağlantı noktası: \"0\" (1-65535 olmalı)"},
        {"--no-browser", "--port ve --no-browser yalnızca --preview ile kullanılır"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Installer installer(c.args);
        EXPECT_EQ(installer.exitCode(60s), 1u);
        // One line on the standard error stream (the runtime writes its line end as CR LF).
        const std::regex line(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d ([^\r\n]+)\r?\n)");
        const std::string errors = installer.errors();
        std::smatch match;
        ASSERT_TRUE(std::regex_match(errors, match, line)) << errors;
        EXPECT_EQ(match[1].str(), c.error);
    }
}

// The lines of this process's log that process `id` wrote.
std::string logLinesOf(DWORD id) {
    std::string lines;
    const std::string text =
        test::readFileBytes(test::fromUtf8(logFolder() + "\\installer.log")).value_or("");
    const std::string mark = "pid=" + std::to_string(id) + " ";
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        if (text.compare(at + 21, mark.size(), mark) == 0)
            lines.append(text, at, end + 1 - at);
    }
    return lines;
}

// `--support-bundle FOLDER` where no web-view runtime is installed: the bundle is written into
// FOLDER without any window or question, its path is the one line on standard output, and Python's
// zipfile and unzip read it whole, with the summary and the installer's own log (which holds this
// run's start-up line).
TEST(InstallerProgramTest, SupportBundleFromTheCommandLineWithoutARuntime) {
    if (!test::underWine())
        GTEST_SKIP() << "reads the bundle with the Unix side's Python";
    ASSERT_FALSE(findWebViewRuntime()) << "a web-view runtime is installed";
    test::TempDir dir;
    const test::ScopedEnvironment local("LOCALAPPDATA", dir.str("AppData\\Local"));
    std::filesystem::create_directories(dir.path() / "destek paketi");
    const std::string folder = dir.str("destek paketi");

    Installer installer("--support-bundle \"" + folder + "\"");
    std::string line = installer.firstLine(60s);
    ASSERT_EQ(installer.exitCode(60s), 0u) << installer.errors();
    if (line.ends_with('\r'))
        line.pop_back();
    const std::regex printed(R"(Dorvex-MW19-destek-\d{8}-\d{6}\.zip)");
    ASSERT_TRUE(line.starts_with(folder + "\\") &&
                std::regex_match(line.substr(folder.size() + 1), printed))
        << "line: " << line;
    EXPECT_EQ(installer.errors(), "");

    const nlohmann::json zip = test::readZip(dir, line);
    ASSERT_FALSE(zip.contains("failure")) << zip.dump();
    EXPECT_TRUE(zip["badCrc"].is_null()) << zip["badCrc"];
    EXPECT_EQ(zip["unzip"], 0);
    const nlohmann::json& entries = zip["entries"];
    ASSERT_TRUE(entries.contains("ozet.txt")) << entries.dump();
    ASSERT_TRUE(entries.contains("installer.log")) << entries.dump();
    const std::string summary = entries["ozet.txt"].get<std::string>();
    EXPECT_NE(summary.find("Yama sürümü: v1.0.10"), std::string::npos) << summary;
    EXPECT_NE(summary.find("Web görünümü çalışma zamanı: yok"), std::string::npos) << summary;
    const std::string log = entries["installer.log"].get<std::string>();
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(event=startup .*--support-bundle)"))) << log;
}

// A FOLDER that cannot take the bundle (missing, or a file) ends the run with status 1 and the
// Turkish line on standard error, naming the file it could not create; nothing on standard output.
TEST(InstallerProgramTest, SupportBundleIntoAFolderThatCannotTakeIt) {
    test::TempDir dir;
    const test::ScopedEnvironment local("LOCALAPPDATA", dir.str("AppData\\Local"));
    dir.write("a file", "not a folder");
    for (const char* name : {"missing\\folder", "a file"}) {
        SCOPED_TRACE(name);
        const std::string folder = dir.str(name);
        Installer installer("--support-bundle \"" + folder + "\"");
        EXPECT_EQ(installer.exitCode(60s), 1u);
        EXPECT_EQ(installer.firstLine(100ms), "");
        const std::string errors = installer.errors();
        const std::regex line(
            R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d destek paketi yazılamadı: open (.+)\\)"
            R"(Dorvex-MW19-destek-\d{8}-\d{6}\.zip: [^\r\n]+\r?\n)");
        std::smatch match;
        ASSERT_TRUE(std::regex_match(errors, match, line)) << errors;
        EXPECT_EQ(match[1].str(), folder);
    }
}

// Without a usable runtime the program asks in Turkish whether to open the page in the browser:
// "no" ends it; "yes" starts the preview host and opens the address. A runtime that fails to start
// leaves its cause in the log and a support bundle on the Desktop, which the question names.
TEST(InstallerProgramTest, WithoutAUsableRuntimeItOffersTheBrowser) {
    test::TempDir dir;
    // A runtime that is registered and present but does not load.
    dir.write("120.0.2210.91/EBWebView/x64/EmbeddedBrowserWebView.dll", "not a library");
    // The browser that "yes" opens is one Wine cannot find, so no real browser starts.
    test::ScopedRegistryValue noBrowser(HKEY_CURRENT_USER, "Software\\Wine\\WineBrowser",
                                        "Browsers", "dorvex-test-no-browser");
    const struct {
        const char* name;
        bool brokenRuntime;
        bool yes;
    } cases[] = {
        {"no runtime, no", false, false},
        {"runtime that does not load, yes", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<test::ScopedRegistryValue> runtime;
        if (c.brokenRuntime)
            runtime.emplace(HKEY_LOCAL_MACHINE, std::string(kWebViewClientStateMachine),
                            "EBWebView", dir.str("120.0.2210.91"));
        Installer installer("");
        const HWND box = installer.messageBox(60s);
        ASSERT_NE(box, nullptr) << "no message box";
        EXPECT_EQ(windowText(box), kTitle);
        const std::string text = windowText(GetDlgItem(box, 0xFFFF));
        std::string note;
        if (c.brokenRuntime) {
            std::smatch name;
            ASSERT_TRUE(std::regex_search(
                text, name, std::regex(R"(: (Dorvex-MW19-destek-\d{8}-\d{6}(-\d+)?\.zip)\n)")))
                << text;
            note = runtimeFailureBundleNote(name[1].str(), true) + "\n\n";
            bool onDesktop = false;
            const Result<std::string> desktop = supportBundleFolder(onDesktop);
            ASSERT_TRUE(desktop && onDesktop);
            const std::wstring bundle = toWide(*desktop + "\\" + name[1].str());
            EXPECT_NE(GetFileAttributesW(bundle.c_str()), INVALID_FILE_ATTRIBUTES);
            DeleteFileW(bundle.c_str());
        }
        EXPECT_EQ(text, std::string(kNoRuntimeMessage) + "\n\n" + note + kOpenInBrowserQuestion);
        const int button = c.yes ? IDYES : IDNO;
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
        if (!c.yes) {
            EXPECT_EQ(installer.exitCode(20s), 0u);
            EXPECT_EQ(installer.firstLine(100ms), "");
            continue;
        }
        const auto [port, token] = parseAddress(installer.firstLine(30s));
        ASSERT_NE(port, 0);
        callThrough(port, token, R"({"id": 1, "method": "CloseApp", "args": []})");
        EXPECT_EQ(installer.exitCode(20s), 0u);
        // Why the runtime did not start, with its code, for whoever helps the player.
        const std::string errors = installer.errors();
        EXPECT_TRUE(std::regex_search(
            errors,
            std::regex(
                R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d web görünümü başlatılamadı: )"
                R"(LoadLibrary .*EmbeddedBrowserWebView\.dll \(HRESULT 0x8007[0-9A-F]{4}\)\r?\n$)")))
            << errors;
        const std::string log = logLinesOf(installer.id());
        EXPECT_TRUE(std::regex_search(
            log, std::regex(R"(event=webview_failed error="web görünümü başlatılamadı: )"
                            R"(LoadLibrary [^\n]*\(HRESULT 0x8007[0-9A-F]{4}\)[^\n]* win32=\d+)")))
            << log;
    }
}

// An environment variable of this process, set for the length of a test.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(toWide(name)) {
        SetEnvironmentVariableW(name_.c_str(), toWide(value).c_str());
    }
    ~ScopedEnvironment() { SetEnvironmentVariableW(name_.c_str(), nullptr); }

  private:
    std::wstring name_;
};

// The stand-in runtime in the installed runtime's place for the programs this test starts, in
// `mode`, its page sending `script` (lines apart); its record goes to record.txt in `dir`.
class StandinRuntime {
  public:
    StandinRuntime(const std::string& mode, const std::string& script)
        : runtime_(HKEY_LOCAL_MACHINE, std::string(kWebViewClientStateMachine), "EBWebView",
                   dir.str("120.0.2210.91")),
          mode_("DX_STANDIN_WEBVIEW_MODE", mode),
          script_("DX_STANDIN_WEBVIEW_SCRIPT", script),
          record_("DX_STANDIN_WEBVIEW_RECORD", dir.str("record.txt")) {
        const std::string runtimeDll =
            dir.str("120.0.2210.91\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
        dir.write("120.0.2210.91/EBWebView/x64/EmbeddedBrowserWebView.dll", "");
        EXPECT_TRUE(CopyFileW(test::treeFile(DX_STANDIN_WEBVIEW_DLL).wstring().c_str(),
                              toWide(runtimeDll).c_str(), FALSE))
            << GetLastError();
    }

    test::TempDir dir;

  private:
    test::ScopedRegistryValue runtime_;
    ScopedEnvironment mode_;
    ScopedEnvironment script_;
    ScopedEnvironment record_;
};

// The installer's window at the system DPI (Wine takes it from LogPixels when a process starts),
// shown by the built program with the stand-in runtime in the runtime's place: 1200 × 700
// device-independent pixels scaled, centred in the work area, the web view filling the window,
// the window's big and small icons (32 and 16 pixels at 96 DPI) scaled the same.
TEST(InstallerProgramTest, TheWindowIsScaledByTheDpi) {
    StandinRuntime standin(
        "load", R"(https://dorvex-installer.invalid/ {"id":1,"method":"CloseApp","args":[]})");
    const test::TempDir& dir = standin.dir;
    const std::string recordFile = dir.str("record.txt");
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int workWidth = work.right - work.left;
    const int workHeight = work.bottom - work.top;

    for (const int dpi : {96, 120, 144}) {
        SCOPED_TRACE(dpi);
        DeleteFileW(toWide(recordFile).c_str());
        test::ScopedRegistryValue logPixels(HKEY_CURRENT_USER, "Control Panel\\Desktop",
                                            "LogPixels", test::RegistryData::dword(dpi));
        Installer installer("");
        ASSERT_EQ(installer.exitCode(60s), 0u) << installer.errors();
        const std::string recorded = dir.read("record.txt");
        std::smatch shown;
        ASSERT_TRUE(std::regex_search(
            recorded, shown, std::regex(R"(window shown (-?\d+) (-?\d+) (-?\d+) (-?\d+))")))
            << recorded;
        const int width = std::min(1200 * dpi / 96, workWidth);
        const int height = std::min(700 * dpi / 96, workHeight);
        const int left = work.left + (workWidth - width) / 2;
        const int top = work.top + (workHeight - height) / 2;
        EXPECT_EQ(
            shown[1].str() + " " + shown[2].str() + " " + shown[3].str() + " " + shown[4].str(),
            std::to_string(left) + " " + std::to_string(top) + " " + std::to_string(left + width) +
                " " + std::to_string(top + height));
        EXPECT_NE(recorded.find("bounds 0 0 " + std::to_string(width) + " " +
                                std::to_string(height) + "\n"),
                  std::string::npos)
            << recorded;
        EXPECT_NE(recorded.find("\nicons " + std::to_string(32 * dpi / 96) + " " +
                                std::to_string(16 * dpi / 96) + "\n"),
                  std::string::npos)
            << recorded;
    }
}

// One installer per user: a second start brings the running one's window to the front, restored
// from the taskbar, and ends; beside the preview host, which has no window, it just ends. Without
// the single instance the second start shows a window of its own and stays.
TEST(InstallerProgramTest, ASecondStartShowsTheFirstAndEnds) {
    // The page loads and then waits: it never closes the window itself.
    StandinRuntime standin("load", "");
    const struct {
        const char* firstArgs;
        bool window;
    } cases[] = {{"", true}, {"--preview --no-browser", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstArgs);
        Installer first(c.firstArgs);
        HWND window = nullptr;
        uint16_t port = 0;
        std::string token;
        if (c.window) {
            window = first.shownWindow(L"DorvexInstaller", 60s);
            ASSERT_NE(window, nullptr) << "the first installer shows no window";
            ShowWindow(window, SW_MINIMIZE);
            ASSERT_TRUE(IsIconic(window));
        } else {
            std::tie(port, token) = parseAddress(first.firstLine(60s));
            ASSERT_NE(port, 0);
        }

        Installer second("");
        EXPECT_EQ(second.exitCode(30s), 0u) << "the second start did not end";
        EXPECT_EQ(first.exitCode(0ms), 259u) << "the first installer ended";

        if (c.window) {
            EXPECT_FALSE(IsIconic(window));
            // Windows lets a process take the foreground only when it may (started from the
            // foreground one, as from Explorer); Wine lets every process take it.
            EXPECT_EQ(GetForegroundWindow(), window);
            PostMessageW(window, WM_CLOSE, 0, 0);
        } else {
            callThrough(port, token, R"({"id": 1, "method": "CloseApp", "args": []})");
        }
        EXPECT_EQ(first.exitCode(20s), 0u);
    }
}

}  // namespace
}  // namespace dx
