// Starting the splash program beside the game: when the build and the store call for it, and only
// when the file is exactly the splash program this loader was built with.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string_view>

#include "common/win32_handles.h"
#include "loader/build_table.h"

namespace dx::loader {

// How the game process is packaged, from its package family name query.
enum class Packaging { Packaged, Unpackaged, Unknown };

// The Xbox PC store's package family name of the game.
inline constexpr std::wstring_view kXboxPackageFamily = L"38985CA0.CODMW2019PCMSGame_5bkah9njm3e9g";

// The current process's packaging and, when packaged, its package family name.
Packaging currentPackaging(std::wstring& familyName);

// Whether the splash program is started for this row of kBuildTable: the Steam row when not
// packaged, the Xbox row when packaged as the Xbox PC game (exact name), row 3 when not packaged;
// never otherwise.
bool shouldStartSplash(const BuildProfile& row, Packaging packaging, std::wstring_view familyName);

// Starts "Dorvex-MW19-Splash.exe" from the game executable's folder with no arguments, after
// checking its size and SHA-256 against the splash identity resource (104) of `module`. The file
// stays open, shared for reading only, from the check until the process exists. Returns the new
// process's handle, or an empty owner.
ScopedHandle startSplashProgram(HMODULE module);

}  // namespace dx::loader
