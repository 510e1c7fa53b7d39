// The stand-in game's own font files, as the game carries them (read-only data of the image).
    .section .rdata,"dr"
    .globl dx_standin_font_body
    .globl dx_standin_font_body_end
    .p2align 4
dx_standin_font_body:
    .incbin DX_STANDIN_FONT_BODY
dx_standin_font_body_end:
    .globl dx_standin_font_killstreak
    .globl dx_standin_font_killstreak_end
    .p2align 4
dx_standin_font_killstreak:
    .incbin DX_STANDIN_FONT_KILLSTREAK
dx_standin_font_killstreak_end:
