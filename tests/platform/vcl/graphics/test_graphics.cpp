// Canvas, bitmap and picture of the class library over the GDI subset.
#include "platform/vcl/graphics/TBitmap.h"
#include "platform/vcl/graphics/TCanvas.h"
#include "platform/vcl/graphics/TColor.h"
#include "platform/vcl/graphics/TPicture.h"
#include "platform/win/gdi/GdiPlatform.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Each call deletes whatever an earlier run left in the folder and recreates it empty, under
// VELMORA_PREFIX or else /tmp, so checks that count the folder's entries start from nothing.
fs::path TempFolder(const char* name)
{
    const char* prefix = std::getenv("VELMORA_PREFIX");
    fs::path dir = fs::path(prefix ? prefix : "/tmp") / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string ReadAll(const fs::path& p)
{
    // Opened in binary mode so the bytes come back unchanged for the offset checks; a file that
    // cannot be opened yields an empty string.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// TColor keeps red in the low byte and blue in the high byte, so RGB(0x12, 0x34, 0x56) reads as
// 0x563412, while ColorToRGB turns the system colour clBtnFace into a plain grey.
TEST(Graphics, ColourValuesHaveRedInTheLowByte)
{
    EXPECT_EQ(clRed, 0x0000FF);
    EXPECT_EQ(clLime, 0x00FF00);
    EXPECT_EQ(clBlue, 0xFF0000);
    EXPECT_EQ(clSilver, 0xC0C0C0);
    EXPECT_EQ(clNavy, 0x800000);
    EXPECT_EQ(TColor(RGB(0x12, 0x34, 0x56)), 0x563412);
    EXPECT_EQ(ColorToRGB(clBtnFace), RGB(240, 240, 240));
    EXPECT_EQ(ColorToRGB(clRed), RGB(255, 0, 0));
}

TEST(Graphics, CanvasDrawsWithItsPenAndBrush)
{
    TBitmap bitmap;
    bitmap.SetSize(10, 10);
    TCanvas* c = bitmap.Canvas();
    c->Brush()->SetColor(clYellow);
    // The rectangle excludes its right and bottom edges: Rect(0, 0, 5, 5) paints columns and rows
    // 0 to 4, and a new bitmap is black elsewhere.
    c->FillRect(Rect(0, 0, 5, 5));
    EXPECT_EQ(c->Pixels(4, 4), clYellow);
    EXPECT_EQ(c->Pixels(5, 4), clBlack);
    c->Pen()->SetColor(clRed);
    c->MoveTo(0, 7);
    // The line covers x 0 to 5 and leaves its end point (6, 7) unpainted, yet the pen position
    // still moves to (6, 7).
    c->LineTo(6, 7);
    EXPECT_EQ(c->Pixels(5, 7), clRed);
    EXPECT_EQ(c->Pixels(6, 7), clBlack);
    EXPECT_EQ(c->PenPos(), Point(6, 7));
    // Changing the pen between calls takes effect at once.
    c->Pen()->SetColor(clBlue);
    c->LineTo(6, 9);
    EXPECT_EQ(c->Pixels(6, 8), clBlue);
    c->Brush()->SetColor(clLime);
    // With fsBorder the fill spreads from (9, 0) over every colour but yellow, so it stops only at
    // the yellow square.
    c->FloodFill(9, 0, clYellow, fsBorder);
    EXPECT_EQ(c->Pixels(9, 9), clLime);
    EXPECT_EQ(c->Pixels(2, 2), clYellow);
    EXPECT_EQ(c->Pixels(6, 8), clLime) << "only yellow stops the fill: it paints over the blue line";
    c->SetPixel(0, 9, clWhite);
    EXPECT_EQ(c->Pixels(0, 9), clWhite);
    // A coordinate outside the 10 by 10 bitmap reads as -1, not as a colour.
    EXPECT_EQ(c->Pixels(10, 0), -1);
}

TEST(Graphics, ACanvasOnAForeignContextLeavesItAsItFoundIt)
{
    TBitmap target;
    target.SetSize(4, 4);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ original = SelectObject(dc, target.ReleaseHandle());
    HGDIOBJ pen = GetCurrentObject(dc, OBJ_PEN);
    {
        TCanvas canvas;
        canvas.SetHandle(dc);
        canvas.Pen()->SetColor(clRed);
        canvas.MoveTo(0, 0);
        canvas.LineTo(3, 0);
        EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 0, 0));
    }
    // Destroying the canvas must put the context's own pen back in place of the red one it
    // created.
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
    target.SetHandle(static_cast<HBITMAP>(SelectObject(dc, original)));
    DeleteDC(dc);
}

