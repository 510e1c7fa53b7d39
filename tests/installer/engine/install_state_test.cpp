/*
 * Checks the install record and the path rules around it purely in memory, without touching the
 * disk. One half covers names: which payload paths and product ids are allowed, and how
 * differently spelled targets are matched. The other half covers the JSON form: the writer's
 * output is fixed to the byte, while the reader accepts looser spellings but rejects wrong types.
 * Encoding a record that was read must not lose the difference between a null list and an empty
 * one.
 */
#include "installer/engine/install_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dx {
namespace {

// Payload paths must stay inside the game folder and mean the same file to Windows as to the
// string comparison. That rules out trailing dots and spaces, which Windows drops, as well as
// colons and device names, even with an extension as in com1.txt. The installer's own state names
// are refused at any depth and in any case, but only as known names: .dxbackup is an ordinary
// folder.
TEST(InstallStateTest, ValidPayloadPath) {
    const struct {
        const char* path;
        bool valid;
    } cases[] = {
        {"bink2w64.dll", true},
        {"main/video/Çeviri Dosyası.pak", true},
        {"a\\b/c.txt", true},
        {"a//b.txt", true},  // empty components pass
        {"", false},
        {".", false},
        {"bink2w64.dll.", false},
        {"bink2w64.dll ", false},
        {"dir./file", false},
        {"a/./b", false},
        {"a/../b", false},
        {"../b", false},
        {"C:\\Games\\x.dll", false},
        {"/abs.dll", false},
        {"\\abs.dll", false},
        {"a:b", false},
        {"file.txt:stream", false},
        {".dx-backup/bink2w64.dll", false},
        {"sub/.DX-Install.json", false},
        {"sub\\deeper\\.Ziz-backup\\x", false},
        {"NUL", false},
        {"sub/com1.txt", false},
        {".dxbackup/x", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(validPayloadPath(c.path), c.valid) << c.path;
}

TEST(InstallStateTest, ProductIdForm) {
    // 1 + 62 + 1 = 64 characters, the longest id allowed; adding one more must fail.
    const std::string longest = "a" + std::string(62, '1') + "z";
    // Lower-case ASCII letters and digits, in groups joined by single hyphens, are accepted.
    // Device names such as con fit that form and are still refused, since the id becomes a folder
    // name.
    const struct {
        std::string id;
        bool valid;
    } cases[] = {
        {"dublaj", true},       {"tr-dublaj-2", true}, {"a1-b2-c3", true},   {longest, true},
        {longest + "x", false}, {"", false},           {"Dublaj", false},    {"tr--dublaj", false},
        {"dublaj-", false},     {"-dublaj", false},    {"tr_dublaj", false}, {"tr.dublaj", false},
        {"tr/dublaj", false},   {"çeviri", false},     {"con", false},       {"lpt1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(validProductId(c.id), c.valid) << c.id;
}

TEST(InstallStateTest, TargetKeysAndOrder) {
    // The key resolves "..", lowers the case and uses forward slashes, so Video drops out here.
    EXPECT_EQ(installTargetKey("Main\\Video\\..\\BINK2W64.DLL"), "main/bink2w64.dll");
    // Case is ignored beyond ASCII too: Ç matches ç. The match is for a whole target, so the
    // folder "main" is not found, although checkInstallOwnership would count it as a collision.
    const std::vector<std::string> list = {"Main/Çeviri.PAK", "bink2w64.dll"};
    EXPECT_TRUE(containsInstallTarget(list, "main\\çeviri.pak"));
    EXPECT_TRUE(containsInstallTarget(list, ".\\BINK2W64.dll"));
    EXPECT_FALSE(containsInstallTarget(list, "main"));
    EXPECT_FALSE(containsInstallTarget({}, "bink2w64.dll"));

    // The two files with a gameSource are the ones to be moved; the first entry has none and keeps
    // its place.
    std::vector<PatchFile> files(3);
    files[0].target = "bink2w64.dll";
    files[1].target = "Data/Copy.BIN";
    files[1].gameSource = "data/original.bin";
    files[2].target = "other.bin";
    files[2].gameSource = "x.bin";
    std::vector<std::string> order = {"data/copy.bin", "a.txt", "OTHER.BIN", "bink2w64.dll",
                                      "b.txt"};
    // data/copy.bin and OTHER.BIN go to the end although their case differs from the targets in
    // files. Both groups keep their relative order and spelling, and names that files does not
    // contain, such as a.txt, count as ordinary.
    sortGameCopiesLast(files, order);
    EXPECT_EQ(order, (std::vector<std::string>{"a.txt", "bink2w64.dll", "b.txt", "data/copy.bin",
                                               "OTHER.BIN"}));
}

// Fixes key order, indentation and the missing final newline, so any change of the written format
// shows up here.
TEST(InstallStateTest, RecordIsWrittenInItsExactFormAndReadBackEqual) {
    InstallState state;
    state.pilotExecutableSha256 = std::string(64, 'a');
    state.gameId = "steam-2000950";
    state.gameTitle = "Call of Duty: Modern Warfare";
    state.installedAt = "2026-12-03T21:05:09+03:00";
    // Given out of order on purpose: the hashes are written sorted by key, while the installed
    // list keeps its own order and capitals.
    state.hashes = {{"dorvex-mw19-splash.exe", "22"}, {"bink2w64.dll", "11"}};
    state.version = "v1.0.10";
    state.installed = {"bink2w64.dll", "Dorvex-MW19-Splash.exe"};
    state.backups = {"bink2w64.dll"};
    const std::string text = encodeInstallState(state);
    EXPECT_EQ(text,
              "{\n"
              "  \"pilotExecutableSha256\": \"" +
                  std::string(64, 'a') +
                  "\",\n"
                  "  \"gameId\": \"steam-2000950\",\n"
                  "  \"gameTitle\": \"Call of Duty: Modern Warfare\",\n"
                  "  \"installedAt\": \"2026-12-03T21:05:09+03:00\",\n"
                  "  \"hashes\": {\n"
                  "    \"bink2w64.dll\": \"11\",\n"
                  "    \"dorvex-mw19-splash.exe\": \"22\"\n"
                  "  },\n"
                  "  \"version\": \"v1.0.10\",\n"
                  "  \"installed\": [\n"
                  "    \"bink2w64.dll\",\n"
                  "    \"Dorvex-MW19-Splash.exe\"\n"
                  "  ],\n"
                  "  \"backups\": [\n"
                  "    \"bink2w64.dll\"\n"
                  "  ]\n"
                  "}");
    Result<InstallState> back = decodeInstallState(text);
    ASSERT_TRUE(back) << back.error().text();
    // Comparing the encoded text again covers the fields that are not compared one by one below.
    EXPECT_EQ(encodeInstallState(*back), text);
    EXPECT_EQ(back->hashes, state.hashes);
    EXPECT_EQ(back->installed, state.installed);

    // Only the three required keys of an empty record; empty lists are null.
    EXPECT_EQ(encodeInstallState(InstallState{}),
              "{\n  \"version\": \"\",\n  \"installed\": null,\n  \"backups\": null\n}");
}

// Covers a leading byte order mark, keys in any case, an unknown key and null values in one
// record.
TEST(InstallStateTest, RecordsInOtherSpellingsAreRead) {
    Result<InstallState> state = decodeInstallState(
        "\xEF\xBB\xBF{\"VERSION\": \"v1\", \"Installed\": null, \"backups\": [], \"HASHES\": "
        "{\"b\": \"2\", \"a\": \"1\"}, \"gameid\": \"x\", \"future\": {\"k\": [1, 2]}, "
        "\"installedAt\": null}");
    ASSERT_TRUE(state) << state.error().text();
    EXPECT_EQ(state->version, "v1");
    EXPECT_EQ(state->gameId, "x");
    // Null and [] both read as an empty list, so the difference shows only when the record is
    // encoded again. The unknown key and the null installedAt are not written back.
    EXPECT_TRUE(state->installed.empty());
    EXPECT_TRUE(state->backups.empty());
    EXPECT_EQ(state->hashes.size(), 2u);
    // A list read as [] and left unchanged is written back as []; one read as null as null.
    EXPECT_EQ(encodeInstallState(*state),
              "{\n  \"gameId\": \"x\",\n  \"hashes\": {\n    \"a\": \"1\",\n    \"b\": \"2\"\n  "
              "},\n  \"version\": \"v1\",\n  \"installed\": null,\n  \"backups\": []\n}");
}

TEST(InstallStateTest, MalformedRecordsFail) {
    // Covers empty and cut-off text, trailing characters after a value, a top level that is not an
    // object, and wrong types in fields. The number 1.0 is not turned into a version string.
    const char* cases[] = {
        "",
        "{\"installed\": ",
        "null x",
        "[\"bink2w64.dll\"]",
        "{\"installed\": \"bink2w64.dll\"}",
        "{\"installed\": [1]}",
        "{\"hashes\": [\"a\"]}",
        "{\"hashes\": {\"a\": 1}}",
        "{\"version\": 1.0}",
    };
    for (const char* text : cases) {
        Result<InstallState> state = decodeInstallState(text);
        ASSERT_FALSE(state) << text;
        // The "json: " prefix matters beyond this test: readInstallState's errors show it after
        // their own introduction.
        EXPECT_TRUE(state.error().text().starts_with("json: ")) << state.error().text();
    }
}

}  // namespace
}  // namespace dx
