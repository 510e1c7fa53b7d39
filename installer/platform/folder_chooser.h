// The system's folder chooser (IFileOpenDialog picking folders).
#pragma once

#include <windows.h>

#include <string>

#include "installer/platform/errors.h"

namespace dx {

// Shows the chooser over `owner` (may be null): folders only, file-system folders, new folders
// allowed, with `title`. Returns the chosen folder's path; a cancelled chooser fails with
// "cancelled by user". Runs on the calling thread, which it initialises for COM when needed.
Result<std::string> showFolderChooser(HWND owner, const std::string& title);

}  // namespace dx
