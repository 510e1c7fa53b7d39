/*
 * Drives AppService with a recording shell in place of the window and with lambdas in place of the
 * engines that install, launch and open addresses. The service takes its profiles from the bundle
 * when it is built; if that fails, its calls report the load error. Otherwise a call goes through
 * the service to an engine or the shell, and the tests check both what arrived there and what came
 * back, including the Turkish text shown to the user. The install test enters the service from two
 * threads, and the error test provokes real Windows errors on files in a temporary folder.
 */
#include "installer/service/appservice.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <regex>
#include <thread>

#include "common/utf.h"
#include "installer/platform/winerror.h"
#include "installer/service/startup.h"
#include "tests/support/file_holder.h"
#include "tests/support/temp_dir.h"

namespace dx {
namespace {

using Files = std::map<std::string, std::string, std::less<>>;

// The window host as the service sees it, recording what it is asked to do.
class RecordingShell : public Shell {
  public:
    // Read from a plain field, so a test can take the window away halfway through and see how the
    // same service behaves without it.
    bool hasApplication() const override { return application; }
    Result<std::string> chooseFolder(const std::string& title) override {
        titles.push_back(title);
        return chooserAnswer;
    }
    void emit(std::string_view event, const Json& data) override {
        // Progress arrives from the threads that run the installs, so the list is guarded. The
        // test reads it without the lock, which is sound only because it joins those threads
        // first.
        const std::lock_guard<std::mutex> hold(mutex);
        events.emplace_back(std::string(event), data);
    }
    void minimize() override { ++minimized; }
    void close() override { ++closed; }

    bool application = true;
    // Returned as it is from each chooseFolder call: an empty success until a test sets a path or
    // an error.
    Result<std::string> chooserAnswer = std::string();
    std::vector<std::string> titles;
    std::mutex mutex;
    std::vector<std::pair<std::string, Json>> events;
    int minimized = 0;
    int closed = 0;
};

// Has no xboxPackageVersion, so it is a single store profile and the service starts without a
// steam.json beside it.
constexpr const char* kProfile =
    R"({"id": "steam-2000950", "title": "Call of Duty: Modern Warfare", "version": "v1.0.10"})";

std::shared_ptr<const Bundle> bundle(Files files) {
    return std::make_shared<MemoryBundle>(std::move(files));
}

// Takes each profile down two paths. startService must return null and write the reason to the
// given stream; an AppService built directly must still exist but refuse its calls.
TEST(AppServiceTest, ProfilesThatStopTheStart) {
    const std::string xbox =
        R"({"id": "steam-2000950", "version": "v1", "xboxPackageVersion": "1.0", "steamBuildId":
        "22824864", "steamAppId": 2000950, "xboxAppUserModelId": "Pkg_x!Ship"})";
    // Agrees with the profile above on id, version and app id; only the build id differs, 22824865
    // against 22824864.
    const std::string steamOtherBuild =
        R"({"id": "steam-2000950", "version": "v1", "steamBuildId": "22824865",
        "steamAppId": 2000950, "supportedExeSha256": ["ab"]})";
    const struct {
        const char* name;
        Files files;
        const char* error;  // null when the service starts
    } cases[] = {
        {"one profile", {{"games/mw19/game.json", kProfile}}, nullptr},
        {"no profile", {}, "gömülü dosya bulunamadı: games/mw19/game.json"},
        {"bad distribution",
         {{"games/mw19/game.json", R"({"distribution": "Official"})"}},
         "geçersiz dağıtım türü: \"Official\" (official veya pirated olmalı)"},
        {"not JSON", {{"games/mw19/game.json", "{"}}, "json: "},
        {"dual store without steam.json",
         {{"games/mw19/game.json", xbox}},
         "gömülü dosya bulunamadı: games/mw19/steam.json"},
        {"dual store differing in the Steam build only",
         {{"games/mw19/game.json", xbox}, {"games/mw19/steam.json", steamOtherBuild}},
         "Steam ve Xbox paket bilgileri eşleşmiyor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string errPath = dir.str("stderr.txt");
        // Takes the place of stderr for the service. Binary mode keeps the line end a bare "\n",
        // which the pattern below expects.
        std::FILE* err = _wfopen(toWide(errPath).c_str(), L"wb");
        ASSERT_NE(err, nullptr);
        auto service = startService(bundle(c.files), nullptr, AppEngines{}, err);
        // Closing flushes the buffered text, so it has to come before the file is read back.
        std::fclose(err);
        const std::string written = dir.read("stderr.txt");
        if (c.error == nullptr) {
            ASSERT_NE(service, nullptr);
            EXPECT_EQ(written, "");
            EXPECT_FALSE(service->loadError());
            // The rest of the loop is for profiles that must not load.
            continue;
        }
        EXPECT_EQ(service, nullptr);
        // One line: local date and time, then the error's text.
        const std::regex line(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d (.*)\n)");
        // The match keeps iterators into the text it was run on, so that text must be a named
        // string that outlives it.
        std::smatch match;
        // regex_match has to cover the whole text and "." does not match a line end, so a second
        // line of output would fail here.
        ASSERT_TRUE(std::regex_match(written, match, line)) << written;
        EXPECT_TRUE(match[1].str().starts_with(c.error)) << match[1].str();

        // The service's guards report the same error.
        AppService guarded(bundle(c.files), std::make_shared<RecordingShell>(), AppEngines{});
        // The engines are empty, so an error that begins with the load error shows that the guard
        // answered first.
        Result<std::string> detect = guarded.DetectGame();
        ASSERT_FALSE(detect);
        EXPECT_TRUE(detect.error().text().starts_with(c.error));
        EXPECT_FALSE(guarded.BrowseFolder());
        EXPECT_FALSE(guarded.Install("C:\\Games\\MW"));
        Result<std::optional<PatchUpdate>> update = guarded.CheckPatchUpdate({});
        ASSERT_FALSE(update);
        EXPECT_TRUE(update.error().text().starts_with(c.error));
    }
}

