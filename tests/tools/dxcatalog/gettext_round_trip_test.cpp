// A translator's round trip through gettext's own tools, which Poedit and Weblate's gettext back
// end save through: msgcat, msgmerge --update against the template dxcatalog coverage writes, and
// msgfmt -c, after which dxcatalog builds the same catalog bytes as from the file before. Built in
// the host tree only; gettext's programs come from scripts/bootstrap, and a missing one fails.
#include <gtest/gtest.h>

#include <string>

#include "common/po_notation.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/dxcatalog/gettext_tools.h"
#include "tools/dxcatalog/catalog_compiler.h"

namespace dx::dxcatalog {
namespace {

// Every form a record or variant takes, written as a translator's file holds it (U+FDD0 is the
// marker of texts with header bytes).
const std::string kEveryForm = std::string(kPoHeader) + R"(
# --- a section comment, which msgcat joins to the next entry ---

#. plain
msgctxt "menu/campaign"
msgid "Campaign"
msgstr "Harekât"

# dx: exact
#. an exact-form variant in header form
msgctxt "menu/campaign"
msgid "﷐8a 02 09|CAMPAIGN"
msgstr "HAREKÂT"

#. the same text without the header: another variant, another msgid
msgctxt "menu/campaign"
msgid "CAMPAIGN"
msgstr "HAREKÂT!"

#. a header form as primary source; its third byte is 0x0c, which gettext writes as \f
msgctxt "challenge/tier_reward"
msgid "﷐8a 02 0c|Tier Reward"
msgstr "Kademe Ödülü"

#. the third header byte is 4, gettext's context separator; the translation has a header too
msgctxt "lua_menu/yes"
msgid "﷐8a 02 04|YES"
msgstr "﷐8a 02 05|EVET"

#. the game's own encoding after the header
msgctxt "lua_menu/no"
msgid "﷐8a 02 03 ff fe|"
msgstr "HAYIR"

#. a text that begins with the marker itself
msgctxt "menu/marker"
msgid "﷐|﷐ işaret"
msgstr "﷐|﷐ işaret"

# dx: strict
msgctxt "lua_menu/game"
msgid "Game"
msgstr "Oyun"

# dx: source-indexed
msgctxt "menu/quit"
msgid "Quit"
msgstr "Çık"

# dx: strict source-indexed
msgctxt "menu/options"
msgid "Say \"go\"\tnow\n"
msgstr "\"Git\"\tde\n"

#, fuzzy
msgctxt "menu/draft"
msgid "Draft"
msgstr "Taslak"

msgctxt "estate/bravo"
msgid "\x02\x42ravo 6, going dark."
msgstr "\x02\x42ravo 6, karanlığa geçiyoruz."

msgctxt "sp_actor_name/sgt"
msgid "Sgt."
msgstr "Çvş."

msgctxt "sp_actor_name/griggs"
msgid "Griggs"
msgstr ""

msgctxt "runtime/0x75b6cb3b4d232f89"
msgid "Press any key"
msgstr "Bir tuşa basın"
)";

// Equal catalogs, or where they part (a catalog is too long to print).
::testing::AssertionResult sameBytes(const std::string& got, const std::string& expected) {
    if (got == expected)
        return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at])
        ++at;
    return ::testing::AssertionFailure() << "catalogs of " << got.size() << " and "
                                         << expected.size() << " bytes differ from byte " << at;
}

class GettextRoundTripTest : public ::testing::Test {
  protected:
    test::TempDir dir;

    // Runs a gettext program; a failure or any message fails the test.
    void runQuietly(const std::string& command) {
        int status = 0;
        const std::string output = test::runCommand(command, status);
        EXPECT_EQ(status, 0) << command << "\n" << output;
        EXPECT_EQ(output, "") << command;
    }

    std::string build(const std::string& po, const std::string& catalog) {
        std::string out, err;
        EXPECT_EQ(runDxcatalog({"build", dir.str(po), "-o", dir.str(catalog)}, out, err), 0)
            << po << ": " << err;
        return dir.read(catalog);
    }

    // The catalog built from `po` after a translator's tools saved it.
    std::string roundTrip(const std::string& po) {
        const std::string saved = "saved-" + po;
        runQuietly("msgcat -o '" + dir.str(saved) + "' '" + dir.str(po) + "'");
        // The template of the translator's loop: the file's entries as coverage writes them,
        // without flags (msgmerge keeps the file's own) and with nothing harvested.
        dir.write("harvest.pot", kPoHeader);
        std::string out, err;
        EXPECT_EQ(runDxcatalog({"coverage", dir.str(saved), "--harvest", dir.str("harvest.pot"),
                                "-o", dir.str("template.pot")},
                               out, err),
                  0)
            << err;
        runQuietly("msgmerge --quiet --update --backup=off '" + dir.str(saved) + "' '" +
                   dir.str("template.pot") + "'");
        EXPECT_EQ(test::msgfmtCheck(dir.str(saved)), "") << saved;
        return build(saved, "saved-" + po + ".bin");
    }
};

TEST_F(GettextRoundTripTest, TranslatorsToolsKeepEveryFormAndDumpsDoToo) {
    struct Case {
        const char* name;
        std::string po;
    };
    const Case cases[] = {
        {"shipped", test::readFileBytes(DX_SHIPPED_PO).value_or("")},
        {"fuzz-seed", test::readFileBytes(DX_FUZZ_SEED_PO).value_or("")},
        {"every-form", kEveryForm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.po, "");
        const std::string po = std::string(c.name) + ".po";
        dir.write(po, c.po);
        const std::string catalog = build(po, std::string(c.name) + ".bin");
        ASSERT_NE(catalog, "");
        EXPECT_TRUE(sameBytes(roundTrip(po), catalog));

        const auto dumped = dumpCatalog(catalog);
        ASSERT_TRUE(dumped) << dumped.error();
        const std::string dump = std::string(c.name) + "-dump.po";
        dir.write(dump, *dumped);
        EXPECT_TRUE(sameBytes(roundTrip(dump), catalog));
    }
}

}  // namespace
}  // namespace dx::dxcatalog
