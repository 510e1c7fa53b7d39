// Classes of game keys that decide how the page translation treats an entry: narrative texts
// (mission dialogue, subtitles, level texts), settings screens, main menus and loadouts. Every
// comparison is exact, byte for byte, unless a prefix is named.
#pragma once

#include <string_view>

#include "loader/catalog.h"

namespace dx::loader {

bool isNarrativeKey(const CatalogRecord& record);
bool isNarrativeKey(std::string_view key);
bool isSettingsKey(std::string_view key);
// The 72 fixed-entry keys and the further main-menu keys.
bool isMenuKey(std::string_view key);
bool isLoadoutKey(std::string_view key);

}  // namespace dx::loader
