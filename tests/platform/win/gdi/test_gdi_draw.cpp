// Raster rules of the drawing calls: half-open areas, lines without their end
// point, opaque pixels, clipping, flood fill, and handle bookkeeping.
#include "platform/win/gdi/WinGdi.h"
#include "platform/win/gdi/GdiPlatform.h"
#include "tests/platform/win/gdi/GdiTestSupport.h"
#include <gtest/gtest.h>

namespace {

// Checks the drawing calls of the GDI layer against a MemorySurface, whose At reads the raw 32-bit
// pixel (alpha in the top byte, then red, green and blue) and whose dc goes through the same calls
// as any other context. Most tests build a fresh surface, so no pixels or selected objects carry
// from one test to the next. The last test switches the screen into palette mode, a setting
// outside any one context, and switches it back before it ends.
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Selects a new solid pen and deletes the pen it displaces, so repeated calls do not pile up pens.
void SelectPen(HDC dc, COLORREF color, int width = 1)
{
    DeleteObject(SelectObject(dc, CreatePen(PS_SOLID, width, color)));
}

} // namespace

TEST(GdiDraw, ANewBitmapIsTransparentButReadsAsBlackAndDrawingIsOpaque)
{
    MemorySurface s(4, 3);
    // The new pixel is all zero, alpha included, but GetPixel drops the alpha and reports plain
    // black.
    EXPECT_EQ(s.At(2, 1), 0u);
    EXPECT_EQ(GetPixel(s.dc, 2, 1), RGB(0, 0, 0));
    SetPixel(s.dc, 2, 1, RGB(1, 2, 3));
    // A drawn pixel gets alpha 0xFF: RGB(1, 2, 3) is stored as 0xFF010203.
    EXPECT_EQ(s.At(2, 1), 0xFF010203u);
    EXPECT_EQ(GetPixel(s.dc, 2, 1), RGB(1, 2, 3));
    // x = 4 is one past the right edge of a 4-wide surface, so it is refused like a negative x.
    EXPECT_EQ(GetPixel(s.dc, 4, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(s.dc, -1, 0), CLR_INVALID);
}

TEST(GdiDraw, FillRectLeavesOutTheRightAndBottomEdges)
{
    MemorySurface s(10, 10);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT r { 2, 3, 5, 7 };
    FillRect(s.dc, &r, red);
    DeleteObject(red);
    // RECT {2, 3, 5, 7} must paint exactly x 2..4 and y 3..6 (3 by 4 = 12 pixels), so every pixel
    // of the surface is checked in both directions.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(s.At(x, y) == kRed, x >= 2 && x < 5 && y >= 3 && y < 7) << x << "," << y;
}

TEST(GdiDraw, LinesLeaveOutTheirEndPoint)
{
    // painted lists the first pixel and the last pixel before the end; notPainted is the end point
    // itself.
    struct Case { int x0, y0, x1, y1; std::vector<POINT> painted; POINT notPainted; };
    const Case cases[] = {
        { 1, 1, 5, 1, { { 1, 1 }, { 4, 1 } }, { 5, 1 } },  // horizontal
        { 5, 2, 1, 2, { { 5, 2 }, { 2, 2 } }, { 1, 2 } },  // leftwards
        { 3, 0, 3, 4, { { 3, 0 }, { 3, 3 } }, { 3, 4 } },  // vertical
        { 0, 0, 4, 4, { { 0, 0 }, { 3, 3 } }, { 4, 4 } },  // diagonal
        { 6, 6, 7, 7, { { 6, 6 } }, { 7, 7 } },            // the one-pixel dot of the plotter
    };
    for (const Case& c : cases) {
        MemorySurface s(10, 10);
        SelectPen(s.dc, RGB(255, 0, 0));
        MoveToEx(s.dc, c.x0, c.y0, nullptr);
        LineTo(s.dc, c.x1, c.y1);
        for (POINT p : c.painted)
            EXPECT_EQ(s.At(p.x, p.y), kRed) << c.x0 << "," << c.y0 << "->" << c.x1 << "," << c.y1 << " at " << p.x << "," << p.y;
        EXPECT_EQ(s.At(c.notPainted.x, c.notPainted.y), 0u);
        POINT pos;
        // The current position moves to the end point even though that point is not painted, so a
        // following LineTo starts there; the ring in the flood fill test relies on this.
        GetCurrentPositionEx(s.dc, &pos);
        EXPECT_EQ(pos.x, c.x1);
        EXPECT_EQ(pos.y, c.y1);
    }
}

TEST(GdiDraw, LinesFarOutsideTheSurfaceAreClippedNotWalked)
{
    MemorySurface s(10, 10);
    SelectPen(s.dc, RGB(255, 0, 0));
    // These lines span about four billion units, more than an int holds, so they must be clipped
    // to the surface before stepping; walking them pixel by pixel would not finish in reasonable
    // time.
    MoveToEx(s.dc, 3, -2000000000, nullptr);
    LineTo(s.dc, 3, 2000000000);
    // The second line only has to be drawn without hanging; none of its pixels are checked.
    MoveToEx(s.dc, -2000000000, -1999999990, nullptr);
    LineTo(s.dc, 2000000000, 2000000000);
    EXPECT_EQ(s.At(3, 0), kRed);
    EXPECT_EQ(s.At(3, 9), kRed);
}

TEST(GdiDraw, ClipRectAndViewportOriginApplyToEveryCall)
{
    MemorySurface s(10, 10);
    // The two rectangles intersect to (2, 2, 6, 6); with right and bottom left out, pixels 2..5
    // are painted and (6, 6) is not.
    IntersectClipRect(s.dc, 2, 2, 8, 8);
    IntersectClipRect(s.dc, 0, 0, 6, 6); // narrows to 2..6
    s.Fill(RGB(255, 255, 255));
    EXPECT_EQ(s.At(1, 1), 0u);
    EXPECT_EQ(s.At(2, 2), kWhite);
    EXPECT_EQ(s.At(5, 5), kWhite);
    EXPECT_EQ(s.At(6, 6), 0u);
    RECT box;
    EXPECT_EQ(GetClipBox(s.dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.right, 6);
    SelectClipRgn(s.dc, nullptr);
    // With the origin at (3, 4), logical (0, 0) lands on device pixel (3, 4), and GetPixel maps
    // its point the same way.
    SetViewportOrgEx(s.dc, 3, 4, nullptr);
    SetPixel(s.dc, 0, 0, RGB(255, 0, 0));
    EXPECT_EQ(s.At(3, 4), kRed);
    EXPECT_EQ(GetPixel(s.dc, 0, 0), RGB(255, 0, 0));
}

TEST(GdiDraw, RectangleOutlinesWithThePenAndFillsInsideWithTheBrush)
{
    MemorySurface s(8, 8);
    SelectPen(s.dc, RGB(255, 0, 0));
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(s.dc, white);
    // The outline covers x 1..5 and y 1..4, so (5, 4) is pen and (6, 4) is left out; the brush
    // fills the inside, x 2..4 and y 2..3.
    Rectangle(s.dc, 1, 1, 6, 5);
    EXPECT_EQ(s.At(1, 1), kRed);
    EXPECT_EQ(s.At(5, 4), kRed);
    EXPECT_EQ(s.At(6, 4), 0u);
    EXPECT_EQ(s.At(2, 2), kWhite);
    EXPECT_EQ(s.At(4, 3), kWhite);
    // The brush is swapped back out before it is deleted, since an object that is still selected
    // is not deleted.
    SelectObject(s.dc, old);
    DeleteObject(white);
}

TEST(GdiDraw, FloodFillBorderAndSurfaceModes)
{
    // A red ring around (5, 5) on white; a white island outside it.
    auto ring = [](MemorySurface& s) {
        s.Fill(RGB(255, 255, 255));
        SelectPen(s.dc, RGB(255, 0, 0));
        // Each LineTo leaves out its end, but the next segment starts there, and the last end (2,
        // 2) was painted by the first segment, so the ring closes.
        MoveToEx(s.dc, 2, 2, nullptr);
        LineTo(s.dc, 8, 2);
        LineTo(s.dc, 8, 8);
        LineTo(s.dc, 2, 8);
        LineTo(s.dc, 2, 2);
    };
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    {
        MemorySurface s(12, 12);
        ring(s);
        SelectObject(s.dc, blue);
        // Border mode paints up to the red pixels and never across them.
        EXPECT_TRUE(ExtFloodFill(s.dc, 5, 5, RGB(255, 0, 0), FLOODFILLBORDER));
        EXPECT_EQ(GetPixel(s.dc, 5, 5), RGB(0, 0, 255));
        EXPECT_EQ(GetPixel(s.dc, 3, 7), RGB(0, 0, 255));
        EXPECT_EQ(GetPixel(s.dc, 2, 5), RGB(255, 0, 0));
        EXPECT_EQ(GetPixel(s.dc, 0, 0), RGB(255, 255, 255));
        // Starting on the border colour paints nothing.
        EXPECT_FALSE(ExtFloodFill(s.dc, 2, 2, RGB(255, 0, 0), FLOODFILLBORDER));
        // Swapping in the stock brush leaves blue unselected before it is deleted at the end.
        SelectObject(s.dc, GetStockObject(WHITE_BRUSH));
    }
    {
        MemorySurface s(12, 12);
        ring(s);
        SelectObject(s.dc, blue);
        // Surface mode paints the connected white outside the ring only.
        EXPECT_TRUE(ExtFloodFill(s.dc, 0, 0, RGB(255, 255, 255), FLOODFILLSURFACE));
        EXPECT_EQ(GetPixel(s.dc, 11, 11), RGB(0, 0, 255));
        EXPECT_EQ(GetPixel(s.dc, 5, 5), RGB(255, 255, 255));
        // (2, 2) is red, not the surface colour, so nothing is painted and the call fails.
        EXPECT_FALSE(ExtFloodFill(s.dc, 2, 2, RGB(255, 255, 255), FLOODFILLSURFACE));
        SelectObject(s.dc, GetStockObject(WHITE_BRUSH));
    }
    {
        // Border mode with the brush in the border colour: the painted area
        // must not be visited twice (and the call must end).
        MemorySurface s(12, 12);
        s.Fill(RGB(0, 0, 0));
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        SelectObject(s.dc, red);
        // Green is nowhere on the surface, so the whole black surface becomes red. Pixels it has
        // already painted are still not the border colour, so the fill must track what it has
        // painted to finish.
        EXPECT_TRUE(ExtFloodFill(s.dc, 5, 5, RGB(0, 255, 0), FLOODFILLBORDER));
        EXPECT_EQ(GetPixel(s.dc, 11, 0), RGB(255, 0, 0));
        SelectObject(s.dc, GetStockObject(WHITE_BRUSH));
        DeleteObject(red);
    }
    DeleteObject(blue);
}

TEST(GdiDraw, HandlesAreCheckedAndSelectedObjectsAreNotDeleted)
{
    // The live object count before and after the block shows that the surface gives back its
    // context and bitmap.
    int before = GdiLiveObjectCount();
    {
        MemorySurface s(2, 2);
        // The bitmap is selected into s.dc, so deleting it is refused and it stays usable.
        EXPECT_FALSE(DeleteObject(s.bitmap)) << "a bitmap in a context stays";
        HDC other = CreateCompatibleDC(nullptr);
        // A bitmap lives in one context at a time, so selecting it elsewhere fails with a null
        // result.
        EXPECT_EQ(SelectObject(other, s.bitmap), nullptr) << "one context at a time";
        DeleteDC(other);
        EXPECT_EQ(GetDeviceCaps(s.dc, BITSPIXEL), 32);
    }
    EXPECT_EQ(GdiLiveObjectCount(), before);
    HBRUSH brush = CreateSolidBrush(0);
    ASSERT_TRUE(DeleteObject(brush));
    // Once freed, the brush handle is refused by every call: by DeleteObject here and by FillRect
    // below.
    EXPECT_FALSE(DeleteObject(brush)) << "a stale handle is refused";
    RECT r { 0, 0, 1, 1 };
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(FillRect(dc, &r, brush), 0);
    DeleteDC(dc);
    // A deleted context is no longer recognised, and GetDeviceCaps answers 0 for it.
    EXPECT_FALSE(GdiIsDC(dc));
    EXPECT_EQ(GetDeviceCaps(dc, RASTERCAPS), 0);
}

TEST(GdiDraw, TheScreenIsTrueColourUnlessSwitchedToAPaletteDevice)
{
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE, 0);
    PALETTEENTRY e[4];
    // In true colour mode there is no system palette to read, so nothing is copied.
    EXPECT_EQ(GetSystemPaletteEntries(screen, 0, 4, e), 0u);
    // The palette mode is shared by every screen context, so it is switched back off before the
    // test ends.
    GdiSetScreenPaletteDevice(true);
    EXPECT_EQ(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE, RC_PALETTE);
    EXPECT_EQ(GetDeviceCaps(screen, SIZEPALETTE), 256);
    // Ten entries asked from 254 are cut at the end of the 256-entry palette, giving 2; e[1] is
    // entry 255.
    ASSERT_EQ(GetSystemPaletteEntries(screen, 254, 10, e), 2u);
    EXPECT_EQ(e[1].peRed, 255); // white at the top
    EXPECT_EQ(e[1].peBlue, 255);

    // A realised palette's colours land in free entries; a colour the system
    // palette has already is not placed again.
    std::vector<uint8_t> block(sizeof(LOGPALETTE) + 2 * sizeof(PALETTEENTRY));
    auto* log = reinterpret_cast<LOGPALETTE*>(block.data());
    log->palVersion = 0x300;
    log->palNumEntries = 2;
    log->palPalEntry[0] = PALETTEENTRY { 12, 34, 56, 0 };
    log->palPalEntry[1] = PALETTEENTRY { 255, 255, 255, 0 };
    HPALETTE pal = CreatePalette(log);
    // The previous palette comes back, which is the stock default palette.
    HPALETTE old = SelectPalette(screen, pal, TRUE);
    EXPECT_EQ(old, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)));
    // Only (12, 34, 56) is new; white already exists at entry 255. The new colour lands in entry
    // 10, the first free one.
    EXPECT_EQ(RealizePalette(screen), 1u);
    ASSERT_EQ(GetSystemPaletteEntries(screen, 10, 1, e), 1u);
    EXPECT_EQ(e[0].peRed, 12);
    EXPECT_EQ(e[0].peGreen, 34);
    EXPECT_EQ(e[0].peBlue, 56);
    // Reselecting the old palette returns pal, which can then be deleted because it is no longer
    // selected.
    EXPECT_EQ(SelectPalette(screen, old, TRUE), pal);
    EXPECT_TRUE(DeleteObject(pal));
    GdiSetScreenPaletteDevice(false);
    ReleaseDC(nullptr, screen);
}
