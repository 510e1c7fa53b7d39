#include "loader/known_form.h"

namespace dx::loader {

const CatalogVariant* knownFormOf(const CatalogRecord& record, const void* text, size_t available) {
    // Unlike matchVariant, nothing is ruled out by mode, strictness or ties between translations:
    // those decide what the loader may exchange, not whether the English is still known.
    for (const auto variants : {record.primaryVariants, record.exactVariants}) {
        for (const CatalogVariant& variant : variants) {
            if (variant.translation != nullptr && variant.translation == text)
                return &variant;
            if (scoreMatch(text, available, variant) > 0)
                return &variant;
        }
    }
    const ExpectedText* expected = findExpectedText(record.keyText());
    if (expected != nullptr && expected->text != nullptr && expected->length < available &&
        !record.primaryVariants.empty() && textEqualsAt(text, expected->text, expected->length))
        return &record.primaryVariants[0];
    return nullptr;
}

}  // namespace dx::loader
