/*
 * Puts a callback into the game's list and sets the translated label when the game calls it. The
 * interface thread attaches the callback's state, then polls: a translatable label leads to a
 * single code check and then to registration under the game's lock. The callback reads the label
 * afresh, so the two sides share only the base and owner in CallbackState.
 */
#include "loader/speaker/speaker_hook.h"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "loader/guarded_memory.h"
#include "loader/log.h"
#include "loader/speaker/hud_memory.h"
#include "loader/speaker/interface_code.h"
#include "loader/speaker/speaker_label.h"

namespace dx::loader {

namespace {

constexpr DWORD kPollMs = 40;
constexpr uint64_t kCallSiteReach = uint64_t{1} << 32;  // return addresses lie this close to B
constexpr size_t kCriticalSectionBytes = 40;
constexpr uint64_t kLockCountAt = 8;  // signed 32-bit, negative while nobody holds the lock

using TextSetter = void (*)(uintptr_t object, int32_t, int32_t, const char* label);

// A base of 0 means not attached, and an owner of 0 means that no thread has claimed the label; 0
// is not a valid thread id.
struct CallbackState {
    std::atomic<uintptr_t> base{0};
    std::atomic<DWORD> owner{0};
};

CallbackState g_steam;
CallbackState g_xbox;

// Builds are told apart by address, so callers must pass kSteamHud or kXboxHud themselves; a copy
// of kXboxHud would get the Steam state.
CallbackState& stateOf(const HudBuild& build) {
    return &build == &kXboxHud ? g_xbox : g_steam;
}

void runCallback(const HudBuild& build, int32_t argument, uintptr_t returnAddress) {
    CallbackState& state = stateOf(build);
    const uintptr_t base = state.base.load();
    if (argument != 0 || base == 0 || returnAddress < base ||
        returnAddress - base >= kCallSiteReach)
        return;
    const auto& sites = build.layout.returnOffsets;
    if (std::find(std::begin(sites), std::end(sites), returnAddress - base) == std::end(sites))
        return;

    uintptr_t object = 0;
    char label[kLabelBytes];
    char turkish[kLabelBytes];
    const size_t length = readSpeakerLabel(base, build.layout, object, label);
    if (length == 0 || !turkishSpeakerLabel(label, length, turkish))
        return;

    // The first thread to get here owns the label from now on; it only records itself, and any
    // other thread is turned away, so the label is never set from a foreign thread.
    const DWORD self = GetCurrentThreadId();
    DWORD owner = 0;
    // A failed exchange loads the current owner. With thread ids 7 and 9, the first call on 7
    // stores 7 and returns, the next call on 7 finds itself and goes on, and a call on 9 finds 7
    // and returns.
    if (state.owner.compare_exchange_strong(owner, self) || owner != self)
        return;
    reinterpret_cast<TextSetter>(base + build.layout.setterStart)(object, 0, 6165, turkish);
}

// Without inlining, return address 0 is the game's call site, which runCallback looks up in
// returnOffsets.
[[gnu::noinline]] void steamCallback(int32_t argument) {
    runCallback(kSteamHud, argument, reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
}

[[gnu::noinline]] void xboxCallback(int32_t argument) {
    runCallback(kXboxHud, argument, reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
}

DWORD runInterfaceThread(void* argument, const HudBuild& build) {
    const auto* row = static_cast<const BuildProfile*>(argument);
    if (row == nullptr || rowOf(*row) != build.row)
        return 0;
    const auto base = reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr));
    if (base == 0 || base + row->imageSize < base)
        return 0;
    // The game keeps the callback's address for the rest of the process: keep this DLL loaded.
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                            reinterpret_cast<LPCWSTR>(hudCallbackOf(build)), &self))
        return 0;
    // Must come before the first poll, which may list the callback: until base is set, a call from
    // the game returns without doing anything.
    attachHudCallback(build, base);
    SpeakerHook hook(base, *row, build);
    while (hook.poll() != HudPoll::CodeMismatch)
        Sleep(kPollMs);
    return 0;
}

}  // namespace

