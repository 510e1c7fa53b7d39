// Facts about the machine and this program that support asks for first (Windows): the Windows
// version and build, the display scale, this program's own file.
#pragma once

#include <string>

namespace dx {

// "10.0.19045" (major.minor.build) as the system reports it to this process, with no
// compatibility shims applied; under Wine, the version the prefix is set to imitate.
std::string windowsVersion();

// The scale of the primary display as Windows applies it to programs that declare themselves
// DPI-aware: "150%" for 144 dots per inch.
std::string displayScale();

// The full path of this program's own file; empty when it cannot be read.
std::string ownProgramPath();

}  // namespace dx
