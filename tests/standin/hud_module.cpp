/*
 * Builds a small working imitation of a module from data pages, pointers and hand-written machine
 * code, then runs callbacks through it and records what reaches its setter. A callback runs
 * through a stub; if it calls the setter, the jump there goes through a data slot to
 * recordSetterCall, which appends to the list of the module in g_recording. Layout fills data
 * first, then code, and makes the code executable last.
 */
#include "tests/standin/hud_module.h"

#include <algorithm>
#include <atomic>
#include <set>
#include <stdexcept>

namespace dx::standin {

namespace {

constexpr uint64_t kPage = 0x1000;
constexpr uint8_t kFiller = 0xCC;  // int3

// The module that receives setter calls. The setter's target is a plain function without an
// object, so it finds its module here; the module laid out last takes over.
std::atomic<HudModule*> g_recording{nullptr};

// sub rsp, 40; mov rax, rdx; call rax | the return offset | add rsp, 40; ret. Called with the
// argument in ecx and the callback in rdx.
constexpr uint8_t kStubHead[] = {0x48, 0x83, 0xEC, 0x28, 0x48, 0x89, 0xD0, 0xFF, 0xD0};
// The head is 9 bytes and ends with the call, so the tail's first byte is the return address the
// callback sees.
constexpr uint8_t kStubTail[] = {0x48, 0x83, 0xC4, 0x28, 0xC3};

uint64_t pageOf(uint64_t offset) {
    return offset & ~(kPage - 1);
}

}  // namespace

HudModule::HudModule(const loader::HudLayout& layout, HudModuleOptions options) : layout_(layout) {
    // Reserves address space only; layOut commits just the pages it needs, and touching any other
    // page faults.
    base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, kImageSize, MEM_RESERVE, PAGE_NOACCESS));
    if (base_ == nullptr)
        throw std::runtime_error("cannot reserve the stand-in module");
    layOut(options);
    setterEntry_.BeginAddress = static_cast<DWORD>(layout.setterStart);
    setterEntry_.EndAddress = static_cast<DWORD>(layout.setterStart + options.setterTableSize);
    setterEntry_.UnwindData = static_cast<DWORD>(kUnwindInfoAt);
    // The entry's addresses are offsets from base(). The system keeps a pointer to setterEntry_
    // itself, so the object must stay where it is until the table is deleted.
    tableAdded_ = RtlAddFunctionTable(&setterEntry_, 1, base());
}

HudModule::HudModule(const loader::HudLayout& layout, uint8_t* image)
    : layout_(layout), base_(image), ownsMemory_(false) {
    layOut({});
}

