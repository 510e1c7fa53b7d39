// Game launch: the command, the store target, and real process starts under the test prefix.
#include "installer/discovery/launch.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/utf.h"
#include "tests/installer/discovery/mw19_profile.h"
#include "tests/support/temp_dir.h"

namespace dx {
namespace {

using test::mw19Profile;
// The id that mw19Profile() also puts into xboxAppUserModelId, so the store targets expected below
// follow the profile. It is a view, hence the std::string(kAumid) wherever it is joined to a
// literal.
constexpr std::string_view kAumid = test::kMw19AppUserModelId;

// `text` in UTF-16 LE with its byte order mark.
std::string utf16Le(std::string_view text) {
    // Each result carries its own mark, so a text joined from two results has to drop the second
    // one with substr(2), as the unpaired surrogate case below does.
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : utf8ToUtf16(text)) {
        // Low byte first: 'G' (0x0047) becomes 47 00. A character above U+FFFF comes as two units
        // and so takes four bytes.
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// A configuration with its Identity directly under Game, the only depth at which it counts. Both
// arguments go in unescaped, so they must not hold quotes, "&" or "<".
std::string config(std::string_view name, std::string_view version) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Game configVersion=\"1\">\r\n"
           "  <Identity Name=\"" +
           std::string(name) + "\" Publisher=\"CN=x\" Version=\"" + std::string(version) +
           "\"/>\r\n  <ExecutableList><Executable Name=\"ModernWarfare.exe\"/></ExecutableList>\r\n"
           "</Game>\r\n";
}

// Records what a launch would do instead of doing it.
class RecordingStarter final : public GameStarter {
  public:
    Status start(const LaunchCommand& command) const override {
        started.push_back(command);
        return {};
    }
    // The target is noted before the failure is returned, so `opened` also holds a target that
    // could not be opened.
    Status open(const std::string& target) const override {
        opened.push_back(target);
        if (failOpen)
            return fail(Error::system(ERROR_FILE_NOT_FOUND, "ShellExecute: no handler"));
        return {};
    }
    // start() and open() are const in the interface, so the lists they append to have to be
    // mutable.
    mutable std::vector<LaunchCommand> started;
    mutable std::vector<std::string> opened;
    bool failOpen = false;
};

// Replaces the name after the last backslash of the running test program, so the helper has to lie
// in the same folder as the tests. The + 1 keeps the backslash itself.
std::string helperProgram() {
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::string path = fromWide(std::wstring_view(self, length));
    return path.substr(0, path.find_last_of('\\') + 1) + "dx-write-cwd.exe";
}

// Waits up to ten seconds for a file written by a started process to have content.
std::optional<std::string> waitForFile(const test::TempDir& dir, std::string_view relative) {
    // 1000 rounds of 10 ms make the ten seconds. Empty content counts as not written yet, because
    // a process creates its file before filling it; the first content seen is returned, even if
    // the writer has more to add.
    for (int i = 0; i < 1000; ++i) {
        if (std::string content = dir.read(relative); !content.empty())
            return content;
        Sleep(10);
    }
    return std::nullopt;
}

// The Steam address is given only when the app id, the manifest's "installdir" and the game folder
// agree; each of them is varied in turn below.
TEST(LaunchTest, SteamLibraryCopyOpensTheSteamAddress) {
    test::TempDir dir;
    // The app id stands in the manifest's file name, and "installdir" names the folder below
    // steamapps/common.
    dir.write("Lib/steamapps/appmanifest_2000950.acf",
              "\"AppState\"\n{\n\t\"installdir\"\t\t\"Call of Duty HQ\"\n}\n");
    dir.write("Lib/steamapps/common/Call of Duty HQ/ModernWarfare.exe", "MZ");
    const GameManifest profile = mw19Profile();
    const std::string game = dir.str("Lib/steamapps/common/Call of Duty HQ");
    // The same folder written in other letter cases is the same Steam install.
    std::string upper = dir.str() + "\\lib\\STEAMAPPS\\Common\\call of duty hq";
    for (const std::string& folder : {game, upper}) {
        EXPECT_EQ(steamGameLaunchURL(2000950, folder), "steam://rungameid/2000950") << folder;
        RecordingStarter starter;
        ASSERT_TRUE(LaunchGameExecutable(profile, folder, starter)) << folder;
        // Exactly one open and no start: starting the executable as well would run the game twice.
        EXPECT_EQ(starter.opened, std::vector<std::string>{"steam://rungameid/2000950"});
        EXPECT_TRUE(starter.started.empty());
    }
    // Not the folder the manifest names, another app id, a folder outside "steamapps".
    dir.write("Lib/steamapps/common/Other/ModernWarfare.exe", "MZ");
    // "Other" has an executable of its own in the same library, so only the manifest's
    // "installdir" can rule it out. An empty address means "not this Steam install" and is no
    // error.
    EXPECT_EQ(steamGameLaunchURL(2000950, dir.str("Lib/steamapps/common/Other")), "");
    EXPECT_EQ(steamGameLaunchURL(10, game), "");
    EXPECT_EQ(steamGameLaunchURL(0, game), "");
    EXPECT_EQ(steamGameLaunchURL(2000950, dir.str("Lib")), "");

    // The executable is required even when Steam starts the game.
    std::filesystem::remove(dir.path() / "Lib/steamapps/common/Call of Duty HQ/ModernWarfare.exe");
    // The manifest still names this folder and only the executable is gone. With a fresh starter,
    // an empty `opened` shows that the file is checked before the store is asked.
    RecordingStarter starter;
    const Status missing = LaunchGameExecutable(profile, game, starter);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(
        missing.error().text().starts_with("oyun başlatıcısı bulunamadı (ModernWarfare.exe): "));
    // The message puts its own text in front, but the cause has to stay reachable, so that callers
    // can still tell a missing file from other failures.
    EXPECT_TRUE(isNotExist(missing.error()));
    EXPECT_TRUE(starter.opened.empty());
}

// No Steam manifest and no Xbox configuration surround this copy, so the launch falls through to
// the executable. No starter is passed, so a real process runs.
TEST(LaunchTest, PlainCopyStartsTheExecutableInTheGameRoot) {
    test::TempDir dir;
    const std::string game = dir.str("Oyunlar/Çağrı MW");
    // The name goes through fromUtf8 because std::filesystem on Windows reads a narrow string in
    // the system's code page, which would garble the Turkish letters.
    std::filesystem::create_directories(test::fromUtf8(game));
    // The helper is copied under the game's own name, so the launch finds the file the profile
    // asks for and can really run it.
    ASSERT_TRUE(CopyFileW(toWide(helperProgram()).c_str(),
                          toWide(game + "\\ModernWarfare.exe").c_str(), FALSE))
        << helperProgram();
    // Given with a trailing separator and a "." element: the working folder is the clean root.
    ASSERT_TRUE(LaunchGameExecutable(mw19Profile(), game + "\\.\\"));
    // The report is looked for in the game root, and its first line has to be that root without
    // the "\.\" given to the launch.
    const std::optional<std::string> report = waitForFile(dir, "Oyunlar/Çağrı MW/launched.txt");
    ASSERT_TRUE(report) << "the executable did not run";
    EXPECT_EQ(*report, game + "\n0");
}

// The command is first compared as data and then run for real; the last part shows that a store
// comes before a script.
TEST(LaunchTest, LaunchScriptRunsThroughTheCommandInterpreter) {
    test::TempDir dir;
    // cmd.exe writes the folder in the system's code page: an ASCII name keeps the check exact.
    const std::string game = dir.str("Oyun Klasoru");
    // "MZ" alone is no runnable program, so the run below can succeed only if the script is chosen
    // over the executable.
    dir.write("Oyun Klasoru/ModernWarfare.exe", "MZ");
    // The script writes ran.tmp and then renames it, because waitForFile takes the first content
    // it sees; the final name appears only with the whole line in it.
    dir.write("Oyun Klasoru/scripts/start game.cmd",
              "@echo off\r\necho %CD%> ran.tmp\r\nmove /y ran.tmp script-ran.txt > nul\r\n");
    GameManifest profile = mw19Profile();
    // No store is left to win: the Xbox id is cleared and the folder is not inside a "steamapps"
    // folder.
    profile.xboxAppUserModelId.clear();
    profile.launchScript = "scripts\\start game.cmd";
    Result<LaunchCommand> command = gameLaunchCommand(profile, game);
    ASSERT_TRUE(command) << command.error().text();
    // /d skips the AutoRun commands from the registry, /v:off keeps "!" in names literal, and /c
    // ends the interpreter after the script. The script path stays relative, so it depends on the
    // working folder given last.
    EXPECT_EQ(*command,
              (LaunchCommand{"cmd.exe", {"/d", "/v:off", "/c", "scripts\\start game.cmd"}, game}));
    ASSERT_TRUE(LaunchGameExecutable(profile, game));
    const std::optional<std::string> ran = waitForFile(dir, "Oyun Klasoru/script-ran.txt");
    ASSERT_TRUE(ran) << "the script did not run";
    // echo ends its line with CR LF, so the trailing blanks are cut before comparing.
    EXPECT_EQ(std::string(ran->substr(0, ran->find_last_not_of(" \r\n") + 1)), game);

    // A store target still wins over the script.
    dir.write("Oyun Klasoru/MicrosoftGame.config", config("38985ca0.codmw2019pcmsgame", "1.0"));
    // Script, executable and folder stay as they were; only the configuration and this id are new,
    // so they alone turn the launch to the store.
    profile.xboxAppUserModelId = std::string(kAumid);
    RecordingStarter starter;
    ASSERT_TRUE(LaunchGameExecutable(profile, game, starter));
    EXPECT_EQ(starter.opened, std::vector<std::string>{"shell:AppsFolder\\" + std::string(kAumid)});
    EXPECT_TRUE(starter.started.empty());
}

TEST(LaunchTest, XboxConfigurationDecidesTheTarget) {
    struct Case {
        std::string name;
        std::optional<std::string> config;  // none: no file
        // Empty switches the version check off, so a configuration of whatever version passes.
        std::string packageVersion;
        // Empty together with an empty `error` is a success that means "no store", as when there
        // is no configuration and no version is required.
        std::string target;
        std::string error;  // start of the error text; empty for none
    };
    const std::string xbox = "shell:AppsFolder\\" + std::string(kAumid);
    const Case cases[] = {
        {"package name in other letter case", config("38985ca0.CODMW2019PCMSGAME", "1.2.3.0"), "",
         xbox, ""},
        {"exact package version", config("38985CA0.CODMW2019PCMSGame", "1.2.3.0"), "1.2.3.0", xbox,
         ""},
        {"package version differs", config("38985CA0.CODMW2019PCMSGame", "1.2.3.00"), "1.2.3.0", "",
         "desteklenen Xbox paket sürümü 1.2.3.0"},
        {"another package", config("Other.Game", "1.0"), "", "",
         "seçilen Xbox kurulumu bu oyuna ait değil"},
        {"no Identity", "<Game><Other Name=\"38985CA0.CODMW2019PCMSGame\"/></Game>", "", "",
         "seçilen Xbox kurulumu bu oyuna ait değil"},
        {"nested Identity does not count",
         "<Game><X><Identity Name=\"38985CA0.CODMW2019PCMSGame\"/></X></Game>", "", "",
         "seçilen Xbox kurulumu bu oyuna ait değil"},
        {"not well-formed", "<Game><Identity Name=\"38985CA0.CODMW2019PCMSGame\"></Game>", "", "",
         "Xbox oyun yapılandırması okunamadı: xml: "},
        {"other root", "<game><Identity Name=\"38985CA0.CODMW2019PCMSGame\"/></game>", "", "",
         "Xbox oyun yapılandırması okunamadı: xml: "},
        {"document type declaration",
         "<!DOCTYPE Game [<!ENTITY a \"b\">]><Game><Identity Name=\"38985CA0.CODMW2019PCMSGame\"/>"
         "</Game>",
         "", "", "Xbox oyun yapılandırması okunamadı: xml: "},
        {"empty file", "", "", "", "Xbox oyun yapılandırması okunamadı: xml: "},
        // A file cut short inside the root's content.
        {"ends in text", "<Game><Identity Name=\"38985CA0.CODMW2019PCMSGame\"/>x", "", "",
         "Xbox oyun yapılandırması okunamadı: xml: "},
        {"ends in CDATA", "<Game><Identity Name=\"38985CA0.CODMW2019PCMSGame\"/><![CDATA[x", "", "",
         "Xbox oyun yapılandırması okunamadı: xml: "},
        // UTF-16 (decoded here) with a start tag of some thousands of characters.
        {"UTF-16 with a long start tag",
         utf16Le("<?xml version=\"1.0\" encoding=\"utf-16\"?><Game Pad=\"" +
                 std::string(20000, 'x') + "\"><Identity Name=\"38985CA0.CODMW2019PCMSGame\"/>" +
                 "</Game>"),
         "", xbox, ""},
        {"UTF-16 with an unpaired surrogate",
         utf16Le("<Game><Identity Name=\"38985CA0.CODMW2019PCMSGame\"/>") +
             std::string("\x00\xD8", 2) + utf16Le("</Game>").substr(2),
         "", "", "Xbox oyun yapılandırması okunamadı: xml: "},
        {"a namespace declared twice in a start tag",
         "<Game xmlns:p=\"urn:p\" xmlns:p=\"urn:p\"><Identity Name=\"38985CA0.CODMW2019PCMSGame\"/>"
         "</Game>",
         "", "", "Xbox oyun yapılandırması okunamadı: xml: "},
        {"prefixed Identity and Name count by their local names",
         "<g:Game xmlns:g=\"urn:g\"><g:Identity Name=\"38985CA0.CODMW2019PCMSGame\" "
         "g:Version=\"9\" Version=\"1.2.3.0\"/></g:Game>",
         "1.2.3.0", xbox, ""},
        {"NUL after a byte order mark", std::string("\xEF\xBB\xBF\0<Game/>", 11), "", "",
         "Xbox oyun yapılandırması okunamadı: xml: "},
        {"control character in a value",
         "<Game><Identity Name=\"38985CA0.CODMW2019PCMSGame\x0F\"/></Game>", "", "",
         "Xbox oyun yapılandırması okunamadı: xml: "},
        {"over 256 KiB", "<Game><!-- " + std::string(800000, 'a') + " --></Game>", "", "",
         "Xbox oyun yapılandırması okunamadı: xml: belge çok büyük"},
        {"the start of a declaration alone", "\xEF\xBB\xBF<?xm", "", "",
         "Xbox oyun yapılandırması okunamadı: xml: belge iyi biçimli değil"},
        {"a declaration alone", "<?xml version=\"1.1\"?>", "", "",
         "Xbox oyun yapılandırması okunamadı: xml: kök öğe yok"},
        {"no configuration: no store", std::nullopt, "", "", ""},
        {"no configuration, Xbox required", std::nullopt, "1.2.3.0", "",
         "bu sürüm Xbox PC / Game Pass kurulumu gerektirir"},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so that no configuration is left over for the cases that
        // must have none.
        test::TempDir dir;
        dir.write("Game/ModernWarfare.exe", "MZ");
        // An empty text still makes a file, which is a read error; only nullopt leaves the file
        // out, which means no Xbox install.
        if (c.config)
            dir.write("Game/MicrosoftGame.config", *c.config);
        GameManifest profile = mw19Profile();
        profile.xboxPackageVersion = c.packageVersion;
        Result<std::string> target = gamePlatformLaunchTarget(profile, dir.str("Game"));
        if (c.error.empty()) {
            ASSERT_TRUE(target) << c.name << ": " << target.error().text();
            EXPECT_EQ(*target, c.target) << c.name;
        } else {
            ASSERT_FALSE(target) << c.name;
            // Only the start is compared, so a case may stop at "xml: " and leave the parser's own
            // wording free.
            EXPECT_TRUE(target.error().text().starts_with(c.error))
                << c.name << ": " << target.error().text();
        }
    }
}

TEST(LaunchTest, CommandFailures) {
    struct Case {
        std::string name;
        std::string folder;  // relative to the temp folder; "<blank>" for a blank text
        std::string launchScript;
        std::string launchExecutable;
        std::string error;  // start of the error text
    };
    // A script that does not exist is passed over: with missing.cmd and Missing.exe the error
    // names the executable. A script path that leaves the root, is a folder or cannot be queried
    // ends the launch instead; "<" is not allowed in Windows file names, so that query fails
    // differently from a missing file.
    const Case cases[] = {
        {"blank folder", "<blank>", "", "ModernWarfare.exe", "oyun konumu boş"},
        {"script outside the root", "game", "..\\start.cmd", "ModernWarfare.exe",
         "geçersiz başlatıcı yolu"},
        {"script with a drive", "game", "C:\\start.cmd", "ModernWarfare.exe",
         "geçersiz başlatıcı yolu"},
        {"script is a folder", "game", "scripts", "ModernWarfare.exe",
         "başlatıcı bir dosya olmalı: scripts"},
        {"script status unreadable", "game", "start<1>.cmd", "ModernWarfare.exe",
         "başlatıcı kontrol edilemedi: "},
        {"executable empty", "game", "", "", "oyun başlatıcısı bulunamadı"},
        {"executable a device name", "game", "", "NUL", "oyun başlatıcısı bulunamadı"},
        {"executable missing, script missing too", "game", "missing.cmd", "Missing.exe",
         "oyun başlatıcısı bulunamadı (Missing.exe): "},
        {"executable is a folder", "game", "", "scripts",
         "oyun başlatıcısı bir dosya olmalı: scripts"},
        {"game folder missing", "nowhere", "", "ModernWarfare.exe",
         "oyun başlatıcısı bulunamadı (ModernWarfare.exe): "},
    };
    test::TempDir dir;
    dir.write("game/ModernWarfare.exe", "MZ");
    // Written only to make "scripts" a folder, which two cases then give as script and as
    // executable.
    dir.write("game/scripts/x.cmd", "");
    for (const Case& c : cases) {
        GameManifest profile = mw19Profile();
        profile.launchScript = c.launchScript;
        profile.launchExecutable = c.launchExecutable;
        // The blank text is passed as it is; dir.str() would put the temp folder in front and it
        // would no longer be blank.
        const std::string folder = c.folder == "<blank>" ? " \t " : dir.str(c.folder);
        RecordingStarter starter;
        const Status status = LaunchGameExecutable(profile, folder, starter);
        ASSERT_FALSE(status) << c.name;
        EXPECT_TRUE(status.error().text().starts_with(c.error))
            << c.name << ": " << status.error().text();
        // A refused launch must have no effect at all, neither a process nor an opened address.
        EXPECT_TRUE(starter.started.empty() && starter.opened.empty()) << c.name;
    }
}

TEST(LaunchTest, StoreOpenFailureIsWrapped) {
    test::TempDir dir;
    dir.write("Game/ModernWarfare.exe", "MZ");
    dir.write("Game/MicrosoftGame.config", config("38985CA0.CODMW2019PCMSGame", "1.0"));
    RecordingStarter starter;
    // open() now returns ERROR_FILE_NOT_FOUND, which has to pass through the wrapping message and
    // still satisfy isNotExist below.
    starter.failOpen = true;
    const Status status = LaunchGameExecutable(mw19Profile(), dir.str("Game"), starter);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().text(),
              "oyun mağaza uygulaması üzerinden başlatılamadı: ShellExecute: no handler");
    EXPECT_TRUE(isNotExist(status.error()));
}

TEST(LaunchTest, OpenExternalURLRefusesNul) {
    using namespace std::string_literals;
    // The s suffix keeps the full length, so the NUL and "calc.exe" reach the function. As a plain
    // literal the text would end at the NUL and be an ordinary address.
    const Status status = openExternalURL("https://dorvex.example/\0calc.exe"s);
    ASSERT_FALSE(status);
}

}  // namespace
}  // namespace dx
