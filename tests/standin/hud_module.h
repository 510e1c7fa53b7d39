// A stand-in for the part of the game's main module that the speaker-label hook touches, laid out
// at the offsets of one build inside an image-sized reservation: the interface object with its type
// table and the function at +0x50, the label table, a real critical section guarding the callback
// count and list, a text-setting function of exactly 182 bytes registered in the system's function
// table for the block (it records what it was given), the two import slots holding kernel32's
// EnterCriticalSection and LeaveCriticalSection, and call stubs at the four accepted return
// offsets through which a game thread runs the listed callbacks.
//
// Every code page is filled with the same bytes in every run (int3 filler, the setter's indirect
// jump through a data slot, the stubs), so the digests of code ranges inside them are fixed; the
// build computes the default release data's digests from this module.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "loader/speaker/hud_build.h"

namespace dx::standin {

struct HudModuleOptions {
    uint64_t setterTableSize = 182;  // size given to the system's function table entry
    bool kernel32Imports = true;     // false: the two import slots hold each other's function
};

struct SetterCall {
    DWORD thread;
    uintptr_t object;
    int32_t second;
    int32_t third;
    std::string label;
};

class HudModule {
  public:
    // Covers the largest offset of both builds.
    static constexpr uint64_t kImageSize = 0x1A200000;
    static constexpr uint32_t kLabelSlots = 64;  // label table entries 0 to 63

    explicit HudModule(const loader::HudLayout& layout, HudModuleOptions options = {});
    // Lays the module out inside an executable image of at least kImageSize bytes whose pages are
    // committed (a large zero-filled section) and whose own function table already holds the
    // setter's entry; the image stays as it is when the object goes away.
    HudModule(const loader::HudLayout& layout, uint8_t* image);
    ~HudModule();
    HudModule(const HudModule&) = delete;
    HudModule& operator=(const HudModule&) = delete;

    uintptr_t base() const { return reinterpret_cast<uintptr_t>(base_); }
    uint8_t* at(uint64_t offset) const { return base_ + offset; }
    uintptr_t object() const { return base() + kObjectAt; }

    // Writes `label` into table entry `index` (zero-terminated when shorter than 64 bytes) and
    // makes the object show that entry.
    void showLabel(uint32_t index, std::string_view label);
    void setActive(uint8_t active);
    void setIndex(uint32_t index);
    // The table pointer; labelTable() is the module's own table.
    void setTablePointer(uint64_t table);
    uintptr_t labelTable() const { return base() + kLabelTableAt; }

    CRITICAL_SECTION* lock() const;
    volatile uint32_t& count() const;
    volatile uint64_t* list() const;

    // As the game does on its interface thread: copies the list under the lock, then calls each
    // callback with `argument` through the call stub of return offset `site` (0 to 3).
    void runCallbacks(size_t site, int32_t argument = 0);
    // Calls one function through the stub of `site`.
    void callThroughStub(size_t site, uint64_t function, int32_t argument) const;

    // Changes one byte of code (the page stays execute-read).
    void patchCode(uint64_t offset, uint8_t value);

    std::vector<SetterCall> setterCalls() const;

  private:
    // Between the builds' code and their data, so that they also lie in an image's large section.
    static constexpr uint64_t kSetterSlotAt = 0x8001000;  // address the setter jumps through
    static constexpr uint64_t kUnwindInfoAt = 0x8001100;  // empty unwind information of the setter
    static constexpr uint64_t kObjectAt = 0x8010000;      // the interface object, 0x7000 bytes
    static constexpr uint64_t kLabelTableAt = 0x8020000;  // 20-byte entries, the label at +8

    void layOut(HudModuleOptions options);

    static void recordSetterCall(uintptr_t object, int32_t second, int32_t third,
                                 const char* label);

    void commit(uint64_t offset, uint64_t size, DWORD protect);
    void writeCode(uint64_t offset, const std::vector<uint8_t>& bytes);
    template <typename T>
    void put(uint64_t offset, T value) {
        std::memcpy(base_ + offset, &value, sizeof(value));
    }

    loader::HudLayout layout_;
    uint8_t* base_ = nullptr;
    RUNTIME_FUNCTION setterEntry_{};
    bool tableAdded_ = false;
    bool ownsMemory_ = true;
    mutable std::mutex callsLock_;
    std::vector<SetterCall> calls_;
};

}  // namespace dx::standin
