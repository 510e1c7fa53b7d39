/*
 * Checks how JSON text becomes records: parseJson builds a Json value, decodeObject matches its
 * keys against a list of fields, and field() ties each name to the variable it fills. The
 * decodeJson overloads for the test records let lists and nested records decode the same way, and
 * the path handed down lets an error name the exact spot. Most tests go through decodeProfile,
 * which starts from the record's defaults, so a key that is absent shows as an unchanged default.
 * Between them the tests cover key matching, null, wrong types, integer ranges and text that does
 * not parse.
 */
#include "installer/platform/json_decode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dx {
namespace {

// Records shaped like the ones the installer reads: texts, integers, bools, lists of texts,
// lists of records and a nested record.
struct FileRecord {
    // In a list element that has only "path", the other two keep these defaults: an empty text and
    // 0.
    std::string path;
    std::string sha256;
    uint64_t size = 0;
};

struct LauncherRecord {
    std::string executable = "launcher.exe";
    std::vector<std::string> args;
};

// Apart from the files list, the defaults differ from zero or empty, so a test can tell a field
// that was left alone from one that was cleared.
struct ProfileRecord {
    std::string title = "untitled";
    int64_t offset = -7;
    uint32_t build = 7;
    bool enabled = true;
    std::vector<std::string> tags = {"default"};
    std::vector<FileRecord> files;
    LauncherRecord launcher;
};

// Handles each element of a list of these records. path is the element's place in the document:
// with "files[2]", a bad sha256 is reported as "files[2].sha256".
Status decodeJson(const Json& value, FileRecord& out, std::string_view path) {
    return decodeObject(
        value, path,
        {field("path", out.path), field("sha256", out.sha256), field("size", out.size)});
}

Status decodeJson(const Json& value, LauncherRecord& out, std::string_view path) {
    return decodeObject(value, path,
                        {field("executable", out.executable), field("args", out.args)});
}

// The order of this list decides which error is seen: title stands before enabled, so when both
// are wrong title is reported, even if enabled comes first in the document.
Status decodeJson(const Json& value, ProfileRecord& out, std::string_view path) {
    return decodeObject(
        value, path,
        {field("title", out.title), field("offset", out.offset), field("build", out.build),
         field("enabled", out.enabled), field("tags", out.tags), field("files", out.files),
         field("launcher", out.launcher)});
}

// Decodes into a new record on each call, so no case sees values from another. On failure the
// partly filled record is dropped and only the error is returned.
Result<ProfileRecord> decodeProfile(std::string_view text) {
    ProfileRecord profile;
    if (Status status = decodeJsonText(text, profile); !status)
        return fail(status.error());
    return profile;
}

TEST(JsonDecodeTest, DecodesEveryKindOfFieldWithKeysInAnyCase) {
    // The numbers are the ends of their types, so a detour through a double or a type of the wrong
    // sign would change them. The "title": 5 inside unknownObject must neither fail nor be taken
    // for the outer title.
    const Result<ProfileRecord> profile = decodeProfile(R"({
        "TITLE": "Türkçe Yama — IŞIK ığdır İzmir",
        "Offset": -9223372036854775808,
        "bUiLd": 4294967295,
        "enabled": false,
        "unknownText": "ignored",
        "unknownObject": {"title": 5, "nested": [1, {"a": null}]},
        "Tags": ["şı", "ĞÜ"],
        "files": [
            {"Path": "Oyun/çğ.exe", "SHA256": "AB", "size": 18446744073709551615},
            {"path": "b", "extra": [true]}
        ],
        "LAUNCHER": {"Args": ["-dil", "tr"]}
    })");
    // Stops here on a failure, since the lines below read through the result.
    ASSERT_TRUE(profile.has_value()) << profile.error().text();
    EXPECT_EQ(profile->title, "Türkçe Yama — IŞIK ığdır İzmir");
    EXPECT_EQ(profile->offset, INT64_MIN);
    EXPECT_EQ(profile->build, UINT32_MAX);
    EXPECT_FALSE(profile->enabled);
    // The document's list replaces the default one: the "default" tag is gone, not kept in front.
    EXPECT_EQ(profile->tags, (std::vector<std::string>{"şı", "ĞÜ"}));
    ASSERT_EQ(profile->files.size(), 2u);
    EXPECT_EQ(profile->files[0].path, "Oyun/çğ.exe");
    EXPECT_EQ(profile->files[0].sha256, "AB");
    EXPECT_EQ(profile->files[0].size, UINT64_MAX);
    EXPECT_EQ(profile->files[1].path, "b");
    EXPECT_EQ(profile->files[1].sha256, "");
    EXPECT_EQ(profile->files[1].size, 0u);
    EXPECT_EQ(profile->launcher.executable, "launcher.exe");  // absent: default kept
    EXPECT_EQ(profile->launcher.args, (std::vector<std::string>{"-dil", "tr"}));
}

