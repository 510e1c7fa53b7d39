// The files the installer carries inside itself: the game profile folder `games/<profile>/`
// (game.json, and steam.json in a dual-store build), its payload folder, and the page under
// `frontend/`. Paths use "/" and are matched exactly.
//
// In the program the files are Windows resources of its own image (see installer/bundle.cmake);
// tests use an in-memory bundle.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "installer/platform/errors.h"
#include "installer/profile/manifest.h"

namespace dx {

// The profile folder this build carries, under "games/".
inline constexpr std::string_view kProfileFolder = "mw19";

class Bundle {
  public:
    virtual ~Bundle() = default;
    // The bytes of the file at `path`; null when the bundle has no such file. The bytes live as
    // long as the bundle.
    virtual std::optional<std::span<const uint8_t>> find(std::string_view path) const = 0;
    // Every path the bundle holds, in order.
    virtual std::vector<std::string> paths() const = 0;
};

// A bundle held in memory, for tests and tools.
class MemoryBundle : public Bundle {
  public:
    MemoryBundle() = default;
    explicit MemoryBundle(std::map<std::string, std::string, std::less<>> files)
        : files_(std::move(files)) {}
    std::optional<std::span<const uint8_t>> find(std::string_view path) const override;
    std::vector<std::string> paths() const override;

  private:
    std::map<std::string, std::string, std::less<>> files_;
};

// Reads `bundle`'s file `path`; a missing file fails with "gömülü dosya bulunamadı: <path>" and
// tests isNotExist.
Result<std::span<const uint8_t>> readBundledFile(const Bundle& bundle, std::string_view path);

// Loads the profile file `name` ("game.json" or "steam.json") of the profile folder: decodes it,
// validates its distribution and attaches the payload folder as its payload source (which keeps
// the bundle alive).
Result<GameManifest> readBundledManifest(std::shared_ptr<const Bundle> bundle,
                                         std::string_view name);

}  // namespace dx
