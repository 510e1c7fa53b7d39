/*
 * Takes a resource from lookup to pointer through the Windows resource calls and returns a view of
 * it, so nothing is copied and the caller frees nothing.
 */
#include "loader/resources.h"

namespace dx::loader {

std::span<const std::byte> findResource(HMODULE module, int id) {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), RT_RCDATA);
    if (found == nullptr)
        return {};
    const DWORD size = SizeofResource(module, found);
    HGLOBAL loaded = LoadResource(module, found);
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr)
        return {};
    return {static_cast<const std::byte*>(data), size};
}

}  // namespace dx::loader
