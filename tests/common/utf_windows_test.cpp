// Our conversions agree with the system's on Windows' own terms.
#include <windows.h>

#include <gtest/gtest.h>

#include "common/utf.h"

namespace dx {
namespace {

std::wstring systemWide(const std::string& text) {
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

// Only inputs on which Windows and Wine agree: for an overlong or surrogate three-byte sequence
// Wine 8 writes two replacement characters where the Unicode recommendation (and our code) writes
// three.
TEST(UtfWindows, AgreesWithMultiByteToWideChar) {
    for (const std::string& text :
         {std::string("Çağrı İşi · ğüşıöç"),
          std::string("a\xFF"
                      "b"),
          std::string("\xC3"), std::string("\xF0\x9F\x98x"), std::string("\xF0\x9F\x8E\xAE")}) {
        EXPECT_EQ(toWide(text), systemWide(text)) << testing::PrintToString(text);
    }
    EXPECT_EQ(fromWide(L"C:\\Oyunlar\\Çağrı"), "C:\\Oyunlar\\Çağrı");
}

}  // namespace
}  // namespace dx
