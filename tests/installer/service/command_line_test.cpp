/*
 * Runs parseCommandLine over tables of argument lists and checks either the parsed fields or the
 * exact Turkish error text. One test covers the preview options and the refusals, the other the
 * support bundle option with its optional folder.
 */
#include "installer/service/command_line.h"

#include <gtest/gtest.h>

namespace dx {
namespace {

// Port 0 in the result means that none was given. It cannot be mistaken for a choice, because "0"
// typed by the user is refused: the accepted range is 1 to 65535, tested at its upper end and just
// outside both ends.
TEST(CommandLineTest, PreviewOptions) {
    const struct {
        std::vector<std::string> args;
        bool preview;
        uint16_t port;
        bool openBrowser;
    } good[] = {
        {{}, false, 0, true},
        {{"--preview"}, true, 0, true},
        {{"--preview", "--port", "8123", "--no-browser"}, true, 8123, false},
        {{"--no-browser", "--port", "65535", "--preview"}, true, 65535, false},
    };
    for (const auto& c : good) {
        Result<CommandLine> line = parseCommandLine(c.args);
        ASSERT_TRUE(line) << line.error().text();
        EXPECT_EQ(line->preview, c.preview);
        EXPECT_EQ(line->port, c.port);
        EXPECT_EQ(line->openBrowser, c.openBrowser);
    }
    // Beside bad values, these cover rules between options: --port and --no-browser need
    // --preview, and --support-bundle allows no other option. The word after --support-bundle is
    // its folder, so a further "x" is reported as unknown, while "--preview" in that place is not
    // taken for a folder.
    const struct {
        std::vector<std::string> args;
        const char* error;
    } bad[] = {
        {{"--preveiw"}, "bilinmeyen seçenek: \"--preveiw\""},
        {{"--preview", "--port"}, "--port bir bağlantı noktası numarası ister"},
        {{"--preview", "--port", "0"}, "geçersiz bağlantı noktası: \"0\" (1-65535 olmalı)"},
        {{"--preview", "--port", "65536"}, "geçersiz bağlantı noktası: \"65536\" (1-65535 olmalı)"},
        {{"--preview", "--port", "80a"}, "geçersiz bağlantı noktası: \"80a\" (1-65535 olmalı)"},
        {{"--preview", "--port", "-1"}, "geçersiz bağlantı noktası: \"-1\" (1-65535 olmalı)"},
        {{"--port", "8123"}, "--port ve --no-browser yalnızca --preview ile kullanılır"},
        {{"--no-browser"}, "--port ve --no-browser yalnızca --preview ile kullanılır"},
        {{"--support-bundle", "--preview"}, "--support-bundle başka seçenekle kullanılmaz"},
        {{"--support-bundle", "C:\\Destek", "x"}, "bilinmeyen seçenek: \"x\""},
    };
    for (const auto& c : bad) {
        Result<CommandLine> line = parseCommandLine(c.args);
        // Must stop here on success, since the next line reads an error that exists only after a
        // failure.
        ASSERT_FALSE(line);
        EXPECT_EQ(line.error().text(), c.error);
    }
}

// Without a folder the option is still accepted and bundleFolder stays empty, so supportBundle,
// not the folder, tells whether a bundle was asked for.
TEST(CommandLineTest, SupportBundleWithAndWithoutAFolder) {
    const struct {
        std::vector<std::string> args;
        const char* folder;
    } cases[] = {
        {{"--support-bundle"}, ""},
        {{"--support-bundle", "D:\\Destek Klasörü"}, "D:\\Destek Klasörü"},
    };
    for (const auto& c : cases) {
        Result<CommandLine> line = parseCommandLine(c.args);
        ASSERT_TRUE(line) << line.error().text();
        EXPECT_TRUE(line->supportBundle);
        EXPECT_FALSE(line->preview);
        EXPECT_EQ(line->bundleFolder, c.folder);
    }
}

}  // namespace
}  // namespace dx
