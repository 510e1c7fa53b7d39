// Install and removal on real game folders holding the stand-in game and a stand-in of the game's
// own video library: what lands where, the progress the page sees, what a refused install leaves
// (nothing but the lock file), earlier patch generations, and a write that another program blocks.
#include <gtest/gtest.h>

#include "common/sha256.h"
#include "installer/engine/install_state.h"
#include "installer/engine/patch_install.h"
#include "installer/engine/patch_removal.h"
#include "installer/engine/status_check.h"
#include "installer/service/appservice.h"
#include "tests/installer/engine/engine_fixture.h"
#include "tests/installer/platform/scoped_environment.h"
#include "tests/support/file_holder.h"
#include "tests/support/temp_dir.h"

namespace dx {
namespace {

using test::builtProfile;
using test::fileBytes;
using test::kMissing;

using Step = std::tuple<int, int, std::string>;

// Collects progress events in arrival order, so a test can compare the whole sequence at once. The
// callback captures this object's address, so a log has to outlive the call it is passed to and
// must not be moved or copied while that call runs.
struct ProgressLog {
    std::vector<Step> steps;
    ProgressCallback callback() {
        return [this](int done, int total, const std::string& message) {
            steps.emplace_back(done, total, message);
        };
    }
};

// A record that does not decode counts as a non-fatal failure and yields a default InstallState,
// so the caller's field checks still run without touching an empty result. The default name is the
// finished record; the blocked-write test passes the pending one.
InstallState recordOf(const test::TempDir& dir, const char* name = ".dx-install.json") {
    Result<InstallState> state = decodeInstallState(dir.read(name));
    EXPECT_TRUE(state) << name;
    return state ? *state : InstallState{};
}

constexpr const char* kSplash = "Dorvex-MW19-Splash.exe";

// Gives a digest as text, the form in which manifest files and install records hold their digests,
// so tests can build matching entries from plain strings.
std::string digestOf(std::string_view bytes) {
    return sha256Hex(*sha256(bytes));
}

// Takes one folder through install, reinstall and removal. The phases depend on each other: the
// reinstall is measured against the record and files of the first, and the removal has to undo
// both, so their order must stay.
TEST(PatchEngineTest, FirstInstallReinstallAndRemoval) {
    const GameManifest& profile = builtProfile();
    test::TempDir dir;
    test::placeGame(dir.path());

    ProgressLog first;
    const Status installed = installPatch(profile, dir.str(), true, false, true, first.callback());
    ASSERT_TRUE(installed) << installed.error().text();
    // Ten events for a total of 8, because the backup message repeats count 3 rather than
    // advancing it. Its place also fixes an order: the originals are backed up after the payloads
    // are verified and before the first "Yama kuruluyor…".
    const std::vector<Step> firstSteps = {
        {0, 8, "Oyun sürümü kontrol ediliyor…"},
        {1, 8, "Oyun sürümü doğrulandı"},
        {2, 8, "Yama paketi doğrulanıyor…"},
        {3, 8, "Yama paketi doğrulanıyor…"},
        {3, 8, "Özgün oyun dosyaları yedekleniyor…"},
        {4, 8, "Yama kuruluyor…"},
        {5, 8, "Kurulum doğrulanıyor…"},
        {6, 8, "Yama kuruluyor…"},
        {7, 8, "Kurulum doğrulanıyor…"},
        {8, 8, "Kurulum kaydı ve dosyalar hazır"},
    };
    EXPECT_EQ(first.steps, firstSteps);
    EXPECT_EQ(dir.read(".dx-backup/bink2w64.dll"), test::originalVideoLibrary());
    EXPECT_NE(dir.read("bink2w64.dll"), test::originalVideoLibrary());
    EXPECT_FALSE(dir.read(kSplash).empty());
    // The pending record is gone once an install completes. When a write is blocked it stays
    // behind, as the blocked-write test below shows.
    EXPECT_EQ(fileBytes(dir.path() / ".dx-install.pending.json"), kMissing);
    const InstallState record = recordOf(dir);
    EXPECT_EQ(record.installed, (std::vector<std::string>{"bink2w64.dll", kSplash}));
    // The library alone is listed because the plain game folder has no file at the splash target;
    // a file found there would be backed up and listed too.
    EXPECT_EQ(record.backups, (std::vector<std::string>{"bink2w64.dll"}));
    EXPECT_EQ(record.gameId, "steam-2000950");
    EXPECT_EQ(record.version, "v1.0.10");
    EXPECT_EQ(record.pilotExecutableSha256, profile.supportedExeSha256.at(0));
    // Relies on files[0] of the built profile being the entry for bink2w64.dll. The refusal test
    // reads the loader's bytes through the same index.
    EXPECT_EQ(record.hashes.at("bink2w64.dll"), profile.files[0].sha256);
    EXPECT_EQ(CheckStatus(profile, dir.str()).status, "Installed");

    // A second install takes the backup as the game's copy and rewrites no backup.
    test::FolderSnapshot before = test::snapshot(dir.path());
    // Kept as raw text so that the record written by the second install can be compared byte for
    // byte, not just field by field.
    const std::string recordBefore = dir.read(".dx-install.json");
    ProgressLog again;
    ASSERT_TRUE(installPatch(profile, dir.str(), true, false, true, again.callback()));
    std::vector<Step> againSteps = firstSteps;
    // Index 4 is the backup event, {3, 8, "Özgün oyun dosyaları yedekleniyor…"}. It is missing on
    // a reinstall because the backup already exists; the other nine events stay the same. A new
    // event placed earlier in firstSteps would shift this index.
    againSteps.erase(againSteps.begin() + 4);
    EXPECT_EQ(again.steps, againSteps);
    test::FolderSnapshot after = test::snapshot(dir.path());
    // The record differs in installedAt at most.
    Result<InstallState> rewritten = decodeInstallState(dir.read(".dx-install.json"));
    ASSERT_TRUE(rewritten);
    // With the old time put back, the encoding must equal the earlier text exactly, so a change in
    // any other encoded field, or in their order, shows up here.
    rewritten->installedAt = record.installedAt;
    EXPECT_EQ(encodeInstallState(*rewritten), recordBefore);
    // The record has just been compared apart from its time, and its raw bytes may differ by that
    // time, so it leaves both snapshots before the folders are compared.
    after.erase(".dx-install.json");
    before.erase(".dx-install.json");
    EXPECT_EQ(after, before);

    ProgressLog removal;
    ASSERT_TRUE(uninstallPatch(profile, dir.str(), removal.callback()));
    const std::vector<Step> removalSteps = {
        {0, 3, "Kurulum kaydı kontrol edildi"},
        {1, 3, "Yama kaldırılıyor ve özgün oyun dosyaları geri yükleniyor…"},
        {2, 3, "Yama kaldırılıyor ve özgün oyun dosyaları geri yükleniyor…"},
        {3, 3, "Yama dosyaları ve kurulum kaydı kaldırıldı"},
    };
    EXPECT_EQ(removal.steps, removalSteps);
    // Compares the whole folder rather than named files, so a leftover the test did not think of
    // fails it too.
    EXPECT_EQ(test::snapshot(dir.path()), test::gameOnlySnapshot());
    EXPECT_EQ(CheckStatus(profile, dir.str()).status, "NotInstalled");
}

// A payload source whose every payload has one byte changed.
class DamagedPayloads : public PayloadSource {
  public:
    explicit DamagedPayloads(std::shared_ptr<const PayloadSource> real) : real_(std::move(real)) {}
    // The returned span points into copies_, so it stays valid while this object lives and until
    // the same name is read again. Reading another name does not disturb it, since a std::map
    // keeps its elements in place. An error of the real source is passed on as it is.
    Result<std::span<const uint8_t>> read(std::string_view name) const override {
        Result<std::span<const uint8_t>> bytes = real_->read(name);
        if (!bytes)
            return bytes;
        auto& copy = copies_[std::string(name)];
        copy.assign(bytes->begin(), bytes->end());
        // Flipping one bit keeps the length the same, so a size check would not notice and the
        // content itself has to be verified. The at() call throws for an empty payload, which has
        // no byte to flip.
        copy.at(copy.size() / 2) ^= 0x01;
        return std::span<const uint8_t>(copy);
    }

