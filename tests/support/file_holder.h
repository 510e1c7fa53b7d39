// A second process that holds a file, so tests meet real sharing and lock violations.
#pragma once

#include <windows.h>

#include <string>

#include "tests/support/command_line.h"

namespace dx::test {

class FileHolder {
  public:
    enum class Mode {
        // Opens an existing file for reading and writing with no sharing: every other open fails
        // with ERROR_SHARING_VIOLATION (32).
        Exclusive,
        // Opens (or creates) the file with full sharing and holds an exclusive lock on its first
        // byte: another lock on that byte fails with ERROR_LOCK_VIOLATION (33).
        LockByte0,
    };

    // Starts the helper process and returns once it holds the file. A helper that cannot hold it
    // is a test failure (reported through GoogleTest) and `holding()` is false.
    explicit FileHolder(const std::string& pathUtf8, Mode mode = Mode::Exclusive);
    ~FileHolder();  // lets the file go and waits for the helper to end
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;

    bool holding() const { return holding_; }
    // Lets the file go now.
    void release();

  private:
    HANDLE process_ = nullptr;
    HANDLE stdinWrite_ = nullptr;
    bool holding_ = false;
};

// The folder that holds the running test program (helper programs are built beside it).
std::wstring testProgramFolder();

}  // namespace dx::test
