/*
 * Lists which of a profile's executables exist in a folder. manifestExecutablePaths looks in the
 * folder itself and, for one profile only, falls back to the game location that a launcher in that
 * folder points to. That fallback asks a TOML file, an environment variable and an INI file in
 * turn, and holds what they name to stricter rules: drive-absolute and not a link. Checks for
 * existence go through probeFile or ownStatus, which share one counter.
 */
#include "installer/discovery/game_executables.h"

#include <atomic>
#include <optional>
#include <unordered_set>

#include "common/utf.h"
#include "installer/discovery/mod_launcher_config.h"
#include "installer/platform/blanks.h"
#include "installer/platform/environment.h"
#include "installer/platform/file_read.h"
#include "installer/platform/files.h"
#include "installer/platform/paths.h"
#include "installer/platform/safe_files.h"

namespace dx {
namespace {

constexpr std::string_view kGta6ProfileId = "gta6-win64";
// Settings files are a few lines; anything bigger is not one.
constexpr uint64_t kMaxSettingsFile = 1024 * 1024;

// Relaxed ordering is enough because the number is only a tally; no other data is published
// through it.
std::atomic<uint64_t> probes{0};

// The status of `path` itself (a link is not followed); none when it cannot be read.
std::optional<FileStatus> ownStatus(const std::string& path) {
    // Counted before the call, so a path that cannot be read counts too.
    probes.fetch_add(1, std::memory_order_relaxed);
    Result<FileStatus> status = statPath(path, FollowLinks::no);
    if (!status)
        return std::nullopt;
    return *status;
}

// The main executable comes before the alternates, and this order carries through to the result
// lists. The views are valid only as long as the profile.
std::vector<std::string_view> executableNames(const GameManifest& profile) {
    std::vector<std::string_view> names;
    if (!profile.executable.empty())
        names.push_back(profile.executable);
    for (const std::string& name : profile.alternateExecutables)
        names.push_back(name);
    return names;
}

// The executables of the profile in the real folder `folder`: it must be drive-absolute and a
// folder, and neither it nor an executable may be a symbolic link.
std::vector<std::string> linkedList(const GameManifest& profile, std::string_view folder) {
    std::vector<std::string> list;
    const std::string cleaned = cleanPath(folder);
    if (!isDriveAbsolutePath(cleaned))
        return list;
    // The status is of the path itself, so a link to a folder shows up as a link and is refused.
    const std::optional<FileStatus> status = ownStatus(cleaned);
    if (!status || status->isLink || !status->isDirectory)
        return list;
    for (std::string_view name : executableNames(profile)) {
        if (!isLocalPath(name))
            continue;
        std::string path = joinPath({cleaned, name});
        const std::optional<FileStatus> file = ownStatus(path);
        // A missing or refused executable is left out without dropping the others.
        if (file && !file->isLink && !file->isDirectory)
            list.push_back(std::move(path));
    }
    return list;
}

std::optional<std::string> readSettings(std::string_view file) {
    Result<std::string> content = readWholeFile(file, kMaxSettingsFile);
    if (!content)
        return std::nullopt;
    return std::move(*content);
}

}  // namespace

std::vector<std::string> manifestExecutablePaths(const GameManifest& profile,
                                                 std::string_view folder) {
    std::vector<std::string> taken;
    std::unordered_set<std::string> keys;
    const auto consider = [&](std::string_view path) {
        std::string cleaned = cleanPath(path);
        // The lower-cased path is only the key: "Game.exe" and "GAME.EXE" give one entry, in the
        // spelling met first.
        std::string key = lowerUtf8(cleaned);
        if (keys.contains(key) || !probeFile(cleaned))
            return;
        keys.insert(std::move(key));
        taken.push_back(std::move(cleaned));
    };
    for (std::string_view name : executableNames(profile)) {
        if (isLocalPath(name))
            consider(joinPath({folder, name}));
    }
    // Linked executables are looked for only when the folder has none of its own, so a local
    // install takes precedence. They pass through `consider` too, and so are probed and
    // deduplicated like the rest.
    if (taken.empty() && profile.id == kGta6ProfileId) {
        for (const std::string& path : gta6VuzazadLinkedExecutables(profile, folder))
            consider(path);
    }
    return taken;
}

std::string resolveManifestExecutable(const GameManifest& profile, std::string_view folder) {
    std::vector<std::string> paths = manifestExecutablePaths(profile, folder);
    if (!paths.empty())
        return std::move(paths.front());
    // With nothing found the result is the expected path of the main executable, so a non-empty
    // answer does not prove that the file exists.
    return joinPath({folder, profile.executable});
}

std::vector<std::string> gta6VuzazadLinkedExecutables(const GameManifest& profile,
                                                      std::string_view folder) {
    // Without the launcher's own executable in the folder, none of its settings are consulted.
    if (!rejectLinkedTarget(folder, "vuzazad.exe") || !probeFile(joinPath({folder, "vuzazad.exe"})))
        return {};

    if (rejectLinkedTarget(folder, "vuzazad.toml")) {
        // The first source that names a place decides. If the TOML folder holds no executable the
        // result is empty, and neither the variable nor the INI file is tried; only an unreadable
        // file or an empty setting moves on.
        const std::string gameDir = parseVuzazadTomlGameDir(joinPath({folder, "vuzazad.toml"}));
        if (!gameDir.empty()) {
            // A relative folder is taken from the launcher's folder.
            return linkedList(profile,
                              isAbsolutePath(gameDir) ? gameDir : joinPath({folder, gameDir}));
        }
    }

    // Kept in a named string because `gameDir` is a view into it; a temporary would be gone before
    // the view is used.
    const std::string variable = environmentVariable("VUZAZAD_GAME_DIR");
    if (const std::string_view gameDir = trimBlanks(variable); !gameDir.empty())
        return linkedList(profile, gameDir);

    const std::string localAppData = environmentVariable("LOCALAPPDATA");
    const std::string_view appData = trimBlanks(localAppData);
    if (appData.empty() || !rejectLinkedTarget(appData, "dedadada\\launcher.ini"))
        return {};
    // This source names an executable, not a folder, so the file is returned whatever its name is,
    // without comparing it to the profile's names.
    const std::string exe =
        parseDedadadaLauncherGameExe(joinPath({appData, "dedadada\\launcher.ini"}));
    if (exe.empty())
        return {};
    const std::string cleaned = cleanPath(exe);
    if (!isDriveAbsolutePath(cleaned))
        return {};
    // The same conditions as in linkedList, applied to a single file.
    const std::optional<FileStatus> status = ownStatus(cleaned);
    if (!status || status->isLink || status->isDirectory)
        return {};
    return {cleaned};
}

std::string parseVuzazadTomlGameDir(std::string_view file) {
    const std::optional<std::string> content = readSettings(file);
    // An unreadable file and a file without the setting both give an empty string, so the caller
    // cannot tell them apart.
    return content ? parseVuzazadTomlText(*content) : std::string();
}

std::string parseDedadadaLauncherGameExe(std::string_view file) {
    const std::optional<std::string> content = readSettings(file);
    return content ? parseDedadadaLauncherText(*content) : std::string();
}

bool probeFile(std::string_view path) {
    probes.fetch_add(1, std::memory_order_relaxed);
    return existsAsFile(path);
}

uint64_t discoveryProbeCount() {
    // A running total for the whole process that nothing resets; to measure one search, subtract a
    // reading taken before it.
    return probes.load(std::memory_order_relaxed);
}

}  // namespace dx
