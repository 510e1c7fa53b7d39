/*
 * Turns a profile and a game folder into a running game in two stages. gameLaunchCommand makes the
 * folder absolute and picks the program to run, then gamePlatformLaunchTarget decides whether a
 * store should start the game instead. LaunchGameExecutable runs both in that order and hands the
 * outcome to a GameStarter, whose system version ends in CreateProcessW or ShellExecuteW. Errors
 * travel back as results, and nothing is started until both stages have succeeded.
 */
#include "installer/discovery/launch.h"

#include <objbase.h>
#include <shellapi.h>
#include <windows.h>

#include "common/utf.h"
#include "common/win32_handles.h"
#include "installer/discovery/steam_library.h"
#include "installer/discovery/xbox_config.h"
#include "installer/platform/blanks.h"
#include "installer/platform/file_read.h"
#include "installer/platform/files.h"
#include "installer/platform/paths.h"
#include "installer/platform/winerror.h"

namespace dx {
namespace {

constexpr std::string_view kXboxConfig = "MicrosoftGame.config";
constexpr std::string_view kAppsFolder = "shell:AppsFolder\\";

// GetFullPathNameW returns the length without the terminator when the buffer is large enough, and
// the needed size with the terminator when it is not. A 300-character path first returns 301, the
// buffer grows to 301, and the second call returns 300, which is below the size and ends the loop.
Result<std::string> absoluteFolder(std::string_view folder) {
    const std::wstring wide = toWide(folder);
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0)
            return fail(lastSystemError("GetFullPathName", folder));
        if (length < full.size()) {
            full.resize(length);
            return cleanPath(fromWide(full));
        }
        full.assign(length, L'\0');
    }
}

// One argument quoted for the command line so that the C runtime's parser gives it back unchanged.
void appendQuoted(std::wstring& line, std::wstring_view argument) {
    // An argument without blanks or quotes goes in as it is, since backslashes are special to the
    // parser only before a quote. An empty argument must still be quoted, or it would vanish from
    // the line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        line += argument;
        return;
    }
    line += L'"';
    // Counts the run of backslashes not yet written, because how many to write depends on the
    // character after them. For a\"b the run is 1, so 3 backslashes go before the quote; for a\b
    // it is written once, unchanged.
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

// The program to start: a bare name such as "cmd.exe" is the system folder's copy.
std::wstring programPath(std::string_view program) {
    if (program.find_first_of("\\/:") != std::string_view::npos)
        return toWide(program);
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    // On success the length leaves out the terminator, so a value of MAX_PATH or more means that
    // the buffer was too small and holds no usable path.
    if (length == 0 || length >= MAX_PATH)
        return toWide(program);
    return std::wstring(system, length) + L"\\" + toWide(program);
}

class SystemGameStarter final : public GameStarter {
  public:
    Status start(const LaunchCommand& command) const override {
        return startLaunchCommand(command);
    }
    Status open(const std::string& target) const override { return openExternalURL(target); }
};

}  // namespace

Result<LaunchCommand> gameLaunchCommand(const GameManifest& profile, std::string_view folder) {
    if (trimBlanks(folder).empty())
        return fail(Error("oyun konumu boş"));
    Result<std::string> root = absoluteFolder(folder);
    if (!root)
        return fail(std::move(root.error()));

    if (!profile.launchScript.empty()) {
        if (!isLocalPath(profile.launchScript))
            return fail(Error("geçersiz başlatıcı yolu"));
        // Three outcomes are kept apart: a script that is there is used, a missing one falls
        // through to the executables below, and any other error stops the launch instead of
        // quietly choosing another program.
        Result<FileStatus> script =
            statPath(joinPath({*root, profile.launchScript}), FollowLinks::yes);
        if (script && script->isDirectory)
            return fail(errorf("başlatıcı bir dosya olmalı: %s", profile.launchScript));
        // The script is named relative to the root, which works because the root is also the
        // working folder. /d skips the AutoRun commands of the registry, /v:off keeps "!" in names
        // literal, and /c ends cmd.exe once the script is done.
        if (script)
            return LaunchCommand{"cmd.exe", {"/d", "/v:off", "/c", profile.launchScript}, *root};
        if (!isNotExist(script.error()))
            return fail(errorf("başlatıcı kontrol edilemedi: %w", script.error()));
    }

    if (profile.id == "gta6-win64") {
        std::string dedadada = joinPath({*root, "Dedadada.exe"});
        if (existsAsFile(dedadada))
            return LaunchCommand{std::move(dedadada), {}, *root};
    }

    if (!isLocalPath(profile.launchExecutable))
        return fail(Error("oyun başlatıcısı bulunamadı"));
    std::string executable = joinPath({*root, profile.launchExecutable});
    Result<FileStatus> status = statPath(executable, FollowLinks::yes);
    if (!status)
        return fail(errorf("oyun başlatıcısı bulunamadı (%s): %w", profile.launchExecutable,
                           status.error()));
    if (status->isDirectory)
        return fail(errorf("oyun başlatıcısı bir dosya olmalı: %s", profile.launchExecutable));
    return LaunchCommand{std::move(executable), {}, *root};
}

