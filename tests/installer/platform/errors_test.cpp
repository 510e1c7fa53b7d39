/*
 * Checks the installer's error values: how a format string and its arguments become text, how one
 * error wraps another, and how questions about an error are answered from that chain. Errors made
 * from a system code sit at the bottom, errorf with %w and patchFailure add layers, and the tests
 * read the result back through its text, cause, code and class checks. A last test covers Result,
 * which returns either a value or such an error. The tests share no state.
 */
#include "installer/platform/errors.h"

#include <gtest/gtest.h>

namespace dx {
namespace {

TEST(Format, VerbsAndMistakes) {
    // An Error can itself be a format argument. The last case prints it plainly with %s, and with
    // %q in quotes with each backslash doubled.
    const Error cause =
        Error::system(kErrorSharingViolation, "open C:\\Oyun\\bink2w64.dll: in use");
    struct Case {
        std::string got;
        std::string expected;
    };
    // A mistake in the format string does not fail: a marker in the output names it. Two %s with
    // only "bir" give "bir", then %!s(MISSING), and unused arguments are listed with type and
    // value after EXTRA.
    const Case cases[] = {
        {format("%s / %d / %d", {"Çağrı", -42, uint64_t{18446744073709551615u}}),
         "Çağrı / -42 / 18446744073709551615"},
        {format("%q", {"say \"hi\"\\\n\t\r"}), R"("say \"hi\"\\\n\t\r")"},
        {format("%q", {std::string_view("\x01\x7f\xff", 3)}), R"("\x01\x7f\xff")"},
        {format("%q", {"Oyunu Başlat · ğüşıöç \xF0\x9F\x8E\xAE"}),
         "\"Oyunu Başlat · ğüşıöç \xF0\x9F\x8E\xAE\""},
        {format("%q", {"a\u00A0b\u200Bc\u2028"}), R"("a\u00a0b\u200bc\u2028")"},
        {format("%q", {"\xC3"}), R"("\xc3")"},  // truncated sequence: raw byte escaped
        {format("100%% %s", {"tamam"}), "100% tamam"},
        {format("%s ve %s", {"bir"}), "bir ve %!s(MISSING)"},
        {format("%d", {"metin"}), "%!d(string=metin)"},
        {format("%s", {7}), "%!s(int=7)"},
        {format("%w", {"metin"}), "%!w(string=metin)"},
        {format("yalnız", {"fazla", 3}), "yalnız%!(EXTRA string=fazla, int=3)"},
        {format("son %", {}), "son %!(NOVERB)"},
        {format("%s / %q", {cause, cause}),
         "open C:\\Oyun\\bink2w64.dll: in use / \"open C:\\\\Oyun\\\\bink2w64.dll: in use\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST(Errorf, WrapsTheCauseOfTheFirstPercentW) {
    const Error inner = Error::system(kErrorLockViolation, "lock .dx-install.lock: locked");
    const Error outer = errorf("oyun klasörüne başka bir kurulum erişiyor: %w", inner);
    EXPECT_EQ(outer.text(),
              "oyun klasörüne başka bir kurulum erişiyor: lock .dx-install.lock: locked");
    // Ends the test on a null cause, which the next line would dereference.
    ASSERT_NE(outer.cause(), nullptr);
    EXPECT_EQ(outer.cause()->systemCode(), kErrorLockViolation);
    // systemCode() answers for this error alone and does not look down the chain, so the wrapper
    // reads 0 although its cause holds the lock code.
    EXPECT_EQ(outer.systemCode(), 0u);

    // %s and %q only copy the text: the class is not attached.
    EXPECT_EQ(errorf("metin: %s", inner).cause(), nullptr);
    EXPECT_FALSE(isSharingViolation(errorf("metin: %s", inner)));

    // %q makes the trailing newline of the rejected value visible and keeps the message on one
    // line.
    const Error invalid =
        errorf("geçersiz dağıtım türü: %q (official veya pirated olmalı)", "Official\n");
    EXPECT_EQ(invalid.text(),
              "geçersiz dağıtım türü: \"Official\\n\" (official veya pirated olmalı)");
    EXPECT_EQ(invalid.cause(), nullptr);
}

TEST(ErrorClasses, AreFoundAnywhereInTheChain) {
    struct Case {
        uint32_t code;
        bool sharing, access, diskFull, notExist;
    };
    // Each row sets at most one flag, so a code that fell into two classes would fail here too.
    const Case cases[] = {
        {kErrorSharingViolation, true, false, false, false},
        {kErrorLockViolation, true, false, false, false},
        {kErrorAccessDenied, false, true, false, false},
        {kErrorDiskFull, false, false, true, false},
        {kErrorFileNotFound, false, false, false, true},
        {kErrorPathNotFound, false, false, false, true},
        {kErrorBadNetPath, false, false, false, true},
        {87, false, false, false, false},  // invalid parameter: no class
    };
    for (const Case& c : cases) {
        const Error base = Error::system(c.code, "işlem başarısız");
        // Deep: a patchFailure around two wrapping layers.
        const Error deep =
            errorf("yazma hatası (%s): %w", "bink2w64.dll",
                   Error::patchFailure("Kullanıcı iletisi.", errorf("katman: %w", base)));
        // Both must answer alike, though in deep the code lies three causes down: errorf,
        // patchFailure, errorf, base.
        for (const Error* e : {&base, &deep}) {
            EXPECT_EQ(isSharingViolation(*e), c.sharing) << c.code;
            EXPECT_EQ(isAccessDenied(*e), c.access) << c.code;
            EXPECT_EQ(isDiskFull(*e), c.diskFull) << c.code;
            EXPECT_EQ(isNotExist(*e), c.notExist) << c.code;
        }
    }
    const Error plain("düz hata");
    EXPECT_FALSE(isSharingViolation(plain) || isAccessDenied(plain) || isDiskFull(plain) ||
                 isNotExist(plain));
    // With no patch failure in the chain the result is null, so callers must test it before use.
    EXPECT_EQ(findPatchFailure(plain), nullptr);
}

TEST(PatchFailure, CarriesTheUserMessageAndReadsAsItsCause) {
    const Error cause = errorf("kaynak paket dosyası bozuk: %s", "bink2w64.dll");
    const Error failure =
        Error::patchFailure("Yama paketi doğrulanamadı. Kurucuyu yeniden indirin.", cause);
    // The sentence for the user is kept apart in userMessage(); text() shows only the cause.
    EXPECT_EQ(failure.text(), "kaynak paket dosyası bozuk: bink2w64.dll");
    EXPECT_TRUE(failure.isPatchFailure());
    EXPECT_EQ(failure.userMessage(), "Yama paketi doğrulanamadı. Kurucuyu yeniden indirin.");
    ASSERT_NE(failure.cause(), nullptr);
    EXPECT_EQ(failure.cause()->text(), cause.text());

    // Found under a wrapping error, and the outermost one is returned.
    const Error wrapped = errorf("kurulum: %w", failure);
    const Error* found = findPatchFailure(wrapped);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->userMessage(), failure.userMessage());
    EXPECT_EQ(wrapped.text(), "kurulum: kaynak paket dosyası bozuk: bink2w64.dll");
    EXPECT_FALSE(Error("x").isPatchFailure());
    EXPECT_EQ(Error("x").userMessage(), "");
}

TEST(Result, CarriesAValueOrAnError) {
    const auto half = [](int n) -> Result<int> {
        // Comparing with 0 also catches negative odd numbers, whose remainder is -1.
        if (n % 2 != 0)
            return fail(errorf("tek sayı: %d", n));
        return n / 2;
    };
    EXPECT_EQ(half(8).value(), 4);
    ASSERT_FALSE(half(7).has_value());
    EXPECT_EQ(half(7).error().text(), "tek sayı: 7");
}

}  // namespace
}  // namespace dx