TEST(JsonDecodeTest, ChoosesTheKeyForAField) {
    struct Case {
        const char* json;
        const char* title;
    };
    // An exact spelling is preferred; without one, as with TITLE and Title, the earlier key is
    // taken in these rows. A key that matches in neither way is ignored, so the title stays
    // "untitled".
    const Case cases[] = {
        // An exact key wins over a key that matches only ignoring case, before or after it.
        {R"({"Title": "fold", "title": "exact"})", "exact"},
        {R"({"title": "exact", "Title": "fold"})", "exact"},
        {R"({"TITLE": "first", "Title": "second"})", "first"},
        // The chosen key's value is decoded alone: the other one may have any type.
        {R"({"Title": 5, "title": "exact"})", "exact"},
        {R"({"TITLE": "Işık", "TiTlE": [1]})", "Işık"},
        // Keys fold as file names do: dotted capital I matches i, dotless ı does not.
        {R"({"TİTLE": "dotted"})", "dotted"},
        {R"({"tıtle": "dotless"})", "untitled"},
        {R"({"title ": "space", "titles": "s"})", "untitled"},
        // null leaves the default.
        {R"({"title": null})", "untitled"},
        {R"({})", "untitled"},
        {R"(null)", "untitled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const Result<ProfileRecord> profile = decodeProfile(c.json);
        // A document that is just null succeeds as well and acts like an object without keys.
        ASSERT_TRUE(profile.has_value()) << profile.error().text();
        EXPECT_EQ(profile->title, c.title);
    }
}

TEST(JsonDecodeTest, NullAndEmptyListsAreEmptyAndNullLeavesOtherFields) {
    struct Case {
        const char* json;
        std::vector<std::string> tags;
    };
    // null acts differently by place. For the whole list it clears the default, while a missing
    // key keeps it; inside the list it becomes an empty text and holds its position, so ["a",
    // null, "b"] has three entries.
    const Case cases[] = {
        {R"({"tags": null})", {}},
        {R"({"tags": []})", {}},
        {R"({})", {"default"}},
        {R"({"tags": ["a", null, "b"]})", {"a", "", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const Result<ProfileRecord> profile = decodeProfile(c.json);
        ASSERT_TRUE(profile.has_value()) << profile.error().text();
        EXPECT_EQ(profile->tags, c.tags);
    }

    const Result<ProfileRecord> nulls = decodeProfile(
        R"({"offset": null, "build": null, "enabled": null, "files": null, "launcher": null})");
    ASSERT_TRUE(nulls.has_value()) << nulls.error().text();
    // For numbers, bools and nested records null means "leave it": offset stays -7 and does not
    // become 0.
    EXPECT_EQ(nulls->offset, -7);
    EXPECT_EQ(nulls->build, 7u);
    EXPECT_TRUE(nulls->enabled);
    EXPECT_TRUE(nulls->files.empty());
    EXPECT_EQ(nulls->launcher.executable, "launcher.exe");
}

TEST(JsonDecodeTest, WrongTypesFailWithTheFieldPath) {
    struct Case {
        const char* json;
        const char* message;
    };
    // Paths join field names with dots and list positions counted from 0, so a bad sha256 in the
    // third file reads "files[2].sha256". A wrong type at the top has no path, and the message
    // says "into value" instead. The number itself is quoted only when the target is an integer
    // type: 5 into a string is just "number", but -1 into uint64 is shown.
    const Case cases[] = {
        {R"({"title": 5})", R"(json: cannot unmarshal number into field "title" of type string)"},
        {R"({"title": true})", R"(json: cannot unmarshal bool into field "title" of type string)"},
        {R"({"title": {}})", R"(json: cannot unmarshal object into field "title" of type string)"},
        {R"({"enabled": "true"})",
         R"(json: cannot unmarshal string into field "enabled" of type bool)"},
        {R"({"enabled": 1})", R"(json: cannot unmarshal number into field "enabled" of type bool)"},
        {R"({"build": "7"})", R"(json: cannot unmarshal string into field "build" of type uint32)"},
        {R"({"build": [7]})", R"(json: cannot unmarshal array into field "build" of type uint32)"},
        {R"({"tags": {"a": "b"}})",
         R"(json: cannot unmarshal object into field "tags" of type []string)"},
        {R"({"tags": "a"})", R"(json: cannot unmarshal string into field "tags" of type []string)"},
        {R"({"tags": ["a", 2]})",
         R"(json: cannot unmarshal number into field "tags[1]" of type string)"},
        {R"({"files": {}})",
         R"(json: cannot unmarshal object into field "files" of type []object)"},
        {R"({"files": [{"path": "a"}, 5]})",
         R"(json: cannot unmarshal number into field "files[1]" of type object)"},
        {R"({"files": [{}, {}, {"sha256": 7}]})",
         R"(json: cannot unmarshal number into field "files[2].sha256" of type string)"},
        // The path names the fields as declared, whatever the case of the document's keys.
        {R"({"FILES": [{"Size": -1}]})",
         R"(json: cannot unmarshal number -1 into field "files[0].size" of type uint64)"},
        {R"({"launcher": []})",
         R"(json: cannot unmarshal array into field "launcher" of type object)"},
        {R"({"launcher": {"args": [{"x": 1}]}})",
         R"(json: cannot unmarshal object into field "launcher.args[0]" of type string)"},
        {R"([])", R"(json: cannot unmarshal array into value of type object)"},
        {R"("profile")", R"(json: cannot unmarshal string into value of type object)"},
        // The first failing field in declaration order is reported.
        {R"({"enabled": 0, "title": 0})",
         R"(json: cannot unmarshal number into field "title" of type string)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const Result<ProfileRecord> profile = decodeProfile(c.json);
        ASSERT_FALSE(profile.has_value());
        EXPECT_EQ(profile.error().text(), c.message);
        // The fault lies in the document and not in a Windows call, so there is no system code.
        EXPECT_EQ(profile.error().systemCode(), 0u);
    }
}

TEST(JsonDecodeTest, IntegersMustBeWholeAndFitTheirType) {
    // Each default is different, so a value that landed in the wrong field would be noticed.
    struct Numbers {
        int64_t i64 = 11;
        uint64_t u64 = 12;
        int32_t i32 = 13;
        uint8_t u8 = 14;
    };
    struct Case {
        const char* json;
        const char* message;    // null: decodes
        Numbers expected = {};  // when it decodes
    };
    // Limits are tried at the last value that fits and the first that does not: u8 takes 255 and
    // refuses 256. The written form counts too, so 1.0 and 1e2 are refused although they are
    // whole. Messages print the number as parsed: 1e2 reads 100.0, and 18446744073709551616, one
    // above the uint64 maximum, reads 1.8446744073709552e+19. The key "i64 " with a trailing space
    // is a different key and is ignored.
    const Case cases[] = {
        {R"({"i64": 9223372036854775807, "i64 ": 1})", nullptr, {INT64_MAX, 12, 13, 14}},
        {R"({"i64": -9223372036854775808})", nullptr, {INT64_MIN, 12, 13, 14}},
        {R"({"u64": 18446744073709551615})", nullptr, {11, UINT64_MAX, 13, 14}},
        {R"({"u64": 0, "i32": -2147483648, "u8": 255})", nullptr, {11, 0, INT32_MIN, 255}},
        {R"({"i64": -0})", nullptr, {0, 12, 13, 14}},
        {R"({"i64": 9223372036854775808})",
         R"(json: cannot unmarshal number 9223372036854775808 into field "i64" of type int64)"},
        {R"({"i64": 1.0})", R"(json: cannot unmarshal number 1.0 into field "i64" of type int64)"},
        {R"({"i64": 1e2})",
         R"(json: cannot unmarshal number 100.0 into field "i64" of type int64)"},
        {R"({"i64": -1.5})",
         R"(json: cannot unmarshal number -1.5 into field "i64" of type int64)"},
        {R"({"u64": -1})", R"(json: cannot unmarshal number -1 into field "u64" of type uint64)"},
        {R"({"u64": 18446744073709551616})",
         R"(json: cannot unmarshal number 1.8446744073709552e+19 into field "u64" of type uint64)"},
        {R"({"i32": 2147483648})",
         R"(json: cannot unmarshal number 2147483648 into field "i32" of type int32)"},
        {R"({"i32": -2147483649})",
         R"(json: cannot unmarshal number -2147483649 into field "i32" of type int32)"},
        {R"({"u8": 256})", R"(json: cannot unmarshal number 256 into field "u8" of type uint8)"},
        {R"({"u8": true})", R"(json: cannot unmarshal bool into field "u8" of type uint8)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // Parsing is a separate step that must succeed for every row, so a refusal can come only
        // from decodeObject.
        const Result<Json> document = parseJson(c.json);
        ASSERT_TRUE(document.has_value()) << document.error().text();
        Numbers numbers;
        // An empty path marks the top of the document, so messages name "i64" without a prefix.
        const Status status = decodeObject(*document, "",
                                           {field("i64", numbers.i64), field("u64", numbers.u64),
                                            field("i32", numbers.i32), field("u8", numbers.u8)});
        if (c.message == nullptr) {
            ASSERT_TRUE(status.has_value()) << status.error().text();
            // All four are compared, which also shows that fields without a key kept their
            // defaults.
            EXPECT_EQ(numbers.i64, c.expected.i64);
            EXPECT_EQ(numbers.u64, c.expected.u64);
            EXPECT_EQ(numbers.i32, c.expected.i32);
            EXPECT_EQ(numbers.u8, c.expected.u8);
        } else {
            ASSERT_FALSE(status.has_value());
            EXPECT_EQ(status.error().text(), c.message);
            // A refused number leaves its field as it was.
            EXPECT_EQ(numbers.i64, 11);
            EXPECT_EQ(numbers.u64, 12u);
            EXPECT_EQ(numbers.i32, 13);
            EXPECT_EQ(numbers.u8, 14u);
        }
    }
}

TEST(JsonDecodeTest, InvalidDocumentsFailWithTheParserPosition) {
    struct Case {
        std::string_view json;
        const char* start;  // what the text starts with
    };
    // Lines and columns count from 1 and point at the first character that cannot continue the
    // document; for three spaces that is column 4, just past the end. The row with a NUL gives its
    // length, 15, because a plain literal would end at the NUL. 1e400 is well formed but too large
    // for a double, so its message has no position.
    const Case cases[] = {
        {"", "json: parse error at line 1, column 1: "},
        {"   ", "json: parse error at line 1, column 4: "},
        {"{\n  \"title\": }", "json: parse error at line 2, column 12: "},
        {"[1,]", "json: parse error at line 1, column 4: "},
        {R"({"title": "a"} x)", "json: parse error at line 1, column 16: "},
        {R"({"title": 'a'})", "json: parse error at line 1, column 11: "},
        {"{\"title\": \"\xff\"}", "json: parse error at line 1, column 12: "},
        {std::string_view("{\"title\": \"a\0\"}", 15), "json: parse error at line 1, column 13: "},
        {"1e400", "json: number overflow parsing '1e400'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const Result<Json> document = parseJson(c.json);
        ASSERT_FALSE(document.has_value());
        EXPECT_TRUE(document.error().text().starts_with(c.start)) << document.error().text();

        // decodeJsonText must report the same error as parseJson and write nothing. In the row
        // ending in a stray x, a complete title comes before the error, yet the record still says
        // "untitled".
        ProfileRecord profile;
        const Status status = decodeJsonText(c.json, profile);
        ASSERT_FALSE(status.has_value());
        EXPECT_EQ(status.error().text(), document.error().text());
        EXPECT_EQ(profile.title, "untitled");
    }

    // A byte order mark before the document is allowed.
    const Result<ProfileRecord> withMark = decodeProfile("\xEF\xBB\xBF{\"title\": \"Işık\"}");
    ASSERT_TRUE(withMark.has_value()) << withMark.error().text();
    // The title is read as usual, so the mark neither hides nor shifts what follows it.
    EXPECT_EQ(withMark->title, "Işık");
}

}  // namespace
}  // namespace dx
