// Reads a built program's resources from its file, as data: the file is mapped, never run, so a
// program for another machine or with a broken start reads the same.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "common/win32_handles.h"

namespace dx::test {

// One image of an icon group: its size as the group states it (256 for the entry's 0) and the
// bytes of its RT_ICON resource.
struct IconImage {
    int width = 0;
    int height = 0;
    int bitCount = 0;
    std::string bytes;
};

class ResourceReader {
  public:
    // Opens `path` as an image resource file; fails with the system's error code.
    static std::optional<ResourceReader> open(const std::wstring& path, DWORD* error);

    // The bytes of resource `name` of `type`, or none when it is missing.
    std::optional<std::string> bytes(const wchar_t* type, const wchar_t* name) const;
    // The names of every resource of `type`, in the order the system enumerates them (the order
    // Explorer takes the first icon group from); numbers as "#1".
    std::vector<std::wstring> names(const wchar_t* type) const;
    // The images of the icon group `name`, in the group's order; none when the group or one of
    // its images is missing or the group is malformed.
    std::optional<std::vector<IconImage>> iconGroup(const wchar_t* name) const;

  private:
    explicit ResourceReader(ModuleHandle module) : module_(std::move(module)) {}
    ModuleHandle module_;
};

}  // namespace dx::test
