// Environment variables of the installer process (Windows).
#pragma once

#include <string>
#include <string_view>

namespace dx {

// The value of the variable `name` as UTF-8; empty when it is not set.
std::string environmentVariable(std::string_view name);

}  // namespace dx
