#include "installer/platform/paths.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace dx {
namespace {

struct TextCase {
    std::string_view input;
    std::string_view expected;
};

struct FlagCase {
    std::string_view input;
    bool expected;
};

TEST(PathsTest, CleanResolvesLexically) {
    const TextCase cases[] = {
        // Empty and dot forms.
        {"", "."},
        {".", "."},
        {"..", ".."},
        {"./", "."},
        {"a/..", "."},
        {"a/../..", ".."},
        {"a/../../b", R"(..\b)"},
        {R"(..\x)", R"(..\x)"},
        {R"(a\..\..\x)", R"(..\x)"},
        {"../../a/../b", R"(..\..\b)"},
        // Separators: mixed, doubled, trailing.
        {"a/b\\c", R"(a\b\c)"},
        {R"(a//b\\\c/)", R"(a\b\c)"},
        {"a/./b/.", R"(a\b)"},
        {"/", R"(\)"},
        {R"(\\\)", R"(\\\)"},
        {R"(\a\..\..)", R"(\)"},
        {"/a/b/../c/", R"(\a\c)"},
        // Drives: the root stays, "C:" alone is the drive's current folder.
        {"C:", "C:."},
        {"/:", R"(\:.)"},  // a separator before the colon is a drive too, and still a separator
        {R"(C:\)", R"(C:\)"},
        {"C:/", R"(C:\)"},
        {R"(C:\\\)", R"(C:\)"},
        {R"(C:\..)", R"(C:\)"},
        {R"(C:\..\a)", R"(C:\a)"},
        {R"(C:..\a)", R"(C:..\a)"},
        {R"(c:abc\..\..\.\.\..\def)", R"(c:..\..\def)"},
        {R"(c:\abc\def\..\..)", R"(c:\)"},
        {R"(C:\Games\\MW19\.\sub\)", R"(C:\Games\MW19\sub)"},
        {R"(c:\b:\..\..\..\d)", R"(c:\d)"},
        // UNC and device volumes: ".." never leaves the share or device.
        {R"(\\host\share\a\..\..)", R"(\\host\share\)"},
        {"//host/share/foo/../baz", R"(\\host\share\baz)"},
        {R"(\\host\share)", R"(\\host\share)"},
        {R"(\\host\share\foo\..\..\..\..\bar)", R"(\\host\share\bar)"},
        {R"(\\.\C:\a\..\..\..\..\bar)", R"(\\.\C:\bar)"},
        {R"(\\?\C:\)", R"(\\?\C:\)"},
        {R"(\??\x)", R"(\??\x)"},
        {R"(\\?\C:\a\..)", R"(\\?\C:\)"},
        {R"(\\?\UNC\host\share\a\..\..)", R"(\\?\UNC\host\share\)"},
        {"//./UNC/host/share/a/../..", R"(\\.\UNC\host\share\)"},
        // A colon element must not move to the front and turn into a drive or stream.
        {"a/../c:", R"(.\c:)"},
        {R"(a\..\c:)", R"(.\c:)"},
        {"a/../c:/a", R"(.\c:\a)"},
        {"a/../../c:", R"(..\c:)"},
        {R"(.\c:)", R"(.\c:)"},
        {"foo:bar", "foo:bar"},
        // Nor may cleaning produce the root local device prefix "\??\".
        {R"(/a/../??/a)", R"(\.\??\a)"},
        {R"(/a/../:x)", R"(\.\:x)"},
        // Non-ASCII text passes through untouched.
        {"Oyunlar/Çağrı/../Çağrı Kaydı/", R"(Oyunlar\Çağrı Kaydı)"},
        {R"(D:\Oyunlar\İzmir\.\Şöför)", R"(D:\Oyunlar\İzmir\Şöför)"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(cleanPath(c.input), c.expected) << c.input;
}

TEST(PathsTest, CleanIsIdempotent) {
    const std::string_view inputs[] = {"a/../c:",
                                       "C:..\\a",
                                       R"(\\host\share\a\..\..)",
                                       R"(/a/../??/a)",
                                       "",
                                       "a/../../c:",
                                       "C:",
                                       "/:",
                                       R"(\??\x)",
                                       R"(/../:.\x)"};
    for (std::string_view input : inputs) {
        const std::string once = cleanPath(input);
        EXPECT_EQ(cleanPath(once), once) << input;
    }
}

TEST(PathsTest, JoinSkipsEmptyElementsAndCleans) {
    struct JoinCase {
        std::vector<std::string_view> elements;
        std::string_view expected;
    };
    const JoinCase cases[] = {
        {{}, ""},
        {{"", ""}, ""},
        {{"", "a"}, "a"},
        {{"directory", "file"}, R"(directory\file)"},
        {{"a", "", "b", ""}, R"(a\b)"},
        {{"a", R"(\b)"}, R"(a\b)"},
        {{R"(C:\Windows\)", "System32"}, R"(C:\Windows\System32)"},
        {{R"(C:\Windows\)", ""}, R"(C:\Windows)"},
        {{R"(C:\)", "Windows"}, R"(C:\Windows)"},
        // After a bare drive no separator is added: the drive's current folder.
        {{"C:", "f"}, "C:f"},
        {{"C:", R"(\f)"}, R"(C:\f)"},
        {{"C:", "", "b"}, "C:b"},
        {{"C:", ""}, "C:."},
        {{"C:a", "b"}, R"(C:a\b)"},
        // Leading separators after a separator are dropped: no UNC path is invented.
        {{R"(\)", R"(\\a\b)", "c"}, R"(\a\b\c)"},
        {{"/", "//host/share"}, R"(\host\share)"},
        {{R"(\\)", "host", "share"}, R"(\\host\share)"},
        {{R"(\\host\share)", "foo/bar"}, R"(\\host\share\foo\bar)"},
        {{R"(\)", R"(??\a)"}, R"(\.\??\a)"},
        // The joined text is cleaned as a whole.
        {{R"(a:\b\c)", R"(x\..\y:\..\..\z)"}, R"(a:\b\z)"},
        {{R"(C:\game)", R"(..\..\..)"}, R"(C:\)"},
        {{"a", "../c:"}, R"(.\c:)"},
        {{R"(D:\Oyunlar)", "", "Çağrı Kaydı", "save.dat"}, R"(D:\Oyunlar\Çağrı Kaydı\save.dat)"},
    };
    for (const JoinCase& c : cases) {
        std::string label;
        for (std::string_view e : c.elements)
            label += "[" + std::string(e) + "]";
        EXPECT_EQ(joinPath(c.elements), c.expected) << label;
    }
    // The initializer-list form is the same operation.
    EXPECT_EQ(joinPath({"C:", "f", "..", "g"}), "C:g");
}

TEST(PathsTest, ParentDropsLastElementAndKeepsVolume) {
    const TextCase cases[] = {
        {"", "."},
        {"a", "."},
        {".", "."},
        {"..", "."},
        {R"(a\b)", "a"},
        {"a/b/", R"(a\b)"},
        {R"(a\b\..\c)", "a"},
        {R"(\a)", R"(\)"},
        {"C:", "C:."},
        {"C:a", "C:."},
        {R"(C:\)", R"(C:\)"},
        {R"(C:\a)", R"(C:\)"},
        {R"(C:\a\b\..\c)", R"(C:\a)"},
        {R"(C:..\a)", "C:.."},
        {R"(\\host\share)", R"(\\host\share)"},
        {R"(\\host\share\a)", R"(\\host\share\)"},
        {"//host/share/a/b", R"(\\host\share\a)"},
        {R"(\\?\C:\a)", R"(\\?\C:\)"},
        {"a/../c:/d", R"(.\c:)"},
        {R"(Oyunlar\Çağrı)", "Oyunlar"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(parentPath(c.input), c.expected) << c.input;
}

TEST(PathsTest, BaseIsLastElement) {
    const TextCase cases[] = {
        {"", "."},
        {".", "."},
        {"..", ".."},
        {"a", "a"},
        {R"(a\b\)", "b"},
        {"a/b//", "b"},
        {R"(\)", R"(\)"},
        {"//", R"(\)"},
        {R"(C:\)", R"(\)"},
        {"C:", R"(\)"},
        {"C:a", "a"},
        {R"(C:\a\b.txt)", "b.txt"},
        {R"(\\host\share)", R"(\)"},
        {R"(\\host\share\x\)", "x"},
        {R"(\\?\C:\)", R"(\)"},
        {R"(Oyunlar\Çağrı)", "Çağrı"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(basePath(c.input), c.expected) << c.input;
}

TEST(PathsTest, VolumeName) {
    const TextCase cases[] = {
        {"", ""},
        {"a", ""},
        {R"(a\b)", ""},
        {R"(\a)", ""},
        {"c:", "c:"},
        {R"(C:\a)", "C:"},
        {"C:a", "C:"},
        {"Ç:x", ""},
        {R"(\\host)", R"(\\host)"},
        {R"(\\host\share)", R"(\\host\share)"},
        {"//host/share/", R"(\\host\share)"},
        {R"(\\host\share\a\b)", R"(\\host\share)"},
        {R"(\\.\C:\a)", R"(\\.\C:)"},
        {R"(\\?\C:\a)", R"(\\?\C:)"},
        {R"(\??\C:\a)", R"(\??\C:)"},
        {"//./NUL", R"(\\.\NUL)"},
        {"//./UNC/host/share/a/b", R"(\\.\UNC\host\share)"},
        {R"(\\?\UNC\host\share\a)", R"(\\?\UNC\host\share)"},
        {R"(\\?\unc\host)", R"(\\?\unc\host)"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(volumeName(c.input), c.expected) << c.input;
}

TEST(PathsTest, IsAbsolute) {
    const FlagCase cases[] = {
        {"", false},
        {"a", false},
        {R"(..\a)", false},
        {R"(\a)", false},
        {"/a", false},
        {"C:", false},
        {"C:a", false},
        {"C:..", false},
        {R"(C:\)", true},
        {"C:/a", true},
        {R"(\\host\share)", true},
        {R"(\\host\share\a)", true},
        {R"(\\?\C:\a)", true},
        {R"(\\.\C:)", true},
        {R"(\??\C:\a)", true},
        {R"(D:\Oyunlar\Çağrı)", true},
    };
    for (const FlagCase& c : cases)
        EXPECT_EQ(isAbsolutePath(c.input), c.expected) << c.input;
}

TEST(PathsTest, IsLocal) {
    const FlagCase cases[] = {
        {".", true},
        {"a", true},
        {"a/b", true},
        {R"(a\\b)", true},
        {"a/", true},
        {R"(a\..\x)", true},
        {"a/./b/..", true},
        {R"(Oyunlar\Çağrı Kaydı\x.txt)", true},
        {".dx-install.json", true},
        // Climbing above the base.
        {"", false},
        {"..", false},
        {R"(..\x)", false},
        {"a/../..", false},
        {R"(a\..\..\x)", false},
        {R"(a\b\..\..\..)", false},
        // Rooted, drive, volume or colon.
        {R"(\a)", false},
        {"/a", false},
        {R"(\\host\share\a)", false},
        {"C:a", false},
        {R"(C:\a)", false},
        {"a:b", false},
        {R"(a\b:c)", false},
        {"file.txt:stream", false},
        // Reserved devices in any element, with an extension or trailing spaces.
        {"nul", false},
        {"NUL", false},
        {"Con", false},
        {"prn", false},
        {"aux", false},
        {R"(a\con\b)", false},
        {R"(a\Com1\b)", false},
        {"lpt9", false},
        {"nul.txt", false},
        {"aux.tar.gz", false},
        {"COM1 ", false},
        {R"(a\lpt3  .log\b)", false},
        // Names that only resemble devices.
        {"com0", true},
        {"com10", true},
        {"lpt", true},
        {"nula", true},
        {"connect.txt", true},
        {"con_", true},
    };
    for (const FlagCase& c : cases)
        EXPECT_EQ(isLocalPath(c.input), c.expected) << c.input;
}

TEST(PathsTest, IsDriveAbsolute) {
    const FlagCase cases[] = {
        {R"(C:\)", true},       {"c:/", true},     {R"(z:\x)", true},
        {"C:", false},          {"C:a", false},    {R"(1:\)", false},
        {R"(\\host\s)", false}, {R"(Ç:\)", false}, {R"(ab:\)", false},
        {R"(:\)", false},       {"", false},
    };
    for (const FlagCase& c : cases)
        EXPECT_EQ(isDriveAbsolutePath(c.input), c.expected) << c.input;
}

TEST(PathsTest, PathKeyComparesCleanedLowerCasedForms) {
    const TextCase cases[] = {
        {R"(Oyunlar\Çağrı)", "oyunlar/çağrı"},
        {"A/B/../C/", "a/c"},
        {R"(a\\b\.\c)", "a/b/c"},
        {"İ", "i"},
        {"I", "i"},
        {R"(ŞEHİR\ıİI)", "şehir/ıii"},  // dotless ı stays dotless
        {"", "."},
        {R"(SP22\Code_Reloadable.FF)", "sp22/code_reloadable.ff"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(pathKey(c.input), c.expected) << c.input;
    EXPECT_EQ(pathKey(R"(OYUNLAR\Çağrı)"), pathKey("oyunlar/çağrı/./"));
}

}  // namespace
}  // namespace dx
