#include "loader/speaker/interface_code.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/loader/speaker/hud_fixture.h"

namespace dx::loader {
namespace {

using standin::HudModule;
using standin::HudModuleOptions;

class InterfaceCodeTest : public testing::TestWithParam<const HudBuild*> {};

// The control for the test below: without it, a check that refuses everything would pass there.
TEST_P(InterfaceCodeTest, TheStandInModuleIsTheExpectedCode) {
    const HudBuild& build = *GetParam();
    HudModule module(build.layout);
    EXPECT_TRUE(checkInterfaceCode(module.base(), test::hudRow(build), build));
}

TEST_P(InterfaceCodeTest, AnyDifferenceFailsTheCheck) {
    const HudBuild& build = *GetParam();
    struct Case {
        std::string name;
        HudModuleOptions options;
        std::function<void(HudModule&, BuildProfile&)> change;
    };
    std::vector<Case> cases;
    // One byte in each range: its first, middle or last byte.
    for (size_t i = 0; i < kCodeRangeCount; ++i) {
        const CodeRange& range = build.code[i];
        // Ranges 0, 3, 6 change at their first byte, 1, 4, 7 in the middle and 2, 5, 8 at the
        // last, which is end - 1 because `end` is exclusive.
        const uint64_t at = i % 3 == 0   ? range.start
                            : i % 3 == 1 ? (range.start + range.end) / 2
                                         : range.end - 1;
        cases.push_back(
            {"one byte of range " + std::to_string(i), {}, [at](HudModule& m, BuildProfile&) {
                 // XOR with 1 gives a different byte whatever was there. `at` is captured by
                 // value, as the change runs after this loop.
                 m.patchCode(at, static_cast<uint8_t>(*m.at(at) ^ 0x01));
             }});
    }
    // 181 and 183 must both fail, so a mere lower or upper limit on the size is not enough.
    cases.push_back({"setter entry of 181 bytes", {.setterTableSize = 181}, {}});
    cases.push_back({"setter entry of 183 bytes", {.setterTableSize = 183}, {}});
    cases.push_back({"import slots exchanged", {.kernel32Imports = false}, {}});
    cases.push_back({"enter slot null", {}, [&](HudModule& m, BuildProfile&) {
                         *reinterpret_cast<uint64_t*>(m.at(build.layout.enterSlot)) = 0;
                     }});
    cases.push_back({"setter page not executable", {}, [&](HudModule& m, BuildProfile&) {
                         // VirtualProtect works on whole pages, so a size of 1 covers the page of
                         // setterStart.
                         DWORD old = 0;
                         VirtualProtect(m.at(build.layout.setterStart), 1, PAGE_READONLY, &old);
                     }});
    cases.push_back({"image ending inside range 0", {}, [&](HudModule&, BuildProfile& row) {
                         // The last byte of range 0, at offset end - 1, is now the first one
                         // outside the image.
                         row.imageSize = static_cast<uint32_t>(build.code[0].end - 1);
                     }});
    for (const Case& c : cases) {
        HudModule module(build.layout, c.options);
        BuildProfile row = test::hudRow(build);
        // Cases that differ by their options alone leave `change` empty, and calling an empty
        // std::function throws.
        if (c.change)
            c.change(module, row);
        EXPECT_FALSE(checkInterfaceCode(module.base(), row, build)) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, InterfaceCodeTest, testing::Values(&kSteamHud, &kXboxHud),
                         [](const auto& info) {
                             return info.param->row == BuildRow::Steam ? "Steam" : "Xbox";
                         });

}  // namespace
}  // namespace dx::loader
