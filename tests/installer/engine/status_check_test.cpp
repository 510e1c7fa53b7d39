// The status check on real game folders: the executable verdicts, the eight patch-state rows and
// reading PE headers that may be damaged.
#include "installer/engine/status_check.h"

#include <gtest/gtest.h>

#include <cstring>

#include "installer/engine/install_state.h"
#include "installer/engine/patch_install.h"
#include "tests/installer/engine/engine_fixture.h"
#include "tests/support/file_holder.h"
#include "tests/support/temp_dir.h"

namespace dx {
namespace {

using test::builtProfile;

// Runs the status check on temporary game folders and compares each report field with a fixed
// expectation. One test varies the profile and the executable while no patch is installed. Another
// keeps the executable supported and varies the install record, the pending record and one patch
// file. The last skips the folders and hands damaged header bytes straight to the PE parser. The
// Turkish texts are compared exactly, so rewording a message in the engine fails here.
constexpr const char* kUnsupportedBuild = "Desteklenmeyen oyun sürümü (yama bu sürümde çalışmaz)";
constexpr const char* kUnreadable = "Oyun çalıştırılabilir dosyası doğrulanamadı";

// The configuration file of an Xbox PC install of the game's package.
std::string xboxConfig(std::string_view version) {
    return R"(<?xml version="1.0" encoding="utf-8"?>
<Game configVersion="1"><Identity Name="38985CA0.CODMW2019PCMSGame" Publisher="CN=x" Version=")" +
           std::string(version) + R"("/></Game>)";
}

// Each row gets its own folder with at most an executable and an Xbox configuration, so the
// verdict depends on the profile, the bytes, the configuration and whether the file is held open.
TEST(StatusCheckTest, ExecutableVerdicts) {
    const GameManifest& shipped = builtProfile();
    // Without a pilot digest the shipped profile would act like noPilot below, and without build
    // identities no row could be accepted by identity alone. Either gap would make the rows using
    // sameIdentity meaningless.
    ASSERT_FALSE(shipped.pilotExecutableSha256.empty());
    ASSERT_FALSE(shipped.supportedExeBuilds.empty());
    // The supported build with one byte more: a different digest, the same PE identity.
    const std::string sameIdentity = test::supportedGameBytes() + '\0';

    // Only the letter case of the listed digests changes, so this row passes only if digests are
    // compared without regard to case.
    GameManifest upperDigest = shipped;
    for (std::string& digest : upperDigest.supportedExeSha256)
        digest = test::upperCase(digest);
    GameManifest noPilot = shipped;  // build identities apply to every install
    noPilot.pilotExecutableSha256.clear();
    // Copied from noPilot rather than shipped, so the product id is the only difference from a
    // profile that accepts the same bytes.
    GameManifest product = noPilot;  // an add-on product never accepts a build identity
    product.productId = "dublaj";
    GameManifest xboxVersion = shipped;  // demands an Xbox PC package version
    xboxVersion.xboxPackageVersion = "1.2.3.0";
    // With both lists empty there is nothing to match against, and even the unsupported build
    // counts as verified.
    GameManifest anyBuild = shipped;
    anyBuild.supportedExeSha256.clear();
    anyBuild.supportedExeBuilds.clear();

    const struct {
        const char* name;
        const GameManifest* profile;
        std::string game;  // empty: no executable
        bool holdExe;
        const char* exeStatus;
        const char* note;
        // The default lets rows without an Xbox configuration leave the field out.
        std::string xboxConfig = {};  // "MicrosoftGame.config" of an Xbox PC install; empty: none
    } cases[] = {
        {"no executable", &shipped, "", false, "missing",
         "Oyun çalıştırılabilir dosyası bulunamadı"},
        {"supported build", &shipped, test::supportedGameBytes(), false, "verified",
         "Oyun sürümü doğrulandı"},
        {"digest listed in capitals", &upperDigest, test::supportedGameBytes(), false, "verified",
         "Oyun sürümü doğrulandı"},
        {"other build", &shipped, test::unsupportedGameBytes(), false, "unsupported",
         kUnsupportedBuild},
        {"Steam copy with the build identity only", &shipped, sameIdentity, false, "unsupported",
         kUnsupportedBuild},
        {"build identity without pilot digest", &noPilot, sameIdentity, false, "verified",
         "Oyun sürümü doğrulandı"},
        {"Xbox PC copy with the build identity only", &shipped, sameIdentity, false, "verified",
         "Oyun sürümü doğrulandı", xboxConfig("1.0.0.0")},
        {"Xbox PC copy of another package version", &xboxVersion, test::supportedGameBytes(), false,
         "unsupported", "desteklenen Xbox paket sürümü 1.2.3.0", xboxConfig("1.0.0.0")},
        {"Xbox PC copy of the demanded package version", &xboxVersion, test::supportedGameBytes(),
         false, "verified", "Oyun sürümü doğrulandı", xboxConfig("1.2.3.0")},
        {"product with the build identity only", &product, sameIdentity, false, "unsupported",
         kUnsupportedBuild},
        {"any build accepted", &anyBuild, test::unsupportedGameBytes(), false, "verified",
         "Oyun sürümü doğrulandı"},
        {"not a PE image", &noPilot, "MZ but nothing else", false, "unsupported",
         kUnsupportedBuild},
        {"held by another program", &shipped, test::supportedGameBytes(), true, "unsupported",
         kUnreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        if (!c.game.empty())
            dir.write("ModernWarfare.exe", c.game);
        if (!c.xboxConfig.empty())
            dir.write("MicrosoftGame.config", c.xboxConfig);
        // Declared after dir, so it is destroyed before the folder is, also when the row ends
        // early.
        std::optional<test::FileHolder> holder;
        if (c.holdExe)
            holder.emplace(dir.str("ModernWarfare.exe"));
        const StatusReport report = CheckStatus(*c.profile, dir.str());
        EXPECT_EQ(report.exeStatus, c.exeStatus);
        EXPECT_EQ(report.exeNote, c.note);
        // A file that is missing, refused or unreadable must not count as supported; only
        // "verified" does.
        EXPECT_EQ(report.exeSupported, std::string(c.exeStatus) == "verified");
        EXPECT_FALSE(report.exeWarning);
        EXPECT_EQ(report.detectedPath, dir.str());
        // The patch state is judged apart from the executable: even a missing or refused game
        // reads as not installed.
        EXPECT_EQ(report.status, "NotInstalled");
    }
}

// Installs once, then rebuilds the two records and the splash file from the saved bytes for each
// row. The rows also fix which finding wins: a pending record beats an intact one, and an older
// version beats damaged files.
TEST(StatusCheckTest, PatchStateRows) {
    GameManifest profile = builtProfile();
    // Set before the install so that the record carries a known value; the "core-1" row then
    // differs from it for certain.
    profile.loaderCoreVersion = "core-2";
    test::TempDir dir;
    test::placeGame(dir.path());
    ASSERT_TRUE(installPatch(profile, dir.str(), true, true, true, nullptr));
    const std::string installed = dir.read(".dx-install.json");
    const std::string splash = dir.read("Dorvex-MW19-Splash.exe");
    ASSERT_FALSE(installed.empty());

    // The installed record with some fields changed.
    const auto recordWith = [&](const std::function<void(InstallState&)>& change) {
        // Decoded anew on each call, so one row's change never reaches another.
        Result<InstallState> state = decodeInstallState(installed);
        EXPECT_TRUE(state);
        change(*state);
        return encodeInstallState(*state);
    };
    // Changes nothing, but the record still goes through decoding and encoding. The damaged file
    // row thereby also shows that a re-encoded record is readable, since its detail blames the
    // files.
    const auto nothing = [](InstallState&) {};
    const struct {
        const char* name;
        std::string record;   // ".dx-install.json"; empty: none
        std::string pending;  // ".dx-install.pending.json"; empty: none
        bool splashDamaged;
        const char* status;
        const char* detail;
    } cases[] = {
        {"intact", installed, "", false, "Installed", "Kurulu ve doğrulandı (v1.0.10)"},
        {"no record", "", "", false, "NotInstalled", "Yama kurulu değil"},
        {"pending and final record", installed, "{", false, "Corrupt",
         "Önceki kurulum yarım kaldı; yeniden kurabilir veya kaldırabilirsiniz"},
        {"unreadable record", "{\"installed\": 5}", "", false, "Corrupt",
         "Kurulum yapılandırması okunamadı"},
        {"older version over damaged files",
         recordWith([](InstallState& s) { s.version = "v1.0.9"; }), "", true, "Outdated",
         "Kurulu yama v1.0.9, güncel yama v1.0.10"},
        {"other loader core", recordWith([](InstallState& s) { s.loaderCoreVersion = "core-1"; }),
         "", false, "Outdated", "Kurulu yama bileşenlerinin güncellenmesi gerekiyor"},
        {"record without loader core",
         recordWith([](InstallState& s) { s.loaderCoreVersion.clear(); }), "", false, "Installed",
         "Kurulu ve doğrulandı (v1.0.10)"},
        {"patch file damaged", recordWith(nothing), "", true, "Corrupt",
         "Yama dosyaları doğrulanamadı. Onar ve Yeniden Kur seçeneğini kullanın."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing first makes an empty string mean "no such file" and clears what the previous
        // row left; removing a file that is not there is no error.
        const auto place = [&](const char* name, const std::string& bytes) {
            std::filesystem::remove(dir.path() / name);
            if (!bytes.empty())
                dir.write(name, bytes);
        };
        place(".dx-install.json", c.record);
        place(".dx-install.pending.json", c.pending);
        // Dropping the first byte changes both the size and the content; the other rows get the
        // full file back.
        place("Dorvex-MW19-Splash.exe", c.splashDamaged ? splash.substr(1) : splash);
        const StatusReport report = CheckStatus(profile, dir.str());
        EXPECT_EQ(report.status, c.status);
        EXPECT_EQ(report.detail, c.detail);
        EXPECT_EQ(report.exeStatus, "verified");
        EXPECT_TRUE(report.exeSupported);
    }

    // A product id that names no state folder: row 1, and the executable is not looked at.
    GameManifest product = profile;
    product.productId = "Not An Id";
    const StatusReport report = CheckStatus(product, dir.str());
    EXPECT_EQ(report.status, "Corrupt");
    EXPECT_EQ(report.detail, "geçersiz ürün kimliği");
    // Empty rather than "missing": the supported game is still in the folder and was verified in
    // the rows above.
    EXPECT_EQ(report.exeStatus, "");
    EXPECT_EQ(report.exeNote, "");
    EXPECT_FALSE(report.exeSupported);
}

TEST(StatusCheckTest, PeHeadersThatAreNotWellFormed) {
    const std::string& game = test::supportedGameBytes();
    // The first 4096 bytes are enough for the parser. This good result is the control for the
    // refused rows, which start from the same bytes.
    const std::optional<PeIdentity> good = parsePeIdentity(game.substr(0, 4096));
    ASSERT_TRUE(good);
    // In the PE format 0x8664 is the x64 machine type and 0x20B marks a 64-bit (PE32+) optional
    // header.
    EXPECT_EQ(good->machine, 0x8664);
    EXPECT_EQ(good->optionalMagic, 0x20B);
    EXPECT_NE(good->sizeOfImage, 0u);

    uint32_t peOffset = 0;
    // The four bytes at 0x3C, the last field of the 64-byte DOS header, hold the offset of the PE
    // signature.
    std::memcpy(&peOffset, game.data() + 0x3C, 4);
    const auto withOffset = [&](uint32_t offset) {
        std::string bytes = game.substr(0, 4096);
        std::memcpy(bytes.data() + 0x3C, &offset, 4);
        return bytes;
    };
    // 0xFFFFFFF0 plus the 24 bytes of signature and file header wraps to 8 in 32 bits, so a bounds
    // check done by plain 32-bit addition would let it pass. Offset 4095 leaves one byte where the
    // signature needs four.
    const struct {
        const char* name;
        // The cuts end inside a field: 63 is one byte short of the DOS header, and peOffset + 10
        // keeps 6 of the 20 file header bytes. SizeOfImage starts 56 bytes into the optional
        // header, so 24 + 57 keeps just its first byte.
        std::string headers;
    } refused[] = {
        {"empty", ""},
        {"DOS header cut", game.substr(0, 63)},
        {"no MZ", "ZM" + game.substr(2, 4094)},
        {"PE offset past the end", withOffset(0xFFFFFFF0u)},
        {"PE offset at the last byte", withOffset(4095)},
        {"cut inside the file header", game.substr(0, peOffset + 10)},
        {"cut before SizeOfImage", game.substr(0, peOffset + 24 + 57)},
        {"no PE signature", withOffset(0x40)},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(parsePeIdentity(c.headers));
    }
}

}  // namespace
}  // namespace dx
