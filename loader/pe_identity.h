// The identity of a loaded 64-bit executable, read from its headers in memory.
#pragma once

#include <windows.h>

#include <optional>

#include "loader/pe_headers.h"

namespace dx::loader {

// The identity of the image mapped at `module`, or nothing when it is not a PE32+ x86-64 image:
// "MZ", a header offset of 1 to 1,048,576, the "PE\0\0" signature, machine 0x8664 and optional
// header magic 0x20B. Reads stay inside the readable memory that starts at `module`.
std::optional<PeIdentity> readPeIdentity(HMODULE module);

}  // namespace dx::loader
