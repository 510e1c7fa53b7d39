// An install or a removal cut off after any one of its changes to the file system leaves a game
// folder that the status check describes truthfully and that a following removal (after an
// install, when nothing is installed) returns to the game's own files, byte for byte. The
// operation runs in a child process that ends itself right after its k-th change, for every k.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <functional>

#include "common/utf.h"
#include "installer/engine/install_ownership.h"
#include "installer/engine/patch_install.h"
#include "installer/engine/patch_removal.h"
#include "installer/engine/status_check.h"
#include "tests/installer/engine/engine_fixture.h"
#include "tests/support/file_holder.h"
#include "tests/support/temp_dir.h"

namespace dx {
namespace {

using test::builtProfile;

// Runs the child on `root` and returns its exit status.
DWORD runChild(const char* operation, const std::string& root, int stopAfter) {
    const std::wstring exe = test::testProgramFolder() + L"\\dx-engine-child.exe";
    std::wstring command = test::quoteArgument(exe) + L" " + toWide(operation) + L" " +
                           test::quoteArgument(toWide(root)) + L" " + std::to_wstring(stopAfter);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        ADD_FAILURE() << "cannot start the child: " << GetLastError();
        return ~DWORD{0};
    }
    CloseHandle(process.hThread);
    DWORD code = ~DWORD{0};
    if (WaitForSingleObject(process.hProcess, 60'000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    else
        TerminateProcess(process.hProcess, 99);
    CloseHandle(process.hProcess);
    return code;
}

bool hasInterruptedWrite(const test::FolderSnapshot& files) {
    for (const auto& [path, bytes] : files)
        if (path.find(".dx-write-") != std::string::npos)
            return true;
    return false;
}

struct Scenario {
    const char* name;
    const char* operation;
    // Fills the game folder before the operation.
    std::function<void(const test::TempDir&)> prepare;
};

void freshGame(const test::TempDir& dir) {
    test::placeGame(dir.path());
}

void installedGame(const test::TempDir& dir) {
    test::placeGame(dir.path());
    ASSERT_TRUE(installPatch(builtProfile(), dir.str(), true, true, true, nullptr));
}

void earlierGeneration(const test::TempDir& dir) {
    test::placeEarlierGeneration(dir.path());
}

// Cuts `scenario` off at every change in turn and checks what each cut leaves.
void cutAtEveryChange(const Scenario& scenario) {
    const GameManifest& profile = builtProfile();
    const std::string& original = test::originalVideoLibrary();
    int cuts = 0;
    int leftTemporaries = 0;
    bool finished = false;
    for (int k = 0; k < 1000 && !finished; ++k) {
        SCOPED_TRACE("cut after change " + std::to_string(k));
        test::TempDir dir;
        scenario.prepare(dir);
        if (::testing::Test::HasFatalFailure())
            return;

        const DWORD code = runChild(scenario.operation, dir.str(), k);
        if (code == 0) {
            finished = true;
        } else {
            ASSERT_EQ(code, 3u) << "the child failed instead of being cut off";
            ++cuts;
        }
        const test::FolderSnapshot cut = test::snapshot(dir.path());
        leftTemporaries += hasInterruptedWrite(cut) ? 1 : 0;

        // What the page is told must be true of the folder.
        const StatusReport report = CheckStatus(profile, dir.str());
        EXPECT_EQ(report.exeStatus, "verified");
        if (report.status == "NotInstalled") {
            EXPECT_EQ(dir.read("bink2w64.dll"), original) << "nothing installed, yet changed";
            EXPECT_FALSE(cut.contains("Dorvex-MW19-Splash.exe"));
        } else {
            EXPECT_TRUE(report.status == "Installed" || report.status == "Corrupt" ||
                        report.status == "Outdated")
                << report.status;
        }
        // Whenever a record promises a backup of the game's file, the backup is whole.
        Result<InstallState> record = readInstallState(dir.str(), nullptr);
        if (record && containsInstallTarget(record->backups, "bink2w64.dll")) {
            Result<std::string> backupDir = chooseBackupDir(dir.str(), LegacyBackupDir::anyEntry);
            ASSERT_TRUE(backupDir);
            EXPECT_EQ(test::fileBytes(toWide(*backupDir + "\\bink2w64.dll")), original);
        }

        // The way back: a removal, after an install when nothing is installed.
        if (report.status == "NotInstalled") {
            const Status installed = installPatch(profile, dir.str(), true, true, true, nullptr);
            ASSERT_TRUE(installed) << installed.error().text();
        }
        const Status removed = uninstallPatch(profile, dir.str(), nullptr);
        ASSERT_TRUE(removed) << removed.error().text();
        EXPECT_EQ(test::snapshot(dir.path()), test::gameOnlySnapshot());
        EXPECT_EQ(CheckStatus(profile, dir.str()).status, "NotInstalled");
        if (::testing::Test::HasFailure())
            return;
    }
    EXPECT_TRUE(finished) << "the operation never finished";
    std::printf("%s: %d cut-off points tried, %d left an interrupted write behind\n", scenario.name,
                cuts, leftTemporaries);
    // Cut off inside the operation too, not only before its first change.
    EXPECT_GT(cuts, 1);
}

TEST(CrashSafetyTest, FirstInstallCutOffAnywhere) {
    cutAtEveryChange({"first install", "install", freshGame});
}

TEST(CrashSafetyTest, ReinstallCutOffAnywhere) {
    cutAtEveryChange({"install over an install", "install", installedGame});
}

TEST(CrashSafetyTest, UpdateOfAnEarlierGenerationCutOffAnywhere) {
    cutAtEveryChange({"update of an earlier generation", "install", earlierGeneration});
}

TEST(CrashSafetyTest, RemovalCutOffAnywhere) {
    cutAtEveryChange({"removal", "uninstall", installedGame});
}

TEST(CrashSafetyTest, RemovalOfAnEarlierGenerationCutOffAnywhere) {
    cutAtEveryChange({"removal of an earlier generation", "uninstall", earlierGeneration});
}

}  // namespace
}  // namespace dx
