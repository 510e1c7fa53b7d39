// Resource numbers of what every Dorvex program carries (common/program_resources.rc.in), shared by
// the resource script and the code that loads them. Plain macros, for the resource compiler.
#pragma once

// The program's icon group: the first one, so Explorer, the taskbar and Alt-Tab show it.
#define DX_PROGRAM_ICON 1
