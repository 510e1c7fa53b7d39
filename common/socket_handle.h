// Owner of one Windows socket: closed when the owner goes.
#pragma once

#include <winsock2.h>

#include "common/unique_handle.h"

namespace dx {

// socket() and accept() fail with INVALID_SOCKET.
struct SocketHandleKind {
    using Value = SOCKET;
    static constexpr Value invalid() { return INVALID_SOCKET; }
    static bool isValid(Value value) { return value != INVALID_SOCKET; }
    static bool close(Value value) { return closesocket(value) == 0; }
};
using SocketHandle = UniqueHandle<SocketHandleKind>;

}  // namespace dx
