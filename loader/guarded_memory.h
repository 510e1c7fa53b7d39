// Fault-tolerant access to the game's memory: the only way the loader reads or changes memory it
// does not own.
//
// On Windows the copy and the compare-and-exchange are small assembly leaf routines placed between
// two labels. A vectored exception handler (installed on first use, never removed) turns an access
// violation, guard-page or in-page error whose instruction pointer lies between those labels into
// a return of `false` from the routine, so a read of unmapped, no-access or released memory fails
// instead of ending the game. Other exceptions are left to the game's own handlers.
// ReadProcessMemory is not used: it succeeds on no-access pages under Wine and costs far more.
//
// Touching a guard page still clears its guard flag (the system does so before the exception is
// seen), so callers check the region first where that matters.
//
// The native host build (sanitizer tests, fuzzing) has no fault handling: there the copy is memcpy
// and the exchange an ordinary atomic compare-and-exchange, and the memory must be valid.
//
// Both routines may be called from any thread at any time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dx::loader {

// Copies `size` bytes from `source` to `destination`. False when a byte could not be read (or
// written); `destination` then holds an unspecified part of the bytes.
bool guardedCopy(void* destination, const void* source, size_t size);

// Atomically replaces the aligned 8-byte value at `slot` with `desired` when it equals `expected`.
// True only when the exchange happened; false when the slot held another value or was not
// accessible.
bool guardedCompareExchange(uint64_t* slot, uint64_t expected, uint64_t desired);

}  // namespace dx::loader
