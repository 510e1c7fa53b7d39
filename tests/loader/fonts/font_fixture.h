// Test support of the font tests: the game's own font bytes (the stand-in game's font files, whose
// digests the default release data set gives the loader), replacement fonts in the loader's font
// slots, font records written into test memory, a pool allocation at a build's real offsets, the
// early entries' catalog, and the loader log of the test.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "loader/catalog.h"
#include "loader/font_slots.h"
#include "loader/fonts/font_records.h"
#include "tests/loader/catalog_bytes.h"
#include "tests/loader/loader_sandbox.h"
#include "tests/loader/scan/scan_arena.h"
#include "tests/support/tree_file.h"

namespace dx::test {

// The bytes of the game's font of slot `slot`, as the stand-in game ships it.
inline const std::string& gameFontBytes(int slot) {
    static const std::string fonts[loader::kFontSlotCount] = {
        readBytes(treeFile(DX_STANDIN_FONTS_DIR) / "body_regular.ttf"),
        readBytes(treeFile(DX_STANDIN_FONTS_DIR) / "killstreak_regular.ttf"),
    };
    return fonts[slot];
}

// How many "font_patched" lines the loader wrote for slot `slot` into the log under the local
// application-data folder `appData`.
inline size_t fontPatchedEvents(const std::filesystem::path& appData, int slot) {
    const std::string log = readBytes(appData / "Dorvex" / "MW19" / "loader.log");
    const std::string line =
        "event=font_patched " + std::string(loader::kGameFontFiles[slot]) + "\r\n";
    size_t count = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
        ++count;
    return count;
}

inline void putRecord(uintptr_t address, const loader::FontRecord& record) {
    std::memcpy(reinterpret_cast<void*>(address), &record, sizeof record);
}
inline loader::FontRecord recordAt(uintptr_t address) {
    loader::FontRecord record;
    std::memcpy(&record, reinterpret_cast<const void*>(address), sizeof record);
    return record;
}

// The game's side of its two fonts in a test reservation: the file names and the font bytes on 27
// committed pages from page `firstPage`; the records are placed by the tests.
class GameFonts {
  public:
    static constexpr size_t kPages = 27;

    GameFonts(const ScanArena& arena, size_t firstPage) {
        arena.commit(firstPage, kPages);
        const size_t dataPages[loader::kFontSlotCount] = {firstPage + 1, firstPage + 18};
        for (int slot = 0; slot < loader::kFontSlotCount; ++slot) {
            const std::string_view name = loader::kGameFontFiles[slot];
            names_[slot] = arena.page(firstPage) + 0x100 * slot;
            std::memcpy(reinterpret_cast<void*>(names_[slot]), name.data(), name.size() + 1);
            data_[slot] = arena.page(dataPages[slot]);
            std::memcpy(reinterpret_cast<void*>(data_[slot]), gameFontBytes(slot).data(),
                        gameFontBytes(slot).size());
        }
    }

    uint64_t name(int slot) const { return names_[slot]; }
    uint64_t data(int slot) const { return data_[slot]; }
    // The record of the font as the game makes it, not yet used.
    loader::FontRecord record(int slot) const {
        return {names_[slot], gameFontBytes(slot).size(), data_[slot], 0};
    }
    // Changes one byte of the font (again to undo it).
    void flipByte(int slot) const { reinterpret_cast<unsigned char*>(data_[slot])[100] ^= 0x01; }

  private:
    uint64_t names_[loader::kFontSlotCount] = {};
    uint64_t data_[loader::kFontSlotCount] = {};
};

// Fills both font slots with replacement fonts of the right sizes for the life of the object, and
// points the loader's log at a folder of its own.
class FontSlotsAndLog {
  public:
    FontSlotsAndLog() : appData_(dir_.path()) {
        for (int slot = 0; slot < loader::kFontSlotCount; ++slot) {
            const std::string& game = gameFontBytes(slot);
            replacements_[slot].assign(game.size(), static_cast<char>(0x5A + slot));
            loader::g_fontSlots[slot] = {replacements_[slot].data(),
                                         static_cast<uint32_t>(game.size()), 1};
        }
    }
    ~FontSlotsAndLog() {
        for (auto& slot : loader::g_fontSlots)
            slot = {};
    }
    FontSlotsAndLog(const FontSlotsAndLog&) = delete;
    FontSlotsAndLog& operator=(const FontSlotsAndLog&) = delete;

    uint64_t replacement(int slot) const {
        return reinterpret_cast<uint64_t>(replacements_[slot].data());
    }
    // How many "font_patched" lines the loader wrote for slot `slot`.
    size_t patchedEvents(int slot) const { return fontPatchedEvents(dir_.path(), slot); }

  private:
    TempDir dir_;
    ScopedLocalAppData appData_;
    std::string replacements_[loader::kFontSlotCount];
};

// The game's pool allocation at a build's real offsets (about 152 GB of address space, a few pages
// committed), beginning with a committed page as the game's does; its fonts' names and bytes at
// 0x20400000.
class GamePool {
  public:
    explicit GamePool(const loader::BuildProfile& row)
        : arena(gameLayout(row)), fonts(arena, 0x20400000 / 4096) {
        arena.commit(0, 1);
    }
    uintptr_t at(uint64_t offset) const { return arena.base() + offset; }
    void putRecord(uint64_t offset, int slot) const {
        arena.commit(offset / 4096, 1);
        test::putRecord(at(offset), fonts.record(slot));
    }
    uint64_t dataAt(uint64_t offset) const { return recordAt(at(offset)).data; }

    ScanArena arena;
    GameFonts fonts;
};

// A large allocation of the test's own that is not the game's pool, released with its owner; the
// pointer is its base (null when the system refused it).
using OwnedAllocation = std::unique_ptr<void, void (*)(void*)>;

// A private reservation of `size` bytes, its first page committed when `commitFirst`.
inline OwnedAllocation reservation(size_t size, bool commitFirst) {
    void* base = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
    if (base != nullptr && commitFirst)
        VirtualAlloc(base, 4096, MEM_COMMIT, PAGE_READWRITE);
    return OwnedAllocation(base, [](void* at) { VirtualFree(at, 0, MEM_RELEASE); });
}

// A view of `size` bytes of a section that is only reserved: mapped memory, as the system maps
// large reservations of its own into every process (the control-flow-guard bitmap).
inline OwnedAllocation mappedReservation(size_t size) {
    HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE | SEC_RESERVE,
                                        static_cast<DWORD>(uint64_t{size} >> 32),
                                        static_cast<DWORD>(size), nullptr);
    void* view = section != nullptr ? MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, size) : nullptr;
    if (section != nullptr)
        CloseHandle(section);  // the view keeps the section
    return OwnedAllocation(view, [](void* at) { UnmapViewOfFile(at); });
}

// The Steam build's early menu entries' keys with the translation of their one English text.
inline const loader::Catalog& earlyEntryCatalog() {
    static const std::string bytes = catalogBytes(sortedByKeyHash({
        {.key = "lua_menu/launch_cp", .variants = {{"CAMPAIGN", "HAREKÂT"}}},
        {.key = "menu_sp/campaign", .variants = {{"CAMPAIGN", "HAREKÂT"}}},
    }));
    static const loader::Catalog catalog = [] {
        loader::Catalog loaded;
        EXPECT_TRUE(loaded.load(bytes.data(), bytes.size()));
        return loaded;
    }();
    return catalog;
}

}  // namespace dx::test
