// Where the Steam and Xbox PC builds of the game keep what the speaker-label hook touches: the
// interface object and its label table, the callback list with its lock, the text-setting
// function, two import slots, the call sites allowed to run the hook's callback, and the code the
// hook proves before it joins the list. Offsets are from the base of the game's main module.
//
// The layout is fixed for the two builds; the code ranges and their SHA-256 digests are release
// data (generated into speaker_code_ranges.inc from the release data set).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/sha256.h"
#include "loader/build_table.h"

namespace dx::loader {

struct HudLayout {
    uint64_t interfaceObject;    // 8-byte pointer to the interface object
    uint64_t objectTypeTable;    // the object's expected type table
    uint64_t typeTableFunction;  // the function expected at byte 0x50 of that table
    uint64_t labelTable;         // 8-byte pointer to the label table
    uint64_t callbackLock;       // a system critical section of 40 bytes
    uint64_t callbackCount;      // unsigned 32-bit
    uint64_t callbackList;       // kCallbackSlots slots of 8 bytes
    uint64_t setterStart;        // the text-setting function: start and end of its code
    uint64_t setterEnd;
    uint64_t enterSlot;  // the game's import slots of EnterCriticalSection and LeaveCriticalSection
    uint64_t leaveSlot;
    uint64_t returnOffsets[4];  // return addresses of the game's calls into the callback list
};

struct CodeRange {
    uint64_t start;
    uint64_t end;  // exclusive
    Sha256Digest digest;
};

inline constexpr size_t kCodeRangeCount = 10;
inline constexpr uint64_t kLongestCodeRange = 1536;
inline constexpr uint32_t kCallbackSlots = 32;

// Fields of the interface object.
inline constexpr uint64_t kTypeTableFunctionAt = 0x50;
inline constexpr uint64_t kActiveFlagAt = 0x606C;
inline constexpr uint64_t kLabelIndexAt = 0x605C;

struct HudBuild {
    BuildRow row;
    HudLayout layout;
    CodeRange code[kCodeRangeCount];
    const char* readyEvent;
    const char* mismatchEvent;
};

inline constexpr HudLayout kSteamHudLayout = {
    0x1527C940, 0x703DC60,  0x4688550,  0x135D0F08,
    0x15116F68, 0x13013D14, 0x1301DED0, 0x4688470,
    0x4688526,  0x199F2E00, 0x199F2E08, {0x34B481C, 0x34B9BBD, 0x34DC99C, 0x43D4766}};

inline constexpr HudLayout kXboxHudLayout = {
    0x159B7260, 0x6FFC5B0,  0x46A4CC0,  0x13D08B88,
    0x15851A38, 0x137682C4, 0x13772480, 0x46A4BE0,
    0x46A4C96,  0x1A1372A8, 0x1A1372B0, {0x34E65FC, 0x34EB99D, 0x350E78C, 0x43F15C6}};

extern const HudBuild kSteamHud;
extern const HudBuild kXboxHud;

}  // namespace dx::loader
