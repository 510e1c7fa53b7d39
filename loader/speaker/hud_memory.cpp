/*
 * Guards the hook's reads of game memory in two layers: a walk over the region protections, then a
 * fault-tolerant copy. The three span checks share one walk and differ only in the access they ask
 * for, and a read reaches the observer only once its copy has succeeded.
 */
#include "loader/speaker/hud_memory.h"

#include <windows.h>

#include <atomic>

#include "loader/guarded_memory.h"
#include "loader/scan/memory_regions.h"

namespace dx::loader {

namespace {

std::atomic<GameReadObserver> g_readObserver{nullptr};

enum class Access { Read, Write, Execute };

bool allows(const MemoryRegion& region, Access access) {
    if (!region.committed() || (region.protect & (PAGE_NOACCESS | PAGE_GUARD)) != 0)
        return false;
    // The low byte holds the base protection; modifiers such as PAGE_NOCACHE sit above it and
    // would otherwise miss every case.
    switch (region.protect & 0xFF) {
        case PAGE_READONLY:
            return access == Access::Read;
        case PAGE_READWRITE:
        case PAGE_WRITECOPY:
            return access != Access::Execute;
        case PAGE_EXECUTE_READ:
            return access != Access::Write;
        case PAGE_EXECUTE_READWRITE:
        case PAGE_EXECUTE_WRITECOPY:
            return true;
        default:
            return false;
    }
}

bool spanAllows(uintptr_t address, size_t size, Access access) {
    if (size == 0 || address + size < address)
        return false;
    const uintptr_t end = address + size;
    // Each step jumps to the end of the region found, so 16 bytes at 0x1FF8 with a region ending
    // at 0x2000 need a second query at 0x2000.
    for (uintptr_t at = address; at < end;) {
        const auto region = queryRegion(at);
        if (!region || region->end <= at || !allows(*region, access))
            return false;
        at = region->end;
    }
    return true;
}

}  // namespace

bool hudReadable(uintptr_t address, size_t size) {
    return spanAllows(address, size, Access::Read);
}

bool hudWritable(uintptr_t address, size_t size) {
    return spanAllows(address, size, Access::Write);
}

bool hudExecutable(uintptr_t address, size_t size) {
    return spanAllows(address, size, Access::Execute);
}

bool readGameMemory(void* out, uintptr_t address, size_t size) {
    // Protection can change after the check, so the copy's own result decides too.
    if (!hudReadable(address, size) ||
        !guardedCopy(out, reinterpret_cast<const void*>(address), size))
        return false;
    if (const GameReadObserver observer = g_readObserver.load(std::memory_order_acquire))
        observer(address, size);
    return true;
}

void observeGameReads(GameReadObserver observer) {
    g_readObserver.store(observer, std::memory_order_release);
}

bool readGameU64(uintptr_t address, uint64_t& value) {
    return readGameMemory(&value, address, sizeof(value));
}

}  // namespace dx::loader
