/*
 * Parses the index once, in the constructor, into a map from path to resource id, and fetches a
 * file's bytes from the module only when find asks for them. The spans point straight into the
 * loaded module, so nothing is copied or freed. The map does not change after construction.
 */
#include "installer/profile/resource_bundle.h"

#include <string_view>

namespace dx {
namespace {

std::optional<std::span<const uint8_t>> resourceBytes(HMODULE module, WORD id) {
    HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (info == nullptr)
        return std::nullopt;
    HGLOBAL loaded = LoadResource(module, info);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (data == nullptr)
        return std::nullopt;
    return std::span<const uint8_t>(static_cast<const uint8_t*>(data),
                                    SizeofResource(module, info));
}

}  // namespace

ResourceBundle::ResourceBundle(HMODULE module) : module_(module) {
    const std::optional<std::span<const uint8_t>> index = resourceBytes(module, 1);
    if (!index)
        return;
    std::string_view text(reinterpret_cast<const char*>(index->data()), index->size());
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const size_t space = line.find(' ');
        if (space == std::string_view::npos)
            continue;
        unsigned id = 0;
        for (char c : line.substr(0, space)) {
            // Stops at a non-digit, or once id has passed 65535, before more digits could overflow
            // it. A field of 70000 fails the range test below; one that starts with a letter
            // leaves 0 and is skipped too.
            if (c < '0' || c > '9' || id > 0xFFFF)
                break;
            id = id * 10 + (c - '0');
        }
        // Id 1 is the index itself. For a repeated path, emplace keeps the first id.
        if (id > 1 && id <= 0xFFFF)
            ids_.emplace(std::string(line.substr(space + 1)), static_cast<WORD>(id));
    }
}

std::optional<std::span<const uint8_t>> ResourceBundle::find(std::string_view path) const {
    const auto found = ids_.find(path);
    if (found == ids_.end())
        return std::nullopt;
    return resourceBytes(module_, found->second);
}

std::vector<std::string> ResourceBundle::paths() const {
    std::vector<std::string> paths;
    for (const auto& [path, id] : ids_)
        paths.push_back(path);
    return paths;
}

std::shared_ptr<const Bundle> programBundle() {
    static const std::shared_ptr<const Bundle> bundle =
        std::make_shared<ResourceBundle>(GetModuleHandleW(nullptr));
    return bundle;
}

}  // namespace dx
