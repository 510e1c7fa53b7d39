// Listing the entries of one folder (Windows). Nothing is walked recursively.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "installer/platform/errors.h"

namespace dx {

struct FolderEntry {
    std::string name;  // UTF-8, as the file system spells it
    // A folder, or a link to one (as the listing reports it, without following links).
    bool isDirectory = false;
};

// The entries of `folder` without "." and "..", sorted by name (byte order of the UTF-8 names).
// A folder that cannot be listed is an error.
Result<std::vector<FolderEntry>> listFolder(std::string_view folder);

}  // namespace dx
