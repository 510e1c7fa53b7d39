#include "loader/guarded_memory.h"

#ifdef _WIN32

#include <windows.h>

// The guarded routines. They are leaf routines that never touch the stack, so at any instruction
// between dx_guarded_begin and dx_guarded_end the stack pointer addresses the caller's return
// address, and dx_guarded_fault can return `false` from wherever a fault stopped them.
// Arguments follow the Windows x64 convention: rcx, rdx, r8.
asm(R"(
    .text
    .p2align 4
    .globl dx_guarded_begin
dx_guarded_begin:
    .globl dx_guarded_copy_leaf
dx_guarded_copy_leaf:           # rcx = destination, rdx = source, r8 = size
    cmpq $32, %r8               # four words a turn (rax, r9-r11 are volatile), then one a turn
    jb 5f
6:  movq (%rdx), %rax
    movq 8(%rdx), %r9
    movq 16(%rdx), %r10
    movq 24(%rdx), %r11
    movq %rax, (%rcx)
    movq %r9, 8(%rcx)
    movq %r10, 16(%rcx)
    movq %r11, 24(%rcx)
    addq $32, %rdx
    addq $32, %rcx
    subq $32, %r8
    cmpq $32, %r8
    jae 6b
5:  cmpq $8, %r8
    jb 2f
1:  movq (%rdx), %rax
    movq %rax, (%rcx)
    addq $8, %rdx
    addq $8, %rcx
    subq $8, %r8
    cmpq $8, %r8
    jae 1b
2:  testq %r8, %r8
    jz 4f
3:  movb (%rdx), %al
    movb %al, (%rcx)
    incq %rdx
    incq %rcx
    decq %r8
    jnz 3b
4:  movl $1, %eax
    ret

    .globl dx_guarded_cas_leaf
dx_guarded_cas_leaf:            # rcx = slot, rdx = expected, r8 = desired
    movq %rdx, %rax
    lock cmpxchgq %r8, (%rcx)
    sete %al
    movzbl %al, %eax
    ret

    .globl dx_guarded_end
dx_guarded_end:
    .globl dx_guarded_fault
dx_guarded_fault:
    xorl %eax, %eax
    ret
)");

extern "C" {
extern const char dx_guarded_begin[];
extern const char dx_guarded_end[];
void dx_guarded_fault();
bool dx_guarded_copy_leaf(void* destination, const void* source, size_t size);
bool dx_guarded_cas_leaf(uint64_t* slot, uint64_t expected, uint64_t desired);
}

namespace dx::loader {
namespace {

LONG CALLBACK guardHandler(EXCEPTION_POINTERS* info) {
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    if (code != EXCEPTION_ACCESS_VIOLATION && code != STATUS_GUARD_PAGE_VIOLATION &&
        code != EXCEPTION_IN_PAGE_ERROR)
        return EXCEPTION_CONTINUE_SEARCH;
    const auto ip = static_cast<uintptr_t>(info->ContextRecord->Rip);
    if (ip < reinterpret_cast<uintptr_t>(dx_guarded_begin) ||
        ip >= reinterpret_cast<uintptr_t>(dx_guarded_end))
        return EXCEPTION_CONTINUE_SEARCH;
    info->ContextRecord->Rip = reinterpret_cast<DWORD64>(&dx_guarded_fault);
    return EXCEPTION_CONTINUE_EXECUTION;
}

// Installs the handler once, first in the chain. It stays for the life of the process: the loader
// is never unloaded.
bool guardInstalled() {
    static const bool installed = AddVectoredExceptionHandler(1, guardHandler) != nullptr;
    return installed;
}

}  // namespace

bool guardedCopy(void* destination, const void* source, size_t size) {
    if (size == 0)
        return true;
    return guardInstalled() && dx_guarded_copy_leaf(destination, source, size);
}

bool guardedCompareExchange(uint64_t* slot, uint64_t expected, uint64_t desired) {
    return guardInstalled() && dx_guarded_cas_leaf(slot, expected, desired);
}

}  // namespace dx::loader

#else  // native host build: no fault handling

#include <atomic>
#include <cstring>

namespace dx::loader {

bool guardedCopy(void* destination, const void* source, size_t size) {
    if (size != 0)
        std::memcpy(destination, source, size);
    return true;
}

bool guardedCompareExchange(uint64_t* slot, uint64_t expected, uint64_t desired) {
    return std::atomic_ref<uint64_t>(*slot).compare_exchange_strong(expected, desired);
}

}  // namespace dx::loader

#endif
