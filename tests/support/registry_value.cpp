/*
 * Builds raw registry data and sets one registry value for the lifetime of an object. The
 * constructor records what was there before it writes: the topmost key that was missing, or else
 * the earlier value. The destructor picks its way of undoing the change from that record alone, so
 * nested fixtures on one value must end in reverse order.
 */
#include "tests/support/registry_value.h"

#include <gtest/gtest.h>

#include "common/utf.h"

namespace dx::test {

RegistryData RegistryData::string(const std::string& utf8, DWORD type) {
    const std::wstring wide = toWide(utf8);
    const auto* first = reinterpret_cast<const uint8_t*>(wide.c_str());
    // The size counts the terminating NUL and is in bytes: "D:" gives (2 + 1) * 2 = 6.
    return {type, std::vector<uint8_t>(first, first + (wide.size() + 1) * sizeof(wchar_t))};
}

RegistryData RegistryData::dword(uint32_t value) {
    const auto* first = reinterpret_cast<const uint8_t*>(&value);
    return {REG_DWORD, std::vector<uint8_t>(first, first + sizeof value)};
}

namespace {

bool keyExists(HKEY root, const std::wstring& path) {
    HKEY key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

}  // namespace

ScopedRegistryValue::ScopedRegistryValue(HKEY root, const std::string& subkey,
                                         const std::string& name, const RegistryData& data)
    : root_(root), subkey_(toWide(subkey)), name_(toWide(name)) {
    // Find the topmost missing key so that everything created here can be removed again.
    for (size_t end = 0; end != std::wstring::npos;) {
        // For "Software\A\B" the prefixes tried are "Software", "Software\A" and the whole path;
        // at the last one `end` is npos, which also ends the loop.
        end = subkey_.find(L'\\', end + 1);
        const std::wstring prefix = subkey_.substr(0, end);
        if (!keyExists(root_, prefix)) {
            createdKey_ = prefix;
            break;
        }
    }
    HKEY key;
    LSTATUS status = RegCreateKeyExW(root_, subkey_.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE,
                                     nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) {
        // The constructor still completes here, so the destructor will run.
        ADD_FAILURE() << "cannot create registry key " << subkey << ": " << status;
        return;
    }
    // The first query, without a buffer, only asks for the type and size; the second fetches the
    // bytes.
    DWORD size = 0;
    if (RegQueryValueExW(key, name_.c_str(), nullptr, &previous_.type, nullptr, &size) ==
        ERROR_SUCCESS) {
        previous_.bytes.resize(size);
        hadValue_ = RegQueryValueExW(key, name_.c_str(), nullptr, &previous_.type,
                                     previous_.bytes.data(), &size) == ERROR_SUCCESS;
        previous_.bytes.resize(size);
    }
    status = RegSetValueExW(key, name_.c_str(), 0, data.type, data.bytes.data(),
                            static_cast<DWORD>(data.bytes.size()));
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        ADD_FAILURE() << "cannot set registry value " << subkey << "\\" << name << ": " << status;
}

ScopedRegistryValue::~ScopedRegistryValue() {
    // Removing the created key takes the value and the deeper keys with it, so nothing needs
    // restoring one by one.
    if (!createdKey_.empty()) {
        RegDeleteTreeW(root_, createdKey_.c_str());
        RegDeleteKeyW(root_, createdKey_.c_str());
        return;
    }
    HKEY key;
    if (RegOpenKeyExW(root_, subkey_.c_str(), 0, KEY_WRITE, &key) != ERROR_SUCCESS)
        return;
    if (hadValue_)
        RegSetValueExW(key, name_.c_str(), 0, previous_.type, previous_.bytes.data(),
                       static_cast<DWORD>(previous_.bytes.size()));
    else
        RegDeleteValueW(key, name_.c_str());
    RegCloseKey(key);
}

}  // namespace dx::test
