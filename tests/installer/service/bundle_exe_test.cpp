// The built installer carries the final profile and the built deliverables byte for byte, and the
// profile's digests, sizes and build identity are those of the built files.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/sha256.h"
#include "common/utf.h"
#include "installer/profile/resource_bundle.h"
#include "tests/support/tree_file.h"

namespace dx {
namespace {

// A built file, as a full path.
std::string built(const char* builtFile) {
    return test::treeFileText(builtFile);
}

// Binary mode keeps line ends and every other byte as they are. A file that cannot be opened gives
// an empty string, so callers check the size or emptiness before they compare.
std::string readAll(const std::string& path) {
    std::ifstream in(std::filesystem::path(toWide(path)), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A failed hash gives an empty string, which matches no digest, so the comparison fails instead of
// the test crashing.
std::string sha256Of(const std::string& bytes) {
    const auto digest = sha256(bytes);
    return digest ? sha256Hex(*digest) : std::string();
}

TEST(BundleExeTest, InstallerCarriesTheBuiltFiles) {
    const std::wstring exe = toWide(built(DX_INSTALLER_EXE));
    // Mapped as data, so none of the installer's code runs, while its resources can still be read.
    HMODULE module = LoadLibraryExW(exe.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << GetLastError();
    auto bundle = std::make_shared<ResourceBundle>(module);
    const std::vector<std::string> paths = bundle->paths();
    for (const char* path : {"games/mw19/game.json", "games/mw19/payload/bink2w64.dll",
                             "games/mw19/payload/Dorvex-MW19-Splash.exe"})
        EXPECT_NE(std::find(paths.begin(), paths.end(), path), paths.end()) << path;

    Result<GameManifest> manifest = readBundledManifest(bundle, "game.json");
    ASSERT_TRUE(manifest) << manifest.error().text();
    EXPECT_EQ(manifest->id, "steam-2000950");
    EXPECT_EQ(manifest->website, DX_WEBSITE);
    EXPECT_EQ(manifest->detailsUrl,
              std::string(DX_WEBSITE) + "/call-of-duty-modern-warfare-2019-turkce-yama");

    const struct {
        const char* name;
        std::string file;
    } payloads[] = {{"bink2w64.dll", built(DX_LOADER_DLL)},
                    {"Dorvex-MW19-Splash.exe", built(DX_SPLASH_EXE)}};
    ASSERT_EQ(manifest->files.size(), 2u);
    // The table and the manifest's file list are compared by position, so the profile must name
    // the loader first and the splash program second.
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(payloads[i].name);
        const std::string expected = readAll(payloads[i].file);
        // Without this, a built file that could not be read would be compared as if it were empty.
        ASSERT_FALSE(expected.empty());
        const PatchFile& file = manifest->files[i];
        EXPECT_EQ(file.payload, payloads[i].name);
        EXPECT_EQ(file.bytes, expected.size());
        EXPECT_EQ(file.sha256, sha256Of(expected));
        // Read through the manifest's own payload source by bare file name, without the
        // "games/mw19/payload/" prefix seen in the bundle's paths.
        Result<std::span<const uint8_t>> carried = manifest->payloads->read(payloads[i].name);
        ASSERT_TRUE(carried) << carried.error().text();
        // Compared inside EXPECT_TRUE so that a mismatch does not print two whole binaries.
        EXPECT_TRUE(std::string(reinterpret_cast<const char*>(carried->data()), carried->size()) ==
                    expected);
    }

    // The accepted executable of the default release data set is the stand-in game.
    const std::string game = readAll(built(DX_STANDIN_GAME_EXE));
    // Stops the test before the header reads below when the file is missing or too short.
    ASSERT_GT(game.size(), 0x400u);
    EXPECT_EQ(manifest->supportedExeSha256, std::vector<std::string>{sha256Of(game)});
    EXPECT_EQ(manifest->pilotExecutableSha256, sha256Of(game));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(game.data());
    // e_lfanew is an offset into the file, and game holds the file's raw bytes, so it can be added
    // to the start directly.
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(game.data() + dos->e_lfanew);
    ASSERT_EQ(manifest->supportedExeBuilds.size(), 1u);
    EXPECT_EQ(manifest->supportedExeBuilds[0].timestamp, nt->FileHeader.TimeDateStamp);
    // SizeOfImage is the size of the program once mapped into memory, not the length of the file.
    EXPECT_EQ(manifest->supportedExeBuilds[0].imageSize, nt->OptionalHeader.SizeOfImage);
}

}  // namespace
}  // namespace dx
