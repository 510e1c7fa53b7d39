// dx-check.exe: runs every test of the kit's manifest on this machine and writes the report folder
// beside itself. Double-click it, or run it from a console:
//
//   dx-check.exe [--only REGEX] [--manifest FILE] [--report FOLDER] [--no-pause]
//
// --only runs the tests whose names match REGEX (the others are left out of the report);
// --no-pause ends without waiting for Enter even when the console window is its own.
// Needs no administrator rights and writes only into its own folder and the temporary folders of
// the tests, which it removes. Exit code 0 when no test failed.
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <regex>
#include <system_error>

#include "common/utf.h"
#include "tests/windows-check/machine_facts.h"
#include "tests/windows-check/manifest.h"
#include "tests/windows-check/report.h"
#include "tests/windows-check/test_runner.h"

namespace {

std::filesystem::path ownFolder() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return std::filesystem::path(path).parent_path();
}

// Monitor sizes and scales as they are, not as Windows scales them for a program unaware of DPI.
void becomeDpiAware() {
    using SetContextFn = BOOL(WINAPI*)(HANDLE);
    const auto set = reinterpret_cast<SetContextFn>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext"));
    if (set != nullptr)
        set(reinterpret_cast<HANDLE>(-4));  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
}

// Whether the console window was opened for this program alone (a double-click in Explorer), so
// it would close with the program before anyone read it.
bool ownConsole() {
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) == 1;
}

void print(const std::string& text) {
    // UTF-8 to the console, whatever its code page.
    const std::wstring wide = dx::toWide(text);
    DWORD written = 0;
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (GetFileType(out) == FILE_TYPE_CHAR)
        WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    else
        WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    using namespace dx::check;
    becomeDpiAware();
    const std::filesystem::path kit = ownFolder();
    std::filesystem::path manifestFile = kit / "manifest.json";
    std::filesystem::path reportFolder = kit / "report";
    std::optional<std::regex> only;
    bool pause = ownConsole();
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg == L"--only" && i + 1 < argc)
            only.emplace(dx::fromWide(argv[++i]));
        else if (arg == L"--manifest" && i + 1 < argc)
            manifestFile = argv[++i];
        else if (arg == L"--report" && i + 1 < argc)
            reportFolder = argv[++i];
        else if (arg == L"--no-pause")
            pause = false;
        else {
            print("dx-check: unknown argument " + dx::fromWide(arg) + "\n");
            return 2;
        }
    }
    const auto finish = [&](int code) {
        if (pause) {
            print("\nPress Enter to close this window.\n");
            std::wstring line;
            std::getline(std::wcin, line);
        }
        return code;
    };

    const auto manifest = readManifest(manifestFile, kit);
    if (!manifest) {
        print("dx-check: " + manifest.error() + "\n");
        return finish(2);
    }
    std::error_code error;
    std::filesystem::remove_all(reportFolder, error);
    const std::filesystem::path reportTests = reportFolder / "tests";
    std::filesystem::create_directories(reportTests, error);
    if (error) {
        print("dx-check: cannot make " + dx::fromWide(reportTests.wstring()) + ": " +
              error.message() + "\n");
        return finish(2);
    }
    wchar_t temp[MAX_PATH + 1] = L"";
    GetTempPathW(MAX_PATH + 1, temp);
    RunPlace place{
        reportTests,
        std::filesystem::path(temp) / ("dx-check-" + std::to_string(GetCurrentProcessId())),
        underWine(),
        findNode(std::filesystem::path(temp) /
                 ("dx-check-" + std::to_string(GetCurrentProcessId())))};

    Report report;
    report.title = "Dorvex Windows check " + manifest->version;
    print(report.title + "\n");
    report.facts = readMachineFacts(kit);
    report.facts.emplace_back(
        "Node.js", place.node
                       ? place.node->version + " at " + dx::fromWide(place.node->program.wstring())
                       : "not installed");
    for (const auto& [fact, value] : report.facts)
        print(fact + ": " + value + "\n");
    print("\n");

    std::vector<const ManifestTest*> chosen;
    for (const ManifestTest& test : manifest->tests)
        if (!only || std::regex_search(test.name, *only))
            chosen.push_back(&test);
    for (size_t i = 0; i < chosen.size(); ++i) {
        const ManifestTest& test = *chosen[i];
        print("[" + std::to_string(i + 1) + "/" + std::to_string(chosen.size()) + "] " + test.name);
        TestResult result = runTest(test, static_cast<int>(i), manifest->attempts, place);
        char time[32];
        std::snprintf(time, sizeof time, "%.1f s", result.seconds);
        print(std::string(" ... ") + verdictText(result.verdict) + " (" + time + ")" +
              (result.verdict == Verdict::failed ? ": " + result.reason : "") + "\n");
        report.results.push_back(std::move(result));
    }
    std::filesystem::remove_all(place.tempRoot, error);

    if (!writeReport(report, reportFolder)) {
        print("dx-check: cannot write the report into " + dx::fromWide(reportFolder.wstring()) +
              "\n");
        return finish(2);
    }
    print("\nReport: " + dx::fromWide((reportFolder / "report.html").wstring()) + "\n" +
          summaryLine(report.results) + "\n");
    bool failed = false;
    for (const TestResult& result : report.results)
        failed |= result.verdict == Verdict::failed;
    return finish(failed ? 1 : 0);
}
