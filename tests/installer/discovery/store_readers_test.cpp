// The store readers against real registry keys in the test prefix and real files on disk.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/utf.h"
#include "installer/discovery/steam_library.h"
#include "installer/discovery/store_readers.h"
#include "installer/discovery/uninstall_records.h"
#include "installer/discovery/unreadable_files.h"
#include "installer/platform/file_read.h"
#include "installer/platform/paths.h"
#include "installer/platform/registry.h"
#include "tests/installer/platform/scoped_environment.h"
#include "tests/support/registry_value.h"
#include "tests/support/temp_dir.h"

namespace dx {
namespace {

using Paths = std::vector<std::string>;
using test::RegistryData;
using test::ScopedEnvironment;
using test::ScopedRegistryValue;

// A file written outside the test's temp folder (the prefix's fixed C:\ProgramData), removed with
// the folders it created.
class ScopedOutsideFile {
  public:
    // Walks up from the file's folder to the nearest folder that exists, leaving in created_ the
    // topmost one that was missing. If C:\ProgramData exists but Battle.net does not, a file in
    // C:\ProgramData\Battle.net\Agent gives created_ = C:\ProgramData\Battle.net.
    ScopedOutsideFile(const std::filesystem::path& path, std::string_view bytes) : path_(path) {
        std::filesystem::path existing = path.parent_path();
        while (!std::filesystem::exists(existing)) {
            created_ = existing;
            existing = existing.parent_path();
        }
        // Must come after the walk above: once the folders are made, nothing would look missing
        // and created_ would stay empty.
        std::filesystem::create_directories(path.parent_path());
        FILE* file = _wfopen(path.c_str(), L"wb");
        if (file != nullptr) {
            fwrite(bytes.data(), 1, bytes.size(), file);
            fclose(file);
        }
    }
    // Removes the file first, then the whole tree under created_. The error_code overloads keep a
    // failed removal from throwing out of the destructor.
    ~ScopedOutsideFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
        // Empty when the parent folder was already there; then only the file goes and the folder
        // that existed before the test stays.
        if (!created_.empty())
            std::filesystem::remove_all(created_, ignored);
    }
    // A copy would delete the file and its folders while the other object still relies on them.
    ScopedOutsideFile(const ScopedOutsideFile&) = delete;
    ScopedOutsideFile& operator=(const ScopedOutsideFile&) = delete;

