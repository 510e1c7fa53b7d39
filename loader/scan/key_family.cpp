/*
 * Sorts game keys into families by asking the key-class tests one after another, and converts
 * families to and from their report names through two parallel tables.
 */
#include "loader/scan/key_family.h"

#include <iterator>

#include "loader/catalog.h"
#include "loader/scan/key_classes.h"

namespace dx::loader {

namespace {

constexpr KeyFamily kFamilies[] = {
    KeyFamily::Narrative, KeyFamily::Settings, KeyFamily::Menu,  KeyFamily::Loadout,
    KeyFamily::Speaker,   KeyFamily::Runtime,  KeyFamily::Other,
};
// Indexed by the enum's value, so the order must follow the declaration of KeyFamily; the
// assertion below compares only the lengths and would miss two swapped names.
constexpr std::string_view kNames[] = {
    "narrative", "settings", "menu", "loadout", "speaker", "runtime", "other",
};
static_assert(std::size(kFamilies) == std::size(kNames));

}  // namespace

KeyFamily keyFamily(std::string_view key) {
    if (key.starts_with("runtime/"))
        return KeyFamily::Runtime;
    if (isSpeakerKey(key))
        return KeyFamily::Speaker;
    if (isNarrativeKey(key))
        return KeyFamily::Narrative;
    if (isSettingsKey(key))
        return KeyFamily::Settings;
    if (isMenuKey(key))
        return KeyFamily::Menu;
    if (isLoadoutKey(key))
        return KeyFamily::Loadout;
    return KeyFamily::Other;
}

std::span<const KeyFamily> keyFamilies() {
    return kFamilies;
}

std::string_view keyFamilyName(KeyFamily family) {
    return kNames[static_cast<size_t>(family)];
}

// The comparison is exact and case-sensitive: "menu" gives Menu, while "Menu" or an empty name
// gives none.
std::optional<KeyFamily> keyFamilyNamed(std::string_view name) {
    for (const KeyFamily family : kFamilies) {
        if (keyFamilyName(family) == name)
            return family;
    }
    return std::nullopt;
}

}  // namespace dx::loader
