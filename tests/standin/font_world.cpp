/*
 * Fills parts of a reserved pool allocation with two font records, the font bytes they point at
 * and a set of early menu entries, then can start a thread that reads them back and prints what it
 * found. The wishes of useFontsAfter are kept in globals that layOutFontWorld reads, so it has to
 * be called first. The layout remembers the address of each record and text slot, and the thread
 * loads the pointers from there again after its delay, so its output shows what stands in memory
 * at that moment. Records and slots are accessed as atomic 64-bit words because other threads may
 * read or replace them meanwhile.
 */
#include "tests/standin/font_world.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "common/sha256.h"

// Each font is bounded by a start and an end symbol; its size is the distance between them.
extern "C" const unsigned char dx_standin_font_body[], dx_standin_font_body_end[];
extern "C" const unsigned char dx_standin_font_killstreak[], dx_standin_font_killstreak_end[];

namespace dx::standin {

namespace {

constexpr size_t kPage = 4096;

struct GameFont {
    const char* name;
    const unsigned char* bytes;
    const unsigned char* end;
};
const GameFont kFonts[2] = {
    {"fonts/body_regular.ttf", dx_standin_font_body, dx_standin_font_body_end},
    {"fonts/killstreak_regular.ttf", dx_standin_font_killstreak, dx_standin_font_killstreak_end},
};

// Where this build keeps its two records, from the pool allocation's base (0: none).
struct RecordPlaces {
    // A zero in offsets[0] stands for no records at all: layOut then skips the font block too, and
    // use finds both record addresses still zero.
    uint64_t offsets[2];
};
constexpr RecordPlaces recordPlacesOf(int build) {
    switch (build) {
        case 0:
            return {{0x200CE380, 0x200CE3A0}};  // the Steam build's
        case 2:
            return {{0x200E47C0, 0x200E47E0}};  // the Xbox PC build's
        case 3:
            // Font 0 where the Steam build keeps font 1; font 1 in the window the loader searches.
            return {{0x200CE3A0, 0x20123450}};
        default:
            return {{0, 0}};
    }
}

// The file names and the game's font bytes, in a block of their own inside the allocation.
constexpr uint64_t kFontBlockOffset = 0x20400000;
// Font 0 has room for 0x11000 bytes before font 1 begins, and font 1 has 0x9000 before the block
// ends at 0x1B000. A larger font needs these numbers raised, as the copy does not check them.
constexpr uint64_t kFontDataOffsets[2] = {0x1000, 0x12000};
constexpr uint64_t kFontBlockSize = 0x1B000;

// The Steam build's early main-menu entries, with the texts the release data gives for them.
struct EarlyText {
    std::string_view key;
    const char* bytes;
    size_t length;
};
constexpr EarlyText kEarlyTexts[] = {
#include "tests/standin/early_menu_texts.inc"
};
struct EarlyEntry {
    uint64_t offset;
    std::string_view key;
};
// Each key must match one in kEarlyTexts exactly; an entry without a match would point at the zero
// bytes of its fresh page, an empty text.
constexpr EarlyEntry kEarlyEntries[] = {
    {0x1EC08B18, "lua_menu/launch_cp"},        {0x1EC37448, "menu/campaign"},
    {0x1EC3D138, "menu/popup_connection"},     {0x1EC41698, "menu_sp/campaign"},
    {0x1EC54D78, "platform/popup_connection"}, {0x1EC898B8, "xboxlive/popup_connection"},
};

uint32_t g_useDelayMs = 0;
bool g_useFonts = false;
bool g_alterFonts = false;

// The range must already be reserved. Windows commits whole pages, zero-filled, and leaves the
// contents of pages that are already committed as they are.
void commit(uintptr_t address, size_t size) {
    VirtualAlloc(reinterpret_cast<void*>(address), size, MEM_COMMIT, PAGE_READWRITE);
}

// The address must be a multiple of 8, as atomic_ref requires; the record and entry offsets above
// are.
std::atomic_ref<uint64_t> word(uintptr_t address) {
    return std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(address));
}

std::string hexOf(std::span<const unsigned char> bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const unsigned char byte : bytes) {
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

class FontWorld {
  public:
    void layOut(uintptr_t base) {
        // The game's pool allocation begins with committed memory, by which the font thread tells
        // it from reserved address space before the scan knows it.
        commit(base, kPage);
        const RecordPlaces places = recordPlacesOf(DX_STANDIN_BUILD);
        if (places.offsets[0] != 0) {
            const uintptr_t block = base + kFontBlockOffset;
            commit(block, kFontBlockSize);
            for (int slot = 0; slot < 2; ++slot) {
                const GameFont& font = kFonts[slot];
                // Names stand 0x40 bytes apart, enough for the longer one, 28 characters and its
                // zero.
                const uintptr_t name = block + 0x40 * slot;
                std::memcpy(reinterpret_cast<void*>(name), font.name, std::strlen(font.name) + 1);
                const uintptr_t data = block + kFontDataOffsets[slot];
                const size_t size = static_cast<size_t>(font.end - font.bytes);
                std::memcpy(reinterpret_cast<void*>(data), font.bytes, size);
                // Flipping one bit in the middle keeps the size and changes the SHA-256.
                if (g_alterFonts)
                    reinterpret_cast<unsigned char*>(data)[size / 2] ^= 0x01;
                gameData_[slot] = data;
                records_[slot] = base + places.offsets[slot];
                // Rounds down to the page: offset 0x200CE380 commits the page at 0x200CE000. Where
                // both records share a page, the second commit keeps the first record.
                commit(records_[slot] & ~(kPage - 1), kPage);
                // The name pointer is stored last, so a thread that sees it set also finds the
                // state, data pointer and size in place.
                word(records_[slot] + 24).store(0);
                word(records_[slot] + 16).store(data);
                word(records_[slot] + 8).store(size);
                word(records_[slot]).store(name);
            }
        }
        if (DX_STANDIN_BUILD == 0)
            layOutEarlyEntries(base);
    }

    void startUse() {
        if (g_useFonts)
            std::thread([this] { use(); }).detach();
    }

  private:
    // Each entry's key and text lie on the entry's own page, away from the entry.
    void layOutEarlyEntries(uintptr_t base) {
        for (size_t i = 0; i < std::size(kEarlyEntries); ++i) {
            const EarlyEntry& entry = kEarlyEntries[i];
            const uintptr_t slot = base + entry.offset;
            const uintptr_t page = slot & ~(kPage - 1);
            commit(page, kPage);
            // Key and text go to the half of the page the entry is not in. Entry 0x1EC08B18 lies
            // at 0xB18, so its key goes to 0x100 and its text to 0x180; entry 0x1EC37448 lies at
            // 0x448, so they go to 0x900 and 0x980. A key has 0x80 bytes with its zero.
            const uintptr_t key = page + (slot - page < 0x800 ? 0x900 : 0x100);
            std::memcpy(reinterpret_cast<void*>(key), entry.key.data(), entry.key.size());
            reinterpret_cast<char*>(key)[entry.key.size()] = '\0';
            const uintptr_t text = key + 0x80;
            for (const EarlyText& early : kEarlyTexts)
                if (early.key == entry.key) {
                    std::memcpy(reinterpret_cast<void*>(text), early.bytes, early.length);
                    reinterpret_cast<char*>(text)[early.length] = '\0';
                }
            word(slot).store(key);
            word(slot + 8).store(text);
            earlySlots_[i] = slot + 8;
        }
    }

    void use() {
        Sleep(g_useDelayMs);
        std::string out;
        for (int slot = 0; slot < 2; ++slot) {
            if (records_[slot] == 0)
                continue;
            // The state word is set before the data pointer is loaded, so the font counts as in
            // use from then on; a pointer replaced after the load does not show in this output.
            word(records_[slot] + 24).store(1);
            const uintptr_t data = word(records_[slot] + 16).load();
            const size_t size = word(records_[slot] + 8).load();
            const auto digest =
                sha256(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data), size));
            out += "font " + std::to_string(slot) + " " + kFonts[slot].name + " " +
                   (digest ? sha256Hex(*digest) : std::string("none")) +
                   (data == gameData_[slot] ? " pointer game\n" : " pointer changed\n");
        }
        for (size_t i = 0; i < std::size(kEarlyEntries); ++i) {
            if (earlySlots_[i] == 0)
                continue;
            const auto* text = reinterpret_cast<const unsigned char*>(word(earlySlots_[i]).load());
            out += "early " + std::string(kEarlyEntries[i].key) + " " +
                   hexOf({text, std::strlen(reinterpret_cast<const char*>(text))}) + "\n";
        }
        // Everything goes out in one write, which keeps the lines together when other threads
        // print, and the flush hands it on at once even when stdout is a pipe.
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fflush(stdout);
    }

    uintptr_t records_[2] = {};
    uintptr_t gameData_[2] = {};  // where the game put its own font bytes
    uintptr_t earlySlots_[std::size(kEarlyEntries)] = {};
};

}  // namespace

void useFontsAfter(uint32_t delayMs, bool alterFonts) {
    g_useFonts = true;
    g_useDelayMs = delayMs;
    g_alterFonts = alterFonts;
}

void layOutFontWorld(uintptr_t base) {
    // Static because the detached thread goes on using the object after this function returns.
    static FontWorld world;
    world.layOut(base);
    world.startUse();
}

}  // namespace dx::standin
