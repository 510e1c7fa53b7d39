// Reading what a test website server (started by dorvex_add_website_fixture) leaves in its folder:
// its ports, and the requests it recorded.
#pragma once

#include <string>
#include <string_view>

#include "tests/support/temp_dir.h"

namespace dx::test {

// The file `name` of the server folder `dir` (a Unix path, as the build gives it), read through
// Wine's Z: drive (the Unix root); empty when it cannot be read.
inline std::string websiteServerFile(std::string_view dir, std::string_view name) {
    std::string path = "Z:" + std::string(dir) + "/" + std::string(name);
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return readFileBytes(fromUtf8(path)).value_or("");
}

}  // namespace dx::test
