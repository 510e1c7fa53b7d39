// Game discovery: the executable test, the match rule, the search order over store records and
// fixed drives, on real folders, registry keys and an extra drive letter of the test prefix.
#include "installer/discovery/detection.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "installer/discovery/game_executables.h"
#include "tests/installer/discovery/drive_letter.h"
#include "tests/installer/discovery/mw19_profile.h"
#include "tests/installer/platform/scoped_environment.h"
#include "tests/installer/platform/test_link.h"
#include "tests/support/registry_value.h"
#include "tests/support/temp_dir.h"

namespace dx {
namespace {

using Paths = std::vector<std::string>;
using test::mw19Profile;
using test::ScopedEnvironment;
using test::ScopedRegistryValue;

// Store state the tests do not set is cleared, so records of another test or of the prefix
// cannot answer; the environment points the fixed-folder stores at an empty folder.
class DetectionTest : public ::testing::Test {
  protected:
    test::TempDir dir_;
    ScopedEnvironment programData_{"ProgramData", dir_.str("empty ProgramData")};
};

TEST_F(DetectionTest, MatchRule) {
    struct Case {
        std::string name;
        std::vector<std::string>
            files;  // relative to the case folder; a trailing "/" makes a folder
        std::string installSubdir;
        std::string pick;    // relative; the folder given to the rule
        std::string result;  // relative; "<none>" for no match
    };
    const Case cases[] = {
        {"executable in the folder", {"Game/ModernWarfare.exe"}, ".", "Game", "Game"},
        {"forward slashes and trailing separator",
         {"Game/ModernWarfare.exe"},
         ".",
         "Game/",
         "Game"},
        {"a folder named like the executable", {"Game/ModernWarfare.exe/"}, ".", "Game", "<none>"},
        {"Xbox package root",
         {"Pkg/Content/MicrosoftGame.config", "Pkg/Content/ModernWarfare.exe"},
         ".",
         "Pkg",
         "Pkg\\Content"},
        {"Content without the Xbox configuration",
         {"Pkg/Content/ModernWarfare.exe"},
         ".",
         "Pkg",
         "<none>"},
        {"sub-folder holds the game", {"Game/bin/ModernWarfare.exe"}, "bin", "Game", "Game"},
        {"the sub-folder itself picked", {"Game/BIN/ModernWarfare.exe"}, "bin", "Game/BIN", "Game"},
        {"executable directly in the folder", {"Game/ModernWarfare.exe"}, "bin", "Game", "Game"},
        {"Xbox root with a sub-folder",
         {"Pkg/Content/MicrosoftGame.config", "Pkg/Content/bin/ModernWarfare.exe"},
         "bin",
         "Pkg",
         "Pkg\\Content"},
        {"empty installSubdir", {"Game/ModernWarfare.exe"}, "", "Game", "Game"},
        {"nothing", {"Game/other.exe"}, ".", "Game", "<none>"},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        for (const std::string& file : c.files) {
            if (file.ends_with('/'))
                std::filesystem::create_directories(dir.path() / test::fromUtf8(file));
            else
                dir.write(file, "MZ");
        }
        GameManifest profile = mw19Profile();
        profile.installSubdir = c.installSubdir;
        std::string pick = dir.str() + "/" + c.pick;
        const std::string expected = c.result == "<none>" ? "" : dir.str(c.result);
        EXPECT_EQ(checkCandidateGameDir(profile, pick), expected) << c.name;
    }
    EXPECT_EQ(checkCandidateGameDir(mw19Profile(), ""), "");
}

TEST_F(DetectionTest, ExecutableListAndFallback) {
    dir_.write("Game/ModernWarfare_dx12.exe", "MZ");
    dir_.write("Game/mw.exe", "MZ");
    GameManifest profile = mw19Profile();
    profile.alternateExecutables = {"..\\escape.exe", "ModernWarfare_dx12.exe",
                                    "modernwarfare_DX12.EXE", "mw.exe"};
    const std::string game = dir_.str("Game");
    EXPECT_EQ(manifestExecutablePaths(profile, game),
              (Paths{game + "\\ModernWarfare_dx12.exe", game + "\\mw.exe"}));
    EXPECT_EQ(resolveManifestExecutable(profile, game), game + "\\ModernWarfare_dx12.exe");
    EXPECT_EQ(resolveManifestExecutable(mw19Profile(), game), game + "\\ModernWarfare.exe");
}

TEST_F(DetectionTest, ModLauncherLinkedExecutables) {
    GameManifest profile = mw19Profile();
    profile.id = "gta6-win64";
    profile.executable = "GTA6.exe";
    const std::string real = dir_.str("Real Game");
    dir_.write("Real Game/GTA6.exe", "MZ");
    dir_.write("Empty Game/readme.txt", "");
    dir_.write("Mod/vuzazad.exe", "MZ");
    dir_.write("App Data/dedadada/launcher.ini", "game_exe=\"" + real + "\\GTA6.exe\"\n");
    const ScopedEnvironment localAppData("LOCALAPPDATA", dir_.str("App Data"));
    const std::string mod = dir_.str("Mod");

    // The launcher's companion settings, when neither vuzazad.toml nor the variable names a folder.
    {
        const ScopedEnvironment variable("VUZAZAD_GAME_DIR", "  ");
        EXPECT_EQ(manifestExecutablePaths(profile, mod), Paths{real + "\\GTA6.exe"});
    }
    // The variable comes before the companion settings.
    {
        const ScopedEnvironment variable("VUZAZAD_GAME_DIR", dir_.str("Empty Game"));
        EXPECT_EQ(manifestExecutablePaths(profile, mod), Paths{});
    }
    // vuzazad.toml comes first, even when its folder has no executables.
    const ScopedEnvironment variable("VUZAZAD_GAME_DIR", real);
    dir_.write("Mod/vuzazad.toml", "[paths]\ngame_dir = \"..\\\\Empty Game\"\n");
    EXPECT_EQ(manifestExecutablePaths(profile, mod), Paths{});
    dir_.write("Mod/vuzazad.toml", "[other]\ngame_dir = 'C:\\Nowhere'\n");
    EXPECT_EQ(manifestExecutablePaths(profile, mod), Paths{real + "\\GTA6.exe"});
    // The mod folder is the game root for the match rule, and its own executable wins.
    EXPECT_EQ(checkCandidateGameDir(profile, mod), mod);
    dir_.write("Mod/GTA6.exe", "MZ");
    EXPECT_EQ(manifestExecutablePaths(profile, mod), Paths{mod + "\\GTA6.exe"});
    // Other profiles never follow the launcher.
    std::filesystem::remove(dir_.path() / "Mod/GTA6.exe");
    profile.id = "steam-2000950";
    EXPECT_EQ(manifestExecutablePaths(profile, mod), Paths{});
}

TEST_F(DetectionTest, LinkedGameFolderIsRefused) {
    GameManifest profile = mw19Profile();
    profile.id = "gta6-win64";
    profile.executable = "GTA6.exe";
    dir_.write("Real Game/GTA6.exe", "MZ");
    dir_.write("Mod/vuzazad.exe", "MZ");
    std::string why;
    auto link = test::TestLink::make(dir_.str("Real Game"), dir_.str("Linked Game"), true, why);
    if (!link)
        GTEST_SKIP() << why;
    dir_.write("Mod/vuzazad.toml", "game_dir = '" + dir_.str("Linked Game") + "'\n");
    EXPECT_EQ(gta6VuzazadLinkedExecutables(profile, dir_.str("Mod")), Paths{});
    dir_.write("Mod/vuzazad.toml", "game_dir = '" + dir_.str("Real Game") + "'\n");
    EXPECT_EQ(gta6VuzazadLinkedExecutables(profile, dir_.str("Mod")),
              Paths{dir_.str("Real Game") + "\\GTA6.exe"});
}

std::string acf(const std::string& installDir) {
    return "\"AppState\"\n{\n\t\"installdir\"\t\t\"" + installDir + "\"\n}\n";
}

TEST_F(DetectionTest, StoreRecordsInOrder) {
    // A Steam library of several apps: only the executable test picks the game.
    const std::string library = dir_.str("Steam Library");
    dir_.write("Steam Library/steamapps/appmanifest_1.acf", acf("Aaa Tool"));
    dir_.write("Steam Library/steamapps/appmanifest_2.acf", acf("Big Game"));
    dir_.write("Steam Library/steamapps/appmanifest_2000950.acf", acf("Call of Duty HQ"));
    dir_.write("Steam Library/steamapps/common/Aaa Tool/tool.exe", "MZ");
    std::filesystem::create_directories(
        dir_.path() / "Steam Library/steamapps/common/Big Game/ModernWarfare.exe");
    dir_.write("Steam Library/steamapps/common/Call of Duty HQ/ModernWarfare.exe", "MZ");
    // An uninstall record of a copy elsewhere comes after every Steam app.
    dir_.write("Other Copy/ModernWarfare.exe", "MZ");
    const ScopedRegistryValue steam(HKEY_CURRENT_USER, "Software\\Valve\\Steam", "SteamPath",
                                    library);
    const ScopedRegistryValue name(
        HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\DxTest MW",
        "DisplayName", "Call of Duty Modern Warfare Türkçe");
    const ScopedRegistryValue location(
        HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\DxTest MW",
        "InstallLocation", dir_.str() + "/Other Copy/");
    const GameManifest profile = mw19Profile();
    EXPECT_EQ(DetectGamePath(profile), library + "\\steamapps\\common\\Call of Duty HQ");
    EXPECT_EQ(detectSteamGame(profile), library + "\\steamapps\\common\\Call of Duty HQ");
    // A dual-store build looks for the Steam profile's app first.
    GameManifest steamProfile = profile;
    steamProfile.steamAppId = 2;
    steamProfile.executable = "big.exe";
    dir_.write("Steam Library/steamapps/common/Big Game/big.exe", "MZ");
    EXPECT_EQ(detectGameRoot(profile, &steamProfile), library + "\\steamapps\\common\\Big Game");
    EXPECT_EQ(detectGameRoot(profile, nullptr), library + "\\steamapps\\common\\Call of Duty HQ");

    // Without the Steam copy the record's folder is taken, cleaned.
    std::filesystem::remove(dir_.path() / "Steam Library/steamapps/common/Call of Duty HQ" /
                            "ModernWarfare.exe");
    EXPECT_EQ(DetectGamePath(profile), dir_.str("Other Copy"));
    EXPECT_EQ(detectSteamGame(profile), "");
}

TEST_F(DetectionTest, GameBesideAnotherStoreRecord) {
    // A GOG record of another game: its parent folder is searched in phase 2, by folder name.
    dir_.write("Games/The Witcher/witcher.exe", "MZ");
    dir_.write("Games/Call of Duty - Modern Warfare/ModernWarfare.exe", "MZ");
    const ScopedRegistryValue gog(HKEY_LOCAL_MACHINE, "SOFTWARE\\GOG.com\\Games\\1207664643",
                                  "path", dir_.str("Games/The Witcher"));
    EXPECT_EQ(DetectGamePath(mw19Profile()), dir_.str("Games/Call of Duty - Modern Warfare"));
}

TEST_F(DetectionTest, NoGameAnywhere) {
    EXPECT_EQ(DetectGamePath(mw19Profile()), "");
    EXPECT_EQ(detectSteamGame(mw19Profile()), "");
}

TEST_F(DetectionTest, ExtraFixedDriveAfterStoreRecords) {
    dir_.write("Drive/Games/Call of Duty Modern Warfare/ModernWarfare.exe", "MZ");
    std::string why;
    auto drive = test::ScopedDriveLetter::map(dir_.str("Drive"), why);
    if (!drive)
        GTEST_SKIP() << why;
    ASSERT_EQ(GetDriveTypeW(toWide(drive->root()).c_str()), static_cast<UINT>(DRIVE_FIXED));

    const std::vector<std::string> roots = getFixedDriveRoots();
    const auto first = std::find(roots.begin(), roots.end(), drive->root() + "Games");
    ASSERT_NE(first, roots.end());
    ASSERT_LE(roots.end() - first, 25 * 26);
    EXPECT_EQ(*(first + 24), drive->root());
    EXPECT_EQ(*(first + 22), drive->root() + "SteamLibrary\\steamapps\\common");
    EXPECT_EQ(roots.size() % 25, 0u);

    // A store record that holds no game does not stop the search of the drives.
    dir_.write("Library/steamapps/appmanifest_2000950.acf", acf("Call of Duty HQ"));
    dir_.write("Library/steamapps/common/Call of Duty HQ/readme.txt", "");
    const ScopedRegistryValue steam(HKEY_CURRENT_USER, "Software\\Valve\\Steam", "SteamPath",
                                    dir_.str("Library"));
    const std::string onDrive = drive->root() + "Games\\Call of Duty Modern Warfare";
    EXPECT_EQ(DetectGamePath(mw19Profile()), onDrive);

    // A store record of a copy wins over the copy on the drive.
    dir_.write("Library/steamapps/common/Call of Duty HQ/ModernWarfare.exe", "MZ");
    EXPECT_EQ(DetectGamePath(mw19Profile()), dir_.str("Library/steamapps/common/Call of Duty HQ"));
}

}  // namespace
}  // namespace dx
