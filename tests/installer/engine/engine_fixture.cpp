#include "tests/installer/engine/engine_fixture.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "common/sha256.h"
#include "common/utf.h"
#include "installer/profile/resource_bundle.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_file.h"

namespace dx::test {
namespace {

const std::string& loaded(const char* builtFile) {
    // One map for all built files, filled on first use; tests run on one thread.
    static std::map<std::string, std::string> files;
    auto [at, added] = files.try_emplace(builtFile);
    if (added)
        at->second = fileBytes(treeFile(builtFile));
    return at->second;
}

}  // namespace

std::shared_ptr<const Bundle> builtBundle() {
    static const std::shared_ptr<const Bundle> bundle = [] {
        // The installer image stays loaded for the life of the process: the bundle reads its
        // resources in place.
        HMODULE module = LoadLibraryExW(treeFile(DX_INSTALLER_EXE).c_str(), nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        EXPECT_NE(module, nullptr) << "the built installer cannot be read: " << GetLastError();
        return std::make_shared<ResourceBundle>(module);
    }();
    return bundle;
}

const GameManifest& builtProfile() {
    static const GameManifest profile = [] {
        Result<GameManifest> manifest = readBundledManifest(builtBundle(), "game.json");
        EXPECT_TRUE(manifest) << manifest.error().text();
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
    writeFileBytes(folder / "ModernWarfare.exe", game.empty() ? supportedGameBytes() : game);
    writeFileBytes(folder / "bink2w64.dll", originalVideoLibrary());
}

void placeEarlierGeneration(const std::filesystem::path& folder) {
    placeGame(folder);
    writeFileBytes(folder / "bink2w64.dll", "earlier loader");
    writeFileBytes(folder / "bink2w64_mwi_original.dll", originalVideoLibrary());
    writeFileBytes(folder / ".ziz-install.json", kEarlierRecord);
    std::filesystem::create_directories(folder / ".ziz-backup");
}

FolderSnapshot snapshot(const std::filesystem::path& folder) {
    FolderSnapshot files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        std::string relative = fromWide(entry.path().lexically_relative(folder).generic_wstring());
        if (entry.is_directory())
            files[relative + "/"] = "";
        else
            files[relative] = contentOf(fileBytes(entry.path()));
    }
    return files;
}

std::string contentOf(std::string_view bytes) {
    const std::optional<Sha256Digest> digest = sha256(bytes);
    return std::to_string(bytes.size()) + " bytes, sha256 " + (digest ? sha256Hex(*digest) : "?");
}

FolderSnapshot gameOnlySnapshot() {
    return {{".dx-install.lock", contentOf("")},
            {"ModernWarfare.exe", contentOf(supportedGameBytes())},
            {"bink2w64.dll", contentOf(originalVideoLibrary())}};
}

std::string upperCase(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string fileBytes(const std::filesystem::path& file) {
    return readFileBytes(file).value_or(std::string(kMissing));
}

}  // namespace dx::test
