/*
 * Looks up embedded files by path and turns a profile file into a manifest that can fetch its own
 * payloads. readBundledManifest() reads and decodes the file, then attaches a BundlePayloads,
 * whose later reads go through the same readBundledFile() lookup. Bytes are handed out as views
 * into the bundle, not copies, so the bundle must outlive them.
 */
#include "installer/profile/bundle.h"

namespace dx {
namespace {

std::span<const uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string profilePath(std::string_view name) {
    std::string path = "games/";
    path += kProfileFolder;
    path += '/';
    path += name;
    return path;
}

// The profile's payload folder inside a bundle.
class BundlePayloads : public PayloadSource {
  public:
    explicit BundlePayloads(std::shared_ptr<const Bundle> bundle) : bundle_(std::move(bundle)) {}
    Result<std::span<const uint8_t>> read(std::string_view name) const override {
        // A payload "a.bin" is looked up as "games/mw19/payload/a.bin".
        return readBundledFile(*bundle_, profilePath("payload/" + std::string(name)));
    }

  private:
    std::shared_ptr<const Bundle> bundle_;
};

}  // namespace

std::optional<std::span<const uint8_t>> MemoryBundle::find(std::string_view path) const {
    const auto found = files_.find(path);
    if (found == files_.end())
        return std::nullopt;
    return bytesOf(found->second);
}

std::vector<std::string> MemoryBundle::paths() const {
    std::vector<std::string> paths;
    // The map iterates in key order, so the paths come out sorted.
    for (const auto& [path, bytes] : files_)
        paths.push_back(path);
    return paths;
}

Result<std::span<const uint8_t>> readBundledFile(const Bundle& bundle, std::string_view path) {
    // Tests presence, not length: an empty file is found and yields an empty span.
    if (std::optional<std::span<const uint8_t>> bytes = bundle.find(path))
        return *bytes;
    return fail(Error::wrap(format("gömülü dosya bulunamadı: %s", {path}),
                            Error::system(kErrorFileNotFound, "file does not exist")));
}

Result<GameManifest> readBundledManifest(std::shared_ptr<const Bundle> bundle,
                                         std::string_view name) {
    if (!bundle)
        return fail(Error("manifest bulunamadı"));
    Result<std::span<const uint8_t>> bytes = readBundledFile(*bundle, profilePath(name));
    if (!bytes)
        return fail(std::move(bytes.error()));
    Result<GameManifest> manifest = decodeManifest(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!manifest)
        return manifest;
    // The pointer is moved only now because `bytes` still views the bundle during decoding; from
    // here the payload source shares ownership.
    manifest->payloads = std::make_shared<BundlePayloads>(std::move(bundle));
    return manifest;
}

}  // namespace dx
