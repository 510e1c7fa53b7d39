/*
 * Fixes the behaviour of the UTF-8 and UTF-16 conversions, the validity check and the case
 * folding. Ill-formed input does not make a conversion fail: it turns into U+FFFD, while lowerUtf8
 * passes such bytes through and isValidUtf8 reports them.
 */
#include "common/utf.h"

#include <gtest/gtest.h>

namespace dx {
namespace {

const std::u16string kFffd = u"\uFFFD";

TEST(Utf, WellFormedTextRoundTrips) {
    // The explicit length 3 keeps the embedded null, where a plain literal would end after "a".
    for (const std::string& text : {std::string(""), std::string("ModernWarfare.exe"),
                                    std::string("Oyunu Başlat · İstanbul’da ğüşıöç ĞÜŞİÖÇ"),
                                    std::string("\xF0\x9F\x8E\xAE oyun"), std::string("a\0b", 3)}) {
        const std::u16string wide = utf8ToUtf16(text);
        EXPECT_EQ(utf16ToUtf8(wide), text);
        EXPECT_TRUE(isValidUtf8(text));
    }
    // U+1F3AE needs a surrogate pair: less 0x10000 it is 0xF3AE, whose upper bits give 0xD800 +
    // 0x3C and lower ten bits 0xDC00 + 0x3AE.
    EXPECT_EQ(utf8ToUtf16("Ğ\xF0\x9F\x8E\xAE"), (std::u16string{0x011E, 0xD83C, 0xDFAE}));
}

TEST(Utf, IllFormedUtf8BecomesOneReplacementPerMaximalSubpart) {
    struct Case {
        std::string input;
        std::u16string expected;
    };
    // A truncated but so far valid prefix such as F0 9F 98 counts as one error. In E0 80 80 the
    // second byte is not allowed after E0, so each byte is replaced separately. The first literal
    // is split because "\xFFb" would read b as another hex digit.
    const Case cases[] = {
        {"a\xFF"
         "b",
         u"a" + kFffd + u"b"},
        {"\xC3", kFffd},                          // truncated two-byte
        {"\xC3(", kFffd + u"("},                  // bad continuation
        {"\xC0\xAF", kFffd + kFffd},              // overlong "/"
        {"\xE0\x80\x80", kFffd + kFffd + kFffd},  // overlong three-byte
        {"\xED\xA0\x80", kFffd + kFffd + kFffd},  // encoded surrogate
        {"\xF0\x9F\x98", kFffd},                  // truncated four-byte
        {"\xF0\x9F\x98"
         "x",
         kFffd + u"x"},
        {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},  // above U+10FFFF
        {"\x80\xBF", kFffd + kFffd},                          // lone continuations
        {"\xC4\xB0\xE2\x82", u"\u0130" + kFffd},              // "İ" then truncated
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8ToUtf16(c.input), c.expected) << testing::PrintToString(c.input);
        EXPECT_FALSE(isValidUtf8(c.input)) << testing::PrintToString(c.input);
    }
}

TEST(Utf, UnpairedSurrogatesBecomeReplacements) {
    EXPECT_EQ(utf16ToUtf8(std::u16string{0xD800, u'a'}),
              "\xEF\xBF\xBD"
              "a");
    // A low surrogate before a high one forms no pair, so both are replaced.
    EXPECT_EQ(utf16ToUtf8(std::u16string{0xDC00, 0xD800}), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(utf16ToUtf8(std::u16string{u'x', 0xD83C}), "x\xEF\xBF\xBD");
    EXPECT_EQ(utf16ToUtf8(std::u16string{0xD83C, 0xDFAE}), "\xF0\x9F\x8E\xAE");
}

TEST(Utf, LowerCasingFoldsLettersAndKeepsEverythingElse) {
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"MODERNWARFARE.EXE", "modernwarfare.exe"},
        {"İSTANBUL ÇAĞRI ĞÜŞÖ", "istanbul çağri ğüşö"},  // invariant, not Turkish, casing
        {"ı I i", "ı i i"},
        {"ÀÉÎÕÜ ÿŸ ŁŃŽ", "àéîõü ÿÿ łńž"},
        {"ΑΒΓ Ά ЖЯЁ Ґ", "αβγ ά жяё ґ"},
        {"\xC3\x97 \xC3\x9F", "\xC3\x97 \xC3\x9F"},  // × and ß have no simple lower case
        {"A\xFF"
         "B\xC3",
         "a\xFF"
         "b\xC3"},  // ill-formed bytes are kept
    };
    for (const Case& c : cases)
        EXPECT_EQ(lowerUtf8(c.input), c.expected) << c.input;
    EXPECT_TRUE(equalFold("Games\\MW19\\GAME.JSON", "games\\mw19\\game.json"));
    EXPECT_TRUE(equalFold("İŞ", "iş"));
    // Dotless ı folds to itself, so it stays distinct from i.
    EXPECT_FALSE(equalFold("ı", "i"));
    EXPECT_FALSE(equalFold("game.json", "game.jso"));
}

}  // namespace
}  // namespace dx
