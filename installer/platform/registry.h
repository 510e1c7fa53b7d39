// Read-only access to the Windows registry for the store readers.
//
// Keys are opened with the least rights the read needs and no registry-view flag: the installer is
// a 64-bit program and reads the 32-bit view by naming the "WOW6432Node" paths itself. Every
// failure is "nothing there": readers of outside data skip what they cannot read.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/platform/blanks.h"

namespace dx {

enum class RegistryHive { localMachine, currentUser };

class RegistryKey {
  public:
    // The key opened for reading its values only; none when it cannot be opened.
    static std::optional<RegistryKey> openForValues(RegistryHive hive, std::string_view path);
    // The key opened for reading its values and listing its sub-keys.
    static std::optional<RegistryKey> openForListing(RegistryHive hive, std::string_view path);

    RegistryKey(RegistryKey&& other) noexcept;
    RegistryKey& operator=(RegistryKey&&) = delete;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    ~RegistryKey();

    // The value `name` when it is a string or expandable string (taken as stored, variables not
    // expanded, cut at its first NUL); none when it is missing, of another type or unreadable.
    std::optional<std::string> readText(std::string_view name) const;
    // The names of the sub-keys in the order the registry gives them; none when listing fails.
    std::optional<std::vector<std::string>> subkeyNames() const;

  private:
    explicit RegistryKey(void* handle) : handle_(handle) {}
    static std::optional<RegistryKey> open(RegistryHive hive, std::string_view path,
                                           unsigned long rights);
    void* handle_;  // HKEY
};

// One folder per sub-key of hive\keyPath: the first of `valueNames` that names one by
// storeFolderText. Sub-keys that cannot be opened or have no such value add nothing; repeats are
// kept.
std::vector<std::string> readRegistrySubkeyValues(
    RegistryHive hive, std::string_view keyPath,
    std::initializer_list<std::string_view> valueNames);

}  // namespace dx
