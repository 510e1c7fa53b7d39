/*
 * Maps profile JSON onto the manifest records and checks the few rules that cross fields or files.
 * Each decodeJson() overload pairs JSON keys with members, and nested records and lists are
 * decoded through the overloads of their element types. decodeManifest() is the entry point: it
 * decodes the text, then validates the distribution. The dual-store functions work on manifests
 * already decoded.
 */
#include "installer/profile/manifest.h"

namespace dx {

// A member without a field() entry is never filled from the document and keeps its default, so a
// new member of any record here needs an entry in that record's list.
Status decodeJson(const Json& value, OriginalBackup& out, std::string_view path) {
    return decodeObject(value, path,
                        {field("bytes", out.bytes), field("sha256", out.sha256),
                         field("legacyCopy", out.legacyCopy)});
}

// Keeps "no backup described" apart from a backup whose members are all empty, which an ordinary
// OriginalBackup could not express.
Status decodeJson(const Json& value, std::optional<OriginalBackup>& out, std::string_view path) {
    // null leaves the field as it is, like every other field; an object makes it present.
    if (value.is_null())
        return {};
    // Decoding starts from the value already present, so an object naming only "sha256" keeps an
    // earlier `bytes`. It works on a copy, so a failure leaves `out` untouched.
    OriginalBackup backup = out.value_or(OriginalBackup{});
    if (Status status = decodeJson(value, backup, path); !status)
        return status;
    out = std::move(backup);
    return {};
}

// Nothing here requires `payload` or `gameSource`, or refuses both together; a caller has to tell
// the two kinds of file apart by which one is empty.
Status decodeJson(const Json& value, PatchFile& out, std::string_view path) {
    return decodeObject(value, path,
                        {field("target", out.target), field("payload", out.payload),
                         field("gameSource", out.gameSource), field("bytes", out.bytes),
                         field("sha256", out.sha256), field("originalBackup", out.originalBackup)});
}

// Either number stays 0 when its key is missing, so a half-given build still decodes without an
// error.
Status decodeJson(const Json& value, SupportedExeBuild& out, std::string_view path) {
    return decodeObject(value, path,
                        {field("timestamp", out.timestamp), field("imageSize", out.imageSize)});
}

Status decodeJson(const Json& value, FeatureItem& out, std::string_view path) {
    return decodeObject(
        value, path,
        {field("icon", out.icon), field("title", out.title), field("subtitle", out.subtitle)});
}

// Colours and the font are taken as plain text; their syntax is not checked here, so a misspelt
// colour still loads.
Status decodeJson(const Json& value, GameTheme& out, std::string_view path) {
    return decodeObject(
        value, path,
        {field("bg", out.bg), field("card", out.card), field("border", out.border),
         field("accent", out.accent), field("accentHover", out.accentHover),
         field("gameAccent", out.gameAccent), field("accentText", out.accentText),
         field("text", out.text), field("muted", out.muted), field("ok", out.ok),
         field("warn", out.warn), field("danger", out.danger), field("font", out.font),
         field("cornerRadius", out.cornerRadius), field("decor", out.decor),
         field("tagline", out.tagline), field("stepLabels", out.stepLabels)});
}

// `payloads` is left out because it is an object attached after decoding, not data. Of all these
// fields, decodeManifest() checks the content of `distribution` alone; the others are held only to
// their JSON types.
Status decodeJson(const Json& value, GameManifest& out, std::string_view path) {
    return decodeObject(value, path,
                        {field("id", out.id),
                         field("title", out.title),
                         field("titleLine1", out.titleLine1),
                         field("titleLine2", out.titleLine2),
                         field("titleNumber", out.titleNumber),
                         field("badgeText", out.badgeText),
                         field("headlinePrefix", out.headlinePrefix),
                         field("headlineHighlight", out.headlineHighlight),
                         field("description", out.description),
                         field("version", out.version),
                         field("updateSlug", out.updateSlug),
                         field("productId", out.productId),
                         field("loaderCoreVersion", out.loaderCoreVersion),
                         field("translationCatalogSha256", out.translationCatalogSha256),
                         field("gameVersion", out.gameVersion),
                         field("compatibleVersion", out.compatibleVersion),
                         field("compatibleNote", out.compatibleNote),
                         field("steamBuildId", out.steamBuildId),
                         field("xboxAppUserModelId", out.xboxAppUserModelId),
                         field("xboxPackageVersion", out.xboxPackageVersion),
                         field("steamAppId", out.steamAppId),
                         field("supportedPlatforms", out.supportedPlatforms),
                         field("distribution", out.distribution),
                         field("lastUpdated", out.lastUpdated),
                         field("organization", out.organization),
                         field("slogan", out.slogan),
                         field("website", out.website),
                         field("detailsUrl", out.detailsUrl),
                         field("thumbnail", out.thumbnail),
                         field("logo", out.logo),
                         field("banner", out.banner),
                         field("features", out.features),
                         field("gameFolderNames", out.gameFolderNames),
                         field("steamAppFolders", out.steamAppFolders),
                         field("installSubdir", out.installSubdir),
                         field("executable", out.executable),
                         field("alternateExecutables", out.alternateExecutables),
                         field("launchScript", out.launchScript),
                         field("launchExecutable", out.launchExecutable),
                         field("pilotExecutableSha256", out.pilotExecutableSha256),
                         field("supportedExeSha256", out.supportedExeSha256),
                         field("supportedExeBuilds", out.supportedExeBuilds),
                         field("strictExeVersion", out.strictExeVersion),
                         field("files", out.files),
                         field("theme", out.theme)});
}

Status validateDistribution(std::string_view value) {
    // The empty value has to pass because a profile without the key arrives here with an empty
    // string.
    if (value.empty() || value == "official" || value == "pirated")
        return {};
    return fail(errorf("geçersiz dağıtım türü: %q (official veya pirated olmalı)", value));
}

Result<GameManifest> decodeManifest(std::string_view bytes) {
    GameManifest manifest;
    // Decoding must come first, since it fills the `distribution` tested next. The manifest is
    // returned only when both steps succeed, so a caller never sees a partly decoded one.
    if (Status status = decodeJsonText(bytes, manifest); !status)
        return fail(std::move(status.error()));
    if (Status status = validateDistribution(manifest.distribution); !status)
        return fail(std::move(status.error()));
    return manifest;
}

// One of the two values alone is not enough: a profile with a Steam build id but no Xbox package
// version counts as single-store.
bool isDualStoreProfile(const GameManifest& xbox) {
    return !xbox.xboxPackageVersion.empty() && !xbox.steamBuildId.empty();
}

// The arguments are not interchangeable. The Steam profile must leave both Xbox fields empty,
// while a dual-store Xbox profile has its package version set, so passing that one as `steam`
// always fails.
Status checkDualStoreAgreement(const GameManifest& xbox, const GameManifest& steam) {
    // Equality is plain string equality: "1.2" and "1.2.0" disagree, while two empty versions
    // agree. The Steam build and app ids must match because the Xbox profile repeats them. The
    // Steam profile must also list at least one executable digest; the Xbox profile's own list is
    // not looked at.
    const bool disagree = xbox.id != steam.id || xbox.version != steam.version ||
                          xbox.translationCatalogSha256 != steam.translationCatalogSha256 ||
                          !steam.xboxPackageVersion.empty() || !steam.xboxAppUserModelId.empty() ||
                          xbox.steamBuildId != steam.steamBuildId ||
                          xbox.steamAppId != steam.steamAppId || steam.supportedExeSha256.empty();
    // All mismatches share one message, so finding the field at fault means comparing the two
    // files against the conditions above.
    if (disagree)
        return fail(Error("Steam ve Xbox paket bilgileri eşleşmiyor"));
    return {};
}

}  // namespace dx
