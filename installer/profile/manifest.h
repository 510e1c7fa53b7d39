// The game profile: the one description of the game and of the patch that the installer works from.
//
// A profile is a JSON document (`games/<profile>/game.json` inside the installer). Keys are matched
// without regard to letter case, keys the record does not define are ignored, and a missing key
// leaves its field empty. The program only reads profiles; it never writes one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "installer/platform/errors.h"
#include "installer/platform/json_decode.h"

namespace dx {

// The game's own copy of a file that the patch replaces.
struct OriginalBackup {
    uint64_t bytes = 0;      // expected size of the game's file; 0 when not given
    std::string sha256;      // expected digest of the game's file; empty when not given
    std::string legacyCopy;  // where an earlier patch generation kept the game's copy, if anywhere

    bool operator==(const OriginalBackup&) const = default;
};

// One file that the patch places into the game folder.
struct PatchFile {
    std::string target;      // relative to the game folder; the file's key in the install record
    std::string payload;     // name inside the profile's payload folder; empty for a game copy
    std::string gameSource;  // a game copy: the game's file (relative) whose content is used
    uint64_t bytes = 0;
    std::string sha256;
    std::optional<OriginalBackup> originalBackup;  // set when `target` replaces a game file

    bool operator==(const PatchFile&) const = default;
};

// Build identity of a 64-bit Windows executable: PE file header time stamp and image size.
struct SupportedExeBuild {
    uint32_t timestamp = 0;
    uint32_t imageSize = 0;

    bool operator==(const SupportedExeBuild&) const = default;
};

struct FeatureItem {
    std::string icon;
    std::string title;
    std::string subtitle;

    bool operator==(const FeatureItem&) const = default;
};

struct GameTheme {
    std::string bg;
    std::string card;
    std::string border;
    std::string accent;
    std::string accentHover;
    std::string gameAccent;
    std::string accentText;
    std::string text;
    std::string muted;
    std::string ok;
    std::string warn;
    std::string danger;
    std::string font;
    int32_t cornerRadius = 0;
    std::string decor;
    std::string tagline;
    std::vector<std::string> stepLabels;

    bool operator==(const GameTheme&) const = default;
};

// Where the content of a `PatchFile.payload` comes from: the profile's payload folder inside the
// installer. Attached when the profile is loaded; not part of the JSON.
class PayloadSource {
  public:
    virtual ~PayloadSource() = default;
    // The bytes of the payload `name` (a file name inside the payload folder). The bytes stay valid
    // as long as the source lives. A payload that is not there fails with an error that tests
    // isNotExist.
    virtual Result<std::span<const uint8_t>> read(std::string_view name) const = 0;
};

struct GameManifest {
    std::string id;
    std::string title;
    std::string titleLine1;
    std::string titleLine2;
    std::string titleNumber;
    std::string badgeText;
    std::string headlinePrefix;
    std::string headlineHighlight;
    std::string description;
    std::string version;
    std::string updateSlug;
    std::string productId;
    std::string loaderCoreVersion;
    std::string translationCatalogSha256;
    std::string gameVersion;
    std::string compatibleVersion;
    std::string compatibleNote;
    std::string steamBuildId;
    std::string xboxAppUserModelId;
    std::string xboxPackageVersion;
    uint32_t steamAppId = 0;
    std::vector<std::string> supportedPlatforms;
    std::string distribution;
    std::string lastUpdated;
    std::string organization;
    std::string slogan;
    std::string website;
    std::string detailsUrl;
    std::string thumbnail;
    std::string logo;
    std::string banner;
    std::vector<FeatureItem> features;
    std::vector<std::string> gameFolderNames;
    std::vector<std::string> steamAppFolders;
    std::string installSubdir;
    std::string executable;
    std::vector<std::string> alternateExecutables;
    std::string launchScript;
    std::string launchExecutable;
    std::string pilotExecutableSha256;
    std::vector<std::string> supportedExeSha256;
    std::vector<SupportedExeBuild> supportedExeBuilds;
    bool strictExeVersion = false;
    std::vector<PatchFile> files;
    GameTheme theme;

    // The payload folder of the profile; null for a profile not loaded from the installer's
    // embedded files (for example one decoded in a test).
    std::shared_ptr<const PayloadSource> payloads;

    // Field by field; the payload sources compare by identity.
    bool operator==(const GameManifest&) const = default;
};

Status decodeJson(const Json& value, OriginalBackup& out, std::string_view path);
Status decodeJson(const Json& value, std::optional<OriginalBackup>& out, std::string_view path);
Status decodeJson(const Json& value, PatchFile& out, std::string_view path);
Status decodeJson(const Json& value, SupportedExeBuild& out, std::string_view path);
Status decodeJson(const Json& value, FeatureItem& out, std::string_view path);
Status decodeJson(const Json& value, GameTheme& out, std::string_view path);
Status decodeJson(const Json& value, GameManifest& out, std::string_view path);

// The empty value, "official" and "pirated" pass (letter case matters); anything else fails with
// "geçersiz dağıtım türü: %q (official veya pirated olmalı)".
Status validateDistribution(std::string_view value);

// Decodes a profile document and validates its distribution. The error of a syntax error or a value
// of the wrong type is the decoder's message. No payload source is attached.
Result<GameManifest> decodeManifest(std::string_view bytes);

// True when the profile makes the build a dual-store build: both `xboxPackageVersion` and
// `steamBuildId` are set. Such a profile is the Xbox PC profile; "steam.json" is its Steam twin.
bool isDualStoreProfile(const GameManifest& xbox);

// The agreement test between the Xbox PC profile and the Steam profile of a dual-store build; fails
// with "Steam ve Xbox paket bilgileri eşleşmiyor" when they disagree. Text comparisons are exact.
Status checkDualStoreAgreement(const GameManifest& xbox, const GameManifest& steam);

}  // namespace dx
