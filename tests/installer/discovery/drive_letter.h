// An extra drive letter in the test prefix: a link in the prefix's "dosdevices" folder to a test
// folder, removed again afterwards (Wine only).
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "tests/installer/platform/test_link.h"

namespace dx::test {

class ScopedDriveLetter {
  public:
    // A free letter from M on, mapped to `folder`; none when not under Wine or no letter is free.
    static std::optional<ScopedDriveLetter> map(const std::string& folder, std::string& why) {
        if (!underWine()) {
            why = "drive letters are made through Wine's dosdevices folder";
            return std::nullopt;
        }
        // "C:\" maps to "<prefix>/dosdevices/c:/".
        std::string devices = unixFileName("C:\\");
        while (!devices.empty() && devices.back() == '/')
            devices.pop_back();
        devices = devices.substr(0, devices.find_last_of('/'));
        const std::string target = unixFileName(folder);
        if (devices.empty() || target.empty()) {
            why = "no Unix names for the prefix or " + folder;
            return std::nullopt;
        }
        for (char letter = 'M'; letter <= 'Y'; ++letter) {
            const std::wstring root = {wchar_t(letter), L':', L'\\'};
            if (GetDriveTypeW(root.c_str()) != DRIVE_NO_ROOT_DIR)
                continue;
            const std::string link = devices + "/" + char(letter - 'A' + 'a') + ":";
            if (!runUnix("/bin/ln", {"-s", target, link},
                         [&] { return GetDriveTypeW(root.c_str()) != DRIVE_NO_ROOT_DIR; })) {
                why = "ln -s did not make " + link;
                return std::nullopt;
            }
            return ScopedDriveLetter(letter, link);
        }
        why = "no free drive letter";
        return std::nullopt;
    }

    ScopedDriveLetter(ScopedDriveLetter&& other) noexcept
        : letter_(other.letter_), link_(std::move(other.link_)) {
        other.link_.clear();
    }
    ScopedDriveLetter(const ScopedDriveLetter&) = delete;
    ScopedDriveLetter& operator=(const ScopedDriveLetter&) = delete;
    ScopedDriveLetter& operator=(ScopedDriveLetter&&) = delete;
    ~ScopedDriveLetter() {
        if (link_.empty())
            return;
        const std::wstring root = {wchar_t(letter_), L':', L'\\'};
        // Removed from the Unix side: deleting through Wine would delete the target's files.
        if (!runUnix("/bin/rm", {"-f", link_},
                     [&] { return GetDriveTypeW(root.c_str()) == DRIVE_NO_ROOT_DIR; }))
            ADD_FAILURE() << "cannot remove drive link " << link_;
    }

    char letter() const { return letter_; }
    // "<letter>:\"
    std::string root() const { return std::string(1, letter_) + ":\\"; }

  private:
    ScopedDriveLetter(char letter, std::string link) : letter_(letter), link_(std::move(link)) {}
    char letter_;
    std::string link_;
};

}  // namespace dx::test
