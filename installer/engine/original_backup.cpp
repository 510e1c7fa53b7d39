/*
 * Decides whether some bytes can belong to the game itself by comparing them in full with the
 * payloads the profile carries. The backup check walks the profile's files, reads the backups that
 * matter and stops at the first one that fails.
 */
#include "installer/engine/original_backup.h"

#include <algorithm>

#include "installer/engine/install_ownership.h"
#include "installer/engine/patch_install.h"
#include "installer/platform/file_read.h"
#include "installer/platform/paths.h"

namespace dx {

std::vector<std::string_view> payloadContents(const GameManifest& profile) {
    std::vector<std::string_view> contents;
    if (!profile.payloads)
        return contents;
    for (const PatchFile& file : profile.files) {
        // A file without a payload, such as one copied from the game's own files, adds nothing to
        // compare with.
        if (file.payload.empty())
            continue;
        Result<std::span<const uint8_t>> bytes = profile.payloads->read(file.payload);
        if (bytes)
            contents.emplace_back(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    }
    return contents;
}

bool canBeGameOwnCopy(std::string_view bytes, std::span<const std::string_view> patchContents) {
    return !bytes.empty() &&
           std::find(patchContents.begin(), patchContents.end(), bytes) == patchContents.end();
}

Status checkOriginalBackups(const GameManifest& profile, std::string_view backupDir,
                            const std::vector<std::string>& installed) {
    std::vector<std::string_view> payloads;
    bool payloadsRead = false;
    for (const PatchFile& file : profile.files) {
        // A target the record does not list was not replaced by the patch, so its backup is not
        // judged here.
        if (!file.originalBackup || !containsInstallTarget(installed, file.target) ||
            !isLocalPath(file.target))
            continue;
        Result<std::string> backup =
            readWholeFile(joinPath({backupDir, file.target}), kMaxGameFileBytes);
        if (!backup)
            continue;
        // The payloads are gathered when the first readable backup turns up and reused for the
        // later ones.
        if (!payloadsRead) {
            payloads = payloadContents(profile);
            payloadsRead = true;
        }
        if (!canBeGameOwnCopy(*backup, payloads))
            return fail(Error::patchFailure(
                "Özgün oyun dosyasının yedeği bozuk. Oyunun dosyalarını mağaza uygulamasından "
                "doğrulayın, ardından yamayı yeniden kurun.",
                errorf("özgün oyun dosyasının yedeği bozuk (%s)", file.target)));
    }
    return {};
}

}  // namespace dx
