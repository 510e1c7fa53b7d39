// A real reservation laid out like the game's pool allocation, for the scan tests: pages committed
// one by one, texts written into areas of it, words written and read as the game would. The small
// layout (the default) puts everything into 1 MiB:
//
//   pages  0- 7  entry pages (localized entries: key pointer, value pointer)
//   page  10     outside both text areas
//   pages 16-31  far area
//   pages 32-47  near area
//
// gameLayout(row) places the same areas at a build's own offsets (a reservation of about 152 GB
// for the rows of the current game, which reserves nothing but address space).
//
// Nothing is committed until a test asks, so the tests decide where the readable ranges end.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "loader/build_table.h"
#include "loader/scan/address_ranges.h"
#include "loader/scan/memory_regions.h"
#include "loader/scan/page_translation.h"

namespace dx::test {

// Page numbers, from the reservation's base, of the areas of a test allocation.
struct ArenaLayout {
    size_t entryFirst = 0;
    size_t outsidePage = 10;
    size_t farFirst = 16, farPages = 16;
    size_t nearFirst = 32, nearPages = 16;
    size_t reservedPages = 256;
};

// The areas at the offsets of a build row: entry pages at the start of its entry window, far
// texts at its far-area offset, near texts just after the entry window, the outside page below
// the entry window.
inline ArenaLayout gameLayout(const loader::BuildProfile& row) {
    constexpr size_t kPage = 4096;
    constexpr uint64_t kFarReach = 128 * 1024 * 1024;
    ArenaLayout layout;
    layout.entryFirst = row.entryWindowOffset / kPage;
    layout.outsidePage = 16;
    layout.farFirst = row.farAreaOffset / kPage;
    layout.nearFirst = (row.entryWindowOffset + row.entryWindowSize) / kPage;
    layout.reservedPages = (row.farAreaOffset + kFarReach) / kPage;
    return layout;
}

class ScanArena {
  public:
    static constexpr size_t kPage = 4096;

    explicit ScanArena(const ArenaLayout& layout = {}) : layout_(layout) {
        base_ = reinterpret_cast<uintptr_t>(
            VirtualAlloc(nullptr, layout.reservedPages * kPage, MEM_RESERVE, PAGE_NOACCESS));
    }
    ~ScanArena() { VirtualFree(reinterpret_cast<void*>(base_), 0, MEM_RELEASE); }
    ScanArena(const ScanArena&) = delete;
    ScanArena& operator=(const ScanArena&) = delete;

    bool reserved() const { return base_ != 0; }
    uintptr_t base() const { return base_; }
    const ArenaLayout& layout() const { return layout_; }
    uintptr_t entryPage(size_t index) const { return page(layout_.entryFirst + index); }
    uintptr_t page(size_t index) const { return base_ + index * kPage; }

    void commit(size_t first, size_t count, DWORD protect = PAGE_READWRITE) const {
        VirtualAlloc(reinterpret_cast<void*>(page(first)), count * kPage, MEM_COMMIT, protect);
    }
    void decommit(size_t first, size_t count) const {
        VirtualFree(reinterpret_cast<void*>(page(first)), count * kPage, MEM_DECOMMIT);
    }
    // The far area and the near area committed, with the ranges a scan pass would collect.
    void commitTextAreas() const {
        commit(layout_.farFirst, layout_.farPages);
        commit(layout_.nearFirst, layout_.nearPages);
    }
    loader::RangeList farRanges() const {
        return loader::collectRanges(base_, layout_.farFirst * kPage,
                                     (layout_.farFirst + layout_.farPages) * kPage);
    }
    loader::RangeList nearRanges() const {
        return loader::collectRanges(base_, layout_.nearFirst * kPage,
                                     (layout_.nearFirst + layout_.nearPages) * kPage);
    }

    // Writes `bytes` and a zero byte at the next free place of the area that starts at page
    // `firstPage`; returns the text's address.
    uintptr_t text(size_t firstPage, std::string_view bytes) {
        uintptr_t& next = next_[firstPage];
        if (next == 0)
            next = page(firstPage);
        const uintptr_t at = next;
        std::memcpy(reinterpret_cast<void*>(at), bytes.data(), bytes.size());
        reinterpret_cast<char*>(at)[bytes.size()] = '\0';
        next += (bytes.size() + 1 + 15) / 16 * 16;
        return at;
    }
    uintptr_t farText(std::string_view bytes) { return text(layout_.farFirst, bytes); }
    uintptr_t nearText(std::string_view bytes) { return text(layout_.nearFirst, bytes); }
    uintptr_t outsideText(std::string_view bytes) {
        commit(layout_.outsidePage, 1);
        return text(layout_.outsidePage, bytes);
    }

    static void put(uintptr_t address, uint64_t value) {
        std::memcpy(reinterpret_cast<void*>(address), &value, 8);
    }
    static uint64_t get(uintptr_t address) {
        uint64_t value;
        std::memcpy(&value, reinterpret_cast<const void*>(address), 8);
        return value;
    }
    // Entry `k` of the page at `pageAddress`: key word at pageAddress + 8k - 8, value word at
    // pageAddress + 8k (entry 0's key is the word before the page).
    static void putEntry(uintptr_t pageAddress, size_t k, uint64_t key, uint64_t value) {
        put(pageAddress + 8 * k - 8, key);
        put(pageAddress + 8 * k, value);
    }
    static uint64_t valueOf(uintptr_t pageAddress, size_t k) { return get(pageAddress + 8 * k); }

    // The page as a scan pass copies it, with the word before it as the prefix.
    static loader::PageCopy copy(uintptr_t pageAddress, bool withPrefix = true) {
        loader::PageCopy page{};
        page.address = pageAddress;
        if (withPrefix)
            page.words[0] = get(pageAddress - 8);
        std::memcpy(&page.words[1], reinterpret_cast<const void*>(pageAddress), kPage);
        return page;
    }

  private:
    ArenaLayout layout_;
    uintptr_t base_ = 0;
    std::map<size_t, uintptr_t> next_;
};

inline uint64_t wordOf(const char* pointer) {
    return reinterpret_cast<uint64_t>(pointer);
}

}  // namespace dx::test