  private:
    std::shared_ptr<const PayloadSource> real_;
    // Mutable because read() is const yet has to keep the changed bytes somewhere that outlasts
    // the call.
    mutable std::map<std::string, std::vector<uint8_t>> copies_;
};

TEST(PatchEngineTest, RefusedInstallsLeaveOnlyTheLockFile) {
    GameManifest damaged = builtProfile();
    // The wrapper takes the real source before the pointer is replaced. The manifest is a copy, so
    // builtProfile() keeps its undamaged payloads for the other cases.
    damaged.payloads = std::make_shared<DamagedPayloads>(damaged.payloads);
    // The lambda reports a failed read as an empty string because gtest's fatal assertions need a
    // function returning void. The ASSERT after it then stops the test before an empty loader can
    // turn the last case into a different one.
    const std::string loader = [] {
        Result<std::span<const uint8_t>> bytes =
            builtProfile().payloads->read(builtProfile().files[0].payload);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    }();
    ASSERT_FALSE(loader.empty());

    // Each case prepares a folder the engine has to refuse for a different reason: the game
    // itself, a payload, the record, or the originals. In the last one the live library and its
    // backup both hold the loader, so the game's own bytes exist nowhere. Taking either file as
    // the original would make a later removal "restore" the patch.
    const struct {
        const char* name;
        const GameManifest* profile;
        std::function<void(const test::TempDir&)> prepare;
        const char* error;     // the engine's text
        const char* userText;  // what installerError shows
    } cases[] = {
        {"unsupported game build", &builtProfile(),
         [](const test::TempDir& dir) {
             test::placeGame(dir.path(), test::unsupportedGameBytes());
         },
         "oyun konumu veya oyun sürümü desteklenmiyor",
         "Kurulum tamamlanamadı. Oyun konumunu kontrol edip yeniden deneyin."},
        {"damaged payload", &damaged, [](const test::TempDir& dir) { test::placeGame(dir.path()); },
         "kaynak paket dosyası bozuk: bink2w64.dll",
         "Yama paketi doğrulanamadı. Kurucuyu yeniden indirin."},
        {"record of another game", &builtProfile(),
         [](const test::TempDir& dir) {
             test::placeGame(dir.path());
             dir.write(".dx-install.json", R"({"gameId": "mw2", "installed": ["bink2w64.dll"]})");
         },
         "kurulum kaydı farklı bir oyuna ait",
         "Kurulum tamamlanamadı. Oyun konumunu kontrol edip yeniden deneyin."},
        {"backup holds the loader, no earlier copy", &builtProfile(),
         [&](const test::TempDir& dir) {
             test::placeGame(dir.path());
             dir.write("bink2w64.dll", loader);
             dir.write(".dx-backup/bink2w64.dll", loader);
             dir.write(".dx-install.json",
                       R"({"gameId": "steam-2000950", "installed": ["bink2w64.dll"],
                           "backups": ["bink2w64.dll"]})");
         },
         "yedeklenecek özgün dosya bulunamadı (bink2w64.dll)",
         "Yedeklenecek özgün oyun dosyaları bulunamadı. Mağaza uygulamasından oyun dosyalarını "
         "onarın."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        c.prepare(dir);
        // Taken after prepare(), so records and backups the case wrote itself also have to survive
        // the refusal unchanged.
        test::FolderSnapshot before = test::snapshot(dir.path());
        ProgressLog progress;
        const Status status =
            installPatch(*c.profile, dir.str(), true, true, true, progress.callback());
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().text(), c.error);
        // The second argument is the general text for errors without a text of their own. The
        // wrong build and the foreign record come out as that text, while the damaged payload and
        // the missing original get specific ones.
        EXPECT_EQ(installerError(status.error(),
                                 "Kurulum tamamlanamadı. Oyun konumunu kontrol "
                                 "edip yeniden deneyin.")
                      ->text(),
                  c.userText);
        // The empty lock file is the one permitted difference, so it is added to the expected
        // snapshot instead of being left out of the comparison.
        before[".dx-install.lock"] = test::contentOf("");
        EXPECT_EQ(test::snapshot(dir.path()), before);
        // The snapshot shows that nothing ended up changed; this shows that the engine did not
        // even announce a write before it refused.
        for (const Step& step : progress.steps)
            EXPECT_NE(std::get<2>(step), "Yama kuruluyor…");
    }
}

// A file that already sits where the patch puts a new one is treated like a game file: it is
// backed up, listed in the record and put back on removal.
TEST(PatchEngineTest, ForeignFileAtTheSplashTargetComesBack) {
    const GameManifest& profile = builtProfile();
    test::TempDir dir;
    test::placeGame(dir.path());
    dir.write(kSplash, "a file of the player's own");
    ASSERT_TRUE(installPatch(profile, dir.str(), true, true, true, nullptr));
    EXPECT_EQ(dir.read(std::string(".dx-backup/") + kSplash), "a file of the player's own");
    // Unlike on the plain game folder, the splash target is listed here, because something was
    // there to save.
    EXPECT_EQ(recordOf(dir).backups, (std::vector<std::string>{"bink2w64.dll", kSplash}));
    EXPECT_EQ(CheckStatus(profile, dir.str()).status, "Installed");

    ASSERT_TRUE(uninstallPatch(profile, dir.str(), nullptr));
    EXPECT_EQ(dir.read(kSplash), "a file of the player's own");
    EXPECT_EQ(dir.read("bink2w64.dll"), test::originalVideoLibrary());
    // Both backups have been put back, so the backup folder itself must go as well.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / ".dx-backup"));
}

// An update over an earlier generation goes on using that generation's backup folder. The game's
// library ends up in .ziz-backup, the copy that lay beside the game is gone, and no .dx-backup
// appears. A second backup made at this point would risk saving the earlier patch's file as the
// game's own.
TEST(PatchEngineTest, EarlierGenerationIsTakenOverAndRemoved) {
    const GameManifest& profile = builtProfile();
    test::TempDir dir;
    test::placeEarlierGeneration(dir.path());
    // Checked before the install, while the folder still holds just the earlier generation: the
    // detail names both the version found and the version carried.
    EXPECT_EQ(CheckStatus(profile, dir.str()).detail, "Kurulu yama v0.9, güncel yama v1.0.10");

    ProgressLog progress;
    const Status installed =
        installPatch(profile, dir.str(), true, true, true, progress.callback());
    ASSERT_TRUE(installed) << installed.error().text();
    EXPECT_EQ(dir.read(".ziz-backup/bink2w64.dll"), test::originalVideoLibrary());
    EXPECT_EQ(fileBytes(dir.path() / "bink2w64_mwi_original.dll"), kMissing);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / ".dx-backup"));
    EXPECT_EQ(dir.read(".ziz-install.json"), test::kEarlierRecord);  // never deleted by an install
    // The new record is written beside the earlier one, under the current game id and with the
    // current file list, and the status check then reports Installed although both records are
    // present.
    const InstallState record = recordOf(dir);
    EXPECT_EQ(record.gameId, "steam-2000950");
    EXPECT_EQ(record.installed, (std::vector<std::string>{"bink2w64.dll", kSplash}));
    EXPECT_EQ(record.backups, (std::vector<std::string>{"bink2w64.dll"}));
    // Looks for the one event that sets an update apart from a fresh install. It carries count 7
    // of 8, so the cleaning comes before the final event that reports the install as ready.
    EXPECT_NE(std::find(progress.steps.begin(), progress.steps.end(),
                        Step{7, 8, "Önceki kurulum temizleniyor…"}),
              progress.steps.end());
    EXPECT_EQ(CheckStatus(profile, dir.str()).status, "Installed");

    // Removed after the update, and removed straight from the earlier generation's record (whose
    // copy of the game's file is not in the backup folder).
    test::TempDir earlier;
    test::placeEarlierGeneration(earlier.path());
    // Both folders must end up as the bare game, so a removal clears the earlier generation's
    // files whether or not an update came in between.
    for (const test::TempDir* folder : {&dir, &earlier}) {
        ASSERT_TRUE(uninstallPatch(profile, folder->str(), nullptr));
        EXPECT_EQ(test::snapshot(folder->path()), test::gameOnlySnapshot());
    }
}

