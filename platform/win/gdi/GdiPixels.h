#pragma once
// Direct access to a device-dependent bitmap's pixels, for the class library
// alone: its bitmap, its JPEG codec and the toolkit binding that paints the
// pixels. Everything above the class library goes through the DIB calls
// (SetDIBits, CreateDIBitmap, GetDIBits); scripts/check-layers keeps it so.
#include "platform/win/gdi/WinGdi.h"
#include <cstdint>

// The pixels of a device-dependent bitmap: Height rows of Width uint32_t
// (0xAARRGGBB), top row first, Stride bytes apart. Null / 0 for a handle that
// is not a bitmap. The pointer stays valid until the bitmap is deleted.
uint32_t* GdiBitmapBits(HBITMAP bitmap);
int GdiBitmapWidth(HBITMAP bitmap);
int GdiBitmapHeight(HBITMAP bitmap);
int GdiBitmapStride(HBITMAP bitmap);

// The bitmap currently selected into a memory context (null for other contexts).
HBITMAP GdiSelectedBitmap(HDC hdc);
