// Test support for the loader: a game folder in a temp folder holding the built loader as
// bink2w64.dll, child processes with captured output, and the logs the loader writes there.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace dx::test {

// A file built beside the test programs (tests/bin), or the built loader.
std::filesystem::path testProgramPath(const std::wstring& name);
std::filesystem::path builtLoaderPath();

// Copies a file, creating the destination's folders.
void copyInto(const std::filesystem::path& from, const std::filesystem::path& to);

// A game folder: stand-in game build `build` as ModernWarfare.exe, the built loader as its
// bink2w64.dll and the stand-in video library as the game's own in .dx-backup.
void installStandinGame(const std::filesystem::path& folder, int build);

// A temp folder holding a stand-in game of one build (installStandinGame) in game/, a folder for
// LOCALAPPDATA in appdata/ (where the loader writes its log) and the file the game's standard
// output goes to. Event names from `eventName` are unique to this process, `tag` and the build.
class StandinGameFolder {
  public:
    StandinGameFolder(int build, const std::wstring& tag);

    std::filesystem::path program() const { return dir_.path() / "game" / "ModernWarfare.exe"; }
    std::filesystem::path appData() const { return dir_.path() / "appdata"; }
    std::filesystem::path log() const { return appData() / "Dorvex" / "MW19" / "loader.log"; }
    std::filesystem::path output() const { return dir_.path() / "game-output.txt"; }
    std::wstring eventName(const std::wstring& role) const { return prefix_ + role; }

  private:
    TempDir dir_;
    std::wstring prefix_;
};

// Whole file as bytes; empty when missing.
std::string readBytes(const std::filesystem::path& file);
// Lines without their CR LF.
std::vector<std::string> splitLines(const std::string& text);

// Points LOCALAPPDATA (read by the loader's log and inherited by children) at a folder for the
// life of the object.
class ScopedLocalAppData {
  public:
    explicit ScopedLocalAppData(const std::filesystem::path& folder);
    ~ScopedLocalAppData();
    ScopedLocalAppData(const ScopedLocalAppData&) = delete;
    ScopedLocalAppData& operator=(const ScopedLocalAppData&) = delete;

  private:
    std::optional<std::wstring> old_;
};

// A child process started by a test, its standard output going to a file. Ended (only this one
// process) when the object goes away while it still runs.
class ChildProcess {
  public:
    ChildProcess(const std::filesystem::path& program, const std::wstring& arguments,
                 const std::filesystem::path& outputFile);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return process_ != nullptr; }
    DWORD id() const { return id_; }
    // Waits for the end; the exit code, or nothing on time-out.
    std::optional<DWORD> wait(DWORD milliseconds);
    std::string output() const;

  private:
    HANDLE process_ = nullptr;
    DWORD id_ = 0;
    std::filesystem::path outputFile_;
};

// Waits until `predicate(text of file)` holds or the time runs out; the last text read.
template <typename Predicate>
std::string waitForFile(const std::filesystem::path& file, Predicate predicate,
                        DWORD milliseconds = 20000) {
    std::string text;
    for (DWORD waited = 0;; waited += 50) {
        text = readBytes(file);
        if (predicate(text) || waited >= milliseconds)
            return text;
        Sleep(50);
    }
}

}  // namespace dx::test
