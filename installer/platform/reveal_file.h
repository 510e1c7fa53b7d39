// Showing a file to the player (Windows): an Explorer window of its folder with the file selected.
#pragma once

#include <string_view>

#include "installer/platform/errors.h"

namespace dx {

Status revealFile(std::string_view path);

}  // namespace dx
