// The loader's own resources (RCDATA): the translation catalog, the two replacement fonts and the
// identity of the splash program it ships with.
#pragma once

#include <windows.h>

#include <span>

namespace dx::loader {

inline constexpr int kCatalogResource = 101;
inline constexpr int kFontResourceFirst = 102;  // 102 and 103: the replacement fonts
inline constexpr int kSplashIdentityResource = 104;

// The bytes of RCDATA resource `id` of `module`, held in the module's image for the life of the
// process; empty when missing or not loadable.
std::span<const std::byte> findResource(HMODULE module, int id);

}  // namespace dx::loader
