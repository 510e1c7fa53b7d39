// libFuzzer target: loadCatalog on arbitrary bytes, then every query on what it accepted. Built in
// the host tree with clang when the compiler supports -fsanitize=fuzzer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "loader/catalog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dx::loader::Catalog catalog;
    if (!catalog.load(data, size))
        return 0;
    for (const dx::loader::CatalogRecord& record : catalog.records()) {
        const std::string key(record.key, record.keyLength);
        catalog.findByKey(key.c_str());
        for (const auto* variants : {&record.primaryVariants, &record.exactVariants}) {
            for (const dx::loader::CatalogVariant& variant : *variants) {
                // Sources are zero-terminated inside the catalog bytes, so sourceLength + 1 bytes
                // are readable at each of them.
                const size_t available = size_t{variant.sourceLength} + 1;
                catalog.findBySourceOrHeader(variant.source, available);
                catalog.findRuntimeText(variant.source, available);
                for (int mode = 0; mode <= 2; ++mode)
                    dx::loader::matchVariant(record, variant.source, available, mode);
                catalog.translateSpeakerLabel(variant.source, variant.sourceLength);
                if (variant.translation != nullptr)
                    catalog.ownerOfTranslation(variant.translation);
            }
        }
    }
    return 0;
}
