#include "tests/standin/game_memory.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/standin/font_world.h"
#include "tests/standin/menu_tables.h"
#include "tests/standin/standin_texts.h"

namespace dx::standin {

namespace {

constexpr size_t kPage = 4096;
constexpr uint64_t kFarReach = 128 * 1024 * 1024;
constexpr size_t kTextCount = std::size(kStandinTexts);
// The far texts begin after the Steam build's menu table, which reaches past the far-area offset.
constexpr uint64_t kFarTextsAbove = 0x4000;

// Entry pages, from the start of the entry window, one committed region each.
uint64_t pageOffsetOf(Placement placement) {
    // Placement value 0 gives 0x10000 and value 1 gives 0x20000, so uncommitted address space
    // separates the single pages.
    return 0x10000 * (static_cast<uint64_t>(placement) + 1);
}

class GameWorld {
  public:
    // Reserving takes address space but no memory, which is what allows so large a range. The
    // extra page is a separate allocation, for texts that must lie outside the pool.
    bool reserve(const PoolLayout& layout) {
        layout_ = layout;
        base_ = reinterpret_cast<uintptr_t>(
            VirtualAlloc(nullptr, layout.farAreaOffset + kFarReach, MEM_RESERVE, PAGE_NOACCESS));
        outside_ = reinterpret_cast<uintptr_t>(
            VirtualAlloc(nullptr, kPage, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        return base_ != 0 && outside_ != 0;
    }

    void layOut() {
        layOutMenuTables(DX_STANDIN_BUILD, base_, layout_.farAreaOffset);
        // The far texts and their keys have to fit in these four pages, 16384 bytes, because put
        // does not check for the end; the near and outside areas have one page each.
        commit(base_ + layout_.farAreaOffset + kFarTextsAbove, 4 * kPage);
        farNext_ = base_ + layout_.farAreaOffset + kFarTextsAbove;
        nearNext_ = base_ + layout_.entryWindowOffset + layout_.entryWindowSize;
        commit(nearNext_, kPage);
        outsideNext_ = outside_;
        // Relies on the placements running from 0 without gaps and on Chaos being the last; one
        // added after it would get no page and no counter in onPage.
        for (int p = 0; p <= static_cast<int>(Placement::Chaos); ++p)
            commit(pageAddress(static_cast<Placement>(p)), kPage);

        // Counts the entries given out per page. The third text of a placement has j = 2, so its
        // key word lies at +32 and its slot, the value word, at +40.
        size_t onPage[static_cast<int>(Placement::Chaos) + 1] = {};
        for (size_t i = 0; i < kTextCount; ++i) {
            const StandinText& text = kStandinTexts[i];
            // Such a text lies outside the pool while its key stays inside, just past the entry
            // window. A text without a key gets key word 0.
            const bool nearKey = text.placement == Placement::OutsideNarrative;
            keys_[i] = text.key == nullptr ? 0 : put(nearKey ? nearNext_ : farNext_, text.key);
            uintptr_t* area = &farNext_;
            if (text.placement == Placement::SettingsTable)
                area = &nearNext_;
            else if (text.placement == Placement::OutsideNarrative)
                area = &outsideNext_;
            english_[i] = put(*area, text.english);
            // Entry j of a page: key word at +16j, value word at +16j + 8.
            slots_[i] =
                pageAddress(text.placement) + 16 * onPage[static_cast<int>(text.placement)]++ + 8;
        }
        // Entries are written after all texts are in place, so no entry ever points at a
        // half-copied text. No lock is needed here, as the threads do not run yet.
        layOutChaosPage();
        for (size_t i = 0; i < kTextCount; ++i)
            if (kStandinTexts[i].placement != Placement::Chaos)
                writeEntry(i);
        layOutFontWorld(base_);
    }

    void start(const wchar_t* showEvent, const wchar_t* calmEvent) {
        // The show event resets itself, so one signal gives one printout; the calm event stays set
        // once signalled. Both must exist before the threads that wait on them.
        show_ = CreateEventW(nullptr, FALSE, FALSE, showEvent);
        calm_ = CreateEventW(nullptr, TRUE, FALSE, calmEvent);
        for (int reader = 0; reader < 2; ++reader)
            std::thread([this] { readForever(); }).detach();
        std::thread([this] { chaos(); }).detach();
        std::thread([this] { showOnRequest(); }).detach();
    }

    uintptr_t base() const { return base_; }

  private:
    static void commit(uintptr_t address, size_t size) {
        VirtualAlloc(reinterpret_cast<void*>(address), size, MEM_COMMIT, PAGE_READWRITE);
    }

    uintptr_t pageAddress(Placement placement) const {
        return base_ + layout_.entryWindowOffset + pageOffsetOf(placement);
    }

    // Writes a zero-terminated text at `next` and moves it on; returns the text's address.
    static uintptr_t put(uintptr_t& next, const char* text) {
        const size_t size = std::strlen(text) + 1;
        std::memcpy(reinterpret_cast<void*>(next), text, size);
        const uintptr_t at = next;
        // Rounds up to 16 bytes: "abc" takes 4 with its zero and moves on by 16, a text of 16
        // characters takes 17 and moves on by 32.
        next += (size + 15) / 16 * 16;
        return at;
    }

    void writeEntry(size_t i) {
        std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(slots_[i] - 8)).store(keys_[i]);
        std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(slots_[i])).store(english_[i]);
    }

    // The chaos page is written only while readers stay away (the lock is held exclusively).
    void layOutChaosPage() {
        for (size_t i = 0; i < kTextCount; ++i)
            if (kStandinTexts[i].placement == Placement::Chaos)
                writeEntry(i);
    }

