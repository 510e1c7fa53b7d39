// Forwarding stubs of the 76 video exports and the one routine they share.
//
// Each stub loads its export index into eax and jumps to dxVideoForward. That routine saves the
// four integer argument registers (rcx, rdx, r8, r9) and the four floating-point ones (xmm0-xmm3),
// asks resolveVideoExport(index) for the address of the forwarding slot, restores the registers and
// the stack pointer exactly, and jumps (never calls) to the address in the slot. The game's own
// function therefore sees the caller's arguments, stack arguments and return address unchanged and
// returns straight to the caller, whatever its signature. rax, r10 and r11 are scratch registers of
// the calling convention and carry no argument.
//
// Layout relied on: a slot is one 8-byte code address (checked in video_proxy.cpp).

#include "loader/video_exports.h"

    .text

    .p2align 4
    .globl dxVideoForward
    .def dxVideoForward; .scl 2; .type 32; .endef
    .seh_proc dxVideoForward
dxVideoForward:
    pushq %rcx
    .seh_pushreg %rcx
    pushq %rdx
    .seh_pushreg %rdx
    pushq %r8
    .seh_pushreg %r8
    pushq %r9
    .seh_pushreg %r9
    // Entry rsp is 8 mod 16; after four pushes still 8 mod 16. 0x68 bytes bring it to 16-byte
    // alignment for the call: 0x20 home area for the callee, 4 x 16 bytes for xmm0-xmm3, 8 padding.
    subq $0x68, %rsp
    .seh_stackalloc 0x68
    movaps %xmm0, 0x20(%rsp)
    .seh_savexmm %xmm0, 0x20
    movaps %xmm1, 0x30(%rsp)
    .seh_savexmm %xmm1, 0x30
    movaps %xmm2, 0x40(%rsp)
    .seh_savexmm %xmm2, 0x40
    movaps %xmm3, 0x50(%rsp)
    .seh_savexmm %xmm3, 0x50
    .seh_endprologue
    movl %eax, %ecx
    call resolveVideoExport
    movq (%rax), %rax
    movaps 0x20(%rsp), %xmm0
    movaps 0x30(%rsp), %xmm1
    movaps 0x40(%rsp), %xmm2
    movaps 0x50(%rsp), %xmm3
    addq $0x68, %rsp
    popq %r9
    popq %r8
    popq %rdx
    popq %rcx
    jmp *%rax
    .seh_endproc

// One stub per export; the symbol is the export's own name.
.macro DX_STUB index, name
    .p2align 3
    .globl \name
    .def \name; .scl 2; .type 32; .endef
\name:
    movl $\index, %eax
    jmp dxVideoForward
.endm

#define DX_EMIT_STUB(index, name) DX_STUB index, name ;
DX_VIDEO_EXPORTS(DX_EMIT_STUB)
