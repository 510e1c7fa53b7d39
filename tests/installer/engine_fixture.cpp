/*
 * Supplies the tests with the built installer's bundle and profile and with game files to place
 * into folders, and reads folders back for comparison. Bundle, profile and built files are loaded
 * on first use and kept in function statics, so the returned references stay valid between tests.
 * The profile is read through the bundle, and both built files and snapshots are read through
 * fileBytes.
 */
#include "tests/installer/engine_fixture.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>

#include "common/utf.h"
#include "installer/resource_bundle.h"

namespace dx::test {
namespace {

// A build-tree file as Wine names it (its Unix root is drive Z:).
std::filesystem::path built(const char* unixPath) {
    return std::filesystem::path(toWide(std::string("Z:") + unixPath));
}

const std::string& loaded(const char* unixPath) {
    // One map for all built files, filled on first use; tests run on one thread.
    static std::map<std::string, std::string> files;
    // An entry is new only on the first request for a path. Map nodes do not move, so references
    // handed out earlier survive later insertions.
    auto [at, added] = files.try_emplace(unixPath);
    if (added)
        at->second = fileBytes(built(unixPath));
    return at->second;
}

}  // namespace

std::shared_ptr<const Bundle> builtBundle() {
    static const std::shared_ptr<const Bundle> bundle = [] {
        // The installer image stays loaded for the life of the process: the bundle reads its
        // resources in place.
        HMODULE module = LoadLibraryExW(built(DX_INSTALLER_EXE).c_str(), nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        // EXPECT, because ASSERT would need a function returning void.
        EXPECT_NE(module, nullptr) << "the built installer cannot be read: " << GetLastError();
        return std::make_shared<ResourceBundle>(module);
    }();
    return bundle;
}

const GameManifest& builtProfile() {
    static const GameManifest profile = [] {
        Result<GameManifest> manifest = readBundledManifest(builtBundle(), "game.json");
        EXPECT_TRUE(manifest) << manifest.error().text();
        // On failure callers get an empty manifest instead of reading a result that holds none.
        return manifest ? *manifest : GameManifest{};
    }();
    return profile;
}

const std::string& supportedGameBytes() {
    return loaded(DX_STANDIN_GAME_EXE);
}
const std::string& unsupportedGameBytes() {
    return loaded(DX_STANDIN_OTHER_GAME_EXE);
}
const std::string& originalVideoLibrary() {
    return loaded(DX_STANDIN_BINK_DLL);
}

void placeGame(const std::filesystem::path& folder, std::string_view game) {
    std::filesystem::create_directories(folder);
    const auto write = [&](const char* name, std::string_view bytes) {
        // Binary mode keeps line ends in the bytes as they are, and opening replaces an existing
        // file.
        std::ofstream out(folder / name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good()) << name;
    };
    // Empty means the default here, so this cannot place an empty executable.
    write("ModernWarfare.exe", game.empty() ? supportedGameBytes() : game);
    write("bink2w64.dll", originalVideoLibrary());
}

// Folders get entries of their own, so an empty one left behind still shows: "a/b.txt" yields "a/"
// and "a/b.txt".
FolderSnapshot snapshot(const std::filesystem::path& folder) {
    FolderSnapshot files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        std::string relative = fromWide(entry.path().lexically_relative(folder).generic_wstring());
        if (entry.is_directory())
            files[relative + "/"] = "";
        else
            files[relative] = fileBytes(entry.path());
    }
    return files;
}

// An empty file gives an empty string, which stays distinct from the marker for one that cannot be
// opened.
std::string fileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::string(kMissing);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace dx::test
