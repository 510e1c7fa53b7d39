/*
 * Checks, on real folders in a temporary directory, the rules for changing a game folder: one
 * installer at a time, one product per file, no writing through links, and no loss of the original
 * files. State in the game folder itself belongs to the product with the empty id, the base patch,
 * and state under .dx-products/<id> to that product. Most tests set up a tree, call one function
 * and compare both the returned error and what is left on disk. Steps within a test often share
 * one folder, so later expectations rest on files written earlier. Error texts are compared
 * literally, so rewording a message means changing it here too.
 */
#include "installer/engine/install_ownership.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "common/utf.h"
#include "installer/platform/files.h"
#include "tests/installer/platform/test_link.h"
#include "tests/support/file_holder.h"
#include "tests/support/temp_dir.h"

namespace dx {
namespace {

using test::TempDir;

// Nothing creates the game folder beforehand, so the first call must make the missing folders as
// well as the lock file. The space and the Turkish letters in the path also exercise the
// conversion from UTF-8 to wide names.
TEST(InstallLockTest, SecondHolderFailsAtOnce) {
    TempDir dir;
    const std::string game = dir.str("Oyun Klasörü/MW");
    Result<ScopedHandle> first = openInstallLock(game);
    ASSERT_TRUE(first) << first.error().text();
    EXPECT_TRUE(existsAsFile(dir.str("Oyun Klasörü/MW/.dx-install.lock")));

    // Another handle, even in this process, is kept out while the first holds the byte.
    Result<ScopedHandle> second = openInstallLock(game);
    ASSERT_FALSE(second);
    EXPECT_TRUE(second.error().text().starts_with("oyun klasörüne başka bir kurulum erişiyor: "))
        << second.error().text();
    // The Turkish text is for people; code that must tell a busy folder from other failures asks
    // this predicate, which has to recognise the wrapped lock error.
    EXPECT_TRUE(isSharingViolation(second.error()));
    // Closing the handle is what lets go of the lock. The handle opened next is a temporary and is
    // closed again at the end of its statement.
    first->reset();
    EXPECT_TRUE(openInstallLock(game));
}

TEST(InstallLockTest, LockHeldByAnotherProcess) {
    TempDir dir;
    const std::string game = dir.str("game");
    ASSERT_TRUE(openInstallLock(game));  // creates the folder and the file, then lets go
    // The lock file must already exist here, which is why the lock was opened and dropped just
    // before. Without the check of holding(), a holder that failed to lock would make the next
    // open succeed and blame the wrong code.
    test::FileHolder holder(dir.str("game/.dx-install.lock"), test::FileHolder::Mode::LockByte0);
    ASSERT_TRUE(holder.holding());
    Result<ScopedHandle> lock = openInstallLock(game);
    ASSERT_FALSE(lock);
    // The outer error carries the readable message, so the system code has to be read from its
    // cause.
    EXPECT_EQ(lock.error().cause()->systemCode(), uint32_t{ERROR_LOCK_VIOLATION});
    holder.release();
    EXPECT_TRUE(openInstallLock(game));
}

TEST(ProductStateTest, ProductStateDirAndListing) {
    TempDir dir;
    const std::string game = dir.str("game");
    // 64 characters is the longest id accepted; the same string with one more letter is refused.
    const std::string longest(64, 'a');
    const struct {
        std::string id;
        bool valid;
    } cases[] = {
        {"dublaj", true},  {"tr-dublaj-2", true}, {longest, true},    {longest + "a", false},
        {"Dublaj", false}, {"tr--dublaj", false}, {"dublaj-", false}, {"../dublaj", false},
        {"a/b", false},    {"nul", false},        {"c:x", false},
    };
    // No state folder exists yet, so a valid id gives a path without needing anything on disk.
    // Refusals share one text, whether the id has a capital, a doubled or trailing hyphen, a
    // separator, a colon or a device name such as nul.
    for (const auto& c : cases) {
        Result<std::string> stateDir = productStateDir(game, c.id);
        if (c.valid) {
            ASSERT_TRUE(stateDir) << c.id << ": " << stateDir.error().text();
            EXPECT_EQ(*stateDir, game + "\\.dx-products\\" + c.id);
        } else {
            ASSERT_FALSE(stateDir) << c.id;
            EXPECT_EQ(stateDir.error().text(), "geçersiz ürün kimliği");
        }
    }
    // The empty id is not an error: it stands for the base patch, whose state lies in the game
    // folder itself. A failure would show up as "?".
    EXPECT_EQ(productStateDir(game, "").value_or("?"), game);

    // A missing .dx-products folder means no products, not a failure.
    Result<std::vector<std::string>> none = productDirectories(game);
    ASSERT_TRUE(none) << none.error().text();
    EXPECT_TRUE(none->empty());
    dir.write("game/.dx-products/zz/.dx-install.json", "{}");
    dir.write("game/.dx-products/aa-file", "");
    dir.write("game/.dx-products/mm/x", "");
    // The entries were made in the order zz, aa-file, mm and come back sorted by name. The plain
    // file aa-file is listed too, so a caller cannot assume that each name is a folder.
    Result<std::vector<std::string>> listed = productDirectories(game);
    ASSERT_TRUE(listed) << listed.error().text();
    EXPECT_EQ(*listed, (std::vector<std::string>{"aa-file", "mm", "zz"}));
}

// Adds records step by step to one folder to show which is read: the pending one wins over
// .dx-install.json, and .ziz-install.json is used when neither is there.
TEST(InstallRecordTest, ReadingOrderAndRefusals) {
    TempDir dir;
    const std::string state = dir.str();
    std::string path = "unset";

    // The path starts as "unset", so the empty string afterwards proves that the function clears
    // it when no record is found.
    Result<InstallState> none = readInstallState(state, &path);
    ASSERT_FALSE(none);
    EXPECT_TRUE(isNotExist(none.error()));
    EXPECT_EQ(path, "");

    dir.write(".ziz-install.json", R"({"version": "v0.9", "installed": ["bink2w64.dll"]})");
    Result<InstallState> legacy = readInstallState(state, &path);
    ASSERT_TRUE(legacy) << legacy.error().text();
    EXPECT_EQ(legacy->version, "v0.9");
    EXPECT_EQ(path, dir.str(".ziz-install.json"));

    // All three records now exist, and the version tells them apart: v1.0.10 can only come from
    // the pending one. Its null list is accepted as well.
    dir.write(".dx-install.json", R"({"version": "v1.0.9"})");
    dir.write(".dx-install.pending.json", R"({"version": "v1.0.10", "installed": null})");
    Result<InstallState> pending = readInstallState(state, &path);
    ASSERT_TRUE(pending) << pending.error().text();
    EXPECT_EQ(pending->version, "v1.0.10");
    EXPECT_EQ(path, dir.str(".dx-install.pending.json"));

    // Entries of both lists are checked, since they name files that an uninstall would touch: in
    // the second record ok.dll passes and the backup entry is what fails. The last record is valid
    // JSON with the wrong type for a list.
    const struct {
        const char* record;
        const char* error;
    } bad[] = {
        {R"({"installed": [".dx-backup/bink2w64.dll"]})",
         "geçersiz kurulum kaydı yolu: .dx-backup/bink2w64.dll"},
        {R"({"installed": ["ok.dll"], "backups": ["..\\outside.dll"]})",
         "geçersiz kurulum kaydı yolu: ..\\outside.dll"},
        {R"({"backups": ["C:\\Windows\\x.dll"]})",
         "geçersiz kurulum kaydı yolu: C:\\Windows\\x.dll"},
        {R"({"installed": "bink2w64.dll"})",
         "kurulum kaydı okunamadı: json: cannot unmarshal string into field \"installed\" of "
         "type []string"},
    };
    // The good .dx-install.json still lies beside the bad pending record, yet reading fails
    // instead of falling back to it. The path is filled in even then, so the caller can tell which
    // file is at fault.
    for (const auto& c : bad) {
        dir.write(".dx-install.pending.json", c.record);
        Result<InstallState> read = readInstallState(state, &path);
        ASSERT_FALSE(read) << c.record;
        EXPECT_EQ(read.error().text(), c.error);
        EXPECT_EQ(path, dir.str(".dx-install.pending.json"));
    }
    // A record cut off in the middle fails with the same outer text, followed by the parser's
    // message.
    dir.write(".dx-install.pending.json", "{\"installed\": [");
    Result<InstallState> broken = readInstallState(state, &path);
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().text().starts_with("kurulum kaydı okunamadı: json: "));
}

// Three products share the folder: the base patch, dublaj, and other, which has a pending record
// only and still owns its file.
TEST(OwnershipTest, CollisionsWithOtherProducts) {
    TempDir dir;
    const std::string game = dir.str();
    dir.write(".dx-install.json", R"({"installed": ["bink2w64.dll", "Main/Video/intro.bik"],
                                      "backups": ["shared.dll"]})");
    dir.write(".dx-products/dublaj/.dx-install.json",
              R"({"installed": ["Sounds\\TR\\voice.pak"]})");
    dir.write(".dx-products/other/.dx-install.pending.json",
              R"({"installed": ["readme-other.txt"]})");