TEST(Graphics, ResizingKeepsTheSharedPixels)
{
    TBitmap b;
    b.SetSize(3, 3);
    b.Canvas()->SetPixel(2, 2, clRed);
    b.Canvas()->SetPixel(0, 0, clBlue);
    // The overlapping area is kept: (0, 0) survives, (2, 2) falls outside the new height of 2, and
    // the added columns are black.
    b.SetSize(5, 2);
    EXPECT_EQ(b.Canvas()->Pixels(0, 0), clBlue);
    EXPECT_EQ(b.Canvas()->Pixels(4, 1), clBlack);
    // A zero dimension leaves no image at all, not merely a zero-sized one.
    b.SetHeight(0);
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.Handle(), nullptr);
}

TEST(Graphics, HandleAndPaletteChangeOwnersWithoutLeaks)
{
    // Comparing the live GDI object count after the block proves that every bitmap, palette and
    // context created inside it was freed.
    int before = GdiLiveObjectCount();
    {
        TBitmap b;
        int changes = 0;
        b.OnChange = [&](TObject* sender) {
            EXPECT_EQ(sender, &b);
            ++changes;
        };
        b.SetSize(6, 4);
        b.Canvas()->SetPixel(1, 1, clRed);
        LOGPALETTE log { 0x300, 1, { { 1, 2, 3, 0 } } };
        b.SetPalette(CreatePalette(&log));
        // Releasing makes the caller the owner and resets the bitmap, so its width reads 0.
        HBITMAP image = b.ReleaseHandle();
        HPALETTE palette = b.ReleasePalette();
        EXPECT_EQ(b.Handle(), nullptr);
        EXPECT_EQ(b.Palette(), nullptr);
        EXPECT_EQ(b.Width(), 0);
        // The released handles are free: nothing of the bitmap holds them.
        HDC dc = CreateCompatibleDC(nullptr);
        EXPECT_NE(SelectObject(dc, image), nullptr);
        // Selecting another bitmap into dc takes image back out of it before dc is deleted.
        SelectObject(dc, GetCurrentObject(b.Canvas()->Handle(), OBJ_BITMAP));
        DeleteDC(dc);
        int beforeGive = changes;
        b.SetHandle(image);
        b.SetPalette(palette);
        // Handing back the image and the palette fire OnChange once each.
        EXPECT_EQ(changes, beforeGive + 2);
        EXPECT_EQ(b.Width(), 6);
        EXPECT_EQ(b.Canvas()->Pixels(1, 1), clRed) << "the canvas draws on the handed-back image";
        // A new handle replaces (and frees) the old one.
        HDC screen = GetDC(nullptr);
        b.SetHandle(CreateCompatibleBitmap(screen, 2, 2));
        ReleaseDC(nullptr, screen);
        EXPECT_EQ(b.Width(), 2);
        EXPECT_FALSE(GdiIsObject(image));
    }
    EXPECT_EQ(GdiLiveObjectCount(), before);
}

// Assign makes a deep copy: drawing on a afterwards does not reach b, and b gets its own palette
// handle holding the same entries.
TEST(Graphics, AssignCopiesImageAndPalette)
{
    TBitmap a, b;
    a.SetSize(2, 2);
    a.Canvas()->SetPixel(1, 0, clLime);
    LOGPALETTE log { 0x300, 1, { { 9, 8, 7, 0 } } };
    a.SetPalette(CreatePalette(&log));
    b.Assign(a);
    a.Canvas()->SetPixel(1, 0, clRed);
    EXPECT_EQ(b.Canvas()->Pixels(1, 0), clLime);
    ASSERT_NE(b.Palette(), nullptr);
    EXPECT_NE(b.Palette(), a.Palette());
    PALETTEENTRY e;
    GetPaletteEntries(b.Palette(), 0, 1, &e);
    EXPECT_EQ(e.peRed, 9);
    b.Assign(nullptr);
    EXPECT_TRUE(b.Empty());
}

