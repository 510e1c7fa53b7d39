/*
 * Packs log tails, install records and a written summary into a ZIP for support.
 * supportBundleFiles gathers the entries and writes the summary last, and writeSupportBundle zips
 * them in memory and stores the archive under a free name. A file that cannot be read, or a check
 * that fails, becomes a remark in the summary instead of ending the work; errors are returned for
 * the archive and its destination. Entry contents go through redacted before they are packed. The
 * choice of folder is separate: a caller passes one in, for example from supportBundleFolder.
 */
#include "installer/service/support_bundle.h"

#include <windows.h>

#include <shlobj.h>

#include <cstdio>

#include "common/sha256.h"
#include "common/utf.h"
#include "common/win32_handles.h"
#include "installer/discovery/detection.h"
#include "installer/discovery/game_executables.h"
#include "installer/engine/install_ownership.h"
#include "installer/engine/install_state.h"
#include "installer/engine/pe_identity.h"
#include "installer/engine/status_check.h"
#include "installer/platform/environment.h"
#include "installer/platform/file_read.h"
#include "installer/platform/files.h"
#include "installer/platform/folder_list.h"
#include "installer/platform/installer_log.h"
#include "installer/platform/log_line.h"
#include "installer/platform/paths.h"
#include "installer/platform/winerror.h"