    // Paths match without regard to case, slash direction or doubled slashes, and a file also
    // collides with its parent folders and with anything below it. Whole components are compared:
    // "main" collides with Main/Video/intro.bik, while "mainx" and "main/vid" do not. The
    // product's own record is left out of the comparison.
    const struct {
        const char* product;
        std::vector<std::string> paths;
        const char* collision;  // null when none
    } cases[] = {
        {"dublaj", {"x.pak", "BINK2W64.DLL"}, "BINK2W64.DLL"},
        {"dublaj", {"main"}, "main"},  // folder holding their file
        {"dublaj", {"main\\video\\INTRO.bik\\x"}, "main\\video\\INTRO.bik\\x"},  // below it
        {"dublaj", {"./Main//Video/"}, "./Main//Video/"},
        {"dublaj", {"mainx", "main/vid", "shared.dll"}, nullptr},  // backups do not count
        {"dublaj", {"sounds/tr/voice.pak"}, nullptr},              // its own files
        {"dublaj", {"README-OTHER.TXT"}, "README-OTHER.TXT"},
        {"", {"sounds"}, "sounds"},
        {"", {"bink2w64.dll"}, nullptr},  // the base patch's own file
        {"third", {"Sounds/TR/voice.pak"}, "Sounds/TR/voice.pak"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.product) + " " + c.paths.front());
        Status status = checkInstallOwnership(game, c.product, c.paths);
        if (c.collision == nullptr) {
            EXPECT_TRUE(status) << status.error().text();
        } else {
            // The error repeats the path as the caller spelled it, not as the other product's
            // record has it.
            ASSERT_FALSE(status);
            EXPECT_EQ(
                status.error().text(),
                std::string("başka bir yama veya dublaj bu dosyayı kullanıyor: ") + c.collision);
        }
    }

    // The path "x" collides with nothing, but one entry whose name is not a valid id fails the
    // whole check rather than being skipped.
    dir.write(".dx-products/Kötü Ad", "");
    Status badName = checkInstallOwnership(game, "dublaj", {"x"});
    ASSERT_FALSE(badName);
    EXPECT_EQ(badName.error().text(), "geçersiz ürün kimliği");
}

