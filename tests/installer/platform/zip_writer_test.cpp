// The zip writer read back by what is not ours: Python's zipfile (every CRC-32, the names' UTF-8
// flag, methods and times) and `unzip -t`, through tests/installer/service/read_zip.py. Host tree
// only, so that the writer runs under the sanitizers; the Windows tree reads the writer's archives
// in the support bundle's tests.
#include "installer/platform/zip_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace dx {
namespace {

// What read_zip.py reads in `archive`, written to a file in `dir` first.
nlohmann::json readBack(const test::TempDir& dir, const std::string& archive) {
    dir.write("archive.zip", archive);
    const std::string command = "python3 '" DORVEX_SOURCE_DIR
                                "/tests/installer/service/read_zip.py' '" +
                                dir.str("archive.zip") + "' '" + dir.str("read.json") + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    const std::string json = dir.read("read.json");
    return json.empty() ? nlohmann::json::object() : nlohmann::json::parse(json);
}

// Bytes that deflate cannot shrink (a linear congruential sequence's high bytes).
std::string incompressible(size_t size) {
    std::string bytes(size, '\0');
    uint32_t state = 12345;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

TEST(ZipWriterTest, ReadBackWhole) {
    const struct {
        std::string name;
        std::string bytes;
        int method;  // what the writer must choose: deflated when that is smaller
    } files[] = {
        {"ozet.txt", std::string(2000, 'a') + "\nson satır\n", 8},
        {"bos.log", "", 0},
        {"klasör/rastgele.bin", incompressible(3000), 0},
        {"öğüşıçÖĞÜŞİÇ.txt", "ğ", 0},
    };
    // An odd second: the zip format keeps even ones.
    ZipWriter zip(ZipTime{2026, 12, 18, 9, 5, 33});
    for (const auto& file : files)
        ASSERT_TRUE(zip.add(file.name, file.bytes)) << file.name;
    test::TempDir dir;
    const nlohmann::json read = readBack(dir, zip.finish());
    ASSERT_FALSE(read.contains("failure")) << read.dump();
    EXPECT_TRUE(read["badCrc"].is_null()) << read["badCrc"];
    EXPECT_EQ(read["unzip"], 0);
    EXPECT_EQ(read["utf8"], true);
    ASSERT_EQ(read["entries"].size(), std::size(files)) << read["entries"].dump();
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        EXPECT_EQ(read["methods"][file.name], file.method);
        EXPECT_EQ(read["times"][file.name], nlohmann::json({2026, 12, 18, 9, 5, 32}));
        // The binary file is checked by its CRC-32 above; its text form is lossy.
        if (file.name.ends_with(".txt") || file.name.ends_with(".log")) {
            EXPECT_EQ(read["entries"][file.name], file.bytes);
        }
    }
}

// A name that is not a plain relative path, or one already in the archive, is refused, and the
// archive stays whole without it.
TEST(ZipWriterTest, RefusedNamesLeaveTheArchiveWhole) {
    ZipWriter zip(ZipTime{});
    ASSERT_TRUE(zip.add("a/b.txt", "b"));
    for (const char* name : {"", "/kök.txt", "a/../b.txt", "..", "./a.txt", "a//b.txt", "a/",
                             "a\\b.txt", "C:a.txt", "a/b.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(zip.add(name, "x"));
    }
    test::TempDir dir;
    const nlohmann::json read = readBack(dir, zip.finish());
    ASSERT_FALSE(read.contains("failure")) << read.dump();
    EXPECT_EQ(read["unzip"], 0);
    EXPECT_EQ(read["entries"], nlohmann::json({{"a/b.txt", "b"}}));
}

// An archive with no file is the end record alone, which both readers accept.
TEST(ZipWriterTest, EmptyArchive) {
    test::TempDir dir;
    const std::string archive = ZipWriter(ZipTime{}).finish();
    EXPECT_EQ(archive.size(), 22u);
    const nlohmann::json read = readBack(dir, archive);
    ASSERT_FALSE(read.contains("failure")) << read.dump();
    EXPECT_EQ(read["entries"], nlohmann::json::object());
}

}  // namespace
}  // namespace dx
