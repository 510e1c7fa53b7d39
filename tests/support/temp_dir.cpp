/*
 * Creates and removes per-test folders, and holds the UTF-8 path and whole-file helpers they are
 * built on. A folder's name joins the running test's name, a random number and a process-wide
 * counter. Its fate is decided in the destructor by whether the test has failed by then, so checks
 * made after that do not count.
 */
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>

namespace dx::test {

std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path fromUtf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

void writeFileBytes(const std::filesystem::path& file, std::string_view bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        ADD_FAILURE() << "cannot write test file " << utf8(file);
}

std::optional<std::string> readFileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    // For an empty file this sets the fail state of `bytes`, not of `in`; the result is still an
    // empty string rather than nullopt.
    bytes << in.rdbuf();
    return bytes.str();
}

namespace {

std::string currentTestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info == nullptr)
        return "no-test";
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterized tests have slashes in their names, which would add folder levels: "A/B.C/0"
    // becomes "A_B.C_0".
    for (char& c : name)
        if (c == '/' || c == '\\' || c == ':')
            c = '_';
    return name;
}

}  // namespace

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    const auto root = std::filesystem::temp_directory_path() / "dorvex-tests";
    std::random_device random;
    for (;;) {
        std::ostringstream name;
        name << currentTestName() << "-" << std::hex << random() << "-" << counter++;
        path_ = root / name.str();
        std::filesystem::create_directories(root);
        // False means that the folder already exists, so another name is tried and two fixtures
        // never share one. Other errors throw.
        if (std::filesystem::create_directory(path_))
            break;
    }
}

TempDir::~TempDir() {
    if (::testing::Test::HasFailure()) {
        std::cerr << "kept test folder: " << utf8(path_) << "\n";
        return;
    }
    // The error_code overload does not report a failed removal by throwing, which in a destructor
    // would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::str(std::string_view relative) const {
    // Appending an empty path would add a trailing separator, so the folder itself is returned as
    // it is.
    return utf8(relative.empty() ? path_ : (path_ / fromUtf8(relative)).make_preferred());
}

std::filesystem::path TempDir::write(std::string_view relative, std::string_view bytes) const {
    const auto file = (path_ / fromUtf8(relative)).make_preferred();
    writeFileBytes(file, bytes);
    return file;
}

std::string TempDir::read(std::string_view relative) const {
    return readFileBytes((path_ / fromUtf8(relative)).make_preferred()).value_or("");
}

}  // namespace dx::test
