// The function table entry of the game's text-setting function, for the stand-in game builds that
// carry the speaker-label layout (build 0: the Steam build's offsets, build 2: the Xbox build's).
// Its code is written there at start (hud_game.cpp); the entry has the highest address of the
// image, so it stays last in the sorted table.
#if DX_STANDIN_BUILD == 0
#define DX_SETTER_START 0x4688470
#define DX_SETTER_END 0x4688526
#else
#define DX_SETTER_START 0x46A4BE0
#define DX_SETTER_END 0x46A4C96
#endif
    .section .pdata$zzz,"dr"
    .long DX_SETTER_START
    .long DX_SETTER_END
    .rva dx_hud_setter_unwind
    .section .rdata$dxhud,"dr"
    .p2align 2
dx_hud_setter_unwind:
    .byte 1, 0, 0, 0
