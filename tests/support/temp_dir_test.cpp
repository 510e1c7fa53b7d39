/*
 * Checks both fates of a test folder: removed after a passing test, kept after a failing one.
 * Since a failure cannot be staged in a test that has to pass, this program starts itself again
 * with only the disabled child test selected. The child reports its folder through a marker file,
 * whose path it gets from an environment variable.
 */
#include "tests/support/temp_dir.h"
#include "tests/support/tree_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace dx::test {
namespace {

constexpr const char* kMarkerVariable = "DORVEX_TEMPDIR_MARKER";

void setEnvironment(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

TEST(TempDir, CreatesFreshFoldersAndRemovesThemWhenTheTestPasses) {
    std::filesystem::path first, second;
    {
        TempDir a, b;
        // The paths are copied out because they are checked after both objects are gone.
        first = a.path();
        second = b.path();
        EXPECT_NE(first, second);
        EXPECT_TRUE(std::filesystem::is_directory(first));
        a.write("alt klasör/dosya ğüşıöç.txt", "içerik");
        EXPECT_EQ(a.read("alt klasör/dosya ğüşıöç.txt"), "içerik");
    }
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_FALSE(std::filesystem::exists(second));
}

// Run only as a child of the test below: fails on purpose after writing into its folder.
TEST(TempDirChild, DISABLED_FailsAndLeavesItsFolder) {
    const char* marker = std::getenv(kMarkerVariable);
    // Without the variable the test stops here, before it makes a folder that nobody would remove.
    ASSERT_NE(marker, nullptr);
    TempDir dir;
    dir.write("evidence.txt", "kept");
    // The temporary stream is closed at the end of this statement, so the marker is complete
    // before the child ends.
    std::ofstream(fromUtf8(marker), std::ios::binary) << utf8(dir.path());
    ADD_FAILURE() << "deliberate failure";
}

TEST(TempDir, KeepsTheFolderWhenTheTestFails) {
    TempDir scratch;
    const std::string marker = scratch.str("marker.txt");
    // Set before the child starts, which inherits this environment.
    setEnvironment(kMarkerVariable, marker);
    const std::string command = "\"" + utf8(runningProgram()) +
                                "\" --gtest_also_run_disabled_tests"
                                " --gtest_filter=TempDirChild.DISABLED_FailsAndLeavesItsFolder";
#ifdef _WIN32
    // cmd.exe strips the outer quotes of a command line that starts with one.
    const int status = std::system(("\"" + command + " >NUL 2>&1\"").c_str());
#else
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
#endif
    // A zero status would also come from a filter that matches no test; the marker check below
    // tells whether the child ran.
    EXPECT_NE(status, 0) << "the child test must fail";
    const std::string kept = scratch.read("marker.txt");
    ASSERT_FALSE(kept.empty()) << "the child did not run";
    const std::filesystem::path keptPath = fromUtf8(kept);
    std::ifstream evidence(keptPath / "evidence.txt", std::ios::binary);
    std::string content;
    evidence >> content;
    EXPECT_EQ(content, "kept");
    // Windows does not delete a file that this stream still holds open, so it is closed before the
    // folder is removed.
    evidence.close();
    std::filesystem::remove_all(keptPath);
}

}  // namespace
}  // namespace dx::test
