// Platform-free readers of store files: Steam's key-value lines, Epic manifests, the Battle.net
// product database and the mod-launcher settings files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "installer/discovery/battlenet_product_db.h"
#include "installer/discovery/epic_manifest.h"
#include "installer/discovery/mod_launcher_config.h"
#include "installer/discovery/steam_files.h"
#include "installer/platform/blanks.h"
#include "installer/platform/line_reader.h"
#include "installer/platform/paths.h"

namespace dx {
namespace {

using Paths = std::vector<std::string>;

// A source that hands out at most `step` bytes per call, so lines cross chunk borders.
LineReader choppedReader(const std::string& text, size_t step) {
    // The offset is shared because the lambda lives on inside the reader after this function
    // returns. `text` is captured by reference, so the caller's string must outlive the reader.
    auto offset = std::make_shared<size_t>(0);
    return LineReader([&text, step, offset](char* buffer, size_t capacity) -> Result<size_t> {
        // At the end of the text the remainder is 0, and a count of 0 tells the reader that the
        // input is over.
        const size_t n = std::min({step, capacity, text.size() - *offset});
        text.copy(buffer, n, *offset);
        *offset += n;
        return n;
    });
}

TEST(LineReaderTest, SplitsLinesAndBoundsTheirLength) {
    // The longest line still accepted; the line end does not count, so this text plus CR LF
    // passes.
    const std::string limit(LineReader::kMaxLine, 'x');
    struct Case {
        std::string name;
        std::string text;
        Paths lines;
        bool tooLong;
    };
    // A CR is dropped only before a feed or at the very end: "c\r" gives "c", while "a\rb" stays
    // whole. A line over the limit ends the reading, so "a" before it is kept and "z" after it is
    // never reached.
    const Case cases[] = {
        {"CR LF and a last line without feed", "a\r\nb\n\nc\r", {"a", "b", "", "c"}, false},
        {"CR inside a line is kept", "a\rb\n", {"a\rb"}, false},
        {"line of exactly the limit, CR dropped", limit + "\r\nz", {limit, "z"}, false},
        {"line one byte over the limit", "a\n" + limit + "y\nz\n", {"a"}, true},
        {"last line over the limit without feed", limit + "y", {}, true},
    };
    for (const Case& c : cases) {
        // Step 1 puts a border after every byte, also between CR and LF; 7 lets borders fall
        // inside lines; the large step leaves the chunk size to the reader's buffer.
        for (size_t step : {size_t(1), size_t(7), size_t(1) << 20}) {
            // Byte by byte, the texts built on the limit would need one call for each of their
            // many bytes.
            if (step == 1 && c.text.size() > 1000)
                continue;
            LineReader reader = choppedReader(c.text, step);
            Paths lines;
            std::string_view line;
            while (reader.next(line))
                lines.emplace_back(line);
            EXPECT_EQ(lines, c.lines) << c.name << " step " << step;
            // next() returns false at the end and on failure alike; only error() tells them apart,
            // and it is null after a normal end.
            EXPECT_EQ(reader.error() != nullptr, c.tooLong) << c.name << " step " << step;
        }
    }
}

TEST(LineReaderTest, ReadErrorStopsTheReading) {
    int calls = 0;
    LineReader reader([&](char* buffer, size_t) -> Result<size_t> {
        // The first call delivers "a\nb", a whole line and the start of another; the second call
        // fails.
        if (calls++ == 0) {
            buffer[0] = 'a';
            buffer[1] = '\n';
            buffer[2] = 'b';
            return 3;
        }
        return fail(Error("disk gone"));
    });
    std::string_view line;
    ASSERT_TRUE(reader.next(line));
    EXPECT_EQ(line, "a");
    // The pending "b" must not come out as a last line: after a read error nobody knows whether it
    // was complete.
    EXPECT_FALSE(reader.next(line));
    ASSERT_NE(reader.error(), nullptr);
    EXPECT_EQ(reader.error()->text(), "disk gone");
}

TEST(BlanksTest, TrimsAsciiAndUnicodeWhiteSpace) {
    EXPECT_EQ(trimBlanks(" \t\r\n x y \v\f"), "x y");
    // The blanks here are U+00A0 and U+3000 in front and U+2028 behind, of two and three bytes, so
    // trimming has to compare whole sequences.
    EXPECT_EQ(trimBlanks("\xC2\xA0\xE3\x80\x80Şöför\xE2\x80\xA8"), "Şöför");
    EXPECT_EQ(trimBlanks("\xC2"), "\xC2");  // a cut-off sequence is not a blank
    // "ı" is C4 B1 in UTF-8; trimming from the end must stop at its last byte and leave both.
    EXPECT_EQ(trimBlanks("ı\xC2\xA0"), "ı");
    EXPECT_EQ(trimBlanks("   "), "");
}

TEST(SteamFilesTest, LibraryFoldersFromPathLines) {
    struct Case {
        std::string name;
        std::string text;
        Paths libraries;
        bool fails;
    };
    // The key must be exactly "path": "Path" and "paths" are passed over. A value without a
    // closing quote runs to the end of the line, and a line with only the key is skipped. The
    // results are cleaned: "E:/Oyunlar/Çağrı Kütüphanesi/" gets backslashes and loses the last
    // one.
    const Case cases[] = {
        {"doubled backslashes, other keys ignored",
         "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"C:\\\\Program Files "
         "(x86)\\\\Steam\"\n"
         "\t\t\"label\"\t\t\"\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"D:\\\\SteamLibrary\"\r\n"
         "\t\t\"Path\"\t\t\"E:\\\\Other\"\n\t\t\"paths\"\t\t\"F:\\\\X\"\n\t}\n}\n",
         {"C:\\Program Files (x86)\\Steam", "D:\\SteamLibrary"},
         false},
        {"forward slashes, Turkish letters, unclosed value taken, too few quotes",
         "\"path\" \"E:/Oyunlar/Çağrı Kütüphanesi/\"\n\"path\" \"F:\\\\x\n\"path\"\n",
         {"E:\\Oyunlar\\Çağrı Kütüphanesi", "F:\\x"},
         false},
        {"a line over the limit loses every path",
         "\"path\" \"D:\\\\SteamLibrary\"\n\"label\" \"" + std::string(70000, 'x') + "\"\n",
         {},
         true},
    };
    for (const Case& c : cases) {
        LineReader reader = LineReader::fromText(c.text);
        Result<Paths> libraries = parseSteamLibraryLines(reader);
        // A failed read gives an error instead of the paths found so far, so a caller cannot take
        // part of the libraries for all of them.
        ASSERT_EQ(!libraries, c.fails) << c.name;
        if (libraries) {
            EXPECT_EQ(*libraries, c.libraries) << c.name;
        }
    }
}

TEST(SteamFilesTest, ManifestInstallDir) {
    // Longer than the reader accepts, so the reading stops at this line.
    const std::string longLine = "\"name\" \"" + std::string(70000, 'n') + "\"\n";
    struct Case {
        std::string name;
        std::string text;
        std::string installDir;
    };
    // The first non-empty "installdir" is returned at once, so a long line matters only before it:
    // "Early" is found, "Late" is not. Unlike the library list, a stopped reading shows up here
    // just as an empty name.
    const Case cases[] = {
        {"plain",
         "\"AppState\"\n{\n\t\"appid\"\t\t\"2000950\"\n"
         "\t\"installdir\"\t\t\"Call of Duty HQ\"\n}\n",
         "Call of Duty HQ"},
        {"other letter case ignored, empty value skipped",
         "\"InstallDir\" \"Wrong\"\n\"installdir\" \"\"\n\"installdir\" \"Right\\\\Sub\"\n",
         "Right\\Sub"},
        {"not at the start of the line", "x\"installdir\" \"Wrong\"\n", ""},
        {"quote inside the value ends it", "\"installdir\" \"A\"B\"\n", "A"},
        {"long line before installdir", longLine + "\"installdir\" \"Late\"\n", ""},
        {"long line after installdir", "\"installdir\" \"Early\"\n" + longLine, "Early"},
        {"none", "\"appid\" \"1\"\n", ""},
    };
    for (const Case& c : cases) {
        LineReader reader = LineReader::fromText(c.text);
        EXPECT_EQ(steamManifestInstallDirLines(reader), c.installDir) << c.name;
    }
}

TEST(EpicManifestTest, InstallLocation) {
    struct Case {
        std::string_view bytes;
        std::string location;
        bool fails;
    };
    // A missing or empty location is a success with an empty text; a value of another type, a root
    // that is no object or broken JSON is an error. In "C:/Epic/MW //kkk|/..///" the ".." removes
    // "kkk|", which leaves "C:\Epic\MW " and then loses its blank.
    const Case cases[] = {
        {R"({"InstallLocation": "E:/Games/Fortnite"})", "E:\\Games\\Fortnite", false},
        {R"({"installlocation": " C:\\Epic\\Oyun Şöförü\\ ", "Other": [1]})",
         "C:\\Epic\\Oyun Şöförü", false},
        // Cleaning leaves a blank at the end, which the location does not keep (found by the
        // fuzzer: read again, the location it gave was another).
        {R"({"InstallLocation": "C:/Epic/MW //kkk|/..///"})", "C:\\Epic\\MW", false},
        {R"({"InstallLocation": "C:\\Epic\\MW\\. \\x\\.."})", "C:\\Epic\\MW", false},
        {"\xEF\xBB\xBF{\"InstallLocation\": \"\"}", "", false},
        {R"({"DisplayName": "x"})", "", false},
        {R"({"InstallLocation": 5})", "", true},
        {R"(["InstallLocation"])", "", true},
        {R"({"InstallLocation": "C:\)", "", true},
        {"", "", true},
    };
    for (const Case& c : cases) {
        Result<std::string> location = parseEpicManifest(c.bytes);
        ASSERT_EQ(!location, c.fails) << c.bytes;
        if (location) {
            EXPECT_EQ(*location, c.location) << c.bytes;
        }
    }
}

// A length-delimited field 1 holding `text`, its length written as a varint.
std::string field1(std::string_view text) {
    // The tag of field 1 with wire type 2 (length-delimited): 1 << 3 | 2 = 0x0A.
    std::string bytes = "\x0A";
    // Seven bits at a time, the lowest first, with the high bit set while more follow: 203 becomes
    // CB 01. The exit test stands inside the loop so that length 0 still writes one byte.
    for (size_t n = text.size();; n >>= 7) {
        bytes += static_cast<char>((n & 0x7F) | (n >= 0x80 ? 0x80 : 0));
        if (n < 0x80)
            break;
    }
    return bytes + std::string(text);
}

TEST(BattleNetProductDbTest, ScansLengthPrefixedPaths) {
    using namespace std::string_literals;
    // The drive part takes 3 bytes, so these are 3 + 508 = 511 and 3 + 509 = 512 bytes, one on
    // each side of the upper bound.
    const std::string long511 = "D:\\" + std::string(508, 'a');
    const std::string long512 = "E:\\" + std::string(509, 'b');
    struct Case {
        std::string name;
        std::string bytes;
        Paths paths;
    };
    // The scan tries each 0x0A instead of following the message structure, and goes on inside a
    // text it has accepted, so "D:\inner" is found as well. Only exact repeats are dropped: "C:\A"
    // and "c:\a" both stay. Some literals are split after a hex escape because "\x08D" would be
    // read as one longer escape.
    const Case cases[] = {
        {"nested message, NUL padding, blanks, forward slashes",
         "\x12\x30"s + field1("C:/Program Files (x86)/Call of Duty/\0\0"s) + "\x1a\x02xy" +
             field1(" D:\\Oyunlar\\Şöför "),
         {"C:\\Program Files (x86)\\Call of Duty", "D:\\Oyunlar\\Şöför"}},
        {"lengths 3 and 512 skipped, 511 taken",
         field1("C:\\") + field1(long512) + field1(long511),
         {long511}},
        {"relative and drive-relative texts rejected",
         field1("Games\\Call of Duty") + field1("C:Games\\x") + field1("\\\\host\\share"),
         {}},
        {"repeats kept once",
         field1("C:\\A") + field1("c:\\a\\") + field1("C:\\A"),
         {"C:\\A", "c:\\a"}},
        {"length past the end",
         "\x0A\x10"
         "C:\\Games",
         {}},
        {"varint past the end", "\x01\x02\x03\x04\x0A\xFF\xFF", {}},
        {"varint of eleven bytes", "\x0A" + std::string(10, '\xFF') + "\x01" + "C:\\x", {}},
        {"two-byte length",
         field1("C:\\" + std::string(200, 'c')),
         {"C:\\" + std::string(200, 'c')}},
        {"text found inside an accepted text",
         field1("C:\\a" + field1("D:\\inner")),
         {"C:\\a\x0A\x08"
          "D:\\inner",
          "D:\\inner"}},
        {"empty", "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseBattleNetProductDb(c.bytes), c.paths) << c.name;
}

TEST(ModLauncherConfigTest, VuzazadGameDir) {
    struct Case {
        std::string name;
        std::string text;
        std::string gameDir;
    };
    // Lines before the first header count as part of [paths], and a header without "]" changes
    // nothing. In double quotes a backslash yields the next character as it is, so "\n" becomes
    // "n" and the value E:\\z\"q\n gives E:\z"qn. A value that is empty, bare or unclosed is
    // skipped and the search goes on.
    const Case cases[] = {
        {"basic string under [paths]",
         "# settings\n[Paths]\ngame_dir = \"D:\\\\Games\\\\GTA VI\"\n", "D:\\Games\\GTA VI"},
        {"top part, literal, byte order marks on every line",
         "\xEF\xBB\xBF# x\n\xEF\xBB\xBF  GAME_DIR='C:\\Oyun Şöförü ' \n", "C:\\Oyun Şöförü"},
        {"other section ignored", "[mods]\ngame_dir = \"C:\\\\Wrong\"\n", ""},
        {"back to paths", "[mods]\ngame_dir = 'C:\\Wrong'\n[ paths ]\ngame_dir = 'C:\\Right'\n",
         "C:\\Right"},
        {"header without ] keeps the section", "[mods\ngame_dir = 'C:\\Top'\n", "C:\\Top"},
        {"bare value ignored", "game_dir = C:\\Games\n", ""},
        {"unclosed quotes ignored, a later line counts",
         "game_dir = \"C:\\\\x\ngame_dir = 'C:\\y\ngame_dir = \"E:\\\\z\\\"q\\n\"\n", "E:\\z\"qn"},
        {"empty value ignored", "game_dir =\ngame_dir = ''\n", ""},
        {"trailing backslash copied", "game_dir = \"C:\\\\d\\\n", ""},
        {"other key", "game_directory = 'C:\\x'\n", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseVuzazadTomlText(c.text), c.gameDir) << c.name;
}

TEST(ModLauncherConfigTest, DedadadaGameExe) {
    struct Case {
        std::string name;
        std::string text;
        std::string exe;
    };
    // The first game_exe line decides: a relative value gives an empty result although C:\y.exe
    // follows. The path is not cleaned, so "C:/c.exe" keeps its slash.
    const Case cases[] = {
        {"quoted, doubled backslashes",
         "; c\n[Launcher]\nGame_Exe = \"D:\\\\GTA VI\\\\Dedadada.exe\"\r\n",
         "D:\\GTA VI\\Dedadada.exe"},
        {"relative first value ends the search", "game_exe=Games\\x.exe\ngame_exe=C:\\y.exe\n", ""},
        {"comments skipped", "#game_exe=C:\\a.exe\n;game_exe=C:\\b.exe\ngame_exe=C:/c.exe\n",
         "C:/c.exe"},
        {"none", "other=C:\\x.exe\n", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseDedadadaLauncherText(c.text), c.exe) << c.name;
}

// Deterministic garbage, rich in the bytes the parsers look for, through every parser: under the
// sanitizers nothing may go out of bounds, and what comes out must still be well-formed.
TEST(StoreFilesTest, GarbageKeepsTheParsersSound) {
    // A byte listed more than once is drawn more often: 0x0A stands here three times, twice as
    // '\x0A' and once as '\n'.
    constexpr char kAlphabet[] = {'\x0A', '\x0A', '\x80', '\x81', '\xFF', '\0',   '"',    '"',
                                  '\\',   '/',    ':',    'C',    'c',    ' ',    '\r',   '\n',
                                  '=',    '\'',   '[',    ']',    '#',    '{',    '}',    '\x04',
                                  '\x05', 'p',    'a',    't',    'h',    '\xEF', '\xBB', '\xBF'};
    // A fixed start gives the same 400 texts in every run, so a failure can be repeated. It must
    // not be 0, because the shifts and XORs below would then yield 0 for good.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    const auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int round = 0; round < 400; ++round) {
        // Lengths run from 0 to 599, so the empty text can occur as well.
        std::string bytes(next() % 600, '\0');
        // About a quarter of the bytes are arbitrary; the rest come from the alphabet above.
        for (char& c : bytes)
            c = (next() % 4 == 0) ? static_cast<char>(next())
                                  : kAlphabet[next() % sizeof kAlphabet];
        // Random bytes hardly ever spell a whole key, so every third round places the garbage as a
        // value, once with a closing quote after it and once without.
        if (round % 3 == 0)
            bytes = "\"path\"\t\"" + bytes + "\"\n\"installdir\" \"" + bytes;
        for (const std::string& path : parseBattleNetProductDb(bytes)) {
            EXPECT_TRUE(isDriveAbsolutePath(path)) << path;
            // Cleaning a path a second time must change nothing; otherwise one folder could appear
            // under two spellings.
            EXPECT_EQ(cleanPath(path), path);
        }
        LineReader lines = LineReader::fromText(bytes, 64);
        // An error is a fair answer to garbage, so only a list that was really returned is
        // checked.
        if (Result<Paths> libraries = parseSteamLibraryLines(lines)) {
            for (const std::string& library : *libraries)
                EXPECT_EQ(cleanPath(library), library);
        }
        LineReader manifest = LineReader::fromText(bytes);
        const std::string installDir = steamManifestInstallDirLines(manifest);
        EXPECT_TRUE(installDir.empty() || cleanPath(installDir) == installDir);
        if (Result<std::string> location = parseEpicManifest(bytes);
            location && !location->empty()) {
            EXPECT_EQ(cleanPath(*location), *location);
        }
        // Run for the bounds checks alone: the value is whatever stood in the quotes, neither
        // cleaned nor required to be absolute, so there is nothing to compare.
        parseVuzazadTomlText(bytes);
        const std::string exe = parseDedadadaLauncherText(bytes);
        // Only the drive is required here, not the cleaned form, because this parser returns the
        // path as written.
        EXPECT_TRUE(exe.empty() || isDriveAbsolutePath(exe)) << exe;
    }
}

}  // namespace
}  // namespace dx