// Makes links inside a temporary folder and keeps them alive until the test ends.
class LinkTest : public ::testing::Test {
  protected:
    bool link(const std::string& target, const std::string& name) {
        std::string why;
        auto made = test::TestLink::make(target, name, true, why);
        if (!made) {
            // Under Wine links are expected to work, so a failure there counts as a test failure.
            // Elsewhere the caller just gets false and can skip.
            if (test::underWine())
                ADD_FAILURE() << why;
            return false;
        }
        links_.push_back(std::move(*made));
        return true;
    }
    // Members are destroyed in reverse order of declaration, so moving this below links_ would
    // delete the folder while the links still exist.
    TempDir dir_;
    std::vector<test::TestLink> links_;  // removed before dir_
};

// Covers a link inside the game folder and a link to the game folder itself, first through
// rejectLinkedTarget and then through the functions that open or list state.
TEST_F(LinkTest, LinksAreRefused) {
    dir_.write("outside/x.dll", "outside");
    dir_.write("game/real/x.dll", "inside");
    const std::string game = dir_.str("game");
    if (!link(dir_.str("outside"), dir_.str("game/linked")) ||
        !link(dir_.str("game"), dir_.str("game-link")))
        GTEST_SKIP() << "links cannot be made on this machine";

    // Parts that do not exist, or that lie below a plain file, pass, because no link is met on the
    // way. A link is found whatever its case, after ".." is resolved, and also when the rest of
    // the path is still missing: real/../linked/new/file stops at linked. Paths that leave the
    // base get a different error from links.
    const struct {
        std::string base;
        const char* path;
        const char* error;  // null when the path passes
    } cases[] = {
        {game, "", nullptr},
        {game, "real/x.dll", nullptr},
        {game, "missing/linked/x.dll", nullptr},
        {game, "real/x.dll/below", nullptr},
        {game, "linked", "bağlantı üzerinden oyun dosyası yazılamaz: linked"},
        {game, "Linked\\x.dll", "bağlantı üzerinden oyun dosyası yazılamaz: Linked\\x.dll"},
        {game, "real/../linked/new/file",
         "bağlantı üzerinden oyun dosyası yazılamaz: "
         "real/../linked/new/file"},
        {game, "../outside/x.dll", "geçersiz hedef yolu: ../outside/x.dll"},
        {game, "C:\\x.dll", "geçersiz hedef yolu: C:\\x.dll"},
        {dir_.str("game-link"), ".", "bağlantı üzerinden oyun dosyası yazılamaz: ."},
        {dir_.str("game-link"), "real/x.dll", nullptr},  // the root is only looked at for "."
        {game, ".", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Status status = rejectLinkedTarget(c.base, c.path);
        if (c.error == nullptr) {
            EXPECT_TRUE(status) << status.error().text();
        } else {
            ASSERT_FALSE(status);
            EXPECT_EQ(status.error().text(), c.error);
        }
    }

    // The operations built on it refuse linked state too.
    ASSERT_TRUE(link(dir_.str("outside"), dir_.str("game/.dx-install.lock")));
    // The whole text is compared, so being refused as a busy folder would not pass for being
    // refused as a link.
    Result<ScopedHandle> lock = openInstallLock(game);
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error().text(), "bağlantı üzerinden oyun dosyası yazılamaz: .dx-install.lock");
    // The link's target holds a well-formed product folder, which leaves the link as the only
    // reason to refuse.
    dir_.write("elsewhere/dublaj/.dx-install.json", "{}");
    ASSERT_TRUE(link(dir_.str("elsewhere"), dir_.str("game/.dx-products")));
    EXPECT_FALSE(productStateDir(game, "dublaj"));
    EXPECT_FALSE(productDirectories(game));
}

