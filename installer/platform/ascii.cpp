/*
 * String forms of the header's single-character folding: one returns a folded copy, the other
 * compares without building one.
 */
#include "installer/platform/ascii.h"

#include <algorithm>

namespace dx {

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = lowerAscii(c);
    return lower;
}

bool equalFoldAscii(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

}  // namespace dx
