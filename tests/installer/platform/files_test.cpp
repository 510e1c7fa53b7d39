#include "installer/platform/files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf.h"
#include "tests/installer/platform/test_link.h"
#include "tests/support/temp_dir.h"

namespace dx {
namespace {

using test::TestLink;
using test::underWine;

struct Expected {
    bool isDirectory;
    bool isLink;
    uint64_t size;  // checked for files only
};

struct StatCase {
    std::string_view name;
    std::string_view relative;
    bool needsLink;
    // Expected status with links followed and not followed; nullopt for a missing path.
    std::optional<Expected> followed;
    std::optional<Expected> notFollowed;
    uint32_t missingCode;  // the Windows error of a missing path
};

class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_.write("plain.txt", "hello");
        dir_.write("folder/inner.txt", "inner file");
        dir_.write("Çağrı Kaydı/Şöför ılık.txt", "Türkçe");
    }

    // Makes file-link -> plain.txt and folder-link -> folder. False (with the test skipped) when
    // this machine cannot make links; under Wine it always can.
    bool makeLinks() {
        for (auto [target, link, isDirectory] : {std::tuple{"plain.txt", "file-link", false},
                                                 std::tuple{"folder", "folder-link", true}}) {
            std::string why;
            auto made = TestLink::make(dir_.str(target), dir_.str(link), isDirectory, why);
            if (!made) {
                if (underWine())
                    ADD_FAILURE() << why;
                return false;
            }
            links_.push_back(std::move(*made));
        }
        return true;
    }

    test::TempDir dir_;
    std::vector<TestLink> links_;  // removed before dir_
};

TEST_F(FilesTest, StatusOfFilesFoldersAndMissingPaths) {
    const bool wine = underWine();
    const StatCase cases[] = {
        {"file", "plain.txt", false, Expected{false, false, 5}, Expected{false, false, 5}, 0},
        {"folder", "folder", false, Expected{true, false, 0}, Expected{true, false, 0}, 0},
        {"folder with trailing separator", "folder\\", false, Expected{true, false, 0},
         Expected{true, false, 0}, 0},
        {"Turkish letters and spaces", "Çağrı Kaydı/Şöför ılık.txt", false,
         Expected{false, false, 8}, Expected{false, false, 8}, 0},
        {"Turkish folder", "Çağrı Kaydı", false, Expected{true, false, 0}, Expected{true, false, 0},
         0},
        {"missing file", "missing.txt", false, std::nullopt, std::nullopt, ERROR_FILE_NOT_FOUND},
        {"missing parent folder", "nowhere/missing.txt", false, std::nullopt, std::nullopt,
         ERROR_PATH_NOT_FOUND},
        // Wine 8 does not show a Unix link to a file as a reparse point (measured): not followed,
        // it looks like its target there. Windows reports the link, whose own size is 0.
        {"link to a file", "file-link", true, Expected{false, false, 5},
         wine ? Expected{false, false, 5} : Expected{false, true, 0}, 0},
        {"link to a folder", "folder-link", true, Expected{true, false, 0}, Expected{true, true, 0},
         0},
        // Only the last element is reported as a link; earlier ones are passed through.
        {"file below a folder link", "folder-link/inner.txt", true, Expected{false, false, 10},
         Expected{false, false, 10}, 0},
        {"missing file below a folder link", "folder-link/missing.txt", true, std::nullopt,
         std::nullopt, ERROR_FILE_NOT_FOUND},
    };
    const bool haveLinks = makeLinks();
    if (HasFailure())
        return;

    for (const StatCase& c : cases) {
        if (c.needsLink && !haveLinks)
            continue;
        const std::string path = dir_.str(c.relative);
        for (FollowLinks follow : {FollowLinks::yes, FollowLinks::no}) {
            SCOPED_TRACE(std::string(c.name) +
                         (follow == FollowLinks::yes ? ", followed" : ", not followed"));
            const std::optional<Expected>& expected =
                follow == FollowLinks::yes ? c.followed : c.notFollowed;
            const Result<FileStatus> status = statPath(path, follow);
            if (!expected) {
                ASSERT_FALSE(status.has_value());
                EXPECT_EQ(status.error().systemCode(), c.missingCode);
                EXPECT_TRUE(isNotExist(status.error()));
                const std::string lead =
                    std::string(follow == FollowLinks::yes ? "CreateFile "
                                                           : "GetFileAttributesEx ") +
                    path + ": ";
                EXPECT_TRUE(status.error().text().starts_with(lead)) << status.error().text();
                EXPECT_GT(status.error().text().size(), lead.size()) << "no system message";
                continue;
            }
            ASSERT_TRUE(status.has_value()) << status.error().text();
            EXPECT_EQ(status->isDirectory, expected->isDirectory);
            EXPECT_EQ(status->isLink, expected->isLink);
            EXPECT_EQ(status->isReparsePoint, expected->isLink);
            if (expected->isLink) {
                // Wine reads the tag of a Unix link as 0.
                EXPECT_EQ(status->reparseTag, wine ? 0u : IO_REPARSE_TAG_SYMLINK);
            } else {
                EXPECT_EQ(status->reparseTag, 0u);
            }
            if (!expected->isDirectory) {
                EXPECT_EQ(status->size, expected->size);
            }
        }
        EXPECT_EQ(existsAsFile(path), c.followed.has_value() && !c.followed->isDirectory) << c.name;
    }
    if (!haveLinks)
        GTEST_SKIP() << "symbolic links cannot be made on this machine";
}

TEST(FilesErrorTest, PathWithNulIsRejectedNotTruncated) {
    test::TempDir dir;
    dir.write("a", "x");
    // Truncated at the NUL this would name the existing file "a".
    const std::string path = dir.str("a") + std::string("\0b", 2);
    for (FollowLinks follow : {FollowLinks::yes, FollowLinks::no}) {
        const Result<FileStatus> status = statPath(path, follow);
        ASSERT_FALSE(status.has_value());
        EXPECT_EQ(status.error().systemCode(), uint32_t{ERROR_INVALID_NAME});
        EXPECT_FALSE(isNotExist(status.error()));
    }
    EXPECT_FALSE(existsAsFile(path));
}

}  // namespace
}  // namespace dx
