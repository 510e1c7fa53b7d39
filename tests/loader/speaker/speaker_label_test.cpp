/*
 * Tests both halves of a label's way through the hook: readSpeakerLabel copies the shown label out
 * of the game's memory, and turkishSpeakerLabel writes the translated one into a 64-byte buffer.
 * Reads use the Steam layout and must give length 0 when the index, pointers, type, active flag or
 * label bytes don't hold up. To test a change in mid-read, an observer of the game reads runs a
 * change stored in a global right after the label copy. The observer is process-wide, so it is
 * removed when that test ends.
 */
#include "loader/speaker/speaker_label.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "loader/speaker/hud_memory.h"
#include "tests/loader/speaker/hud_fixture.h"

namespace dx::loader {
namespace {

using standin::HudModule;

std::string label(std::string_view name) {
    return std::string(1, kLabelLead) + std::string(name);
}

// What readSpeakerLabel gives for the label the module shows after `change`.
size_t lengthAfter(const std::function<void(HudModule&)>& change, uintptr_t* object = nullptr) {
    // A fresh module showing a valid label at entry 3, which alone reads as 8 bytes; a 0 therefore
    // comes from `change`.
    HudModule module(kSteamHudLayout);
    module.showLabel(3, label("Nikolai"));
    change(module);
    uintptr_t found = 0;
    char buffer[kLabelBytes];
    const size_t length = readSpeakerLabel(module.base(), kSteamHudLayout, found, buffer);
    // Gives back 1 or 0 instead of the address, as the module is gone once this function returns.
    if (object != nullptr)
        *object = found == module.object() ? 1 : 0;
    return length;
}

TEST(SpeakerLabelTest, ReadsOnlyAConsistentActiveLabelOfAtMost63Bytes) {
    // Points the table so that entry `index` lies on the module's own entry 5.
    const auto tableFor = [](HudModule& m, uint64_t index) {
        // Entries are 20 bytes apart. The table starts at labelTable() + 100 - 20 * index, so
        // adding 20 * index gives labelTable() + 100, entry 5, for any index.
        return m.labelTable() + 20 * 5 - 20 * index;
    };
    struct Case {
        const char* name;
        std::function<void(HudModule&)> change;
        size_t length;
    };
    // Lengths count the lead byte but not the zero byte: "Nikolai" gives 1 + 7 = 8 and the
    // 62-letter name 63.
    const Case cases[] = {
        {"shown as is", [](HudModule&) {}, 8},
        {"63 bytes with the lead byte",
         [](HudModule& m) { m.showLabel(4, label(test::kLongestName)); }, 63},
        {"64 bytes, no zero byte",
         [](HudModule& m) { m.showLabel(4, label(std::string(63, 'N'))); }, 0},
        {"index 0", [](HudModule& m) { m.showLabel(0, label("Nikolai")); }, 0},
        {"largest index",
         [&](HudModule& m) {
             m.showLabel(5, label("Nikolai"));
             m.setIndex(kLargestLabelIndex);
             m.setTablePointer(tableFor(m, kLargestLabelIndex));
         },
         8},
        {"index past the largest",
         [&](HudModule& m) {
             // The index still leads to the readable label of entry 5, so just the limit on the
             // index can give 0 here.
             m.showLabel(5, label("Nikolai"));
             m.setIndex(kLargestLabelIndex + 1);
             m.setTablePointer(tableFor(m, kLargestLabelIndex + 1));
         },
         0},
        {"table pointer null", [](HudModule& m) { m.setTablePointer(0); }, 0},
        {"inactive", [](HudModule& m) { m.setActive(0); }, 0},
        {"active flag 2", [](HudModule& m) { m.setActive(2); }, 0},
        {"object of another type",
         [](HudModule& m) { *reinterpret_cast<uint64_t*>(m.object()) += 8; }, 0},
        {"another function in the type table",
         [](HudModule& m) {
             *reinterpret_cast<uint64_t*>(m.at(kSteamHudLayout.objectTypeTable + 0x50)) += 1;
         },
         0},
        {"object pointer null",
         [](HudModule& m) {
             *reinterpret_cast<uint64_t*>(m.at(kSteamHudLayout.interfaceObject)) = 0;
         },
         0},
        {"label with 32 readable bytes before unmapped memory",
         [](HudModule& m) {
             // The label itself takes 9 bytes with its zero byte and would fit in the 32, but 64
             // bytes are copied whatever its length, so the read fails.
             const uintptr_t at = m.labelTable() + 0x1000 - 32;
             std::memcpy(reinterpret_cast<void*>(at), "\x1FNikolai", 9);
             // The label of index 3 lies 20 * 3 + 8 = 68 bytes past the table pointer, which puts
             // it exactly at `at`.
             m.setTablePointer(at - 20 * 3 - 8);
         },
         0},
        {"label with 64 readable bytes before unmapped memory",
         [](HudModule& m) {
             // Here the 64 copied bytes end exactly where the readable memory does, so the read
             // succeeds.
             const uintptr_t at = m.labelTable() + 0x1000 - 64;
             std::memcpy(reinterpret_cast<void*>(at), "\x1FNikolai", 9);
             m.setTablePointer(at - 20 * 3 - 8);
         },
         8},
    };
    for (const Case& c : cases) {
        uintptr_t objectFound = 0;
        EXPECT_EQ(lengthAfter(c.change, &objectFound), c.length) << c.name;
        // The object is checked just for a label that was read; after a refusal its value is left
        // open.
        if (c.length != 0) {
            EXPECT_EQ(objectFound, 1u) << c.name;
        }
    }
}

// The game's change, made right after the hook copied the 64 label bytes and before it reads the
// object's fields again.
std::function<void()> g_changeAfterLabelCopy;

void changeAfterLabelCopy(uintptr_t, size_t size) {
    // The label copy is told from the other observed reads by its size. The change is moved out
    // before it runs, so it happens once, and the test takes the emptied global as proof that the
    // copy took place.
    if (size == kLabelBytes && g_changeAfterLabelCopy) {
        std::function<void()> change = std::move(g_changeAfterLabelCopy);
        change();
    }
}

TEST(SpeakerLabelTest, ALabelWhoseObjectChangedWhileItWasCopiedIsSkipped) {
    struct Case {
        const char* name;
        std::function<void(HudModule&)> change;
        size_t length;
    };
    const Case cases[] = {
        {"nothing changes", [](HudModule&) {}, 8},
        {"changed and changed back",
         [](HudModule& m) {
             // The fields read the same again after the copy, so the label is kept: values are
             // compared, not whether a write happened.
             m.setIndex(4);
             m.setIndex(3);
         },
         8},
        {"index moves to another label", [](HudModule& m) { m.setIndex(4); }, 0},
        {"table pointer moves", [](HudModule& m) { m.setTablePointer(m.labelTable() + 20); }, 0},
        {"object pointer moves",
         [](HudModule& m) {
             // The same object 16 bytes further on: same type, flag and index.
             std::memmove(reinterpret_cast<void*>(m.object() + 16),
                          reinterpret_cast<const void*>(m.object()), 0x7000 - 16);
             *reinterpret_cast<uint64_t*>(m.at(kSteamHudLayout.interfaceObject)) += 16;
         },
         0},
        {"object turns inactive", [](HudModule& m) { m.setActive(0); }, 0},
    };
    observeGameReads(changeAfterLabelCopy);
    for (const Case& c : cases) {
        HudModule module(kSteamHudLayout);
        // Entry 4 gets a valid label too, so the case that moves the index there fails for the
        // move and not for an empty entry. Entry 3 is shown last and is the current one: 8 bytes,
        // where "Griggs" would give 7.
        module.showLabel(4, label("Griggs"));
        module.showLabel(3, label("Nikolai"));
        // Set anew for each case, since running it empties the global. It refers to this round's
        // module and must run before the round ends.
        g_changeAfterLabelCopy = [&] { c.change(module); };
        uintptr_t object = 0;
        char buffer[kLabelBytes];
        EXPECT_EQ(readSpeakerLabel(module.base(), kSteamHudLayout, object, buffer), c.length)
            << c.name;
        EXPECT_FALSE(g_changeAfterLabelCopy) << c.name << ": the label was never copied";
    }
    observeGameReads(nullptr);
}

TEST(SpeakerLabelTest, TurkishLabelIsLedBy0x1FAndFitsThe64Bytes) {
    test::loadHudCatalog();
    struct Case {
        std::string label;
        const char* turkish;  // null: not translated
    };
    // Lead byte, 62 bytes and zero byte fill the 64 exactly; the translation in "Overflows" is one
    // byte longer and would need 65. The string is named because the case below keeps a pointer
    // into it.
    const std::string longest = label(test::kLongestTranslation);
    const Case cases[] = {
        {label("Nikolai"), "\x1FNikolay"},
        {label("Sgt. Griggs"), "\x1F\xC3\x87v\xC5\x9F. Griggs"},
        {label(test::kLongestName), "\x1FUzun"},
        {label("Fits"), longest.c_str()},
        {label("Overflows"), nullptr},
        {"Nikolai", nullptr},        // no lead byte
        {label(""), nullptr},        // the lead byte alone
        {label("Griggs"), nullptr},  // a name without translation
        {label("Makarov"), nullptr},
    };
    for (const Case& c : cases) {
        char out[kLabelBytes];
        // Fills the buffer with nonzero bytes, so a missing zero byte after the label shows up in
        // the string comparison.
        std::memset(out, 0x55, sizeof(out));
        const bool translated = turkishSpeakerLabel(c.label.c_str(), c.label.size(), out);
        ASSERT_EQ(translated, c.turkish != nullptr) << c.label;
        if (translated) {
            EXPECT_STREQ(out, c.turkish) << c.label;
        }
    }
}

}  // namespace
}  // namespace dx::loader
