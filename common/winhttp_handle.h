// Owner of one WinHTTP handle (session, connection or request): closed when the owner goes.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include "common/unique_handle.h"

namespace dx {

// WinHTTP's creating calls fail with null.
struct InternetHandleKind {
    using Value = HINTERNET;
    static constexpr Value invalid() { return nullptr; }
    static bool isValid(Value value) { return value != nullptr; }
    static bool close(Value value) { return WinHttpCloseHandle(value) != 0; }
};
using InternetHandle = UniqueHandle<InternetHandleKind>;

}  // namespace dx