TEST(Graphics, BmpFilesAre24BitBottomUpAndReadBack)
{
    fs::path dir = TempFolder("bmp");
    TBitmap b;
    b.SetSize(3, 2);
    b.Canvas()->SetPixel(0, 0, TColor(RGB(10, 20, 30)));
    b.Canvas()->SetPixel(2, 1, TColor(RGB(40, 50, 60)));
    b.SaveToFile((dir / "a.bmp").string());
    std::string bytes = ReadAll(dir / "a.bmp");
    // 14 bytes of file header, 40 of info header, and two rows of 3 pixels at 3 bytes each, each
    // row padded from 9 to 12 bytes.
    ASSERT_EQ(bytes.size(), 14u + 40 + 2 * 12);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    auto u8 = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    EXPECT_EQ(u8(10), 54) << "pixels right after the header";
    // Offset 28 is the info header's bits-per-pixel field: 14 bytes of file header plus 14 into
    // the info header.
    EXPECT_EQ(u8(14 + 14), 24) << "bits per pixel";
    // Bottom row first: (2, 1) is in the first scan line, (0, 0) in the second.
    EXPECT_EQ(u8(54 + 6), 60);
    EXPECT_EQ(u8(54 + 7), 50);
    EXPECT_EQ(u8(54 + 8), 40);
    // The second scan line starts at 54 + 12; (0, 0) is stored blue first, so blue 30 sits at +12
    // and red 10 at +14.
    EXPECT_EQ(u8(54 + 12), 30);
    EXPECT_EQ(u8(54 + 14), 10);
    EXPECT_EQ(u8(54 + 9), 0) << "padding";

    TBitmap c;
    c.LoadFromFile((dir / "a.bmp").string());
    EXPECT_EQ(c.Width(), 3);
    EXPECT_EQ(c.Canvas()->Pixels(2, 1), TColor(RGB(40, 50, 60)));

    // An empty input, a header cut short, and a wrong signature are all rejected as invalid
    // graphics.
    for (const char* bad : { "", "BM", "XX0123456789012345678901234567890123456789012345678901234" }) {
        EXPECT_THROW(c.LoadFromBytes(bad), EInvalidGraphic);
    }
    std::string truncated = bytes.substr(0, bytes.size() - 1);
    EXPECT_THROW(c.LoadFromBytes(truncated), EInvalidGraphic);
    EXPECT_EQ(c.Width(), 3) << "a failed load keeps the image";
    // A file that cannot be opened raises an I/O error rather than EInvalidGraphic.
    EXPECT_THROW(c.LoadFromFile((dir / "missing.bmp").string()), EInOutError);
}

TEST(Graphics, BmpFilesCarryTheResolutionThroughCopies)
{
    fs::path dir = TempFolder("resolution");
    auto pelsOf = [](const std::string& bytes, size_t at) {
        // Reads a little-endian 32-bit value; offsets 38 and 42 are the horizontal and vertical
        // pixels-per-metre fields of the info header.
        return int(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8 | uint8_t(bytes[at + 2]) << 16 | uint8_t(bytes[at + 3]) << 24);
    };
    struct Case {
        int x, y;          // set on the bitmap
        int fileX, fileY;  // written
    };
    // Unknown counts as a screen picture (96 dpi); nonsense is unknown.
    for (Case c : { Case { 0, 0, 3780, 3780 }, { 5906, 5906, 5906, 5906 }, { 11811, 5906, 11811, 5906 },
             { -5, 2000, 3780, 2000 } }) {
        TBitmap b;
        b.SetSize(2, 2);
        b.SetPixelsPerMeter(c.x, c.y);
        TBitmap copy;
        copy.Assign(b);
        copy.SaveToFile((dir / "r.bmp").string());
        std::string bytes = ReadAll(dir / "r.bmp");
        EXPECT_EQ(pelsOf(bytes, 38), c.fileX) << c.x;
        EXPECT_EQ(pelsOf(bytes, 42), c.fileY) << c.y;
        TBitmap loaded;
        loaded.LoadFromFile((dir / "r.bmp").string());
        EXPECT_EQ(loaded.PixelsPerMeterX(), c.fileX);
        EXPECT_EQ(loaded.PixelsPerMeterY(), c.fileY);
    }
}

TEST(Graphics, APictureWithoutAnImageWritesNothingAndAFailedWriteKeepsTheOldFile)
{
    fs::path dir = TempFolder("picture");
    TPicture picture;
    // With no image, and then with only an empty bitmap, saving must not create the file.
    picture.SaveToFile((dir / "none.bmp").string());
    picture.Bitmap(); // an empty bitmap is still no image
    picture.SaveToFile((dir / "none.bmp").string());
    EXPECT_FALSE(fs::exists(dir / "none.bmp"));

    int changes = 0;
    picture.OnChange = [&](TObject*) { ++changes; };
    picture.Bitmap()->SetSize(4, 4);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(picture.Width(), 4);
    std::ofstream(dir / "old.bmp") << "old";
    // Making the folder read-only should make the save fail; root can still write, so the failure
    // is checked only when access reports that the folder is not writable.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    bool writable = ::access(dir.c_str(), W_OK) == 0; // root ignores the bits
    if (!writable) {
        EXPECT_THROW(picture.SaveToFile((dir / "old.bmp").string()), EInOutError);
        // A failed save leaves the existing file's contents untouched.
        EXPECT_EQ(ReadAll(dir / "old.bmp"), "old");
    }
    fs::permissions(dir, fs::perms::owner_all);
    picture.SaveToFile((dir / "old.bmp").string());
    EXPECT_EQ(ReadAll(dir / "old.bmp").substr(0, 2), "BM");
    // After the successful save, old.bmp must be the only entry in the folder, so no temporary
    // file stays behind.
    auto leftovers = std::distance(fs::directory_iterator(dir), fs::directory_iterator());
    EXPECT_EQ(leftovers, 1) << "no temporary file stays";

    TPicture copy;
    copy.Assign(picture);
    EXPECT_EQ(copy.Height(), 4);
    // The copy owns a separate bitmap rather than sharing the source picture's.
    EXPECT_NE(copy.Bitmap(), picture.Bitmap());
}