Result<std::string> gamePlatformLaunchTarget(const GameManifest& profile, std::string_view folder) {
    // A missing configuration file means that this is no Xbox install, so the search goes on to
    // Steam. Once the file exists, each problem with it is an error and Steam is not tried.
    if (!profile.xboxAppUserModelId.empty()) {
        Result<std::string> bytes = readWholeFile(joinPath({folder, kXboxConfig}));
        if (bytes || !isNotExist(bytes.error())) {
            if (!bytes)
                return fail(errorf("Xbox oyun yapılandırması okunamadı: %w", bytes.error()));
            Result<XboxGameIdentity> identity = parseMicrosoftGameConfig(*bytes);
            if (!identity)
                return fail(errorf("Xbox oyun yapılandırması okunamadı: %w", identity.error()));
            const std::string_view id = profile.xboxAppUserModelId;
            // The part of the id before the first "_" is compared with the package name in the
            // configuration: "Studio.Game_abc!App" gives "Studio.Game". Without a "_", find
            // returns npos and the whole id is compared.
            const std::string_view expected = id.substr(0, id.find('_'));
            if (!identity->hasIdentity || !equalFold(identity->name, expected))
                return fail(Error("seçilen Xbox kurulumu bu oyuna ait değil"));
            if (!profile.xboxPackageVersion.empty() &&
                identity->version != profile.xboxPackageVersion)
                return fail(errorf("desteklenen Xbox paket sürümü %s", profile.xboxPackageVersion));
            return std::string(kAppsFolder) + profile.xboxAppUserModelId;
        }
    }
    // Reached only when no Xbox configuration was used, so a profile tied to a package version
    // cannot be started from another kind of install.
    if (!profile.xboxPackageVersion.empty())
        return fail(Error("bu sürüm Xbox PC / Game Pass kurulumu gerektirir"));
    return steamGameLaunchURL(profile.steamAppId, folder);
}

std::string steamGameLaunchURL(uint32_t appId, std::string_view folder) {
    // Two levels up from D:\Steam\steamapps\common\Game is D:\Steam\steamapps, where the app
    // manifests lie. An app id of 0 yields no address.
    const std::string steamapps = parentPath(parentPath(folder));
    if (appId == 0 || !equalFold(basePath(steamapps), "steamapps"))
        return {};
    const std::string id = std::to_string(appId);
    const std::string name =
        steamManifestInstallDir(joinPath({steamapps, "appmanifest_" + id + ".acf"}));
    // The comparison is on text, so `folder` should be absolute and cleaned, as
    // LaunchGameExecutable passes it. It also proves the middle level to be "common", which the
    // "steamapps" test above does not look at.
    if (!isLocalPath(name) || !equalFold(joinPath({steamapps, "common", name}), folder))
        return {};
    return "steam://rungameid/" + id;
}

const GameStarter& systemGameStarter() {
    static const SystemGameStarter starter;
    return starter;
}

Status LaunchGameExecutable(const GameManifest& profile, std::string_view folder,
                            const GameStarter& starter) {
    Result<LaunchCommand> command = gameLaunchCommand(profile, folder);
    if (!command)
        return fail(std::move(command.error()));
    // Takes the working folder of the command, not `folder`, because the Steam test compares path
    // texts and needs the absolute, cleaned form.
    Result<std::string> target = gamePlatformLaunchTarget(profile, command->workingFolder);
    if (!target)
        return fail(std::move(target.error()));
    if (target->empty())
        return starter.start(*command);
    if (Status opened = starter.open(*target); !opened)
        return fail(errorf("oyun mağaza uygulaması üzerinden başlatılamadı: %w", opened.error()));
    return {};
}

Status startLaunchCommand(const LaunchCommand& command) {
    const std::wstring program = programPath(command.program);
    std::wstring line;
    // The line repeats the program as first argument, since the started program expects its own
    // name there. What actually runs is decided by `program`, passed separately below.
    appendQuoted(line, toWide(command.program));
    for (const std::string& argument : command.arguments) {
        line += L' ';
        appendQuoted(line, toWide(argument));
    }
    const std::wstring folder = toWide(command.workingFolder);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, hence the mutable line.data(). The game
    // inherits no handles, gets the installer's environment, and starts in the installer's current
    // folder when no working folder is given.
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE,
                        CREATE_UNICODE_ENVIRONMENT, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &process))
        return fail(lastSystemError("CreateProcess", command.program));
    // The installer neither waits for the game nor keeps it: both handles close here.
    const ScopedHandle thread(process.hThread);
    const ScopedHandle started(process.hProcess);
    return {};
}

Status openExternalURL(std::string_view target) {
    // The shell reads the text up to the first NUL, so a longer text would be opened cut short.
    if (target.find('\0') != std::string_view::npos)
        return fail(errorf("geçersiz adres: %q", target));
    const std::wstring wide = toWide(target);
    // The shell may hand the work to COM objects; give this thread an apartment if it has none.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // Read before CoUninitialize, which may overwrite the thread's last error.
    const DWORD lastError = GetLastError();
    // Each successful CoInitializeEx needs its CoUninitialize, also when it reports that the
    // thread was already initialized. A failed one, as on a thread with another apartment model,
    // must not be balanced.
    if (SUCCEEDED(com))
        CoUninitialize();
    // ShellExecuteW reports success by a value above 32; smaller values are error codes, used
    // below when no last error was set.
    if (result > 32)
        return {};
    return fail(systemError(lastError != 0 ? lastError : static_cast<uint32_t>(result),
                            "ShellExecute", target));
}

}  // namespace dx
