// Lexical path rules of Windows path handling.
//
// These functions look at the text of a path only and never touch the disk, so they behave the
// same on every platform. Both "\" and "/" separate elements; results use "\". Volumes are drive
// letters ("C:"), UNC shares ("\\host\share") and device paths ("\\.\X", "\\?\X", "\??\X",
// "\\.\UNC\host\share", "\\?\UNC\host\share"). Text is UTF-8; only ASCII bytes have meaning here.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace dx {

// The shortest path naming the same thing by lexical processing alone: separators become "\",
// runs of them collapse, "." elements go, ".." elements cancel the element before them (never
// the volume or the root), a trailing separator goes except after a root, and "" becomes ".".
// A relative result never starts with an element that holds a colon, so "a\..\c:" becomes
// ".\c:" and does not turn into a drive.
std::string cleanPath(std::string_view path);

// The non-empty elements joined with "\", then cleaned; "" when all are empty. A separator is not
// added after a bare drive ("C:" + "a" = "C:a"), and leading separators of an element that follows
// a separator are dropped, so joining never invents a UNC path.
std::string joinPath(std::span<const std::string_view> elements);
std::string joinPath(std::initializer_list<std::string_view> elements);

// The path without its last element, cleaned; "." for a bare name. The volume is kept.
std::string parentPath(std::string_view path);

// The last element, trailing separators ignored; "." for "", "\" for a path that is only
// separators or a volume with its root.
std::string basePath(std::string_view path);

// The leading volume name with "/" turned into "\"; "" when there is none.
std::string volumeName(std::string_view path);

// True for a volume followed by a root separator ("C:\x"), and for every UNC or device path.
// "C:x" (relative to the drive's current folder) and "\x" (relative to the current drive) are not.
bool isAbsolutePath(std::string_view path);

// True when the path, taken relative to some base folder, stays inside it: not empty, not rooted,
// no volume and no colon anywhere, no element that names a reserved device (CON, PRN, AUX, NUL,
// COM1-COM9, LPT1-LPT9 in any letter case, also with an extension or trailing spaces), and no
// climbing above the base through "..". "." is local.
bool isLocalPath(std::string_view path);

// True for an ASCII letter, a colon, then "\" or "/" ("C:\", "d:/x").
bool isDriveAbsolutePath(std::string_view path);

// The form in which two relative paths compare equal when they name the same file: cleaned,
// "\" turned into "/", lower-cased.
std::string pathKey(std::string_view path);

}  // namespace dx
