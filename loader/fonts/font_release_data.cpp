/*
 * Holds the font thread's constant tables: one expected digest per font slot, and the early menu
 * entries, each joined by key from an offset kept here and a text from the included list.
 */
#include "loader/fonts/font_release_data.h"

#include <algorithm>
#include <iterator>

namespace dx::loader {

const std::optional<Sha256Digest> kGameFontDigests[kFontSlotCount] = {
#include "loader/game_font_digests.inc"
};

namespace {

struct EarlyEntryText {
    std::string_view key;
    const char* bytes;
    size_t length;
};

constexpr EarlyEntryText kTexts[] = {
#include "loader/early_menu_texts.inc"
    {"", nullptr, 0},  // keeps the table valid when the release lists none
};

struct EarlyEntryPlace {
    uint64_t offset;
    std::string_view key;
};

constexpr EarlyEntryPlace kPlaces[kEarlyMenuEntryCount] = {
    {0x1EC08B18, "lua_menu/launch_cp"},        {0x1EC37448, "menu/campaign"},
    {0x1EC3D138, "menu/popup_connection"},     {0x1EC41698, "menu_sp/campaign"},
    {0x1EC54D78, "platform/popup_connection"}, {0x1EC898B8, "xboxlive/popup_connection"},
};

// Every text the release lists belongs to one of the early entries.
static_assert(std::all_of(std::begin(kTexts), std::end(kTexts) - 1, [](const EarlyEntryText& t) {
    // Checks one direction only: a text whose key no place has stops the build, while a place
    // without a text compiles and gets an empty one from entryAt.
    return std::any_of(std::begin(kPlaces), std::end(kPlaces),
                       [&](const EarlyEntryPlace& place) { return place.key == t.key; });
}));

constexpr FixedEntry entryAt(int index) {
    const EarlyEntryPlace& place = kPlaces[index];
    // The first match wins, so a later duplicate key is ignored; the null test passes over the
    // closing row.
    for (const EarlyEntryText& text : kTexts)
        if (text.bytes != nullptr && text.key == place.key)
            return {place.offset, place.key, {text.bytes, text.length}};
    return {place.offset, place.key, {}};
}

}  // namespace

// Raising the count needs another entryAt call here as well as a row in kPlaces.
const FixedEntry kEarlyMenuEntries[kEarlyMenuEntryCount] = {
    entryAt(0), entryAt(1), entryAt(2), entryAt(3), entryAt(4), entryAt(5),
};

}  // namespace dx::loader
