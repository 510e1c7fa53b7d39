/*
 * Opens registry keys for reading and turns their string values and sub-key names into UTF-8 text.
 * A RegistryKey comes only from the two public open functions, which differ in the rights they
 * request, and it owns its handle until destroyed. readRegistrySubkeyValues joins the pieces: it
 * lists one key, opens each sub-key by its full path under the same hive and keeps the first value
 * that storeFolderText accepts.
 */
#include "installer/platform/registry.h"

#include <windows.h>

#include "common/utf.h"
#include "installer/platform/blanks.h"

namespace dx {
namespace {

HKEY rootOf(RegistryHive hive) {
    return hive == RegistryHive::localMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

}  // namespace

std::optional<RegistryKey> RegistryKey::open(RegistryHive hive, std::string_view path,
                                             unsigned long rights) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(rootOf(hive), toWide(path).c_str(), 0, rights, &key) != ERROR_SUCCESS)
        return std::nullopt;
    return RegistryKey(key);
}

std::optional<RegistryKey> RegistryKey::openForValues(RegistryHive hive, std::string_view path) {
    return open(hive, path, KEY_QUERY_VALUE);
}

std::optional<RegistryKey> RegistryKey::openForListing(RegistryHive hive, std::string_view path) {
    return open(hive, path, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS);
}

// Emptying the source leaves a single owner; otherwise both destructors would close the same
// handle.
RegistryKey::RegistryKey(RegistryKey&& other) noexcept : handle_(other.handle_) {
    other.handle_ = nullptr;
}

RegistryKey::~RegistryKey() {
    if (handle_ != nullptr)
        RegCloseKey(static_cast<HKEY>(handle_));
}

std::optional<std::string> RegistryKey::readText(std::string_view name) const {
    const HKEY key = static_cast<HKEY>(handle_);
    const std::wstring wideName = toWide(name);
    std::wstring buffer(128, L'\0');
    // The value may change between the size query and the read; retry while it grows.
    for (int attempt = 0; attempt < 8; ++attempt) {
        DWORD type = 0;
        // The registry counts bytes, not characters: the first buffer of 128 characters is offered
        // as 256 bytes.
        DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        const LSTATUS status = RegQueryValueExW(key, wideName.c_str(), nullptr, &type,
                                                reinterpret_cast<BYTE*>(buffer.data()), &size);
        if (status == ERROR_MORE_DATA) {
            // `size` now holds the bytes needed. The division rounds down, so the extra character
            // covers an odd byte count: 301 bytes give 150 + 1 = 151 characters.
            buffer.assign(size / sizeof(wchar_t) + 1, L'\0');
            continue;
        }
        if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
            return std::nullopt;
        // Stored strings need not end in a NUL. Without one, find() gives npos and substr keeps
        // the whole text.
        std::wstring_view text(buffer.data(), size / sizeof(wchar_t));
        text = text.substr(0, text.find(L'\0'));
        return fromWide(text);
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> RegistryKey::subkeyNames() const {
    const HKEY key = static_cast<HKEY>(handle_);
    // Key names are at most 255 characters.
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        // Reset on each round, because the call replaces the capacity with the length of the name,
        // its NUL not counted.
        DWORD length = static_cast<DWORD>(std::size(name));
        const LSTATUS status =
            RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            return names;
        // A failure midway discards the names gathered so far, so a caller never takes a partial
        // list for a full one.
        if (status != ERROR_SUCCESS)
            return std::nullopt;
        names.push_back(fromWide(std::wstring_view(name, length)));
    }
}

std::vector<std::string> readRegistrySubkeyValues(
    RegistryHive hive, std::string_view keyPath,
    std::initializer_list<std::string_view> valueNames) {
    std::vector<std::string> folders;
    const std::optional<RegistryKey> root = RegistryKey::openForListing(hive, keyPath);
    if (!root)
        return folders;
    const std::optional<std::vector<std::string>> subkeys = root->subkeyNames();
    if (!subkeys)
        return folders;
    for (const std::string& subkey : *subkeys) {
        const std::optional<RegistryKey> key =
            RegistryKey::openForValues(hive, std::string(keyPath) + "\\" + subkey);
        if (!key)
            continue;
        for (std::string_view name : valueNames) {
            const std::optional<std::string> text = key->readText(name);
            if (!text)
                continue;
            // A value that yields no folder does not end the search; the next name is tried.
            if (std::string folder = storeFolderText(*text); !folder.empty()) {
                folders.push_back(std::move(folder));
                break;
            }
        }
    }
    return folders;
}

}  // namespace dx
