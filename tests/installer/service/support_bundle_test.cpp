// The support bundle through the service, as the page asks for it, on real game folders: after an
// install and after a failed one, read back by Python's zipfile and by unzip; and an installer log
// that cannot be written, which changes nothing for install and removal.
#include "installer/service/support_bundle.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/sha256.h"
#include "installer/platform/installer_log.h"
#include "installer/service/appservice.h"
#include "tests/installer/engine/engine_fixture.h"
#include "tests/installer/platform/scoped_environment.h"
#include "tests/installer/service/read_zip.h"
#include "tests/support/file_holder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wine_unix.h"

namespace dx {
namespace {

std::string digestOf(std::string_view bytes) {
    return sha256Hex(*sha256(bytes));
}

// A shell without a window: choosing a folder fails and events are dropped, so install, removal
// and bundling have to work without any of them.
class NoShell : public Shell {
  public:
    bool hasApplication() const override { return false; }
    Result<std::string> chooseFolder(const std::string&) override { return fail(Error("-")); }
    void emit(std::string_view, const Json&) override {}
    void minimize() override {}
    void close() override {}
};

// A service as the program builds it, its bundles going to `out`.
AppService serviceWritingTo(const std::string& out) {
    // The engines stay the real ones, so installs change real files; only the system facts and the
    // destination are replaced, to make the summary and the path predictable.
    AppEngines engines = systemEngines();
    engines.supportFacts = [] { return SupportFacts{"10.0.22631", "120.0.2210.91", "150%"}; };
    // Copies out, because the service keeps this lambda after the function and its parameter are
    // gone.
    engines.supportBundleFolder = [out](bool& isDesktop) -> Result<std::string> {
        isDesktop = true;
        return out;
    };
    return AppService(test::builtBundle(), std::make_shared<NoShell>(), engines);
}

TEST(SupportBundleTest, AfterAnInstallAndAfterAFailedOne) {
    if (!test::underWine())
        GTEST_SKIP() << "reads the bundle with the Unix side's Python";
    const struct {
        const char* name;
        bool failSecondInstall;
        // Entries that differ from case to case; loader.log is in both and is added before the
        // comparison. The failed second install also leaves a pending record.
        std::vector<std::string> files;
        std::vector<std::string> summary;  // lines ozet.txt must hold
        // The four backslashes in the source are two in the log, which escapes them inside quoted
        // values. The profile folder must already be replaced by %USERPROFILE%.
        std::string logLine;               // a text installer.log must hold
    } cases[] = {
        {"installed",
         false,
         {"installer.log", ".dx-install.json", "ozet.txt"},
         {"durum: Installed", "bizim yükleyicimiz: evet, bu yama (v1.0.10)",
          "  yedek (.dx-backup): sha256 " + digestOf(test::originalVideoLibrary()),
          "  ModernWarfare.exe: sha256 " + digestOf(test::supportedGameBytes())},
         "event=install_done folder=\"%USERPROFILE%\\\\Oyunlar\\\\MW19\""},
        {"second install failed: the game holds its video library",
         true,
         {"installer.log", ".dx-install.json", ".dx-install.pending.json", "ozet.txt"},
         {"durum: Corrupt", "  ModernWarfare.exe: sha256 " + digestOf(test::supportedGameBytes())},
         "event=install_failed root=\"%USERPROFILE%\\\\Oyunlar\\\\MW19\" error="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, so the first case's install and logs cannot show up in the
        // second.
        test::TempDir dir;
        // The player's profile folder holds the game and the logs, so that redaction has work.
        const test::ScopedEnvironment profile("USERPROFILE", dir.str());
        const test::ScopedEnvironment local("LOCALAPPDATA", dir.str("AppData\\Local"));
        const std::string root = dir.str("Oyunlar\\MW19");
        test::placeGame(test::fromUtf8(root));
        // Holds the profile folder's real path, so that the copy in the bundle shows whether the
        // replacement was made.
        dir.write("AppData/Local/Dorvex/MW19/loader.log", "loader line " + dir.str() + "\r\n");
        std::filesystem::create_directories(dir.path() / "out");
        AppService service = serviceWritingTo(dir.str("out"));

        ASSERT_TRUE(service.Install(root));
        if (c.failSecondInstall) {
            // Keeps the game's library open so that the second install cannot replace it. The
            // holder ends with this block, so the file is free again when the bundle is made.
            test::FileHolder game(root + "\\bink2w64.dll");
            ASSERT_FALSE(service.Install(root));
        }
        Result<SupportBundleResult> bundle = service.CreateSupportBundle(root);
        ASSERT_TRUE(bundle) << bundle.error().text();
        EXPECT_TRUE(bundle->fileName.starts_with("Dorvex-MW19-destek-")) << bundle->fileName;
        EXPECT_EQ(bundle->path, dir.str("out\\" + bundle->fileName));

        const nlohmann::json zip = test::readZip(dir, bundle->path);
        ASSERT_FALSE(zip.contains("failure")) << zip.dump();
        EXPECT_TRUE(zip["badCrc"].is_null()) << zip["badCrc"];
        EXPECT_EQ(zip["unzip"], 0);
        EXPECT_EQ(zip["utf8"], true);
        const nlohmann::json& entries = zip["entries"];
        std::vector<std::string> names;
        for (const auto& [name, content] : entries.items())
            names.push_back(name);
        // The JSON object hands out its keys in sorted order, so the expected names are sorted as
        // well. The exact comparison also catches files that should not be in the bundle.
        std::vector<std::string> expected = c.files;
        expected.push_back("loader.log");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
        // A missing entry reads as empty text, so the searches below fail with a message instead
        // of throwing.
        const std::string summary = entries.value("ozet.txt", "");
        EXPECT_NE(summary.find("Yama sürümü: v1.0.10"), std::string::npos) << summary;
        EXPECT_NE(summary.find("Oyun klasörü: %USERPROFILE%\\Oyunlar\\MW19"), std::string::npos);
        EXPECT_NE(summary.find("Windows sürümü: 10.0.22631"), std::string::npos);
        EXPECT_NE(summary.find("Ekran ölçeği: 150%"), std::string::npos);
        for (const std::string& line : c.summary)
            EXPECT_NE(summary.find(line), std::string::npos) << line << "\n" << summary;
        EXPECT_NE(entries.value("installer.log", "").find(c.logLine), std::string::npos)
            << entries.value("installer.log", "");
        // Compared whole, so apart from the replaced folder the log must be unchanged, down to its
        // CR LF line end.
        EXPECT_EQ(entries.value("loader.log", ""), "loader line %USERPROFILE%\r\n");

        // No file of the bundle names the profile folder, in any letter case or escaped form.
        std::string profileLower = dir.str();
        for (char& ch : profileLower)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // The temporary folder's own name has no separators, so it is found even where a path is
        // written with doubled backslashes and the search for the full path would miss it.
        const std::string baseName = test::utf8(dir.path().filename());
        for (const auto& [name, content] : entries.items()) {
            std::string lower = content.get<std::string>();
            // The cast to unsigned char is needed because tolower is undefined for negative
            // values, which bytes of non-ASCII UTF-8 text have where char is signed.
            for (char& ch : lower)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            EXPECT_EQ(lower.find(profileLower), std::string::npos) << name;
            EXPECT_EQ(content.get<std::string>().find(baseName), std::string::npos) << name;
        }
    }
}

TEST(SupportBundleTest, ALogFolderThatCannotBeWrittenLeavesInstallAndRemovalWorking) {
    test::TempDir dir;
    // A file where the log's product folder would be.
    dir.write("Local/Dorvex", "not a folder");
    // Dorvex is a file under this folder, so no log folder can be created beneath it and each
    // attempt to write the log fails.
    const test::ScopedEnvironment local("LOCALAPPDATA", dir.str("Local"));
    test::placeGame(dir.path() / "game");
    AppService service = serviceWritingTo(dir.str());
    Result<std::vector<std::string>> installed = service.Install(dir.str("game"));
    ASSERT_TRUE(installed) << installed.error().text();
    EXPECT_EQ(service.CheckStatus(dir.str("game"))->status, "Installed");
    Result<std::vector<std::string>> removed = service.Uninstall(dir.str("game"));
    ASSERT_TRUE(removed) << removed.error().text();
    EXPECT_EQ(service.CheckStatus(dir.str("game"))->status, "NotInstalled");
    // The log code must not delete or replace what stands in its way.
    EXPECT_EQ(dir.read("Local/Dorvex"), "not a folder");
    // The bundle is still written, without the logs.
    Result<SupportBundleResult> bundle = service.CreateSupportBundle(dir.str("game"));
    ASSERT_TRUE(bundle) << bundle.error().text();
}

TEST(SupportBundleTest, AFolderThatCannotTakeTheBundleGivesTheTurkishText) {
    test::TempDir dir;
    // The folder is never created, so writing the bundle has to fail.
    AppService service = serviceWritingTo(dir.str("missing\\folder"));
    Result<SupportBundleResult> bundle = service.CreateSupportBundle("");
    ASSERT_FALSE(bundle);
    // The page shows this text to the player, so the whole sentence is compared and not just the
    // fact of a failure.
    EXPECT_EQ(bundle.error().text(),
              "Destek paketi kaydedilemedi. Masaüstüne yazılabildiğini ve diskte yer olduğunu "
              "kontrol edip yeniden deneyin.");
    // No bundle was written by this service, so there is none to show.
    EXPECT_FALSE(service.ShowSupportBundle());
}

}  // namespace
}  // namespace dx
