#include "installer/discovery/epic_manifest.h"

#include "installer/platform/blanks.h"
#include "installer/platform/json_decode.h"
#include "installer/platform/paths.h"

namespace dx {
namespace {

struct epicManifest {
    std::string InstallLocation;
};

Status decodeJson(const Json& value, epicManifest& out, std::string_view path) {
    return decodeObject(value, path, {field("InstallLocation", out.InstallLocation)});
}

}  // namespace

Result<std::string> parseEpicManifest(std::string_view bytes) {
    epicManifest manifest;
    if (Status status = decodeJsonText(bytes, manifest); !status)
        return fail(std::move(status.error()));
    // Cleaning can leave blanks at an end ("C:\MW //x/.." is "C:\MW "), which a second reading of
    // the same location would trim: trimmed and cleaned until nothing changes, a location reads the
    // same however often it is read.
    std::string location(trimBlanks(manifest.InstallLocation));
    while (!location.empty()) {
        std::string cleaned = cleanPath(location);
        if (trimBlanks(cleaned).size() == cleaned.size())
            return cleaned;
        location = trimBlanks(cleaned);
    }
    return std::string();
}

}  // namespace dx
