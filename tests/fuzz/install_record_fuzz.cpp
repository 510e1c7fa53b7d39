// libFuzzer target: the install record and the pending record (one form, one reader) from any
// bytes. A record that decodes is written out as text that decodes to the same record and is
// written again unchanged; the path rules agree with each other on every entry it lists.
#include <string>

#include "installer/engine/install_state.h"
#include "installer/platform/paths.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

bool sameRecord(const dx::InstallState& a, const dx::InstallState& b) {
    return a.pilotExecutableSha256 == b.pilotExecutableSha256 && a.gameId == b.gameId &&
           a.gameTitle == b.gameTitle && a.installedAt == b.installedAt && a.hashes == b.hashes &&
           a.version == b.version && a.loaderCoreVersion == b.loaderCoreVersion &&
           a.installed == b.installed && a.backups == b.backups &&
           a.installedReadAsEmptyArray == b.installedReadAsEmptyArray &&
           a.backupsReadAsEmptyArray == b.backupsReadAsEmptyArray;
}

// An entry the record may name stays inside the game folder, and is found by its own key.
void checkPathRules(const std::vector<std::string>& list) {
    for (const std::string& entry : list) {
        if (!dx::validPayloadPath(entry))
            continue;
        const std::string key = dx::installTargetKey(entry);
        DX_FUZZ_CHECK(key != ".." && !key.starts_with("../") && !key.starts_with('/'));
        DX_FUZZ_CHECK(key.find(':') == std::string::npos);
        DX_FUZZ_CHECK(dx::isLocalPath(key));
        DX_FUZZ_CHECK(dx::containsInstallTarget(list, entry));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const dx::Result<dx::InstallState> record = dx::decodeInstallState(dx::fuzz::text(data, size));
    if (!record) {
        DX_FUZZ_CHECK(record.error().text().starts_with("json: "));
        return 0;
    }
    const std::string written = dx::encodeInstallState(*record);
    const dx::Result<dx::InstallState> again = dx::decodeInstallState(written);
    DX_FUZZ_CHECK(again.has_value());
    DX_FUZZ_CHECK(sameRecord(*record, *again));
    DX_FUZZ_CHECK(dx::encodeInstallState(*again) == written);
    checkPathRules(record->installed);
    checkPathRules(record->backups);
    return 0;
}
