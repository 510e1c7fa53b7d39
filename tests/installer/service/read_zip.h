// What Python's zipfile and unzip read in a zip file (read_zip.py beside this file, run on the
// Unix side of Wine): for the support bundle's tests. Wine only.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/wine_unix.h"

namespace dx::test {

// The keys of read_zip.py's answer ("badCrc", "unzip", "utf8", "entries", or "failure"); an
// empty object when the script wrote nothing. Its answer goes to zip.json in `dir`.
inline nlohmann::json readZip(const TempDir& dir, const std::string& zip) {
    const std::string out = dir.str("zip.json");
    const bool ran = runUnix(
        "/usr/bin/python3",
        {DORVEX_SOURCE_DIR "/tests/installer/service/read_zip.py", unixFileName(zip),
         unixFileName(out)},
        [&] { return std::filesystem::exists(fromUtf8(out)); }, 30'000);
    EXPECT_TRUE(ran) << "read_zip.py wrote nothing";
    return ran ? nlohmann::json::parse(dir.read("zip.json")) : nlohmann::json::object();
}

}  // namespace dx::test