// A removal without a usable record must change nothing, since the record is what tells the
// patch's files from the game's.
TEST(PatchEngineTest, RemovalRefusals) {
    const GameManifest& profile = builtProfile();
    const struct {
        const char* name;
        const char* record;  // ".dx-install.json"; null: none
        // Compared as a prefix, because the first text goes on after "open " with details that
        // depend on the folder.
        const char* error;
    } cases[] = {
        {"no record", nullptr, "kurulum kaydı okunamadı: open "},
        {"record of another game", R"({"gameId": "mw2", "installed": ["bink2w64.dll"]})",
         "kurulum kaydı farklı bir oyuna ait"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        test::placeGame(dir.path());
        if (c.record)
            dir.write(".dx-install.json", c.record);
        test::FolderSnapshot before = test::snapshot(dir.path());
        const Status status = uninstallPatch(profile, dir.str(), nullptr);
        ASSERT_FALSE(status);
        EXPECT_TRUE(status.error().text().starts_with(c.error)) << status.error().text();
        // As with a refused install, the empty lock file is the one thing a refused removal may
        // add.
        before[".dx-install.lock"] = test::contentOf("");
        EXPECT_EQ(test::snapshot(dir.path()), before);
    }
}

// The window host of the service, recording the progress events.
class RecordingShell : public Shell {
  public:
    bool hasApplication() const override { return true; }
    // Answers with an empty string; the tests hand the folder straight to the service and do not
    // go through a chooser.
    Result<std::string> chooseFolder(const std::string&) override { return std::string(); }
    // The event name is ignored and the data is read as progress whatever the event is, so these
    // tests rely on the service emitting objects with exactly these fields: two integers and a
    // text.
    void emit(std::string_view, const Json& data) override {
        steps.emplace_back(data["completed"].get<int>(), data["total"].get<int>(),
                           data["message"].get<std::string>());
    }
    void minimize() override {}
    void close() override {}
    std::vector<Step> steps;
};

// The first install completes, so the folder already holds a backup and a finished record when the
// second one is blocked. What matters is that the interrupted state can still be undone in full.
TEST(PatchEngineTest, WriteBlockedByAnotherProgramLeavesAnUndoableInstall) {
    const GameManifest& profile = builtProfile();
    test::TempDir dir;
    test::placeGame(dir.path());
    ASSERT_TRUE(installPatch(profile, dir.str(), true, true, true, nullptr));

    // The service as the program builds it, over the installer's own carried files.
    auto shell = std::make_shared<RecordingShell>();
    AppService service(test::builtBundle(), shell, systemEngines());
    {
        // The game is running and holds its video library.
        test::FileHolder game(dir.str("bink2w64.dll"));
        // The holder lives until the end of this block. The file is therefore free again when the
        // removal below needs to replace it, so the block must not be widened.
        Result<std::vector<std::string>> installed = service.Install(dir.str());
        ASSERT_FALSE(installed);
        EXPECT_EQ(installed.error().text(),
                  "Oyun veya mağaza uygulaması dosyaları kullanıyor. Uygulamaları kapatıp "
                  "yeniden deneyin.");
    }
    // The last event is the payload check. No backup message follows because the first install
    // already made the backup, and {4, 8, "Yama kuruluyor…"} was not reached because the write
    // failed.
    EXPECT_EQ(shell->steps.back(), (Step{3, 8, "Yama paketi doğrulanıyor…"}));
    // The pending record names both targets and the backup although the write failed, which gives
    // a later removal the full list to undo.
    const InstallState pending = recordOf(dir, ".dx-install.pending.json");
    EXPECT_EQ(pending.installed, (std::vector<std::string>{"bink2w64.dll", kSplash}));
    EXPECT_EQ(pending.backups, (std::vector<std::string>{"bink2w64.dll"}));
    // An interrupted install reads as Corrupt even though an earlier one had completed in the same
    // folder.
    EXPECT_EQ(service.CheckStatus(dir.str())->status, "Corrupt");

    // Cleared so that back() below can only be an event of the removal, not one left from the
    // blocked install.
    shell->steps.clear();
    Result<std::vector<std::string>> removed = service.Uninstall(dir.str());
    ASSERT_TRUE(removed) << removed.error().text();
    EXPECT_TRUE(removed->empty());
    EXPECT_EQ(shell->steps.back(), (Step{3, 3, "Yama dosyaları ve kurulum kaydı kaldırıldı"}));
    EXPECT_EQ(dir.read("bink2w64.dll"), test::originalVideoLibrary());
    // Both records have to go. A pending record left behind would keep describing an install that
    // no longer exists.
    for (const char* gone : {".dx-install.pending.json", ".dx-install.json", kSplash})
        EXPECT_FALSE(std::filesystem::exists(dir.path() / gone)) << gone;
    const Result<StatusReport> status = service.CheckStatus(dir.str());
    EXPECT_EQ(status->status, "NotInstalled");
    EXPECT_EQ(status->exeStatus, "verified");
}

// A backup of the game's video library that cannot be the game's own (empty, or one of the
// patch's files, as a damaged earlier install leaves it) is never put back: the removal stops
// with nothing changed and the status check asks for a repair. Any other backup, such as an older
// game build's own library, is put back.
TEST(PatchEngineTest, RemovalRefusesADamagedBackupOfTheVideoLibrary) {
    const GameManifest& profile = builtProfile();
    // Finds a payload by the place it is installed to, not by its index. An unknown target and a
    // failed read both give an empty string, so the assertions below have to come before the
    // table: an empty loader would merely repeat the "empty" case.
    const auto payload = [&](std::string_view target) {
        for (const PatchFile& file : profile.files)
            if (file.target == target) {
                Result<std::span<const uint8_t>> bytes = profile.payloads->read(file.payload);
                return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
            }
        return std::string();
    };
    const std::string loader = payload("bink2w64.dll");
    const std::string splash = payload(kSplash);
    ASSERT_FALSE(loader.empty());
    ASSERT_FALSE(splash.empty());

    // The fourth case marks the edge of the rule. Adding '\0' makes the loader one byte longer, so
    // it is neither empty nor equal to a patch file, and it is put back although it is nearly the
    // loader.
    const struct {
        const char* name;
        std::string backup;  // ".dx-backup/bink2w64.dll" after the install
        bool refused;
    } cases[] = {
        {"empty", "", true},
        {"the loader", loader, true},
        {"the splash program", splash, true},
        {"the loader with one byte more", loader + '\0', false},
        {"an older game build's own library", "an older build of the video library", false},
    };
    // One service handles all cases, while each case gets a folder of its own, so no file state
    // passes from one to the next.
    auto shell = std::make_shared<RecordingShell>();
    AppService service(test::builtBundle(), shell, systemEngines());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        test::placeGame(dir.path());
        // Read before the install, which replaces this file with the loader. The repair further
        // down needs the game's own bytes.
        const std::string original = dir.read("bink2w64.dll");
        ASSERT_TRUE(service.Install(dir.str()));
        // The backup is damaged after the install, so the install itself succeeds and leaves a
        // complete record. The status check and the removal are then the steps that have to
        // notice.
        dir.write(".dx-backup/bink2w64.dll", c.backup);
        const test::FolderSnapshot before = test::snapshot(dir.path());

        // Asked before the removal, because a removal that succeeds would leave nothing but
        // NotInstalled to report.
        const Result<StatusReport> status = service.CheckStatus(dir.str());
        ASSERT_TRUE(status);
        const Result<std::vector<std::string>> removed = service.Uninstall(dir.str());
        if (c.refused) {
            EXPECT_EQ(status->status, "Corrupt");
            EXPECT_EQ(status->detail,
                      "Yama dosyaları doğrulanamadı. Onar ve Yeniden Kur seçeneğini kullanın.");
            ASSERT_FALSE(removed);
            EXPECT_EQ(removed.error().text(),
                      "Özgün oyun dosyasının yedeği bozuk. Oyunun dosyalarını mağaza "
                      "uygulamasından doğrulayın, ardından yamayı yeniden kurun.");
            // The patch, its record and even the damaged backup stay, so the player still has a
            // folder that a repair can start from.
            EXPECT_EQ(test::snapshot(dir.path()), before);

            // What the message asks for: the store puts the game's library back, and the patch
            // is installed again. The install takes the repaired file as the game's own copy,
            // and a removal then restores it.
            dir.write("bink2w64.dll", original);
            const Result<std::vector<std::string>> repaired = service.Install(dir.str());
            ASSERT_TRUE(repaired) << repaired.error().text();
            // Here the reinstall does replace the backup, unlike the plain reinstall in the first
            // test, where a good backup is left alone.
            EXPECT_EQ(dir.read(".dx-backup/bink2w64.dll"), original);
            EXPECT_EQ(dir.read("bink2w64.dll"), loader);
            ASSERT_TRUE(service.Uninstall(dir.str()));
            EXPECT_EQ(dir.read("bink2w64.dll"), original);
        } else {
            EXPECT_EQ(status->status, "Installed");
            ASSERT_TRUE(removed) << removed.error().text();
            // The bytes come back exactly as saved even though they differ from this folder's
            // original, since another game build may have its own library.
            EXPECT_EQ(dir.read("bink2w64.dll"), c.backup);
            for (const char* gone : {".dx-install.json", ".dx-backup", kSplash})
                EXPECT_FALSE(std::filesystem::exists(dir.path() / gone)) << gone;
        }
    }
}

