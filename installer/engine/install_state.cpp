/*
 * Turns an install record into JSON text and back, and holds the path rules that decide which
 * entries name the same file. Decoding parses the text, fills the fields by key, then looks at the
 * parsed document once more to note whether an empty list was spelled `[]`, so that encoding can
 * give the same spelling back. The path and id checks work on the text alone and answer yes or no,
 * without saying which rule failed.
 */
#include "installer/engine/install_state.h"

#include <algorithm>
#include <set>

#include "common/utf.h"
#include "installer/platform/paths.h"

namespace dx {
namespace {

// The value decodeObject picks for `name`: the key equal to it, else the first key equal to it
// after lower-casing; null when there is none.
const Json* chosenValue(const Json& object, std::string_view name) {
    if (!object.is_object())
        return nullptr;
    const std::string folded = lowerUtf8(name);
    const Json* chosen = nullptr;
    for (const auto& item : object.items()) {
        if (item.key() == name)
            return &item.value();
        // Only the first case-insensitive match is kept, but the scan goes on because an exact key
        // found later still wins: with "Installed" met before "installed", the value of
        // "installed" is returned.
        if (chosen == nullptr && lowerUtf8(item.key()) == folded)
            chosen = &item.value();
    }
    return chosen;
}

bool isEmptyArray(const Json* value) {
    return value != nullptr && value->is_array() && value->empty();
}

Json listValue(const std::vector<std::string>& list, bool emptyAsArray) {
    // An empty list has two spellings on disk and the flag picks one. A list with entries ignores
    // the flag.
    if (list.empty())
        return emptyAsArray ? Json::array() : Json(nullptr);
    Json array = Json::array();
    for (const std::string& entry : list)
        array.push_back(entry);
    return array;
}

}  // namespace

Status decodeJson(const Json& value, TargetHashes& out, std::string_view path) {
    // A null value counts as "no hashes": `out` stays as it was and no error is raised.
    if (value.is_null())
        return {};
    if (!value.is_object())
        return fail(jsonTypeError(jsonKind(value), path, "map[string]string"));
    for (const auto& item : value.items()) {
        std::string text;
        // The key is added to the path so that an error can name the entry. Entries read before
        // the failing one are already in `out` by then.
        if (Status status = decodeJson(item.value(), text, jsonFieldPath(path, item.key()));
            !status)
            return status;
        out[item.key()] = std::move(text);
    }
    return {};
}

Result<InstallState> decodeInstallState(std::string_view bytes) {
    Result<Json> document = parseJson(bytes);
    if (!document)
        return fail(std::move(document.error()));
    InstallState state;
    // The fields are filled in place, so a failure can leave `state` half filled; it is dropped,
    // as only the error is returned.
    Status status = decodeObject(
        *document, {},
        {field("pilotExecutableSha256", state.pilotExecutableSha256), field("gameId", state.gameId),
         field("gameTitle", state.gameTitle), field("installedAt", state.installedAt),
         field("hashes", state.hashes), field("version", state.version),
         field("loaderCoreVersion", state.loaderCoreVersion), field("installed", state.installed),
         field("backups", state.backups)});
    if (!status)
        return fail(std::move(status.error()));
    // Null and `[]` both leave the decoded vector empty, so the difference has to be read from the
    // document itself, under the same key the decoder chose.
    state.installedReadAsEmptyArray = isEmptyArray(chosenValue(*document, "installed"));
    state.backupsReadAsEmptyArray = isEmptyArray(chosenValue(*document, "backups"));
    return state;
}

std::string encodeInstallState(const InstallState& state) {
    Json record = Json::object();
    const auto optional = [&](const char* key, const std::string& value) {
        if (!value.empty())
            record[key] = value;
    };
    optional("pilotExecutableSha256", state.pilotExecutableSha256);
    optional("gameId", state.gameId);
    optional("gameTitle", state.gameTitle);
    optional("installedAt", state.installedAt);
    if (!state.hashes.empty()) {
        Json hashes = Json::object();
        for (const auto& [target, digest] : state.hashes)
            hashes[target] = digest;
        record["hashes"] = std::move(hashes);
    }
    record["version"] = state.version;
    optional("loaderCoreVersion", state.loaderCoreVersion);
    record["installed"] = listValue(state.installed, state.installedReadAsEmptyArray);
    record["backups"] = listValue(state.backups, state.backupsReadAsEmptyArray);
    // Ill-formed UTF-8 (never produced by us, possible in a record read from disk) is written as
    // U+FFFD rather than failing the write.
    return record.dump(2, ' ', false, Json::error_handler_t::replace);
}

bool validPayloadPath(std::string_view path) {
    // On NTFS a colon in a name selects an alternate data stream, as in `a.dll:x`, so it is
    // refused anywhere in the path.
    if (!isLocalPath(path) || path.find(':') != std::string_view::npos)
        return false;
    size_t start = 0;
    // `<=` gives a trailing separator one more round: for "a/" the second round starts at 2, the
    // size, sees an empty component and ends the loop with 3.
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string component = lowerUtf8(path.substr(start, end - start));
        if (!component.empty()) {
            // Windows drops trailing dots and spaces, so "mod.dll." would open "mod.dll". The
            // prefixes keep entries away from the installer's own lock, record and backup names.
            if (component.back() == ' ' || component.back() == '.' ||
                component.starts_with(".dx-") || component.starts_with(".ziz-"))
                return false;
        }
        start = end + 1;
    }
    return true;
}

bool validProductId(std::string_view id) {
    if (id.empty() || id.size() > 64 || id.front() == '-' || id.back() == '-')
        return false;
    char previous = 0;
    for (char c : id) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        // A hyphen passes only after a letter or digit: "a-b" is accepted, while "a--b" stops at
        // its second hyphen.
        if (!alnum && !(c == '-' && previous != '-'))
            return false;
        previous = c;
    }
    // Reserved device names ("con", "nul", "com1"...) fit the pattern but are no folder names.
    return isLocalPath(id);
}

std::string installTargetKey(std::string_view path) {
    return pathKey(path);
}

bool containsInstallTarget(const std::vector<std::string>& list, std::string_view path) {
    // The entries are brought to the same form one by one below, so the list may hold paths as
    // they were written.
    const std::string key = installTargetKey(path);
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& entry) { return installTargetKey(entry) == key; });
}

void sortGameCopiesLast(const std::vector<PatchFile>& files, std::vector<std::string>& list) {
    std::set<std::string> gameCopies;
    for (const PatchFile& file : files)
        if (!file.gameSource.empty())
            gameCopies.insert(lowerUtf8(file.target));
    // Entries for which the test is true go in front: with G a game copy, [G, x, y] becomes [x, y,
    // G].
    std::stable_partition(list.begin(), list.end(), [&](const std::string& entry) {
        return !gameCopies.contains(lowerUtf8(entry));
    });
}

}  // namespace dx