void HudModule::layOut(HudModuleOptions options) {
    const loader::HudLayout& layout = layout_;

    // Data: setter slot and unwind information, object, label table, the game's pointers.
    commit(kSetterSlotAt, kPage, PAGE_READWRITE);
    put<uint64_t>(kSetterSlotAt, reinterpret_cast<uint64_t>(&HudModule::recordSetterCall));
    put<uint32_t>(kUnwindInfoAt, 0x00000001);  // version 1, no prologue, no unwind codes
    commit(kObjectAt, 0x7000, PAGE_READWRITE);
    commit(kLabelTableAt, 20 * kLabelSlots + 64, PAGE_READWRITE);
    commit(layout.interfaceObject, 8, PAGE_READWRITE);
    commit(layout.objectTypeTable, loader::kTypeTableFunctionAt + 8, PAGE_READWRITE);
    commit(layout.labelTable, 8, PAGE_READWRITE);
    commit(layout.callbackLock, sizeof(CRITICAL_SECTION), PAGE_READWRITE);
    commit(layout.callbackCount, 4, PAGE_READWRITE);
    commit(layout.callbackList, 8 * loader::kCallbackSlots, PAGE_READWRITE);
    // These 16 bytes are meant to hold both import slots; leaveSlot gets no commit of its own.
    commit(layout.enterSlot, 16, PAGE_READWRITE);

    put<uint64_t>(layout.interfaceObject, object());
    put<uint64_t>(kObjectAt, base() + layout.objectTypeTable);
    put<uint64_t>(layout.objectTypeTable + loader::kTypeTableFunctionAt,
                  base() + layout.typeTableFunction);
    put<uint64_t>(layout.labelTable, labelTable());
    // The lock lives inside the module's memory, so its page must be writable before this call.
    InitializeCriticalSection(lock());

    HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    auto enter = reinterpret_cast<uint64_t>(GetProcAddress(kernel32, "EnterCriticalSection"));
    auto leave = reinterpret_cast<uint64_t>(GetProcAddress(kernel32, "LeaveCriticalSection"));
    // Swapped slots still hold valid kernel32 functions, just each in the other's place.
    if (!options.kernel32Imports)
        std::swap(enter, leave);
    put<uint64_t>(layout.enterSlot, enter);
    put<uint64_t>(layout.leaveSlot, leave);

    // Code: the setter (jmp [rip + to the slot], then filler to its 182 bytes), the function of the
    // type table (ret) and the call stubs.
    std::set<uint64_t> codePages;
    // Collects every page a range touches: 14 bytes at offset 0xFFC end at 0x100A and so add pages
    // 0 and 0x1000. The set keeps a page shared by several ranges once.
    auto addCode = [&](uint64_t offset, size_t size) {
        for (uint64_t page = pageOf(offset); page < offset + size; page += kPage)
            codePages.insert(page);
    };
    addCode(layout.setterStart, layout.setterEnd - layout.setterStart);
    addCode(layout.typeTableFunction, 1);
    for (const uint64_t site : layout.returnOffsets)
        addCode(site - sizeof(kStubHead), sizeof(kStubHead) + sizeof(kStubTail));
    // All pages are filled before any code is written, because filling later would wipe it. It
    // would also wipe data already written, so code and data must not share a page.
    for (const uint64_t page : codePages) {
        commit(page, kPage, PAGE_READWRITE);
        std::fill_n(base_ + page, kPage, kFiller);
    }
    // The jump's displacement counts from the end of its 6 bytes. A setter at 0x1000000 would need
    // 0x8001000 - 0x1000006 = 0x7000FFA, stored low byte first as FA 0F 00 07. Only offsets enter
    // into it, so the bytes don't depend on the base address.
    const auto jumpDistance =
        static_cast<int32_t>(int64_t(kSetterSlotAt) - int64_t(layout.setterStart + 6));
    std::vector<uint8_t> setter = {0xFF, 0x25};
    for (int i = 0; i < 4; ++i)
        setter.push_back(static_cast<uint8_t>(static_cast<uint32_t>(jumpDistance) >> (8 * i)));
    std::copy(setter.begin(), setter.end(), base_ + layout.setterStart);
    base_[layout.typeTableFunction] = 0xC3;
    for (const uint64_t site : layout.returnOffsets) {
        std::copy(std::begin(kStubHead), std::end(kStubHead), base_ + site - sizeof(kStubHead));
        std::copy(std::begin(kStubTail), std::end(kStubTail), base_ + site);
    }
    for (const uint64_t page : codePages) {
        DWORD old = 0;
        VirtualProtect(base_ + page, kPage, PAGE_EXECUTE_READ, &old);
    }
    FlushInstructionCache(GetCurrentProcess(), base_, kImageSize);
    // Published last, so calls are recorded only for a fully laid out module.
    g_recording.store(this);
}

HudModule::~HudModule() {
    HudModule* self = this;
    // Clears the pointer only if it still names this module; a later module keeps recording. The
    // exchange overwrites its first argument on failure, hence the local copy.
    g_recording.compare_exchange_strong(self, nullptr);
    if (tableAdded_)
        RtlDeleteFunctionTable(&setterEntry_);
    // Must precede the release below, which takes the lock's memory away.
    DeleteCriticalSection(lock());
    if (ownsMemory_)
        VirtualFree(base_, 0, MEM_RELEASE);
}

// Widens the range down to a page start; the system rounds the end up. Committing a page twice
// keeps its contents, so ranges may share pages. An image's pages are already committed and only
// change protection.
void HudModule::commit(uint64_t offset, uint64_t size, DWORD protect) {
    const uint64_t first = pageOf(offset);
    const uint64_t end = offset + size;
    DWORD old = 0;
    const bool done = ownsMemory_
                          ? VirtualAlloc(base_ + first, end - first, MEM_COMMIT, protect) != nullptr
                          : VirtualProtect(base_ + first, end - first, protect, &old) != 0;
    if (!done)
        throw std::runtime_error("cannot commit stand-in module pages");
}

