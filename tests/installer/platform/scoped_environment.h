// An environment variable of the test process set (or removed) for the length of a test.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "common/utf.h"

namespace dx::test {

class ScopedEnvironment {
  public:
    // Sets `name` to `value`; with no value the variable is removed.
    ScopedEnvironment(const std::string& name, const std::optional<std::string>& value)
        : name_(toWide(name)) {
        std::wstring old(32768, L'\0');
        const DWORD length =
            GetEnvironmentVariableW(name_.c_str(), old.data(), static_cast<DWORD>(old.size()));
        if (length > 0 && length < old.size())
            old_ = old.substr(0, length);
        SetEnvironmentVariableW(name_.c_str(), value ? toWide(*value).c_str() : nullptr);
    }
    ~ScopedEnvironment() { SetEnvironmentVariableW(name_.c_str(), old_ ? old_->c_str() : nullptr); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    std::wstring name_;
    std::optional<std::wstring> old_;
};

}  // namespace dx::test