    // A game thread: reads every shown text, as the game draws its menus, and counts any that is
    // not a complete zero-terminated text.
    void readForever() {
        for (;;) {
            for (size_t i = 0; i < kTextCount; ++i) {
                const bool chaosPage = kStandinTexts[i].placement == Placement::Chaos;
                // Only this page is ever decommitted, and reading it then would crash the process,
                // so the lock covers both loading the pointer and reading the text.
                if (chaosPage)
                    AcquireSRWLockShared(&chaosLock_);
                const char* text = reinterpret_cast<const char*>(
                    std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(slots_[i])).load());
                // strnlen returns kPage when no zero is found within 4096 bytes; such a text
                // counts as incomplete, and so does a null pointer.
                if (text == nullptr || strnlen(text, kPage) == kPage)
                    incomplete_.fetch_add(1);
                if (chaosPage)
                    ReleaseSRWLockShared(&chaosLock_);
            }
            Sleep(1);
        }
    }

    // Writes English pointers back into some slots, and takes the chaos page away and lays it out
    // again, until the calm event is set.
    void chaos() {
        // The wait also sets the pace, about 20 ms a turn. Pointers are rewritten on turns 0, 5,
        // 10 and the page is taken away on turns 0, 3, 6.
        for (int turn = 0; WaitForSingleObject(calm_, 20) == WAIT_TIMEOUT; ++turn) {
            for (size_t i = 0; i < kTextCount; ++i)
                if (kStandinTexts[i].rewritten && turn % 5 == 0)
                    std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(slots_[i]))
                        .store(english_[i]);
            if (turn % 3 == 0) {
                AcquireSRWLockExclusive(&chaosLock_);
                const uintptr_t page = pageAddress(Placement::Chaos);
                // Decommitting discards the contents and the new commit gives zeros, so all
                // entries of the page are written again with their English pointers. The lock
                // holds back only this class's threads; any other thread that touches the page
                // during the 5 ms finds no memory there.
                VirtualFree(reinterpret_cast<void*>(page), kPage, MEM_DECOMMIT);
                Sleep(5);
                commit(page, kPage);
                layOutChaosPage();
                ReleaseSRWLockExclusive(&chaosLock_);
            }
        }
        // Calm: the game writes its English texts a last time, then leaves them to the loader.
        AcquireSRWLockExclusive(&chaosLock_);
        // Key and value are both restored here, while the turns above store only the value.
        // Entries that are neither rewritten nor on the chaos page keep what they hold.
        for (size_t i = 0; i < kTextCount; ++i)
            if (kStandinTexts[i].rewritten)
                writeEntry(i);
        layOutChaosPage();
        ReleaseSRWLockExclusive(&chaosLock_);
    }

    void showOnRequest() {
        while (WaitForSingleObject(show_, INFINITE) == WAIT_OBJECT_0) {
            std::string out;
            AcquireSRWLockShared(&chaosLock_);
            for (size_t i = 0; i < kTextCount; ++i) {
                const char* text = reinterpret_cast<const char*>(
                    std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(slots_[i])).load());
                out += "show " + std::to_string(i) + " " +
                       (kStandinTexts[i].key ? kStandinTexts[i].key : "-") + " ";
                static const char* digits = "0123456789abcdef";
                // A null pointer prints as no digits, and a text without an end stops after 4096
                // bytes.
                for (size_t at = 0; text != nullptr && text[at] != '\0' && at < kPage; ++at) {
                    const auto byte = static_cast<unsigned char>(text[at]);
                    out += digits[byte >> 4];
                    out += digits[byte & 15];
                }
                out += "\n";
            }
            ReleaseSRWLockShared(&chaosLock_);
            showMenuTables(out);
            // The count covers the whole run up to now, and the last line marks the end of one
            // printout.
            out += "integrity " + std::to_string(incomplete_.load()) + "\nshown\n";
            std::fwrite(out.data(), 1, out.size(), stdout);
            std::fflush(stdout);
        }
    }

    PoolLayout layout_{};
    uintptr_t base_ = 0;
    uintptr_t outside_ = 0;
    uintptr_t farNext_ = 0, nearNext_ = 0, outsideNext_ = 0;
    uint64_t keys_[kTextCount] = {};
    // Addresses of the English texts, fixed by layOut; the slots may come to hold other pointers,
    // and these are what chaos writes back.
    uint64_t english_[kTextCount] = {};
    uintptr_t slots_[kTextCount] = {};
    SRWLOCK chaosLock_ = SRWLOCK_INIT;
    std::atomic<uint64_t> incomplete_{0};
    HANDLE show_ = nullptr;
    HANDLE calm_ = nullptr;
};

}  // namespace

// Build 4 has a layout of its own; every other number gets the second one.
PoolLayout poolLayoutOf(int build) {
    if (build == 4)
        return {0x16B58000, 0x04800000, 0x15E0A50000};
    return {0x1EB00000, 0x04906000, 0x25E19A1000};
}

namespace {

// The world lives as long as the game process.
GameWorld g_world;
bool g_worldStarted = false;

}  // namespace

// Returns false, with no thread started, when the address space cannot be had; gameWorldBase then
// keeps returning 0.
bool startGameWorld(const PoolLayout& layout, const wchar_t* showEvent, const wchar_t* calmEvent) {
    if (!g_world.reserve(layout))
        return false;
    g_world.layOut();
    g_world.start(showEvent, calmEvent);
    g_worldStarted = true;
    return true;
}

uintptr_t gameWorldBase() {
    return g_worldStarted ? g_world.base() : 0;
}

}  // namespace dx::standin
