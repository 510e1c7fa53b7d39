// Start-up decisions of the loader thread that need no game: the executable identity read from
// headers in memory, and when the splash program is started.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "common/sha256.h"
#include "loader/build_table.h"
#include "loader/font_slots.h"
#include "loader/pe_identity.h"
#include "loader/resources.h"
#include "loader/scan_schedule.h"
#include "loader/splash_start.h"
#include "tests/loader/loader_sandbox.h"

namespace dx::loader {
namespace {

// Two committed pages followed by a reserved one, so a header offset that points past the
// readable memory would fault if it were followed.
class HeaderPages {
  public:
    // Reserving first and committing separately is what leaves the third page in the address space
    // but inaccessible. Offsets 0 to 8191 can be read and written, and offset 8192 onward faults.
    HeaderPages() {
        base_ = static_cast<unsigned char*>(
            VirtualAlloc(nullptr, 3 * 4096, MEM_RESERVE, PAGE_NOACCESS));
        VirtualAlloc(base_, 2 * 4096, MEM_COMMIT, PAGE_READWRITE);
    }
    // MEM_RELEASE needs the base of the reservation and a size of 0, and gives back all three
    // pages at once.
    ~HeaderPages() { VirtualFree(base_, 0, MEM_RELEASE); }
    // Not copyable, because two objects holding the same base would both release it.
    HeaderPages(const HeaderPages&) = delete;
    HeaderPages& operator=(const HeaderPages&) = delete;

    unsigned char* bytes() { return base_; }
    // A module handle is the address where the image begins, so the start of the pages can stand
    // for a loaded module.
    HMODULE module() { return reinterpret_cast<HMODULE>(base_); }

    // A valid PE32+ x86-64 header with the NT headers at `offset`.
    void writeValid(uint32_t offset, uint32_t timestamp, uint32_t imageSize) {
        // The same pages serve one case after another, so clearing them removes the headers and
        // the damage left by the previous case. The clear stops at two pages because the third
        // cannot be written.
        std::memset(base_, 0, 2 * 4096);
        base_[0] = 'M';
        base_[1] = 'Z';
        std::memcpy(base_ + 0x3C, &offset, 4);
        // 24 bytes are the PE signature (4) and the file header (20), and 60 reach to the end of
        // SizeOfImage in the optional header. Offset 8108 ends exactly at 8192 and is still
        // written. Offset 8184 would run past it, so only the MZ mark and the offset are left in
        // place.
        if (offset + 24 + 60 > 2 * 4096)
            return;
        std::memcpy(base_ + offset, "PE\0\0", 4);
        const uint16_t machine = 0x8664, magic = 0x20B;
        std::memcpy(base_ + offset + 4, &machine, 2);
        // The time stamp lies 4 bytes into the file header, after the 4-byte signature, hence 8.
        std::memcpy(base_ + offset + 8, &timestamp, 4);
        std::memcpy(base_ + offset + 24, &magic, 2);
        std::memcpy(base_ + offset + 24 + 56, &imageSize, 4);
    }

