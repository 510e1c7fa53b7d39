#include "tests/standin/menu_tables.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <span>
#include <string_view>

#include "loader/scan/fixed_entry_table.h"

namespace dx::standin {

namespace {

constexpr size_t kPage = 4096;
// The Steam build's table begins in the 4 KiB this far below its far-area offset.
constexpr uint64_t kSteamTableBelowFarArea = 12288;
// The texts of both tables, in the far area.
constexpr uint64_t kTextsAboveFarArea = 0x100000;
constexpr size_t kTextPages = 16;
// Elsewhere in the far area (builds 2 and 3): not at a page start, so the search finds it by its
// word, not by its page.
constexpr uint64_t kTableAboveFarArea = 0x200000 + 0x5a8;

// English texts of the fixed entries whose keys the sample translation has.
struct FixedText {
    std::string_view key;
    const char* english;
};
constexpr FixedText kFixedTexts[] = {
    {"lua_menu/coop_caps", "CO-OP"},
    {"lua_menu/launch_cp", "CAMPAIGN"},
    {"lua_menu/multiplayer_caps", "MULTIPLAYER"},
    {"lua_menu/tac_ops", "Special Ops"},
    {"menu/campaign", "Campaign"},
    {"menu/hardened", "Hardened"},
    {"menu/multiplayer", "Multiplayer"},
    {"menu/no", "No"},
    {"menu/realism", "Realism"},
    {"menu/recruit", "Recruit"},
    {"menu/regular", "Regular"},
    {"menu/veteran", "Veteran"},
    {"menu/yes", "Yes"},
    {"menu_sp/campaign", "CAMPAIGN"},
};

uintptr_t g_table = 0;      // the laid-out table, or 0
uintptr_t g_fixedBase = 0;  // base of the allocation holding the fixed entries, or 0

void commit(uintptr_t address, size_t size) {
    VirtualAlloc(reinterpret_cast<void*>(address), size, MEM_COMMIT, PAGE_READWRITE);
}

uintptr_t put(uintptr_t& next, std::string_view text) {
    std::memcpy(reinterpret_cast<void*>(next), text.data(), text.size());
    reinterpret_cast<char*>(next)[text.size()] = '\0';
    const uintptr_t at = next;
    next += (text.size() + 1 + 15) / 16 * 16;
    return at;
}

uint64_t load(uintptr_t slot) {
    return std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(slot)).load();
}

void appendHex(std::string& out, uint64_t pointer) {
    static const char* digits = "0123456789abcdef";
    const char* text = reinterpret_cast<const char*>(pointer);
    for (size_t at = 0; text != nullptr && text[at] != '\0' && at < kPage; ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
}

}  // namespace

bool menuTableEntryTranslated(size_t entry) {
    // 1,086 entries: 3 and 7, every third from 10 to 2,002, every second from 2,005 on.
    if (entry == 3 || entry == 7)
        return true;
    if (entry >= 10 && entry <= 2002)
        return (entry - 10) % 3 == 0;
    return entry >= 2005 && entry < kMenuTableEntries && (entry - 2005) % 2 == 0;
}

std::optional<std::string> menuTableText(size_t entry) {
    if (entry == 0)
        return "cp_mbi_arms_dealer";
    if (menuTableEntryTranslated(entry))
        return "Menu Item " + std::to_string(entry);
    // A catalog source the translate mask leaves alone.
    if (entry == 1)
        return "Options";
    if (entry % 7 == 5)
        return std::nullopt;
    return "mbi_item_" + std::to_string(entry);
}

const char* fixedEntryEnglish(size_t row) {
    const std::string_view key = loader::fixedEntryTable()[row].key;
    for (const FixedText& text : kFixedTexts)
        if (text.key == key)
            return text.english;
    return "Untranslated entry";
}

void layOutMenuTables(int build, uintptr_t base, uint64_t farAreaOffset) {
    const uintptr_t farArea = base + farAreaOffset;
    uintptr_t texts = farArea + kTextsAboveFarArea;
    if (build == 0 || build == 2 || build == 3) {
        commit(texts, kTextPages * kPage);
        g_table =
            build == 0 ? farArea - kSteamTableBelowFarArea + 0x40 : farArea + kTableAboveFarArea;
        commit(g_table & ~(kPage - 1), 7 * kPage);
        for (size_t i = 0; i < kMenuTableEntries; ++i) {
            const auto text = menuTableText(i);
            const uint64_t pointer = text ? put(texts, *text) : 0;
            std::memcpy(reinterpret_cast<void*>(g_table + 8 * i), &pointer, 8);
        }
    }
    if (build == 2) {
        const std::span<const loader::FixedEntry> rows = loader::fixedEntryTable();
        const uintptr_t first = (base + rows.front().offset) & ~(kPage - 1);
        commit(first, base + rows.back().offset + kPage - first);
        for (size_t row = 0; row < rows.size(); ++row) {
            // The key right after the entry: in the entry window, outside both text areas.
            uintptr_t keyAt = base + rows[row].offset + 16;
            const uint64_t entry[2] = {put(keyAt, rows[row].key),
                                       put(texts, fixedEntryEnglish(row))};
            std::memcpy(reinterpret_cast<void*>(base + rows[row].offset), entry, sizeof entry);
        }
        g_fixedBase = base;
    }
}

void showMenuTables(std::string& out) {
    for (size_t i = 0; g_table != 0 && i < kMenuTableEntries; ++i) {
        out += "table " + std::to_string(i) + " ";
        appendHex(out, load(g_table + 8 * i));
        out += "\n";
    }
    const std::span<const loader::FixedEntry> rows = loader::fixedEntryTable();
    for (size_t row = 0; g_fixedBase != 0 && row < rows.size(); ++row) {
        out += "fixed " + std::to_string(row) + " " + std::string(rows[row].key) + " ";
        appendHex(out, load(g_fixedBase + rows[row].offset + 8));
        out += "\n";
    }
}

}  // namespace dx::standin
