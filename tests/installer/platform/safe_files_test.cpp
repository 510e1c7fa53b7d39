/*
 * Checks how the installer writes files and which links it refuses. Writes go through
 * writeFileAtomic, directly or by copyFile, and each failure is checked twice: the destination
 * keeps its old contents, and leftoverTemporaries finds no temporary file beside it. FailingSource
 * provides the failure in mid-write, FileHolder the one at opening the source. The link rule is
 * tested on hand-made FileStatus values, so it needs no real links.
 */
#include "installer/platform/safe_files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/utf.h"
#include "tests/support/file_holder.h"
#include "tests/support/temp_dir.h"

namespace dx {
namespace {

using test::TempDir;

// Names in `dir` that begin with the atomic-write prefix.
std::vector<std::string> leftoverTemporaries(const std::string& dir) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(toWide(dir + "\\.dx-write-*").c_str(), &found);
    // A search without a match gives no handle, so there is nothing to close and the list is
    // empty.
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do
        names.push_back(fromWide(found.cFileName));
    while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// The rule for each kind of reparse point, as statPath reports them (Wine cannot make junctions).
TEST(LinkRuleTest, JunctionsOnlyAtTheRoot) {
    // In these rows the third flag alone decides refusal at the root, and the second decides it
    // inside. The Wine row has tag 0, so the rule cannot rest on the tag.
    const struct {
        const char* name;
        FileStatus status;
        bool refusedAtRoot;
        bool refusedInside;
    } cases[] = {
        {"plain folder", {true, false, false, 0, 0}, false, false},
        {"plain file", {false, false, false, 0, 12}, false, false},
        {"symbolic link", {true, true, true, IO_REPARSE_TAG_SYMLINK, 0}, true, true},
        {"link as Wine shows it", {true, true, true, 0, 0}, true, true},
        {"junction", {true, true, false, IO_REPARSE_TAG_MOUNT_POINT, 0}, false, true},
        {"other reparse point", {false, true, false, 0x9000001A, 0}, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusedAsLink(c.status, true), c.refusedAtRoot) << c.name;
        EXPECT_EQ(refusedAsLink(c.status, false), c.refusedInside) << c.name;
    }
}

// A source that gives some bytes and then fails as a full disk would.
class FailingSource : public ByteSource {
  public:
    Result<size_t> read(std::span<uint8_t> buffer) override {
        // The first read succeeds and the second fails, so the error comes after 100 bytes were
        // handed over, not before the write has begun.
        if (given_)
            return fail(Error::system(ERROR_DISK_FULL, "write: There is not enough space"));
        given_ = true;
        // Needs a buffer of at least 100 bytes, as its size is not checked.
        std::fill_n(buffer.begin(), 100, uint8_t{'n'});
        return 100;
    }

  private:
    bool given_ = false;
};

TEST(AtomicWriteTest, ReplacesOrLeavesUnchanged) {
    TempDir dir;
    const std::string dest = dir.str("Alt Klasör/bink2w64.dll");

    MemorySource first("ilk içerik");
    ASSERT_TRUE(writeFileAtomic(dest, first));  // creates the folder
    EXPECT_EQ(dir.read("Alt Klasör/bink2w64.dll"), "ilk içerik");
    // 3 MiB with a single odd byte: lost or shifted data would break the comparison, which a
    // uniform fill could hide in part.
    std::string big(3 << 20, 'x');
    big[12345] = 'y';
    MemorySource second(big);
    ASSERT_TRUE(writeFileAtomic(dest, second));
    EXPECT_EQ(dir.read("Alt Klasör/bink2w64.dll"), big);
    EXPECT_TRUE(leftoverTemporaries(dir.str("Alt Klasör")).empty());

    FailingSource failing;
    Status full = writeFileAtomic(dest, failing);
    ASSERT_FALSE(full);
    EXPECT_TRUE(isDiskFull(full.error()));
    EXPECT_EQ(dir.read("Alt Klasör/bink2w64.dll"), big);
    EXPECT_TRUE(leftoverTemporaries(dir.str("Alt Klasör")).empty());

    // A destination that cannot be replaced (a folder) fails at the move.
    dir.write("Alt Klasör/folder/inner", "i");
    // A folder already has the destination's name, so the new data cannot take its place; the file
    // inside must survive.
    MemorySource third("x");
    Status onFolder = writeFileAtomic(dir.str("Alt Klasör/folder"), third);
    ASSERT_FALSE(onFolder);
    EXPECT_EQ(dir.read("Alt Klasör/folder/inner"), "i");
    EXPECT_TRUE(leftoverTemporaries(dir.str("Alt Klasör")).empty());
}

TEST(AtomicWriteTest, CopyFromAFileHeldByAnotherProcess) {
    TempDir dir;
    dir.write("source.bin", "kaynak");
    dir.write("dest.bin", "hedef");
    ASSERT_TRUE(copyFile(dir.str("source.bin"), dir.str("copy/dest.bin")));
    EXPECT_EQ(dir.read("copy/dest.bin"), "kaynak");

    test::FileHolder holder(dir.str("source.bin"));
    ASSERT_TRUE(holder.holding());
    // dest.bin exists already, so a copy that touched the destination before opening its source
    // would lose "hedef".
    Status held = copyFile(dir.str("source.bin"), dir.str("dest.bin"));
    ASSERT_FALSE(held);
    EXPECT_EQ(held.error().systemCode(), uint32_t{ERROR_SHARING_VIOLATION});
    holder.release();
    EXPECT_EQ(dir.read("dest.bin"), "hedef");
    EXPECT_TRUE(leftoverTemporaries(dir.str()).empty());
}

}  // namespace
}  // namespace dx
