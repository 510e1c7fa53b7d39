// Checked access to the game's module for the speaker-label hook. Unlike the memory scan, the hook
// reads code and data that may share executable pages, so here a readable region may also be
// execute-read, execute-read-write or execute-write-copy, and a writable region may also be
// execute-read-write or execute-write-copy. Every read goes through the fault-tolerant copy.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dx::loader {

// Every byte of [address, address + size) lies in committed regions that are readable (or
// writable, or executable) in the sense above. False for an empty or overflowing span.
bool hudReadable(uintptr_t address, size_t size);
bool hudWritable(uintptr_t address, size_t size);
bool hudExecutable(uintptr_t address, size_t size);

// Copies `size` bytes of game memory at `address` after checking that they are readable.
bool readGameMemory(void* out, uintptr_t address, size_t size);

// The 8-byte value at `address`, read as above; false when unreadable.
bool readGameU64(uintptr_t address, uint64_t& value);

// Called after each successful read of game memory with the address and size read; null (the
// default) for none. Tests use it to let the "game" act exactly between two of the hook's reads.
using GameReadObserver = void (*)(uintptr_t address, size_t size);
void observeGameReads(GameReadObserver observer);

}  // namespace dx::loader
