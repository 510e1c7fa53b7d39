// The family of a game key as translators see it: which part of the game a text belongs to. Built
// from the loader's own key classes, so a translator's report and the loader agree on every key.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace dx::loader {

enum class KeyFamily { Narrative, Settings, Menu, Loadout, Speaker, Runtime, Other };

// A key belongs to the first family that claims it, in this order: runtime ("runtime/" keys, texts
// the game builds at run time), speaker (names and rank titles, also those the page translation
// treats as narrative), narrative, settings, menu, loadout; every other key is "other".
KeyFamily keyFamily(std::string_view key);

// The families in report order, and their names: "narrative", "settings", "menu", "loadout",
// "speaker", "runtime", "other".
std::span<const KeyFamily> keyFamilies();
std::string_view keyFamilyName(KeyFamily family);
// The family of that name, or none.
std::optional<KeyFamily> keyFamilyNamed(std::string_view name);

}  // namespace dx::loader