// The engine records the addresses it is given, so each case checks the returned status and also
// whether anything was opened.
TEST(AppServiceTest, OpenURL) {
    std::vector<std::string> opened;
    AppEngines engines;
    engines.openExternal = [&](std::string_view address) {
        opened.emplace_back(address);
        return Status{};
    };
    AppService service(bundle({{"games/mw19/game.json", kProfile}}), nullptr, engines);
    const struct {
        const char* address;
        const char* opens;  // null when refused
    } cases[] = {
        {"HTTPS://dorvex.example/call-of-duty?x=1#y", "https://dorvex.example/call-of-duty?x=1#y"},
        {"http://127.0.0.1:8080/yama", "http://127.0.0.1:8080/yama"},
        {"https://kullanıcı@dorvex.example", "https://kullanıcı@dorvex.example"},
        {"ftp://dorvex.example/yama", nullptr},
        {"https:///yama", nullptr},
        {"https://", nullptr},
        {"https://:443/x", nullptr},
        {"mailto:destek@dorvex.example", nullptr},
        {"dorvex.example/yama", nullptr},
        {"javascript:alert(1)", nullptr},
        {"https://dorvex example/", nullptr},
        {"https://dorvex.example:80x/", nullptr},
        {"https://dorvex.example/\n", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // The list is shared by all cases and must start empty for the check that a refused
        // address opened nothing.
        opened.clear();
        Status status = service.OpenURL(c.address);
        if (c.opens == nullptr) {
            ASSERT_FALSE(status);
            EXPECT_EQ(status.error().text(), "geçersiz web adresi");
            EXPECT_TRUE(opened.empty());
        } else {
            EXPECT_TRUE(status) << status.error().text();
            EXPECT_EQ(opened, std::vector<std::string>{c.opens});
        }
    }
}

// A real sharing violation, a real access denied, and errors of no special class.
TEST(AppServiceTest, InstallerErrorTexts) {
    test::TempDir dir;
    dir.write("held.dll", "x");
    dir.write("folder/inner.dll", "x");
    // Returns an Error on both paths. If the open succeeds, the result is "opened" without a
    // cause, which the checks of the system codes below then reject.
    const auto openForWriting = [](const std::string& path) -> Error {
        HANDLE file =
            CreateFileW(toWide(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return errorf("dosya yazılamadı: %w", lastSystemError("open", path));
        CloseHandle(file);
        return Error("opened");
    };
    // The file has to be held before it is opened below; that open then fails with the sharing
    // violation.
    test::FileHolder holder(dir.str("held.dll"));
    ASSERT_TRUE(holder.holding());
    const Error sharing = openForWriting(dir.str("held.dll"));
    holder.release();
    // A folder opened as a file for writing: access denied, on Windows and under Wine.
    const Error denied = openForWriting(dir.str("folder"));
    // Confirms that Windows gave the two codes this test relies on, so a wrong text further down
    // points to the mapping. An error without a cause counts as code 0 and fails here.
    ASSERT_EQ(denied.cause() ? denied.cause()->systemCode() : 0, uint32_t{ERROR_ACCESS_DENIED})
        << denied.text();
    ASSERT_EQ(sharing.cause() ? sharing.cause()->systemCode() : 0,
              uint32_t{ERROR_SHARING_VIOLATION})
        << sharing.text();

    const std::string fallback =
        "Kurulum tamamlanamadı. Oyun konumunu kontrol edip yeniden deneyin.";
    const std::string inUse =
        "Oyun veya mağaza uygulaması dosyaları kullanıyor. Uygulamaları kapatıp yeniden deneyin.";
    // Codes 33, 112 and 2 are ERROR_LOCK_VIOLATION, ERROR_DISK_FULL and ERROR_FILE_NOT_FOUND. The
    // class is found through the %w wrapping, and a patch failure goes before it: its own text is
    // shown although the cause inside is a sharing violation. A system error without a special
    // text, such as 2, gets the caller's fallback.
    const struct {
        const char* name;
        Error error;
        std::string shown;
    } cases[] = {
        {"sharing violation", sharing, inUse},
        {"lock violation", errorf("a: %w", Error::system(33, "lock")), inUse},
        {"access denied", denied,
         "Oyun klasörüne erişim sağlanamadı. Klasör izinlerini kontrol edin."},
        {"disk full", errorf("yazma: %w", Error::system(112, "write")),
         "Diskte yeterli boş alan yok. Yer açıp yeniden deneyin."},
        {"patch failure before the class",
         errorf("kurulum: %w", Error::patchFailure("Yedek yok.", sharing)), "Yedek yok."},
        {"plain", Error("desteklenmeyen oyun sürümü"), fallback},
        {"missing file", Error::system(2, "open"), fallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Error> shown = installerError(c.error, fallback);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->text(), c.shown) << c.error.text();
    }
    // No error in means no error out, so the fallback text does not appear after a success.
    EXPECT_FALSE(installerError(std::nullopt, fallback));
}

// Two installs start at the same time from two threads and a third follows alone and fails. The
// engine counts how many calls are inside it at once.
TEST(AppServiceTest, InstallsAreSerialisedAndReportProgress) {
    auto shell = std::make_shared<RecordingShell>();
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    std::atomic<int> calls{0};
    AppEngines engines;
    engines.install = [&](const GameManifest& profile, const std::string& folder,
                          bool backupOriginals, bool writeRecord,
                          const ProgressCallback& progress) -> Status {
        // Counts this call among those now inside the engine; the highest count seen is kept and
        // must end at 1.
        const int now = ++running;
        most = std::max(most.load(), now);
        EXPECT_EQ(profile.id, "steam-2000950");
        EXPECT_EQ(folder, "C:\\Games\\MW");
        EXPECT_TRUE(backupOriginals);
        EXPECT_TRUE(writeRecord);
        progress(0, 8, "Başlıyor…");
        // Keeps the first install open long enough for the other thread to reach the service.
        // Without the pause the two could run one after the other by chance, and the test would
        // pass with no lock at all.
        Sleep(150);
        progress(8, 8, "Bitti");
        --running;
        // The first two installs succeed and the third fails with code 32, a sharing violation,
        // which the service must turn into the "in use" text.
        return ++calls == 3 ? fail(errorf("yazma: %w", Error::system(32, "open"))) : Status{};
    };
    AppService service(bundle({{"games/mw19/game.json", kProfile}}), shell, engines);

    Result<std::vector<std::string>> first, second;
    // Install takes no options, yet the engine expects backupOriginals and writeRecord to be true,
    // so those are its defaults.
    std::thread a([&] { first = service.Install("C:\\Games\\MW"); });
    std::thread b([&] { second = service.InstallWithOptions("C:\\Games\\MW", true, false, true); });
    a.join();
    b.join();
    // The results, the counters and the events are read only after both threads are joined.
    EXPECT_EQ(most.load(), 1);
    ASSERT_TRUE(first) << first.error().text();
    ASSERT_TRUE(second) << second.error().text();
    EXPECT_TRUE(first->empty());
    // Two installs with two progress reports each.
    ASSERT_EQ(shell->events.size(), 4u);
    EXPECT_EQ(shell->events[0].first, "patch:progress");
    // Comparing the dumped text also pins the order of the keys, which a comparison of Json values
    // need not do.
    EXPECT_EQ(shell->events[0].second.dump(), R"({"completed":0,"total":8,"message":"Başlıyor…"})");

    Result<std::vector<std::string>> third = service.Install("C:\\Games\\MW");
    ASSERT_FALSE(third);
    EXPECT_EQ(third.error().text(),
              "Oyun veya mağaza uygulaması dosyaları kullanıyor. Uygulamaları kapatıp yeniden "
              "deneyin.");

    // Without the application no event is sent.
    shell->application = false;
    service.emitPatchProgress(1, 2, "x");
    // Six is the four events from before and the two that the third install sent before it failed;
    // the call above added none.
    EXPECT_EQ(shell->events.size(), 6u);

    // Engines this program does not carry fail with the method's fallback.
    Result<std::vector<std::string>> removed = service.Uninstall("C:\\Games\\MW");
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().text(),
              "Yama kaldırılamadı. Oyun konumunu kontrol edip yeniden deneyin.");
}

TEST(AppServiceTest, BrowseFolderAndWindowRequests) {
    auto shell = std::make_shared<RecordingShell>();
    AppEngines engines;
    // Finds a game folder below any path that ends in "Oyunlar". An empty string means that no
    // better folder was found.
    engines.candidateGameDir = [](const GameManifest&, std::string_view folder) -> std::string {
        return folder.ends_with("Oyunlar") ? std::string(folder) + "\\Call of Duty Modern Warfare"
                                           : std::string();
    };
    AppService service(bundle({{"games/mw19/game.json", kProfile}}), shell, engines);

    // Closing the chooser is not a failure for the user: this error becomes a success with an
    // empty path. The error further down has the same form and differs only in its text, yet it
    // must stay an error.
    shell->chooserAnswer = fail(Error("folder chooser: cancelled by user"));
    Result<std::string> cancelled = service.BrowseFolder();
    ASSERT_TRUE(cancelled) << cancelled.error().text();
    EXPECT_EQ(*cancelled, "");
    // The title is the profile's title followed by a fixed text.
    EXPECT_EQ(shell->titles.at(0), "Call of Duty: Modern Warfare ana klasörünü seçin");

    shell->chooserAnswer = fail(Error("folder chooser: Show failed"));
    EXPECT_FALSE(service.BrowseFolder());

    shell->chooserAnswer = std::string("  D:\\Oyunlar \t");
    // The blanks must go before the engine is asked. With them, the path would not end in
    // "Oyunlar" and the subfolder would not be found.
    EXPECT_EQ(service.BrowseFolder().value_or("?"), "D:\\Oyunlar\\Call of Duty Modern Warfare");
    shell->chooserAnswer = std::string(" D:\\Başka Klasör ");
    // The engine has no candidate here, so the chosen folder itself comes back, trimmed but with
    // its inner space kept.
    EXPECT_EQ(service.BrowseFolder().value_or("?"), "D:\\Başka Klasör");

    service.MinimizeApp();
    service.CloseApp();
    EXPECT_EQ(shell->minimized, 1);
    EXPECT_EQ(shell->closed, 1);
    shell->application = false;
    Result<std::string> noWindow = service.BrowseFolder();
    ASSERT_FALSE(noWindow);
    EXPECT_EQ(noWindow.error().text(), "uygulama penceresi bulunamadı");
    service.MinimizeApp();
    service.CloseApp();
    // The counts stay at 1: without the application both requests are dropped and do not reach the
    // shell.
    EXPECT_EQ(shell->minimized, 1);
    EXPECT_EQ(shell->closed, 1);
}

// With two profiles loaded, the service picks one from the launch target that the engine reports
// for the folder. The target variable plays the part of what is installed there and is changed
// between calls.
TEST(AppServiceTest, DualStoreProfileChoice) {
    const std::string xbox =
        R"({"id": "steam-2000950", "version": "v1", "xboxPackageVersion": "1.0", "steamBuildId":
        "22824864", "steamAppId": 2000950, "xboxAppUserModelId": "Pkg_x!Ship"})";
    // Agrees with the Xbox profile on what the two must share. The title is not among those
    // fields, so the service still loads.
    const std::string steam =
        R"({"id": "steam-2000950", "version": "v1", "steamBuildId": "22824864", "title": "steam",
        "steamAppId": 2000950, "supportedExeSha256": ["ab"]})";
    std::string target;
    AppEngines engines;
    engines.candidateGameDir = [](const GameManifest&, std::string_view) { return std::string(); };
    engines.launchTarget = [&](const GameManifest& profile,
                               std::string_view) -> Result<std::string> {
        // The engine is asked with the Steam profile each time, also when the answer turns out to
        // be the Xbox install.
        EXPECT_EQ(profile.xboxPackageVersion, "");
        return target;
    };
    AppService service(bundle({{"games/mw19/game.json", xbox}, {"games/mw19/steam.json", steam}}),
                       nullptr, engines);
    ASSERT_FALSE(service.loadError()) << service.loadError()->text();

    std::string folder = "?";
    // A path that is not absolute is refused with a text of its own, unlike the one for a folder
    // where no install is found.
    Result<ProfileChoice> relative = service.profileForRoot("Games\\MW", &folder);
    ASSERT_FALSE(relative);
    EXPECT_EQ(relative.error().text(), "Steam veya Xbox oyun klasörünü seçin");

    target = "shell:AppsFolder\\Pkg_x!Ship";
    Result<ProfileChoice> onXbox = service.profileForRoot("C:/XboxGames/MW/", &folder);
    ASSERT_TRUE(onXbox) << onXbox.error().text();
    EXPECT_EQ(onXbox->profile, service.manifest());
    // The folder comes back normalised: C:/XboxGames/MW/ has its slashes turned and the last one
    // dropped.
    EXPECT_EQ(onXbox->folder, "C:\\XboxGames\\MW");

    // The number at the end is the steamAppId of the profile, which selects the one from
    // steam.json.
    target = "steam://rungameid/2000950";
    Result<ProfileChoice> onSteam = service.profileForRoot("C:\\Steam\\MW", &folder);
    ASSERT_TRUE(onSteam);
    EXPECT_EQ(onSteam->profile, service.steam());

    target = "";
    Result<ProfileChoice> neither = service.profileForRoot("C:\\Kopya\\MW", &folder);
    ASSERT_FALSE(neither);
    EXPECT_EQ(neither.error().text(),
              "bu klasörde Modern Warfare II Steam veya Xbox kurulumu bulunamadı");
    // The folder is filled in even though the choice failed. The status report below shows the
    // same path as detectedPath.
    EXPECT_EQ(folder, "C:\\Kopya\\MW");
    Status launch = service.LaunchGame("C:\\Kopya\\MW");
    ASSERT_FALSE(launch);  // the profileForRoot error, unchanged
    EXPECT_EQ(launch.error().text(), neither.error().text());

    // The status check reports a failed choice instead of failing.
    const struct {
        const char* root;
        const char* note;
        const char* detectedPath;
    } reports[] = {
        {"Games\\MW", "Steam veya Xbox oyun klasörünü seçin", ""},
        {"C:\\Kopya\\MW\\", "bu klasörde Modern Warfare II Steam veya Xbox kurulumu bulunamadı",
         "C:\\Kopya\\MW"},
    };
    for (const auto& c : reports) {
        SCOPED_TRACE(c.root);
        // The call succeeds for both roots and carries the failure text in exeNote. The relative
        // root leaves detectedPath empty, while the absolute one is given without its last
        // backslash.
        Result<StatusReport> report = service.CheckStatus(c.root);
        ASSERT_TRUE(report);
        Json expected = {{"status", "NotInstalled"},      {"detail", ""},
                         {"exeSupported", false},         {"exeWarning", false},
                         {"exeStatus", "unsupported"},    {"exeNote", c.note},
                         {"detectedPath", c.detectedPath}};
        // Compares the whole object, so a field added to the report or left out of it fails here
        // too.
        EXPECT_EQ(toJson(*report), expected);
    }
}

}  // namespace
}  // namespace dx
