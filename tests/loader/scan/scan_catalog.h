// The catalog of the scan tests: main-menu keys, ordinary keys, the highway level's subtitles,
// a run-time text, a "draw/" key, source-indexed texts without keys and header forms.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "common/fnv1a.h"
#include "loader/catalog.h"
#include "tests/loader/catalog_bytes.h"

namespace dx::test {

inline std::string runtimeKey(const std::string& source) {
    char key[27];
    std::snprintf(key, sizeof key, "runtime/0x%llx",
                  static_cast<unsigned long long>(fnv1a64(source)));
    return key;
}

inline std::string highwayKey(int line) {
    char key[40];
    std::snprintf(key, sizeof key, "subtitle_highway/line_%02d", line);
    return key;
}

inline std::vector<TestRecord> scanTestRecords() {
    std::vector<TestRecord> records = {
        {.key = "menu/campaign", .variants = {{"Campaign", "Sefer"}}},
        {.key = "menu/multiplayer", .variants = {{"Multiplayer", "Çok Oyunculu"}}},
        {.key = "lua_menu/coop_caps", .variants = {{"CO-OP", "ORTAK OYUN"}}},
        {.key = "lua_menu/gamepad", .variants = {{"Gamepad", "Oyun kumandası"}}},
        {.key = "weapon/rifle_a", .variants = {{"Rifle A", "Tüfek A"}}},
        {.key = "weapon/rifle_b", .variants = {{"Rifle B", "Tüfek B"}}},
        {.key = "weapon/rifle_c", .variants = {{"Rifle C", "Tüfek C"}}},
        {.key = "weapon/rifle_d", .variants = {{"Rifle D", "Tüfek D"}}},
        // Shown in a header form whose bytes are the game's own: only the header form counts.
        {.key = "weapon/intel", .variants = {{"\x85\x01\x06Intel", "İstihbarat"}}},
        // A plain text with an exact form beside it.
        {.key = "weapon/scope",
         .variants = {{"Scope", "Dürbün"}, {"\x90\x02\x06SCOPE", "DÜRBÜN", true}}},
        {.key = runtimeKey("Loading"), .variants = {{"Loading", "Yükleniyor"}}},
        {.key = "draw/hud_ammo", .variants = {{"Ammo left", "Kalan cephane"}}},
        {.key = "ui/ammo", .variants = {{"Ammo", "Cephane"}}, .sourceIndexed = true},
        {.key = "ui/armor", .variants = {{"Armor", "Zırh"}}, .sourceIndexed = true},
        {.key = "ui/health", .variants = {{"Health", "Sağlık"}}, .sourceIndexed = true},
        {.key = "lua_menu/tac_ops", .variants = {{"Tactical Operations", "Ortak Operasyonlar"}}},
    };
    for (int line = 0; line <= 10; ++line)
        records.push_back({.key = highwayKey(line),
                           .variants = {{"Move up " + std::to_string(line),
                                         "İlerleyin " + std::to_string(line)}}});
    return sortedByKeyHash(records);
}

// The scan tests' catalog, loaded once from bytes that stay alive with it.
inline const loader::Catalog& scanTestCatalog() {
    static const std::string bytes = catalogBytes(scanTestRecords());
    static const loader::Catalog catalog = [] {
        loader::Catalog loaded;
        loaded.load(bytes.data(), bytes.size());
        return loaded;
    }();
    return catalog;
}

// The primary translation of the record with `key`.
inline const char* translationOf(const std::string& key, size_t variant = 0) {
    return scanTestCatalog().findByKey(key.c_str())->primaryVariants[variant].translation;
}

}  // namespace dx::test
