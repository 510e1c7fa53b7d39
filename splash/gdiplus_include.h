// GDI+ with the declarations it needs that WIN32_LEAN_AND_MEAN leaves out.
#pragma once

#include <windows.h>

#include <objidl.h>

#include <gdiplus.h>
