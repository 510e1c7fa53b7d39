/*
 * Compares the loaded game with the release data in three steps: hashes of code ranges, the unwind
 * entry of the setter, and the two import slots. The first mismatch or failed read ends the check
 * with false, so true means that all three steps passed.
 */
#include "loader/speaker/interface_code.h"

#include <windows.h>

#include <vector>

#include "loader/speaker/hud_memory.h"

namespace dx::loader {

namespace {

bool codeRangeMatches(uintptr_t base, const BuildProfile& row, const CodeRange& range) {
    // The order test comes first because the unsigned subtraction would wrap for a reversed range;
    // the length limit also bounds the buffer allocated below.
    if (range.end < range.start || range.end - range.start > kLongestCodeRange ||
        range.end > row.imageSize)
        return false;
    const size_t size = static_cast<size_t>(range.end - range.start);
    if (!hudExecutable(base + range.start, 1))
        return false;
    std::vector<uint8_t> bytes(size);
    if (size != 0 && !readGameMemory(bytes.data(), base + range.start, size))
        return false;
    const auto digest = sha256(bytes);
    return digest && *digest == range.digest;
}

bool setterRegistered(uintptr_t base, const HudLayout& layout) {
    DWORD64 imageBase = 0;
    const RUNTIME_FUNCTION* entry =
        RtlLookupFunctionEntry(base + layout.setterStart, &imageBase, nullptr);
    // BeginAddress and EndAddress are offsets from the image base, so they compare directly with
    // the layout's offsets once imageBase is known to equal base.
    if (entry == nullptr || imageBase != base || entry->BeginAddress != layout.setterStart ||
        entry->EndAddress != layout.setterEnd)
        return false;
    const size_t size = static_cast<size_t>(layout.setterEnd - layout.setterStart);
    return hudExecutable(base + layout.setterStart, size) &&
           hudReadable(base + layout.setterStart, size);
}

bool importSlotsPointAtKernel32(uintptr_t base, const HudLayout& layout) {
    HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    if (kernel32 == nullptr)
        return false;
    const auto enter = reinterpret_cast<uint64_t>(GetProcAddress(kernel32, "EnterCriticalSection"));
    const auto leave = reinterpret_cast<uint64_t>(GetProcAddress(kernel32, "LeaveCriticalSection"));
    uint64_t enterSlot = 0;
    uint64_t leaveSlot = 0;
    // The zero tests matter when GetProcAddress fails: its null result would otherwise equal an
    // empty slot.
    return readGameU64(base + layout.enterSlot, enterSlot) &&
           readGameU64(base + layout.leaveSlot, leaveSlot) && enterSlot != 0 && leaveSlot != 0 &&
           enterSlot == enter && leaveSlot == leave;
}

}  // namespace

bool checkInterfaceCode(uintptr_t base, const BuildProfile& row, const HudBuild& build) {
    for (const CodeRange& range : build.code) {
        if (!codeRangeMatches(base, row, range))
            return false;
    }
    return setterRegistered(base, build.layout) && importSlotsPointAtKernel32(base, build.layout);
}

}  // namespace dx::loader
