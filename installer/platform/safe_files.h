// The file-safety operations every write into a game folder is built from (Windows): folder
// creation and removal, refusal of links on the way to a target, and atomic writes through a
// temporary `.dx-write-` file beside the destination. Their owned handles are
// common/win32_handles.h's `ScopedHandle`.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/win32_handles.h"
#include "installer/platform/errors.h"
#include "installer/platform/files.h"

namespace dx {

// Names of the temporary files of atomic writes: this prefix, then decimal digits.
inline constexpr std::string_view kAtomicWritePrefix = ".dx-write-";

// Test hook: when set, called after every change this module makes to the file system (a folder
// or file created, a chunk written, a file moved or deleted). Null in the program, where the cost
// is one test per change.
using FileChangeObserver = void (*)();
void setFileChangeObserver(FileChangeObserver observer);

// Creates `dir` and its missing parents. An existing folder is fine; an existing file is not.
Status createDirectories(std::string_view dir);

// Deletes the file at `path`; a file (or folder) that is not there counts as deleted.
Status removeFile(std::string_view path);

// Deletes the folder at `path`, which succeeds only when it is empty.
Status removeEmptyDirectory(std::string_view path);

// Announces a change made to the file system outside this module's functions (a file created by
// opening it) to the observer above.
void noteFileChange();

// Deletes the temporary files of atomic writes ("`.dx-write-`<digits>") left in `dir` by a process
// that ended in the middle of one. A missing folder is fine.
Status removeStaleAtomicWrites(std::string_view dir);

// Refuses to let a write through `path` (relative to `base`) leave the folder: a non-local path
// fails with "geçersiz hedef yolu: %s"; a symbolic link, junction or other reparse point among the
// existing prefixes of the path fails with "bağlantı üzerinden oyun dosyası yazılamaz: %s". `base`
// is only looked at for the path "."; there it may be a junction (Xbox PC installs reach their
// files through one) but not a symbolic link. A prefix that does not exist ends the walk.
Status rejectLinkedTarget(std::string_view base, std::string_view path);

// rejectLinkedTarget's rule for one looked-at path: at the game root (`isRoot`) only a symbolic
// link is refused; inside the game folder every reparse point is (junctions too: a write through
// one can land outside the game).
bool refusedAsLink(const FileStatus& status, bool isRoot);

// Where the bytes of an atomic write come from.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Fills the start of `buffer`; returns the count, 0 at the end.
    virtual Result<size_t> read(std::span<uint8_t> buffer) = 0;
};

class MemorySource : public ByteSource {
  public:
    explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    explicit MemorySource(std::string_view bytes)
        : bytes_(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) {}
    Result<size_t> read(std::span<uint8_t> buffer) override;

  private:
    std::span<const uint8_t> bytes_;
};

// Writes `destination` so that it either keeps its old content or has all of the new: the bytes go
// to a new `.dx-write-<digits>` file beside it, which is flushed, closed and then moved over the
// destination (replace, write-through). The temporary file never outlives the call.
Status writeFileAtomic(std::string_view destination, ByteSource& source);

// The bytes of `source` written to `destination` with writeFileAtomic (times and attributes are
// not copied).
Status copyFile(std::string_view source, std::string_view destination);

}  // namespace dx
