// File status on the real file system (Windows).
//
// Links are symbolic links and other reparse points. Under Wine 8 a Unix symbolic link to a folder
// shows as a reparse point whose tag reads 0, and a Unix symbolic link to a file does not show at
// all (it looks like the file it names); on Windows every link shows with its real tag.
#pragma once

#include <cstdint>
#include <string_view>

#include "installer/platform/errors.h"

namespace dx {

enum class FollowLinks : bool { no, yes };

struct FileStatus {
    bool isDirectory = false;
    // A reparse point in the last element; only reported when links are not followed.
    bool isReparsePoint = false;
    // A symbolic link: a reparse point tagged as one, or tagged 0 as Wine reports Unix links.
    // Directory junctions and other reparse points are not symbolic links.
    bool isLink = false;
    // The reparse tag of a reparse point; 0 otherwise.
    uint32_t reparseTag = 0;
    // Size in bytes; that of the link itself when a link is not followed (0 on Windows).
    uint64_t size = 0;
};

// The status of the file or folder at `path`. With FollowLinks::yes every link is followed and the
// status is the target's; with FollowLinks::no a link in the last element is reported as itself
// (links in earlier elements are always followed). A failure is a system error whose text reads
// "<function> <path>: <system message>"; a missing path or parent folder tests isNotExist.
Result<FileStatus> statPath(std::string_view path, FollowLinks follow);

// True when the status of `path`, links followed, can be read and is not a folder's.
bool existsAsFile(std::string_view path);

}  // namespace dx
