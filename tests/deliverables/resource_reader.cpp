/*
 * Maps a program file as data and copies resources out of it. A successful open hands the module
 * handle to the reader, whose lookups all go through it. Icon groups are read in two steps: the
 * group's directory is fetched as plain bytes and checked, then each entry's id leads to a second
 * fetch for its image.
 */
#include "tests/deliverables/resource_reader.h"

#include <cstring>

namespace dx::test {
namespace {

// The resource layout of an icon group (GRPICONDIR and its entries), packed as stored.
#pragma pack(push, 2)
struct GroupHeader {
    WORD reserved;
    WORD type;  // 1: icons
    WORD count;
};
struct GroupEntry {
    BYTE width;  // 0 stands for 256
    BYTE height;
    BYTE colorCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytesInResource;
    WORD id;  // of the RT_ICON resource
};
#pragma pack(pop)
// Without the 2-byte packing the DWORD's alignment would pad GroupEntry from 14 to 16 bytes, and
// every entry after the first would be read from the wrong offset.
static_assert(sizeof(GroupHeader) == 6 && sizeof(GroupEntry) == 14);

BOOL CALLBACK collectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR names) {
    auto* list = reinterpret_cast<std::vector<std::wstring>*>(names);
    // An integer id arrives in the pointer itself, so it must not be read as a string; id 1
    // becomes "#1".
    if (IS_INTRESOURCE(name))
        list->push_back(L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name)));
    else
        list->push_back(name);
    return TRUE;
}

}  // namespace

std::optional<ResourceReader> ResourceReader::open(const std::wstring& path, DWORD* error) {
    ModuleHandle module(LoadLibraryExW(path.c_str(), nullptr,
                                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    if (!module) {
        *error = GetLastError();
        return std::nullopt;
    }
    return ResourceReader(std::move(module));
}

std::optional<std::string> ResourceReader::bytes(const wchar_t* type, const wchar_t* name) const {
    // FindResourceW takes the name before the type, the reverse of this method's parameters.
    HRSRC found = FindResourceW(module_.get(), name, type);
    if (found == nullptr)
        return std::nullopt;
    HGLOBAL loaded = LoadResource(module_.get(), found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (data == nullptr)
        return std::nullopt;
    return std::string(static_cast<const char*>(data), SizeofResource(module_.get(), found));
}

std::vector<std::wstring> ResourceReader::names(const wchar_t* type) const {
    std::vector<std::wstring> list;
    // The enumeration finishes before the call returns, so passing the local list's address is
    // sound. A type with no resources leaves the list empty.
    EnumResourceNamesW(module_.get(), type, collectName, reinterpret_cast<LONG_PTR>(&list));
    return list;
}

std::optional<std::vector<IconImage>> ResourceReader::iconGroup(const wchar_t* name) const {
    const std::optional<std::string> group = bytes(RT_GROUP_ICON, name);
    if (!group || group->size() < sizeof(GroupHeader))
        return std::nullopt;
    GroupHeader header{};
    std::memcpy(&header, group->data(), sizeof header);
    // Two icons need at least 6 + 2 * 14 = 34 bytes; extra bytes at the end are accepted.
    if (header.reserved != 0 || header.type != 1 ||
        group->size() < sizeof header + header.count * sizeof(GroupEntry))
        return std::nullopt;
    std::vector<IconImage> images;
    for (WORD i = 0; i < header.count; ++i) {
        GroupEntry entry{};
        std::memcpy(&entry, group->data() + sizeof header + i * sizeof entry, sizeof entry);
        std::optional<std::string> image = bytes(RT_ICON, MAKEINTRESOURCEW(entry.id));
        // One missing image, or one whose size differs from its entry, rejects the whole group.
        if (!image || image->size() != entry.bytesInResource)
            return std::nullopt;
        images.push_back(IconImage{entry.width == 0 ? 256 : entry.width,
                                   entry.height == 0 ? 256 : entry.height, entry.bitCount,
                                   std::move(*image)});
    }
    return images;
}

}  // namespace dx::test
