#include "loader/scan/address_ranges.h"

#include <algorithm>

namespace dx::loader {

size_t rangeRemaining(const RangeList& ranges, uintptr_t address) {
    // The first range that ends after `address` is the only one that can contain it.
    const auto it =
        std::upper_bound(ranges.begin(), ranges.end(), address,
                         [](uintptr_t a, const AddressRange& range) { return a < range.end; });
    if (it == ranges.end() || address < it->start)
        return 0;
    return it->end - address;
}

bool rangesContain(const RangeList& ranges, const AddressRange& range) {
    return std::any_of(ranges.begin(), ranges.end(), [&](const AddressRange& r) {
        return r.start <= range.start && range.end <= r.end;
    });
}

}  // namespace dx::loader