HudCallback hudCallbackOf(const HudBuild& build) {
    return &build == &kXboxHud ? xboxCallback : steamCallback;
}

void attachHudCallback(const HudBuild& build, uintptr_t base) {
    CallbackState& state = stateOf(build);
    state.owner.store(0);
    state.base.store(base);
}

SpeakerHook::SpeakerHook(uintptr_t base, const BuildProfile& row, const HudBuild& build)
    : base_(base), row_(row), build_(build) {}

HudPoll SpeakerHook::poll() {
    uintptr_t object = 0;
    char label[kLabelBytes];
    char turkish[kLabelBytes];
    const size_t length = readSpeakerLabel(base_, build_.layout, object, label);
    if (length == 0 || !turkishSpeakerLabel(label, length, turkish))
        return HudPoll::NoLabel;
    if (!checked_) {
        if (!checkInterfaceCode(base_, row_, build_)) {
            logEvent(kLogTag, build_.mismatchEvent, "");
            return HudPoll::CodeMismatch;
        }
        logEvent(kLogTag, build_.readyEvent, "");
        // Set only on success, so later polls skip the hashing; a mismatch ends the thread
        // instead.
        checked_ = true;
    }
    return registerCallback() ? HudPoll::Registered : HudPoll::NotRegistered;
}

bool SpeakerHook::registerCallback() {
    const HudLayout& layout = build_.layout;
    const uintptr_t lock = base_ + layout.callbackLock;
    const uintptr_t countAt = base_ + layout.callbackCount;
    const uintptr_t listAt = base_ + layout.callbackList;
    int32_t lockCount = 0;
    // Zeroed memory has a lock count of 0 and is turned away like a held lock, so entry is tried
    // only on a section that reads as free.
    if (!hudWritable(lock, kCriticalSectionBytes) ||
        !readGameMemory(&lockCount, lock + kLockCountAt, sizeof(lockCount)) || lockCount >= 0)
        return false;
    if (!hudWritable(countAt, sizeof(uint32_t)) ||
        !hudWritable(listAt, kCallbackSlots * sizeof(uint64_t)))
        return false;
    auto* section = reinterpret_cast<CRITICAL_SECTION*>(lock);
    if (!TryEnterCriticalSection(section))
        return false;
    const auto callback = reinterpret_cast<uint64_t>(hudCallbackOf(build_));
    bool listed = false;
    uint32_t count = 0;
    uint64_t list[kCallbackSlots] = {};
    if (guardedCopy(&count, reinterpret_cast<const void*>(countAt), sizeof(count)) &&
        count <= kCallbackSlots &&
        guardedCopy(list, reinterpret_cast<const void*>(listAt), sizeof(list))) {
        // An entry already present counts as success, so repeated polls add no duplicate, and a
        // callback dropped from the list can be added again.
        listed = std::find(list, list + count, callback) != list + count;
        if (!listed && count < kCallbackSlots) {
            // The slot is filled before the count grows, so the count does not cover an unwritten
            // slot. With count 5 the callback goes to byte 40 of the list and the count becomes 6;
            // if the count write fails, the next poll can reuse that slot.
            const uint32_t grown = count + 1;
            listed = guardedCopy(reinterpret_cast<void*>(listAt + count * sizeof(uint64_t)),
                                 &callback, sizeof(callback)) &&
                     guardedCopy(reinterpret_cast<void*>(countAt), &grown, sizeof(grown));
        }
    }
    LeaveCriticalSection(section);
    return listed;
}

DWORD WINAPI steamInterfaceThread(void* row) {
    return runInterfaceThread(row, kSteamHud);
}

DWORD WINAPI xboxInterfaceThread(void* row) {
    return runInterfaceThread(row, kXboxHud);
}

}  // namespace dx::loader
