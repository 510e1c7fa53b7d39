/*
 * Fills one page with pairs of key pointer and text pointer inside the reservation that
 * startGameWorld made, so that call must come first and with the same layout. Strings are packed
 * upward from the start of the far region, while the unterminated text sits at its very end.
 */
#include "tests/standin/harvest_world.h"

#include <atomic>
#include <cstring>

#include "tests/standin/harvest_texts.h"

namespace dx::standin {

namespace {

constexpr size_t kPage = 4096;
// Past the world's own entry pages and far texts.
constexpr uint64_t kEntryPageAt = 0x90000;
constexpr uint64_t kFarRegionAt = 0x600000;
constexpr size_t kFarRegionPages = 2;

void* commit(uintptr_t address, size_t size) {
    return VirtualAlloc(reinterpret_cast<void*>(address), size, MEM_COMMIT, PAGE_READWRITE);
}

}  // namespace

bool layOutHarvestTexts(const PoolLayout& layout) {
    const uintptr_t base = gameWorldBase();
    if (base == 0)
        return false;
    const uintptr_t page = base + layout.entryWindowOffset + kEntryPageAt;
    const uintptr_t farRegion = base + layout.farAreaOffset + kFarRegionAt;
    const uintptr_t farEnd = farRegion + kFarRegionPages * kPage;
    if (commit(page, kPage) == nullptr || commit(farRegion, farEnd - farRegion) == nullptr)
        return false;
    uintptr_t next = farRegion;
    const auto put = [&next](const char* text) {
        const size_t size = std::strlen(text) + 1;
        std::memcpy(reinterpret_cast<void*>(next), text, size);
        const uintptr_t at = next;
        // Rounds up to 16 bytes: "Armory" takes 7 bytes with its zero byte and moves next by 16.
        next += (size + 15) / 16 * 16;
        return at;
    };
    size_t slot = 0;
    for (const HarvestText& text : kHarvestTexts) {
        uintptr_t value = 0;
        if (text.english != nullptr) {
            value = put(text.english);
        } else {
            // Runs to the end of the committed region: the next page is only reserved.
            value = farEnd - 24;
            std::memset(reinterpret_cast<void*>(value), 'x', 24);
        }
        const uintptr_t key = put(text.key);
        // Whole 8-byte stores keep a concurrent reader from seeing half a pointer, though it may
        // see the key before its text.
        std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(page + 16 * slot)).store(key);
        std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(page + 16 * slot + 8)).store(value);
        ++slot;
    }
    // False when the packed strings have grown into the 24 unterminated bytes.
    return next <= farEnd - 24;
}

}  // namespace dx::standin