void HudModule::showLabel(uint32_t index, std::string_view label) {
    // Entries are 20 bytes apart but 64 bytes are cleared, so writing entry 2 (bytes 48 to 111)
    // also wipes the label of entry 3, which starts at byte 68. Even entry 63 ends at 1332, within
    // the 1344 bytes committed. The index is not checked.
    uint8_t* slot = base_ + kLabelTableAt + 20 * uint64_t{index} + 8;
    std::fill_n(slot, 64, 0);
    std::copy_n(label.data(), std::min<size_t>(label.size(), 64), slot);
    setIndex(index);
    setActive(1);
}

void HudModule::setActive(uint8_t active) {
    put<uint8_t>(kObjectAt + loader::kActiveFlagAt, active);
}

void HudModule::setIndex(uint32_t index) {
    put<uint32_t>(kObjectAt + loader::kLabelIndexAt, index);
}

// Moves only the pointer that readers follow; showLabel keeps writing to the module's own table.
void HudModule::setTablePointer(uint64_t table) {
    put<uint64_t>(layout_.labelTable, table);
}

CRITICAL_SECTION* HudModule::lock() const {
    return reinterpret_cast<CRITICAL_SECTION*>(base_ + layout_.callbackLock);
}

volatile uint32_t& HudModule::count() const {
    return *reinterpret_cast<volatile uint32_t*>(base_ + layout_.callbackCount);
}

volatile uint64_t* HudModule::list() const {
    return reinterpret_cast<volatile uint64_t*>(base_ + layout_.callbackList);
}

void HudModule::runCallbacks(size_t site, int32_t argument) {
    uint64_t listed[loader::kCallbackSlots];
    EnterCriticalSection(lock());
    // Clamped because the count is plain memory that others can write, and the local array holds
    // only kCallbackSlots entries.
    const uint32_t n = std::min(uint32_t{count()}, loader::kCallbackSlots);
    for (uint32_t i = 0; i < n; ++i)
        listed[i] = list()[i];
    // Released before the calls, so a callback may change the list. One removed after the copy
    // still runs in this round.
    LeaveCriticalSection(lock());
    for (uint32_t i = 0; i < n; ++i)
        callThroughStub(site, listed[i], argument);
}

void HudModule::callThroughStub(size_t site, uint64_t function, int32_t argument) const {
    using Stub = void (*)(int32_t, uint64_t);
    // Steps back over the head from the return offset to the stub's first byte. The argument stays
    // in ecx, where the callback expects its first parameter. The caller must keep site within 0
    // to 3.
    const auto stub =
        reinterpret_cast<Stub>(base_ + layout_.returnOffsets[site] - sizeof(kStubHead));
    stub(argument, function);
}

void HudModule::patchCode(uint64_t offset, uint8_t value) {
    DWORD old = 0;
    VirtualProtect(base_ + offset, 1, PAGE_EXECUTE_READWRITE, &old);
    base_[offset] = value;
    VirtualProtect(base_ + offset, 1, old, &old);
    FlushInstructionCache(GetCurrentProcess(), base_ + offset, 1);
}

// Returns a copy, so the caller can walk it while other threads go on recording.
std::vector<SetterCall> HudModule::setterCalls() const {
    std::lock_guard<std::mutex> hold(callsLock_);
    return calls_;
}

// Reached by a jump, not a call, so the arguments and return address are those of whoever called
// the setter.
void HudModule::recordSetterCall(uintptr_t object, int32_t second, int32_t third,
                                 const char* label) {
    HudModule* module = g_recording.load();
    if (module == nullptr)
        return;
    std::lock_guard<std::mutex> hold(module->callsLock_);
    // Copies the label's text up to its zero byte, so the caller's buffer may change afterwards.
    module->calls_.push_back({GetCurrentThreadId(), object, second, third, label});
}

}  // namespace dx::standin
