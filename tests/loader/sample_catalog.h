// The sample translation as the build compiled it into the loader (DX_SAMPLE_CATALOG), for the end-
// to-end tests that compare what the stand-in game shows with it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "loader/catalog.h"
#include "tests/loader/loader_sandbox.h"
#include "tests/support/tree_file.h"

namespace dx::test {

inline const loader::Catalog& sampleCatalog() {
    static const std::string bytes = readBytes(treeFile(DX_SAMPLE_CATALOG));
    static const loader::Catalog catalog = [] {
        loader::Catalog loaded;
        EXPECT_TRUE(loaded.load(bytes.data(), bytes.size()));
        return loaded;
    }();
    return catalog;
}

// The bytes in lower-case hex, as the stand-in game prints the texts it shows.
inline std::string hexOf(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

}  // namespace dx::test
