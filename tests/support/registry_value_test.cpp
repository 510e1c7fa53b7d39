/*
 * Checks on the real registry that the fixture leaves nothing behind. Each test sets values in an
 * inner scope, reads them through the registry API, and looks again once the scope has ended. The
 * helpers convert UTF-8 names, so Turkish letters are covered on the way in and out.
 */
#include "tests/support/registry_value.h"

#include <gtest/gtest.h>

#include <optional>

#include "common/utf.h"

namespace dx::test {
namespace {

// Gives nullopt for a missing key or value, but also for another type than REG_SZ or text that
// does not fit the buffer.
std::optional<std::string> readString(HKEY root, const std::string& subkey,
                                      const std::string& name) {
    wchar_t buffer[512];
    DWORD size = sizeof buffer;
    if (RegGetValueW(root, toWide(subkey).c_str(), toWide(name).c_str(), RRF_RT_REG_SZ, nullptr,
                     buffer, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return fromWide(buffer);
}

bool keyExists(HKEY root, const std::string& subkey) {
    HKEY key;
    if (RegOpenKeyExW(root, toWide(subkey).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

TEST(ScopedRegistryValue, CreatesKeysAndRemovesThemAgain) {
    struct Case {
        HKEY root;
        const char* top;
        const char* subkey;
    };
    for (const Case c : {
             Case{HKEY_LOCAL_MACHINE, "SOFTWARE\\DorvexTest",
                  "SOFTWARE\\DorvexTest\\Derin\\Anahtar"},
             Case{HKEY_LOCAL_MACHINE, "SOFTWARE\\WOW6432Node\\DorvexTest",
                  "SOFTWARE\\WOW6432Node\\DorvexTest\\Oyun"},
             Case{HKEY_CURRENT_USER, "Software\\DorvexTest", "Software\\DorvexTest\\Çağrı"},
         }) {
        {
            ScopedRegistryValue value(c.root, c.subkey, "InstallPath", "D:\\Oyunlar\\Çağrı İşi");
            EXPECT_EQ(readString(c.root, c.subkey, "InstallPath"), "D:\\Oyunlar\\Çağrı İşi");
        }
        // Checks the topmost created key, not the deepest: removing only "Anahtar" would leave
        // "DorvexTest" and "Derin" behind.
        EXPECT_FALSE(keyExists(c.root, c.top)) << c.top;
    }
}

TEST(ScopedRegistryValue, RestoresAnEarlierValueAndRemovesANewOne) {
    const std::string key = "Software\\DorvexTestRestore";
    {
        ScopedRegistryValue outer(HKEY_CURRENT_USER, key, "Path", "önce");
        {
            // The key exists by now, so `inner` records "önce" as the earlier value, while `other`
            // finds no "Number" and will delete it. Neither may remove the key, which belongs to
            // `outer`.
            ScopedRegistryValue inner(HKEY_CURRENT_USER, key, "Path", "sonra");
            ScopedRegistryValue other(HKEY_CURRENT_USER, key, "Number", RegistryData::dword(7));
            EXPECT_EQ(readString(HKEY_CURRENT_USER, key, "Path"), "sonra");
            DWORD number = 0, size = sizeof number;
            EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, toWide(key).c_str(), L"Number",
                                   RRF_RT_REG_DWORD, nullptr, &number, &size),
                      ERROR_SUCCESS);
            EXPECT_EQ(number, 7u);
        }
        EXPECT_EQ(readString(HKEY_CURRENT_USER, key, "Path"), "önce");
        EXPECT_EQ(readString(HKEY_CURRENT_USER, key, "Number"), std::nullopt);
    }
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, key));
}

}  // namespace
}  // namespace dx::test