  private:
    unsigned char* base_;
};

// Each case begins with freshly written headers and then spoils at most one thing, so a refusal
// can be traced to that one check.
TEST(PeIdentityTest, ReadsTheIdentityOnlyFromAWellFormedPe32PlusHeaderInReadableMemory) {
    struct Case {
        const char* name;
        uint32_t offset;
        // Runs after the headers are written. Null where the header is valid or where the offset
        // alone is the reason for refusal.
        void (*damage)(unsigned char* bytes, uint32_t offset);
        bool valid;
    };
    const Case cases[] = {
        {"valid", 0x80, nullptr, true},
        {"valid, header at the end of the readable pages", 2 * 4096 - 24 - 60, nullptr, true},
        {"no MZ", 0x80, [](unsigned char* b, uint32_t) { b[1] = 'X'; }, false},
        {"header offset 0", 0, nullptr, false},
        {"header offset beyond 1 MiB", 1048577, nullptr, false},
        // Allowed offset, but the headers would lie in the reserved page: no read there.
        {"header past the readable memory", 2 * 4096 - 8, nullptr, false},
        {"bad signature", 0x80, [](unsigned char* b, uint32_t o) { b[o + 2] = 'X'; }, false},
        {"32-bit machine", 0x80,
         [](unsigned char* b, uint32_t o) {
             // Little-endian 0x014C, the machine number of 32-bit x86.
             b[o + 4] = 0x4C;
             b[o + 5] = 0x01;
         },
         false},
        {"PE32 magic", 0x80,
         [](unsigned char* b, uint32_t o) {
             // Little-endian 0x010B, the optional header magic of PE32 instead of PE32+.
             b[o + 24] = 0x0B;
             b[o + 25] = 0x01;
         },
         false},
    };
    HeaderPages pages;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pages.writeValid(c.offset, 0x5F3C2A10, 0x1E2D3000);
        if (c.damage != nullptr)
            c.damage(pages.bytes(), c.offset);
        const auto identity = readPeIdentity(pages.module());
        // Must stop the test on a mismatch, because the lines below dereference the optional.
        ASSERT_EQ(identity.has_value(), c.valid);
        if (c.valid) {
            EXPECT_EQ(identity->timestamp, 0x5F3C2A10u);
            EXPECT_EQ(identity->imageSize, 0x1E2D3000u);
        }
    }
    EXPECT_FALSE(readPeIdentity(nullptr).has_value());
}

// Checks the reader against a real image mapped by Windows, with the expected values taken through
// the SDK's own header structures instead of hand-written offsets.
TEST(PeIdentityTest, TheRunningProgramHasItsOwnFileIdentity) {
    const auto identity = readPeIdentity(GetModuleHandleW(nullptr));
    ASSERT_TRUE(identity.has_value());
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(GetModuleHandleW(nullptr));
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(
        reinterpret_cast<const unsigned char*>(dos) + dos->e_lfanew);
    EXPECT_EQ(identity->imageSize, nt->OptionalHeader.SizeOfImage);
    EXPECT_EQ(identity->timestamp, nt->FileHeader.TimeDateStamp);
}

TEST(SplashDecisionTest, StartsForTheSteamRowUnpackagedTheXboxPackageAndRowThreeUnpackaged) {
    const std::wstring xbox(kXboxPackageFamily);
    // Differs from the family name in letter case only. The case that uses it shows that the
    // comparison is case-sensitive.
    std::wstring lowerCase = xbox;
    for (auto& c : lowerCase)
        c = static_cast<wchar_t>(towlower(c));
    struct Case {
        size_t row;
        Packaging packaging;
        std::wstring family;
        bool starts;
    };
    // Rows 0 and 3 need a process known to be unpackaged, and for row 0 Unknown does not count as
    // that. Row 2 needs the exact family name, so a name one character short is refused too.
    const Case cases[] = {
        {0, Packaging::Unpackaged, L"", true},
        {0, Packaging::Packaged, xbox, false},
        {0, Packaging::Unknown, L"", false},
        {1, Packaging::Unpackaged, L"", false},
        {2, Packaging::Packaged, xbox, true},
        {2, Packaging::Packaged, lowerCase, false},
        {2, Packaging::Packaged, xbox.substr(0, xbox.size() - 1), false},
        {2, Packaging::Unpackaged, L"", false},
        {3, Packaging::Unpackaged, L"", true},
        {3, Packaging::Packaged, xbox, false},
        {4, Packaging::Unpackaged, L"", false},
        {4, Packaging::Packaged, xbox, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "row " << c.row << " packaging " << static_cast<int>(c.packaging));
        EXPECT_EQ(shouldStartSplash(kBuildTable[c.row], c.packaging, c.family), c.starts);
    }
}

TEST(SplashDecisionTest, AProcessWithoutPackageIsUnpackaged) {
    // A preset value shows that the out parameter is left alone when there is no package.
    std::wstring family = L"unchanged";
    EXPECT_EQ(currentPackaging(family), Packaging::Unpackaged);
    EXPECT_EQ(family, L"unchanged");
}

TEST(FontSlotTest, ASlotIsFilledOnlyFromAResourceOfExactlyTheRightSizeAndOutlineTag) {
    struct Case {
        const char* name;
        // Replaced in a copy of the built loader; 0 for none, -1 for a module without font
        // resources (the stand-in video library).
        int resource;
        std::string bytes;
        // Expected result by slot index: resource 102 feeds slot 0 and resource 103 feeds slot 1,
        // and a bad one leaves the other slot valid.
        bool valid[kFontSlotCount];
    };
    // The first replacement has the right tag but 4 + 68783 = 68787 bytes, one too few. The second
    // has exactly 4 + 34240 = 34244 bytes, so only its tag can fail. The explicit length 4 keeps
    // the zero bytes of the tag, which would otherwise end the string.
    const Case cases[] = {
        {"the built loader", 0, "", {true, true}},
        {"TrueType font one byte short",
         102,
         std::string("\0\x01\0\0", 4) + std::string(68783, 'f'),
         {false, true}},
        {"CFF font with a TrueType tag",
         103,
         std::string("\0\x01\0\0", 4) + std::string(34240, 'f'),
         {true, false}},
        {"no font resources at all", -1, "", {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const auto copy = dir.path() / "bink2w64.dll";
        test::copyInto(
            c.resource < 0 ? test::testProgramPath(L"standin-bink.dll") : test::builtLoaderPath(),
            copy);
        if (c.resource > 0) {
            HANDLE update = BeginUpdateResourceW(copy.c_str(), FALSE);
            ASSERT_NE(update, nullptr);
            ASSERT_TRUE(UpdateResourceW(update, RT_RCDATA, MAKEINTRESOURCEW(c.resource),
                                        MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                                        const_cast<char*>(c.bytes.data()),
                                        static_cast<DWORD>(c.bytes.size())));
            ASSERT_TRUE(EndUpdateResourceW(update, FALSE));
        }
        // Mapped as data, so the copy's entry point does not run and only its resources are used.
        HMODULE module = LoadLibraryExW(copy.c_str(), nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module, nullptr);
        // The slots are global, so results of the previous case would otherwise still be there.
        std::memset(g_fontSlots, 0, sizeof(g_fontSlots));
        fillFontSlots(module);
        const uint32_t sizes[kFontSlotCount] = {68788, 34244};
        const char* tags[kFontSlotCount] = {"\0\x01\0\0", "OTTO"};
        for (int i = 0; i < kFontSlotCount; ++i) {
            EXPECT_EQ(g_fontSlots[i].valid, c.valid[i] ? 1u : 0u) << "slot " << i;
            if (c.valid[i]) {
                EXPECT_EQ(g_fontSlots[i].size, sizes[i]);
                // Compares 4 raw bytes, since the TrueType tag begins with a zero byte and a
                // string comparison would end there.
                EXPECT_EQ(std::memcmp(g_fontSlots[i].address, tags[i], 4), 0);
            }
        }
        // Unmapped before the temporary folder goes out of scope, as Windows does not delete a
        // file that is still mapped.
        FreeLibrary(module);
    }
}

// Ties the two built files together: a splash program rebuilt without its loader fails here.
TEST(SplashIdentityTest, TheBuiltLoaderNamesTheSizeAndDigestOfTheBuiltSplashProgram) {
    const auto loaderPath = test::builtLoaderPath();
    const auto splashPath = loaderPath.parent_path() / "Dorvex-MW19-Splash.exe";
    Sha256Digest digest{};
    ASSERT_EQ(sha256File(splashPath.wstring(), digest), 0u);
    const auto splashSize = std::filesystem::file_size(splashPath);

    HMODULE module = LoadLibraryExW(loaderPath.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    const auto identity = findResource(module, kSplashIdentityResource);
    // 4 bytes of size followed by the 32 raw bytes of the SHA-256 digest. The length must hold
    // before either part is read.
    ASSERT_EQ(identity.size(), 36u);
    uint32_t size = 0;
    std::memcpy(&size, identity.data(), 4);
    EXPECT_EQ(size, splashSize);
    EXPECT_EQ(std::memcmp(identity.data() + 4, digest.data(), 32), 0);
    FreeLibrary(module);
}

TEST(ScanScheduleTest, FastPassesOnlyInTheFirst30SecondsUntilTheMenuIsDoneAliveAndCacheOnTime) {
    // The time and the mask are the input of a turn, the three flags its expected result.
    struct Turn {
        uint64_t at;  // milliseconds after the start
        uint32_t menuMask;
        bool logAlive;
        bool clearCache;
        bool fast;
    };
    struct Case {
        const char* name;
        BuildRow row;
        std::vector<Turn> turns;  // consecutive turns of one schedule
    };
    // Mask 7 means the menu is done, but this is judged anew each turn: 6 at 100 ms is fast again.
    // Deadlines count from the turn that acted, not from a fixed grid. In the late case both fire
    // at 40000, so the cache is next due at 55000 and the alive line at 70000, and 69999 is still
    // too early for either.
    const Case cases[] = {
        {"scan mode 2",
         BuildRow::Row3,
         {{0, 0, false, false, true},
          {14999, 3, false, false, true},
          {15000, 3, false, true, true},  // cache emptied; next time 15 s after this turn
          {29999, 3, false, false, true},
          {30000, 3, true, true, false},  // fast phase over; alive line; cache again
          {44999, 3, false, false, false},
          {59999, 3, false, true, false},  // each counted from its own last turn
          {60000, 3, true, false, false}}},
        {"menu done", BuildRow::Steam, {{0, 7, false, false, false}, {100, 6, false, false, true}}},
        {"late turns move the deadlines",
         BuildRow::XboxPc,
         {{40000, 0, true, true, false},
          {55000, 0, false, true, false},
          {69999, 0, false, false, false},
          {70000, 0, true, true, false}}},
        {"scan mode 0 is never fast",
         BuildRow::Row1,
         {{0, 0, false, false, false}, {10, 1, false, false, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BuildProfile& row = profileOf(c.row);
        constexpr uint64_t kStart = 5'000'000'000ull;  // a tick count past 32 bits
        // A new schedule for each case, so no deadlines carry over.
        ScanSchedule schedule(row, kStart);
        for (const Turn& t : c.turns) {
            SCOPED_TRACE(t.at);
            // Called once per turn, because a call that reports a due action also moves its
            // deadline.
            const ScanTurn turn = schedule.next(kStart + t.at, t.menuMask);
            EXPECT_EQ(turn.logAlive, t.logAlive);
            EXPECT_EQ(turn.clearCache, t.clearCache);
            EXPECT_EQ(turn.fast, t.fast);
            // A fast turn scans 8 MiB and pauses 200 ms, and a slow one takes the row's own window
            // and pauses 2500 ms.
            EXPECT_EQ(turn.scanLength, t.fast ? 8u * 1024 * 1024 : row.entryWindowSize);
            EXPECT_EQ(turn.pauseMs, t.fast ? 200u : 2500u);
        }
    }
}

}  // namespace
}  // namespace dx::loader
