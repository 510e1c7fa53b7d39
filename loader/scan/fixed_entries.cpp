// The fixed entries of the Xbox PC build: localized entries at known offsets of the pool
// allocation, translated without the page translation's evidence because their place and key
// prove them.
#include "loader/guarded_memory.h"
#include "loader/scan/memory_regions.h"
#include "loader/scan/string_tables.h"
#include "loader/scan/text_swap.h"

namespace dx::loader {

void visitFixedEntry(const Catalog& catalog, uintptr_t base, const FixedEntry& row) {
    const uintptr_t slot = base + row.offset;
    const auto slotRegion = queryRegion(slot);
    if (!slotRegion || slotRegion->allocationBase != base || !slotRegion->readable())
        return;
    uint64_t entry[2];  // key pointer, value pointer
    if (!guardedCopy(entry, reinterpret_cast<const void*>(slot), sizeof entry))
        return;
    const void* key = reinterpret_cast<const void*>(entry[0]);
    const uint64_t value = entry[1];
    if (!textEqualsAt(key, row.key.data(), row.key.size()))
        return;
    const CatalogRecord* record = catalog.findByKey(key);
    if (record == nullptr)
        return;
    const auto valueRegion = queryRegion(value);
    if (!valueRegion || !valueRegion->readable())
        return;
    const size_t available = valueRegion->end - value;
    const void* shown = reinterpret_cast<const void*>(value);
    const CatalogVariant* variant = matchVariant(*record, shown, available, 1);
    // The build's own form of a text no source matches, known for this entry.
    if (variant == nullptr && !row.expected.empty() && record->primaryVariants.size() == 1 &&
        row.expected.size() < available &&
        textEqualsAt(shown, row.expected.data(), row.expected.size()))
        variant = &record->primaryVariants.front();
    if (variant != nullptr && variant->translation != nullptr &&
        value != reinterpret_cast<uint64_t>(variant->translation))
        swapTextPointer(slot + 8, value, variant->translation, record->keyText());
}

}  // namespace dx::loader