// Only the temporaries an atomic write makes (the prefix and digits) are swept, in the folders
// named; a player's file with a similar name stays.
TEST(AtomicWriteTest, InterruptedWritesAreSweptAndNothingElse) {
    TempDir dir;
    // The file list passed below names the folders game and game/sub, so game/other is not
    // searched and its temporary stays. At least one digit and nothing after the digits is
    // required.
    const struct {
        const char* path;
        bool swept;
    } files[] = {
        {"state/.dx-write-123", true},     {"backup/sub/.dx-write-9", true},
        {"game/sub/.dx-write-42", true},   {"game/.dx-write-", false},
        {"game/.dx-write-12a", false},     {"game/.dx-write-7.bak", false},
        {"game/.dx-writer-1", false},      {"game/bink2w64.dll", false},
        {"game/other/.dx-write-5", false},
    };
    for (const auto& file : files)
        dir.write(file.path, "x");
    // A folder stays with its contents even when its name fits the pattern exactly.
    dir.write("game/.dx-write-77/inside", "folder of that name");
    // The folder of missing/file.bin does not exist, and the sweep must still succeed.
    ASSERT_TRUE(removeInterruptedWrites(dir.str("state"), dir.str("game"), dir.str("backup"),
                                        {"bink2w64.dll", "sub/file.bin", "missing/file.bin"}));
    for (const auto& file : files)
        EXPECT_EQ(existsAsFile(dir.str(file.path)), !file.swept) << file.path;
    EXPECT_EQ(dir.read("game/.dx-write-77/inside"), "folder of that name");
}

