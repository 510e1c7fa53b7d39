// Registry fixtures for tests: a value set in the test prefix's registry for the length of a
// test, then put back as it was.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dx::test {

struct RegistryData {
    DWORD type = REG_SZ;
    std::vector<uint8_t> bytes;

    // REG_SZ (or REG_EXPAND_SZ) from UTF-8 text, with its terminating NUL.
    static RegistryData string(const std::string& utf8, DWORD type = REG_SZ);
    static RegistryData dword(uint32_t value);
};

// Sets `name` under `root\subkey` (root is HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER; the path is
// used as written, WOW6432Node included, with no registry-view flag). Keys that did not exist are
// created and deleted again afterwards; a value that existed is restored, one that did not is
// removed. Failures are test failures.
class ScopedRegistryValue {
  public:
    ScopedRegistryValue(HKEY root, const std::string& subkey, const std::string& name,
                        const RegistryData& data);
    ScopedRegistryValue(HKEY root, const std::string& subkey, const std::string& name,
                        const std::string& text)
        : ScopedRegistryValue(root, subkey, name, RegistryData::string(text)) {}
    ~ScopedRegistryValue();
    ScopedRegistryValue(const ScopedRegistryValue&) = delete;
    ScopedRegistryValue& operator=(const ScopedRegistryValue&) = delete;

  private:
    HKEY root_;
    std::wstring subkey_;
    std::wstring name_;
    std::wstring createdKey_;  // topmost key this fixture created; empty when none
    bool hadValue_ = false;
    RegistryData previous_;
};

}  // namespace dx::test