// Covers the copy of WINMM.dll kept under LOCALAPPDATA for one profile: when it is written, how it
// is verified, and that the removal deletes it.
TEST(PatchEngineTest, ModLauncherCopyOfTheGta6Loader) {
    test::TempDir dir;
    const std::string content = "loader for the mod launcher";
    const std::string digest = digestOf(content);
    GameManifest gta6;
    gta6.id = "gta6-win64";
    // The order matters: the contents passed to syncGTA6VuzazadMod below stand in the same order
    // as these files, so "splash" belongs to the first entry and c.winmm to the second.
    gta6.files.resize(2);
    gta6.files[0].target = "Splash.exe";
    gta6.files[1].target = "WINMM.dll";
    gta6.files[1].sha256 = digest;
    // Differs from gta6 in the id alone, so a missing copy in the "other profile" case can have no
    // other cause.
    GameManifest other = gta6;
    other.id = "steam-2000950";
    const std::string copy = dir.str("AppData\\vuzazad\\mods\\Dorvex-GTA6.dll");

    const struct {
        const char* name;
        std::optional<std::string> localAppData;
        const GameManifest* profile;
        std::string winmm;  // content given for "WINMM.dll"
        const char* error;  // null: success
        // True for the copy that does not verify as well: content + "!" no longer matches the
        // digest, yet the file is written first, checked afterwards and left in place. The first
        // case also puts spaces around the folder, which have to be trimmed for the copy to land
        // at the expected path.
        bool copied;
    } cases[] = {
        {"copied and verified", " " + dir.str("AppData") + " ", &gta6, content, nullptr, true},
        {"copy that does not verify", dir.str("AppData"), &gta6, content + "!",
         "Dedadada mod doğrulaması başarısız", true},
        {"other profile", dir.str("AppData"), &other, content, nullptr, false},
        {"no LOCALAPPDATA", std::nullopt, &gta6, content, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each case; nullopt stands for a variable that is not set at all.
        const test::ScopedEnvironment localAppData("LOCALAPPDATA", c.localAppData);
        const Status synced = syncGTA6VuzazadMod(*c.profile, {"splash", c.winmm});
        // Success and a null expectation both become the empty string, so one text comparison
        // covers either outcome.
        EXPECT_EQ(synced ? "" : synced.error().text(), c.error ? c.error : "");
        EXPECT_EQ(fileBytes(copy), c.copied ? c.winmm : std::string(kMissing));
        // Has to succeed even where nothing was copied or the variable is missing, because a
        // removal cannot assume that the copy was ever made.
        ASSERT_TRUE(removeGTA6VuzazadMod(*c.profile));
        EXPECT_EQ(fileBytes(copy), kMissing);
        // Keeps the cases independent if the check above failed. Removing a file that is not there
        // is no error for std::filesystem.
        std::filesystem::remove(copy);
    }
}

TEST(PatchEngineTest, CampaignSettingsRuleOfTheMw2Profile) {
    test::TempDir dir;
    // These two digests are taken from the same texts that are written as placed and saved in the
    // loop below. Change one text without the other and the accepted case stops being accepted.
    const std::string patched = digestOf("settings as the earlier patch wrote them");
    const std::string original = digestOf("the game's own settings");
    const CampaignSettingsDigests digests{patched, original};

    GameManifest mw2;
    mw2.id = "steam-3595230";
    mw2.compatibleVersion = "1.0.13.0";
    InstallState record;
    // The record may hold it in capitals.
    record.hashes["sp22/code_reloadable.ff"] = test::upperCase(patched);
    // The same file is spelled three ways: capitals with a backslash here, lower case with a slash
    // in the hashes, and lower case with a backslash as the entry. The accepted case therefore
    // also shows that letter case and separators do not matter.
    record.backups = {"SP22\\code_reloadable.ff"};

    const struct {
        const char* name;
        std::function<void(GameManifest&, InstallState&, std::string& entry, std::string& placed,
                           std::string& saved)>
            change;
        bool kept;
    } cases[] = {
        {"everything as the rule knows it", [](auto&...) {}, true},
        {"another profile", [](GameManifest& p, auto&...) { p.id = "mw2"; }, false},
        {"an add-on product", [](GameManifest& p, auto&...) { p.productId = "dublaj"; }, false},
        {"another compatible version",
         [](GameManifest& p, auto&...) { p.compatibleVersion = "1.0.13"; }, false},
        {"another entry",
         [](GameManifest&, InstallState&, std::string& entry, auto&...) { entry = "sp22/x.ff"; },
         false},
        {"recorded with another digest",
         [&](GameManifest&, InstallState& r, auto&...) {
             // Still a digest the rule knows, but the one of the game's own file, so the record no
             // longer says that the earlier patch wrote the settings.
             r.hashes["sp22/code_reloadable.ff"] = original;
         },
         false},
        {"no backup recorded", [](GameManifest&, InstallState& r, auto&...) { r.backups.clear(); },
         false},
        {"file changed since",
         [](GameManifest&, InstallState&, std::string&, std::string& placed, std::string&) {
             // The record still holds the expected digest here, so the refusal has to come from
             // hashing the file on disk.
             placed += "!";
         },
         false},
        {"backup changed since",
         [](GameManifest&, InstallState&, std::string&, std::string&, std::string& saved) {
             saved = "";
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh copies for each case, so that one case's change does not carry over into the next.
        GameManifest profile = mw2;
        InstallState state = record;
        std::string entry = "sp22\\code_reloadable.ff";
        std::string placed = "settings as the earlier patch wrote them";
        std::string saved = "the game's own settings";
        c.change(profile, state, entry, placed, saved);
        // Written after the change is applied, and both files are rewritten for each case, so the
        // shared folder holds just what the current case describes.
        dir.write("game/sp22/code_reloadable.ff", placed);
        dir.write("game/.dx-backup/sp22/code_reloadable.ff", saved);
        EXPECT_EQ(keepMW2CampaignSettings(profile, dir.str("game"), dir.str("game\\.dx-backup"),
                                          entry, state, digests),
                  c.kept);
    }
}

}  // namespace
}  // namespace dx