// Runs each combination of record and backup in a fresh folder, then the cases where there is
// nothing to do or the restore cannot work.
TEST(RestoreTest, RestoreOrDelete) {
    // A backup is put back when the record lists it or when restoreUnrecorded is set; otherwise
    // the installed file is deleted. If the record promises a backup that is gone, nothing is
    // deleted: the patched file stays and the player is told to verify the game files.
    const struct {
        const char* name;
        bool recorded;
        bool restoreUnrecorded;
        bool backupExists;
        const char* expected;  // the game file afterwards; null when deleted
        const char* userMessage;
    } cases[] = {
        {"recorded with backup", true, false, true, "original", nullptr},
        {"base patch, unrecorded with backup", false, true, true, "original", nullptr},
        {"add-on, unrecorded with backup", false, false, true, nullptr, nullptr},
        {"unrecorded without backup", false, true, false, nullptr, nullptr},
        {"recorded without backup", true, true, false, "patched",
         "Özgün oyun yedeği bulunamadı. Mağaza uygulamasından oyun dosyalarını doğrulayın."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("Video/bink2w64.dll", "patched");
        if (c.backupExists)
            dir.write(".dx-backup/Video/bink2w64.dll", "original");
        // The record, the argument and the file on disk each spell the path differently, so the
        // backup is found as recorded only if case and slashes are ignored.
        const std::vector<std::string> backups =
            c.recorded ? std::vector<std::string>{"VIDEO\\BINK2W64.dll"}
                       : std::vector<std::string>{"other.dll"};
        Status status = restoreInstalledFile(dir.str(), dir.str(".dx-backup"), "video/bink2w64.dll",
                                             backups, c.restoreUnrecorded);
        if (c.userMessage) {
            ASSERT_FALSE(status);
            // The error holds two texts: a technical one with the path, and a message for the
            // player that findPatchFailure digs out.
            const Error* failure = findPatchFailure(status.error());
            ASSERT_NE(failure, nullptr);
            EXPECT_EQ(failure->userMessage(), c.userMessage);
            EXPECT_EQ(status.error().text(),
                      "orijinal dosya yedeği bulunamadı: video/bink2w64.dll");
        } else {
            EXPECT_TRUE(status) << status.error().text();
        }
        if (c.expected) {
            EXPECT_EQ(dir.read("Video/bink2w64.dll"), c.expected);
        } else {
            EXPECT_FALSE(existsAsFile(dir.str("Video/bink2w64.dll")));
        }
        // Restoring copies the backup and leaves it in place, so it can be repeated.
        if (c.backupExists) {
            EXPECT_EQ(dir.read(".dx-backup/Video/bink2w64.dll"), "original");
        }
    }

    TempDir dir;
    // With neither a game file nor a backup there is nothing to undo, which counts as success.
    EXPECT_TRUE(restoreInstalledFile(dir.str(), dir.str(".dx-backup"), "gone.dll", {}, true));
    // A backup that cannot be put back (a folder stands where the file goes).
    dir.write(".dx-backup/Kayıt.dll", "original");
    // Writing a file below it turns Kayıt.dll into a folder that is not empty, which blocks the
    // restore and must survive it.
    dir.write("Kayıt.dll/inner", "i");
    Status blocked =
        restoreInstalledFile(dir.str(), dir.str(".dx-backup"), "Kayıt.dll", {"kayıt.dll"}, false);
    ASSERT_FALSE(blocked);
    EXPECT_TRUE(blocked.error().text().starts_with("geri yükleme başarısız (Kayıt.dll): "))
        << blocked.error().text();
    EXPECT_NE(blocked.error().cause(), nullptr);
    EXPECT_EQ(dir.read("Kayıt.dll/inner"), "i");
    // An entry that leaves the game folder is refused with the same text that readInstallState
    // uses.
    Status outside = restoreInstalledFile(dir.str(), dir.str(".dx-backup"), "..\\x.dll", {}, true);
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error().text(), "geçersiz kurulum kaydı yolu: ..\\x.dll");
}

}  // namespace
}  // namespace dx
