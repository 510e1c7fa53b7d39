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
    const std::string_view location = trimBlanks(manifest.InstallLocation);
    if (location.empty())
        return std::string();
    return cleanPath(location);
}

}  // namespace dx
