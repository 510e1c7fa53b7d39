// Owners of Windows kernel objects (files, processes, threads, events, mappings), find handles and
// loaded modules.
#pragma once

#include <windows.h>

#include "common/unique_handle.h"

namespace dx {

// Kernel objects: creating calls fail with null (OpenProcess, CreateEvent, CreateThread) or with
// INVALID_HANDLE_VALUE (CreateFile); neither is closed.
struct KernelHandleKind {
    using Value = HANDLE;
    static constexpr Value invalid() { return nullptr; }
    static bool isValid(Value value) { return value != nullptr && value != INVALID_HANDLE_VALUE; }
    static bool close(Value value) { return CloseHandle(value) != 0; }
};
using ScopedHandle = UniqueHandle<KernelHandleKind>;

// Folder searches of FindFirstFile and FindFirstFileEx.
struct FindHandleKind {
    using Value = HANDLE;
    static Value invalid() { return INVALID_HANDLE_VALUE; }
    static bool isValid(Value value) { return value != INVALID_HANDLE_VALUE && value != nullptr; }
    static bool close(Value value) { return FindClose(value) != 0; }
};
using FindHandle = UniqueHandle<FindHandleKind>;

// Modules loaded with LoadLibrary.
struct ModuleHandleKind {
    using Value = HMODULE;
    static constexpr Value invalid() { return nullptr; }
    static bool isValid(Value value) { return value != nullptr; }
    static bool close(Value value) { return FreeLibrary(value) != 0; }
};
using ModuleHandle = UniqueHandle<ModuleHandleKind>;

}  // namespace dx