namespace dx {
namespace {

constexpr std::string_view kVideoLibrary = "bink2w64.dll";
constexpr std::string_view kBinkFailureLog = "dx_mw19_bink_fail.log";

// Applied to the finished text of an entry, so paths inside log lines and error messages are
// covered along with the summary's own.
std::string redacted(std::string_view text) {
    return redactProfileFolder(text, environmentVariable("USERPROFILE"));
}

// The last `limit` bytes of a file, from the start of a line when it had to be cut; none when it
// cannot be read. Opened with full sharing: the installer and the loader may be writing it.
std::optional<std::string> readTail(const std::string& path, size_t limit) {
    const ScopedHandle file(CreateFileW(toWide(path).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return std::nullopt;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size))
        return std::nullopt;
    // With a limit of 100, a file of 250 bytes is read from offset 150, while one of exactly 100
    // is read whole and loses no line.
    const bool cut = static_cast<uint64_t>(size.QuadPart) > limit;
    LARGE_INTEGER start{};
    start.QuadPart = cut ? size.QuadPart - static_cast<LONGLONG>(limit) : 0;
    if (!SetFilePointerEx(file.get(), start, nullptr, FILE_BEGIN))
        return std::nullopt;
    std::string bytes(static_cast<size_t>(size.QuadPart - start.QuadPart), '\0');
    size_t done = 0;
    // ReadFile may deliver less than asked. Reading ends at the size taken above even if the file
    // grows; if it has shrunk, a read of 0 bytes ends the loop and the resize drops the unused
    // zeros.
    while (done < bytes.size()) {
        DWORD read = 0;
        if (!ReadFile(file.get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                      &read, nullptr))
            return std::nullopt;
        if (read == 0)
            break;
        done += read;
    }
    bytes.resize(done);
    if (cut) {
        // The cut usually falls inside a line, so "ne1\nline2\n" becomes "line2\n". A tail without
        // any line end is kept whole.
        const size_t lineEnd = bytes.find('\n');
        bytes.erase(0, lineEnd == std::string::npos ? 0 : lineEnd + 1);
    }
    return bytes;
}

// Null when the profile places no such file. The pointer leads into `profile` and is valid only as
// long as that is.
const PatchFile* videoLibraryFile(const GameManifest& profile) {
    for (const PatchFile& file : profile.files)
        if (equalFold(file.target, kVideoLibrary))
            return &file;
    return nullptr;
}

// The text for a missing file is also a marker: describeGameFolder compares the result with "yok",
// so both places must change together.
std::string digestOrWhy(std::string_view path) {
    Result<std::string> digest = HashSha256(path);
    if (digest)
        return *digest;
    return isNotExist(digest.error()) ? "yok" : "okunamadı (" + digest.error().text() + ")";
}

// The summary's lines about the game folder.
void describeGameFolder(std::string& out, const GameManifest& profile, const std::string& gameDir) {
    const StatusReport report = CheckStatus(profile, gameDir);
    out += "\nDurum denetimi\n";
    out += "  durum: " + report.status + "\n";
    out += "  açıklama: " + report.detail + "\n";
    out += "  oyun programı: " + report.exeStatus + (report.exeSupported ? " (uyumlu)" : "") + "\n";
    out += "  oyun programı notu: " + report.exeNote + "\n";

    out += "\nOyun programı\n";
    const std::vector<std::string> executables = manifestExecutablePaths(profile, gameDir);
    if (executables.empty())
        out += "  bulunamadı: " + profile.executable + "\n";
    for (const std::string& path : executables) {
        std::string start;
        // The digest and the start of the file come from one call. The header is tried even when
        // the digest failed, so a line can carry both remarks.
        Result<std::string> digest = hashFileWithStart(path, 4096, start);
        out += "  " + basePath(path) + ": sha256 " +
               (digest ? *digest : "okunamadı (" + digest.error().text() + ")");
        if (const std::optional<PeIdentity> identity = parsePeIdentity(start)) {
            char build[64];
            std::snprintf(build, sizeof build, " pe_timestamp=%08lx image_size=%08lx",
                          static_cast<unsigned long>(identity->timeDateStamp),
                          static_cast<unsigned long>(identity->sizeOfImage));
            out += build;
        } else {
            out += " (PE başlığı okunamadı)";
        }
        out += "\n";
    }

    Result<std::string> stateDir = productStateDir(gameDir, profile.productId);
    // A state folder that could not be determined becomes the record's error, so the code below
    // has a single failure to report.
    Result<InstallState> record = stateDir ? readInstallState(*stateDir, nullptr)
                                           : Result<InstallState>(fail(stateDir.error()));
    out += "\nKurulum kaydı: ";
    out += record
               ? "sürüm " + record->version + ", kuruldu " + record->installedAt
               : (isNotExist(record.error()) ? "yok" : "okunamadı (" + record.error().text() + ")");
    out += "\n";

    out += "\nOyun klasöründeki " + std::string(kVideoLibrary) + "\n";
    const std::string libraryPath = joinPath({gameDir, kVideoLibrary});
    const std::string libraryDigest = digestOrWhy(libraryPath);
    out += "  sha256: " + libraryDigest + "\n";
    const PatchFile* ours = videoLibraryFile(profile);
    std::string owner = "hayır (oyunun kendi kopyası ya da başka bir program)";
    // The order decides the answer: a missing file first, then this profile's digest, then the
    // digest noted at installation. If another version of the patch placed the library, the second
    // test fails and the third names the version in the record.
    if (libraryDigest == "yok") {
        owner = "-";
    } else if (ours != nullptr && sha256HexEqual(libraryDigest, ours->sha256)) {
        owner = "evet, bu yama (" + profile.version + ")";
    } else if (record) {
        // The record is searched by the lower-case name, so the key has to be folded before the
        // lookup.
        const auto placed = record->hashes.find(lowerUtf8(kVideoLibrary));
        if (placed != record->hashes.end() && sha256HexEqual(libraryDigest, placed->second))
            owner = "evet, kayıttaki yama sürümü (" + record->version + ")";
    }
    out += "  bizim yükleyicimiz: " + owner + "\n";
    // Falls back to the game folder when there is no state folder, as supportBundleFiles does for
    // the records.
    const std::string stateFolder = stateDir ? *stateDir : gameDir;
    out += "  yedek (" + std::string(kBackupDirName) + "): sha256 " +
           digestOrWhy(joinPath({stateFolder, kBackupDirName, kVideoLibrary})) + "\n";

    out += "\nOyun klasörü (üst düzey; dosyalar kopyalanmaz)\n";
    Result<std::vector<FolderEntry>> entries = listFolder(gameDir);
    if (!entries) {
        out += "  listelenemedi: " + entries.error().text() + "\n";
        // The listing is the last section, so leaving here loses nothing else.
        return;
    }
    for (const FolderEntry& entry : *entries) {
        const std::string path = joinPath({gameDir, entry.name});
        // Folders are named but not entered; the list covers the top level only.
        if (entry.isDirectory) {
            out += "  " + entry.name + "\\\n";
            continue;
        }
        Result<FileStatus> status = statPath(path, FollowLinks::no);
        out += "  " + entry.name + "  " + (status ? std::to_string(status->size) : "?") + " bayt";
        // Only files the patch places get a digest, the others just a size, so large game files
        // are not read for this list. The record is asked too, because it may name files that the
        // current profile no longer has.
        bool placedByUs = false;
        for (const PatchFile& file : profile.files)
            placedByUs = placedByUs || equalFold(file.target, entry.name);
        if (record)
            placedByUs = placedByUs || containsInstallTarget(record->installed, entry.name);
        if (placedByUs)
            out += "  sha256 " + digestOrWhy(path);
        out += "\n";
    }
}

// `absent` must be complete by now, since it is printed but not extended here. An empty `root`
// leaves out the game folder's section, while the search through the stores is still reported.
std::string summary(const GameManifest& profile, std::string_view root, const SupportFacts& facts,
                    const std::vector<std::string>& absent) {
    std::string out = "Dorvex MW19 Türkçe Yama - destek özeti\n\n";
    out += "Yama sürümü: " + profile.version + "\n";
    out += "Oyun: " + profile.title + " (" + profile.id + ")\n";
    out += "Windows sürümü: " + facts.windowsVersion + "\n";
    out += "Web görünümü çalışma zamanı: " + facts.webViewRuntime + "\n";
    out += "Ekran ölçeği: " + facts.displayScale + "\n";
    const std::string gameDir =
        root.empty() ? std::string() : joinPath({root, profile.installSubdir});
    out += "Oyun klasörü: " + (root.empty() ? std::string("bilinmiyor") : gameDir) + "\n";
    out += "Pakette olmayan dosyalar: ";
    for (size_t i = 0; i < absent.size(); ++i)
        out += (i ? ", " : "") + absent[i];
    out += absent.empty() ? "-\n" : "\n";
    if (!root.empty())
        describeGameFolder(out, profile, gameDir);

    out += "\nMağazalara göre oyun arama\n";
    for (const StoreDiscovery& store : discoverPerStore(profile)) {
        // Gives the number of candidate folders even when no game was found, so a store with no
        // entries can be told from one whose entries led nowhere.
        out += "  " + std::string(store.store) + ": " + std::to_string(store.candidates.size()) +
               " kayıtlı klasör, ";
        out += store.gameRoot.empty() ? "oyun bulunamadı" : "oyun bulundu: " + store.gameRoot;
        out += "\n";
        for (const UnreadableFile& file : store.unreadable)
            out += "    okunamayan dosya: " + file.file + " (" + file.why + ")\n";
    }
    return out;
}

}  // namespace

// Must end in the four characters ".zip", which writeSupportBundle cuts off to insert a number.
std::string supportBundleName(const ZipTime& time) {
    char name[64];
    std::snprintf(name, sizeof name, "Dorvex-MW19-destek-%04u%02u%02u-%02u%02u%02u.zip", time.year,
                  time.month, time.day, time.hour, time.minute, time.second);
    return name;
}

std::vector<std::pair<std::string, std::string>> supportBundleFiles(const GameManifest& profile,
                                                                    std::string_view root,
                                                                    const SupportFacts& facts,
                                                                    std::string_view logFolder) {
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> absent;
    const auto take = [&](std::string_view name, const std::string& path) {
        // An empty file is still packed, as an empty entry; only one that readTail cannot read is
        // listed as absent. The limit applies before the redaction, so the packed text may differ
        // from it in length.
        if (std::optional<std::string> bytes = readTail(path, kSupportLogTailBytes))
            files.emplace_back(std::string(name), redacted(*bytes));
        else
            absent.emplace_back(name);
    };
    take(kInstallerLogName, joinPath({logFolder, kInstallerLogName}));
    take(kInstallerOldLogName, joinPath({logFolder, kInstallerOldLogName}));
    take(kLoaderLogName, joinPath({logFolder, kLoaderLogName}));
    if (!root.empty()) {
        const std::string gameDir = joinPath({root, profile.installSubdir});
        Result<std::string> stateDir = productStateDir(gameDir, profile.productId);
        // Without a state folder the records are looked for in the game folder itself.
        const std::string stateFolder = stateDir ? *stateDir : gameDir;
        take(kBinkFailureLog, joinPath({gameDir, kBinkFailureLog}));
        take(kInstallRecordName, joinPath({stateFolder, kInstallRecordName}));
        take(kPendingRecordName, joinPath({stateFolder, kPendingRecordName}));
    }
    // Has to come last: the summary lists the absent files that the calls above collected.
    files.emplace_back("ozet.txt", redacted(summary(profile, root, facts, absent)));
    return files;
}

Result<std::string> writeSupportBundle(const GameManifest& profile, std::string_view root,
                                       const SupportFacts& facts, std::string_view logFolder,
                                       std::string_view folder) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // One time serves both the ZIP and its file name, so the two agree even if packing takes a
    // while.
    const ZipTime time{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
    ZipWriter zip(time);
    for (const auto& [name, bytes] : supportBundleFiles(profile, root, facts, logFolder))
        if (Status added = zip.add(name, bytes); !added)
            return fail(std::move(added.error()));
    // The archive is complete in memory before any file is created, so a failure to add an entry
    // leaves nothing on disk.
    const std::string archive = zip.finish();

    const std::string name = supportBundleName(time);
    const std::string stem = name.substr(0, name.size() - 4);
    // Tries name.zip, then name-2.zip and so on up to name-20.zip, so bundles made within the same
    // second can stand side by side.
    for (int attempt = 1; attempt <= 20; ++attempt) {
        const std::string path =
            joinPath({folder, attempt == 1 ? name : stem + "-" + std::to_string(attempt) + ".zip"});
        // CREATE_NEW checks for the name and creates the file in one step, so an existing file is
        // never overwritten, even if it appears between two attempts.
        ScopedHandle file(CreateFileW(toWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            // Only a taken name is worth another attempt; a missing folder or a denied access
            // would fail under the next name too.
            if (GetLastError() == ERROR_FILE_EXISTS)
                continue;
            return fail(lastSystemError("open", path));
        }
        DWORD written = 0;
        const bool wrote = WriteFile(file.get(), archive.data(), static_cast<DWORD>(archive.size()),
                                     &written, nullptr) &&
                           written == archive.size();
        // Kept at once, because later Windows calls can replace the last error. A close that fails
        // is treated as a failed write and reports its own code.
        const DWORD code = wrote ? 0 : GetLastError();
        if (!wrote || !file.close()) {
            const Error error = systemError(wrote ? GetLastError() : code, "write", path);
            DeleteFileW(toWide(path).c_str());
            return fail(error);
        }
        return path;
    }
    return fail(errorf("%s: bu adla çok fazla dosya var", joinPath({folder, name})));
}

Result<std::string> supportBundleFolder(bool& isDesktop) {
    // The Desktop is preferred and Downloads is the second choice. `isDesktop` is set only when a
    // folder is returned, so the caller must not read it after a failure.
    for (const KNOWNFOLDERID* id : {&FOLDERID_Desktop, &FOLDERID_Downloads}) {
        PWSTR path = nullptr;
        const HRESULT hr = SHGetKnownFolderPath(*id, KF_FLAG_DEFAULT, nullptr, &path);
        std::string folder = SUCCEEDED(hr) && path != nullptr ? fromWide(path) : std::string();
        // Needed whether or not the call succeeded; CoTaskMemFree accepts null.
        CoTaskMemFree(path);
        Result<FileStatus> status = folder.empty() ? Result<FileStatus>(fail(Error("")))
                                                   : statPath(folder, FollowLinks::yes);
        // A path alone is not enough: a known folder that no longer exists, or is not a directory,
        // is passed over for the next one.
        if (status && status->isDirectory) {
            isDesktop = id == &FOLDERID_Desktop;
            return folder;
        }
    }
    return fail(Error("masaüstü ve İndirilenler klasörü bulunamadı"));
}

}  // namespace dx