  private:
    std::filesystem::path path_;
    // Topmost folder the constructor had to create, or empty when it created none.
    std::filesystem::path created_;
};

const HKEY HKLM = HKEY_LOCAL_MACHINE;
const HKEY HKCU = HKEY_CURRENT_USER;

// Writes each backslash twice, as the quoted strings of a .vdf file need: C:\Games becomes
// C:\\Games in the file's text.
std::string doubled(std::string path) {
    std::string result;
    for (char c : path) {
        result += c;
        if (c == '\\')
            result += c;
    }
    return result;
}

// Builds a libraryfolders.vdf with one numbered block per library, counting from "0", each holding
// an escaped "path". Line ends are CRLF here, while acf() writes plain LF.
std::string vdf(const Paths& libraries) {
    std::string text = "\"libraryfolders\"\r\n{\r\n";
    for (size_t i = 0; i < libraries.size(); ++i)
        text += "\t\"" + std::to_string(i) + "\"\r\n\t{\r\n\t\t\"path\"\t\t\"" +
                doubled(libraries[i]) + "\"\r\n\t}\r\n";
    return text + "}\r\n";
}

// The key is a parameter so that a test can misspell it. installDir goes in unescaped, so callers
// pass plain folder names without backslashes or quotes.
std::string acf(const std::string& key, const std::string& installDir) {
    return "\"AppState\"\n{\n\t\"appid\"\t\t\"1\"\n\t\"" + key + "\"\t\t\"" + installDir +
           "\"\n}\n";
}

TEST(StoreReadersTest, SteamInstallsLibrariesAndApps) {
    test::TempDir dir;
    const std::string steam = dir.str("Steam Şöför");
    const std::string steam32 = dir.str("Steam32");
    const std::string library = dir.str("Kütüphane");
    // The install folder is listed as its own first library too, yet the expected lists below hold
    // it once.
    dir.write("Steam Şöför/steamapps/libraryfolders.vdf", vdf({steam, library}));
    // A line over the limit: no library of this file counts, the install folder still does.
    dir.write("Steam32/steamapps/libraryfolders.vdf",
              vdf({dir.str("Never")}) + "\"x\" \"" + std::string(70000, 'x') + "\"\n");
    dir.write("Kütüphane/steamapps/appmanifest_2000950.acf", acf("installdir", "Call of Duty HQ"));
    // The file name is in capitals and must still count as a manifest; only the key inside is
    // matched by case.
    dir.write("Kütüphane/steamapps/APPMANIFEST_10.ACF", acf("installdir", "Other Game"));
    // Neither of these two may give a candidate: the first has the key in another case, the second
    // has an empty folder name.
    dir.write("Kütüphane/steamapps/appmanifest_5.acf", acf("InstallDir", "Wrong Case"));
    dir.write("Kütüphane/steamapps/appmanifest_6.acf", acf("installdir", ""));
    // Writing inner.txt makes appmanifest_7.acf a folder, whose name alone would pass for a
    // manifest.
    dir.write("Kütüphane/steamapps/appmanifest_7.acf/inner.txt", "a folder, not a manifest");
    dir.write("Kütüphane/steamapps/appmanifest_8.txt", acf("installdir", "Not A Manifest"));
    dir.write("Steam Şöför/steamapps/appmanifest_1.acf", acf("installdir", "Tool"));

    // The same install folder under HKCU and HKLM (written with "/" in one) is listed once.
    std::string steamSlashes = steam;
    std::replace(steamSlashes.begin(), steamSlashes.end(), '\\', '/');
    // The trailing "/" must be dropped as well for this value to equal the HKLM one.
    const ScopedRegistryValue steamPath(HKCU, "Software\\Valve\\Steam", "SteamPath",
                                        steamSlashes + "/");
    const ScopedRegistryValue installPath(HKLM, "Software\\Valve\\Steam", "InstallPath", steam);
    // Stored as REG_EXPAND_SZ, to show that this string type is accepted like REG_SZ.
    const ScopedRegistryValue installPath32(HKLM, "Software\\WOW6432Node\\Valve\\Steam",
                                            "InstallPath",
                                            RegistryData::string(steam32, REG_EXPAND_SZ));

    // Asserted rather than expected, because the next line dereferences the result.
    ASSERT_TRUE(getSteamPath());
    EXPECT_EQ(*getSteamPath(), steam);
    // Each install folder is followed by the libraries its own file names. steam32 comes alone,
    // since its file is rejected as a whole and "Never" must not appear.
    EXPECT_EQ(getSteamLibraries(), (Paths{steam, library, steam32}));
    EXPECT_EQ(getSteamRoots(),
              (Paths{steam + "\\steamapps\\common", library + "\\steamapps\\common",
                     steam32 + "\\steamapps\\common"}));
    // Steam32 has no manifests, so it adds a root above but no candidate here. In the second
    // library appmanifest_10 comes before appmanifest_2000950.
    EXPECT_EQ(getSteamAppCandidates(), (Paths{steam + "\\steamapps\\common\\Tool",
                                              library + "\\steamapps\\common\\Other Game",
                                              library + "\\steamapps\\common\\Call of Duty HQ"}));
    EXPECT_EQ(steamManifestInstallDir(library + "\\steamapps\\appmanifest_2000950.acf"),
              "Call of Duty HQ");
    // A missing manifest gives an empty name, while a missing library file gives a failed result,
    // which callers can tell from a file that lists no libraries.
    EXPECT_EQ(steamManifestInstallDir(library + "\\steamapps\\appmanifest_404.acf"), "");
    EXPECT_FALSE(parseSteamLibraries(dir.str("missing.vdf")));
}

TEST(StoreReadersTest, SteamPathOfTheWrongTypeIsAbsent) {
    // A DWORD where a string belongs counts as no value, rather than being turned into the text
    // "1". The empty library list also needs the HKLM InstallPath values to be absent from the
    // prefix.
    const ScopedRegistryValue steamPath(HKCU, "Software\\Valve\\Steam", "SteamPath",
                                        RegistryData::dword(1));
    EXPECT_FALSE(getSteamPath());
    EXPECT_EQ(getSteamLibraries(), Paths{});
}

TEST(StoreReadersTest, EpicManifestFolders) {
    test::TempDir dir;
    const std::string manifests = "Epic/EpicGamesLauncher/Data/Manifests/";
    // Forward slashes in the manifest come back as backslashes in the expected path.
    dir.write(manifests + "a.item", R"({"InstallLocation": "E:/Games/Fortnite"})");
    // Both the extension in capitals and the key with a small "i" are accepted, unlike the Steam
    // key, which is matched by case.
    dir.write(manifests + "B.ITEM", R"({"installLocation": "D:\\Epic\\Oyun Çağrısı"})");
    // x.item is a folder here, and the manifest inside it must not be found: the search does not
    // go down into subfolders.
    dir.write(manifests + "x.item/c.item", R"({"InstallLocation": "C:\\InsideFolder"})");
    dir.write(manifests + "broken.item", R"({"InstallLocation": )");
    // A location of blanks only is dropped without being noted as unreadable, since the file
    // itself parses.
    dir.write(manifests + "blank.item", R"({"InstallLocation": "  "})");
    dir.write(manifests + "d.json", R"({"InstallLocation": "C:\\NotAnItem"})");
    // Reached only through the WOW6432Node AppDataPath set below, to which the reader adds
    // "Manifests".
    dir.write("Other/Manifests/z.item", R"({"InstallLocation": "F:\\Z"})");
    const ScopedEnvironment programData("ProgramData", dir.str());
    // The launcher's own data folder names the same manifest folder again: read once.
    const ScopedRegistryValue appData(HKLM, "SOFTWARE\\Epic Games\\EpicGamesLauncher",
                                      "AppDataPath", dir.str("Epic/EpicGamesLauncher/Data") + "\\");
    const ScopedRegistryValue appData2(HKLM, "SOFTWARE\\Epic Games\\EpicGamesLauncher", "Unrelated",
                                       "x");
    const ScopedRegistryValue appData32(HKLM,
                                        "SOFTWARE\\WOW6432Node\\Epic Games\\EpicGamesLauncher",
                                        "AppDataPath", dir.str("Other"));
    // Not passed to the reader, so it has to exist before the call below to have the broken
    // manifest noted in it.
    const UnreadableFiles unreadable;
    EXPECT_EQ(getEpicGamesPaths(),
              (Paths{"D:\\Epic\\Oyun Çağrısı", "E:\\Games\\Fortnite", "F:\\Z"}));
    // The manifest that does not parse is noted with its error; the manifest folders that are not
    // there (the fixed C:\ProgramData's) are not.
    ASSERT_EQ(unreadable.files().size(), 1u);
    // manifests is written with "/", so the expected path is cleaned to the form in which the
    // reader notes it.
    EXPECT_EQ(unreadable.files()[0].file, cleanPath(dir.str(manifests + "broken.item")));
    EXPECT_FALSE(unreadable.files()[0].why.empty());
}

TEST(StoreReadersTest, SubkeyStoresGogUbisoftEa) {
    const std::string gog = "SOFTWARE\\GOG.com\\Games\\";
    const std::string gog32 = "SOFTWARE\\WOW6432Node\\GOG.com\\Games\\";
    // GOG 1 and 4 fall back to workingDir, because path is empty in one and a DWORD in the other;
    // 4 keeps %GAMES% as written. GOG 2 loses its blanks, quotes and trailing slash. GOG 3 names
    // only the current folder in both values and gives nothing. GOG 5 shows that value names
    // ignore case. For Origin 71 "Install Dir" wins over "path", and 70 is found through "dirs".
    const ScopedRegistryValue values[] = {
        {HKLM, gog + "1", "path", ""},
        {HKLM, gog + "1", "workingDir", "C:\\GOG\\Witcher 3"},
        {HKLM, gog + "2", "path", " \"D:/Games/Cyberpunk/\" "},
        {HKLM, gog + "3", "path", "."},
        {HKLM, gog + "3", "workingDir", "\"./\""},
        {HKLM, gog + "4", "path", RegistryData::dword(7)},
        {HKLM, gog + "4", "workingDir", RegistryData::string("E:\\%GAMES%\\x", REG_EXPAND_SZ)},
        {HKLM, gog32 + "5", "PATH", "E:\\Oyunlar\\Şöför Oyunu"},
        {HKLM, "SOFTWARE\\Ubisoft\\Launcher\\Installs\\635", "InstallDir",
         "C:/Program Files (x86)/Ubisoft/Ubisoft Game Launcher/games/Far Cry 6/"},
        {HKLM, "SOFTWARE\\WOW6432Node\\Ubisoft\\Launcher\\Installs\\720", "InstallDir", "D:\\Ubi"},
        {HKLM, "SOFTWARE\\Electronic Arts\\EA Games\\Battlefield", "path", "G:\\BF"},
        {HKLM, "SOFTWARE\\WOW6432Node\\Origin Games\\71", "Install Dir", "F:\\Origin\\Game"},
        {HKLM, "SOFTWARE\\WOW6432Node\\Origin Games\\71", "path", "F:\\Not Used"},
        {HKLM, "SOFTWARE\\Origin Games\\70", "dirs", "F:\\Dirs"},
    };
    EXPECT_EQ(getGOGPaths(), (Paths{"C:\\GOG\\Witcher 3", "D:\\Games\\Cyberpunk", "E:\\%GAMES%\\x",
                                    "E:\\Oyunlar\\Şöför Oyunu"}));
    EXPECT_EQ(getUbisoftPaths(),
              (Paths{"C:\\Program Files (x86)\\Ubisoft\\Ubisoft Game Launcher\\games\\Far Cry 6",
                     "D:\\Ubi"}));
    EXPECT_EQ(getEAPaths(), (Paths{"F:\\Dirs", "F:\\Origin\\Game", "G:\\BF"}));
}

// One record: the byte 0x0A, one length byte, then the path. The length counts UTF-8 bytes, not
// characters, and has to fit that single byte; "relative\path" gives 13.
std::string productDb(const std::string& path) {
    return std::string("\x0A") + static_cast<char>(path.size()) + path;
}

TEST(StoreReadersTest, BattleNetRegistryThenFirstReadableProductDb) {
    test::TempDir dir;
    const ScopedRegistryValue install(HKLM,
                                      "SOFTWARE\\WOW6432Node\\Blizzard Entertainment\\Call of Duty",
                                      "InstallPath", "C:\\Battle.net Games\\Call of Duty");
    // Present during both halves of the test, so the first half shows that a database under
    // %ProgramData% keeps this one from being read.
    const ScopedOutsideFile fixed("C:\\ProgramData\\Battle.net\\Agent\\product.db",
                                  productDb("D:\\From The Fixed Path"));
    {
        // Limited to this block, so that the variable is set afresh for the second half.
        const ScopedEnvironment programData("ProgramData", dir.str());
        // The second record is a relative path and must be left out of the result.
        dir.write("Battle.net/Agent/product.db",
                  productDb("E:\\Oyunlar\\Modern Warfare") + productDb("relative\\path"));
        EXPECT_EQ(getBattleNetPaths(),
                  (Paths{"C:\\Battle.net Games\\Call of Duty", "E:\\Oyunlar\\Modern Warfare"}));
    }
    // With no database under %ProgramData% the fixed path is read.
    const ScopedEnvironment programData("ProgramData", dir.str("empty"));
    // The registry path comes first in both halves; only the source of the database entry changes.
    EXPECT_EQ(getBattleNetPaths(),
              (Paths{"C:\\Battle.net Games\\Call of Duty", "D:\\From The Fixed Path"}));
}

TEST(StoreReadersTest, UninstallRecordsMatchingTheProfile) {
    GameManifest profile;
    profile.title = "Call of Duty: Modern Warfare";
    profile.gameFolderNames = {"Call of Duty Modern Warfare", "Call of Duty Modern Warfare (2019)",
                               "Call of Duty - Modern Warfare"};
    // The blanks around the name must be trimmed: the icon record below matches only because its
    // folder is exactly "Call of Duty HQ".
    profile.steamAppFolders = {" Call of Duty HQ "};
    const std::string hklm = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
    const std::string hklm32 =
        "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
    const std::string hkcu = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
    // Display and key names match when they contain a term, but a folder's last part has to equal
    // one: "Call of Duty Modern Warfare 2" merely starts with a term and is not taken. The HKCU
    // record differs from the title in case alone and still matches.
    const ScopedRegistryValue values[] = {
        // Display name with Turkish letters that contains a folder-name term.
        {HKLM, hklm + "DxTest Türkçe", "DisplayName", "Call of Duty Modern Warfare (2019) Türkçe"},
        {HKLM, hklm + "DxTest Türkçe", "InstallLocation", "\"D:\\Oyunlar\\Başka Ad\\\""},
        // No install location: the folder of the quoted icon executable; the base matches.
        {HKLM, hklm + "DxTest Icon", "DisplayName", "MW"},
        {HKLM, hklm + "DxTest Icon", "InstallLocation", RegistryData::dword(3)},
        {HKLM, hklm + "DxTest Icon", "DisplayIcon",
         "\"C:\\Games\\Call of Duty HQ\\ModernWarfare.exe\",0"},
        // A bare icon file name names no folder.
        {HKLM, hklm32 + "DxTest Bare", "DisplayName", "Call of Duty: Modern Warfare"},
        {HKLM, hklm32 + "DxTest Bare", "DisplayIcon", "ModernWarfare.exe,0"},
        // Matching through the key name; forward slashes and a trailing separator.
        {HKLM, hklm32 + "Call of Duty - Modern Warfare_is1", "InstallLocation", "C:/Games/X/"},
        // No match.
        {HKLM, hklm32 + "DxTest Other", "DisplayName", "Notepad++"},
        {HKLM, hklm32 + "DxTest Other", "InstallLocation", "C:\\Call of Duty Modern Warfare 2"},
        {HKCU, hkcu + "DxTest User", "DisplayName", "call of duty: modern warfare"},
        {HKCU, hkcu + "DxTest User", "InstallLocation", "E:\\MW"},
    };
    // Records come in the order HKLM, HKLM under WOW6432Node, HKCU. "DxTest Bare" matches by its
    // title but is absent, having no folder to give.
    EXPECT_EQ(
        findInUninstallRegistry(profile),
        (Paths{"C:\\Games\\Call of Duty HQ", "D:\\Oyunlar\\Başka Ad", "C:\\Games\\X", "E:\\MW"}));
}

TEST(StoreReadersTest, WholeFileReadsAreBounded) {
    test::TempDir dir;
    dir.write("five.item", "12345");
    // The limit is inclusive: five bytes pass with a limit of 5. With 4 the read fails as a whole
    // instead of returning the first four bytes.
    EXPECT_EQ(readWholeFile(dir.str("five.item"), 5).value_or("?"), "12345");
    Result<std::string> tooLarge = readWholeFile(dir.str("five.item"), 4);
    ASSERT_FALSE(tooLarge);
    EXPECT_EQ(tooLarge.error().systemCode(), static_cast<uint32_t>(ERROR_FILE_TOO_LARGE));
    // A missing file has to be told apart from other errors, as a store that is not installed is
    // no unreadable file.
    EXPECT_TRUE(isNotExist(readWholeFile(dir.str("missing.item")).error()));
}

// A missing parent key counts as having no subkeys, so a store that is not installed gives an
// empty list and no error.
TEST(StoreReadersTest, ReadRegistrySubkeyValuesOfMissingKeyIsEmpty) {
    EXPECT_EQ(
        readRegistrySubkeyValues(RegistryHive::localMachine, "SOFTWARE\\DxNoSuchKey\\X", {"path"}),
        Paths{});
}

}  // namespace
}  // namespace dx
