/*
 * Manages a screen-compatible GDI bitmap with an optional palette, its size and its recorded
 * resolution, and reads and writes BMP data. A canvas is created on the first Canvas call.
 * Whenever the handle or palette changes, the canvas's memory context first gets back its original
 * objects. Only then is the old object freed and the new one selected, so the context never holds
 * a deleted object. Most changes end with Changed, which raises OnChange. ReleaseHandle and
 * ReleasePalette do not raise it.
 */
#include "platform/vcl/graphics/TBitmap.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/win/gdi/GdiPixels.h"
#include "platform/win/gdi/GdiPlatform.h"
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

// The bitmap's canvas: a memory context with the bitmap (and its palette)
// selected, made on first use and kept until the bitmap goes.
class TBitmap::TBitmapCanvas : public TCanvas {
public:
    explicit TBitmapCanvas(TBitmap* owner) : m_owner(owner) { }
    ~TBitmapCanvas() override { Destroy(); }

    HDC Context() const { return m_dc; }
    HGDIOBJ OriginalBitmap() const { return m_originalBitmap; }

protected:
    // The context's own default bitmap is remembered before the owner selects its bitmap, so it
    // can be put back later.
    void CreateHandle() override
    {
        m_dc = CreateCompatibleDC(nullptr);
        m_originalBitmap = GetCurrentObject(m_dc, OBJ_BITMAP);
        SetHandle(m_dc);
        m_owner->SelectIntoCanvas();
    }

private:
    // The original bitmap and default palette go back in before the context is deleted. This frees
    // the owner's bitmap and palette from the context so they can still be deleted.
    void Destroy()
    {
        if (!m_dc)
            return;
        ReleaseContext();
        SelectObject(m_dc, m_originalBitmap);
        SelectPalette(m_dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), TRUE);
        DeleteDC(m_dc);
        m_dc = nullptr;
    }

    TBitmap* m_owner;
    HDC m_dc { nullptr };
    HGDIOBJ m_originalBitmap { nullptr };
};

namespace {

// The bitmap takes the screen's format. A failure throws before anything else is changed.
HBITMAP NewScreenBitmap(int width, int height)
{
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    if (!bitmap)
        throw Exception("Out of system resources");
    return bitmap;
}

HPALETTE CopyPalette(HPALETTE palette)
{
    // A first call with no buffer returns the entry count; an empty palette gives null.
    UINT count = GetPaletteEntries(palette, 0, 0, nullptr);
    if (!count)
        return nullptr;
    std::vector<uint8_t> block(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY));
    auto* log = reinterpret_cast<LOGPALETTE*>(block.data());
    log->palVersion = 0x300;
    log->palNumEntries = static_cast<WORD>(count);
    GetPaletteEntries(palette, 0, count, log->palPalEntry);
    return CreatePalette(log);
}

// memcpy reads a value at any offset without alignment demands; callers check the bytes are there.
template<typename T>
T ReadAt(const AnsiString& bytes, size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

} // namespace

TBitmap::TBitmap() = default;

TBitmap::~TBitmap()
{
    // The canvas goes first, so its context releases the bitmap and palette before they are
    // deleted.
    m_canvas.reset();
    FreeImage();
    if (m_palette)
        DeleteObject(m_palette);
}

void TBitmap::SelectIntoCanvas()
{
    if (!m_canvas || !m_canvas->Context())
        return;
    HDC dc = m_canvas->Context();
    // With no image, the context's original bitmap is selected, so the context always holds a
    // valid bitmap.
    SelectObject(dc, m_handle ? static_cast<HGDIOBJ>(m_handle) : m_canvas->OriginalBitmap());
    SelectPalette(dc, m_palette ? m_palette : static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), TRUE);
    if (m_palette)
        RealizePalette(dc);
}

void TBitmap::DeselectFromCanvas()
{
    if (!m_canvas || !m_canvas->Context())
        return;
    HDC dc = m_canvas->Context();
    SelectObject(dc, m_canvas->OriginalBitmap());
    SelectPalette(dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), TRUE);
}

void TBitmap::FreeImage()
{
    // The bitmap is deselected first, because GDI will not delete a bitmap still selected into a
    // context.
    if (!m_handle)
        return;
    DeselectFromCanvas();
    DeleteObject(m_handle);
    m_handle = nullptr;
    m_width = m_height = 0;
}

void TBitmap::Changed()
{
    if (OnChange)
        OnChange(this);
}

void TBitmap::SetSize(int width, int height)
{
    // Negative sizes count as 0; an unchanged size raises no change.
    width = width < 0 ? 0 : width;
    height = height < 0 ? 0 : height;
    if (width == m_width && height == m_height)
        return;
    // A zero width or height leaves no handle. The new bitmap is made before the old one is freed,
    // so a failure leaves the bitmap as it was.
    HBITMAP next = width && height ? NewScreenBitmap(width, height) : nullptr;
    if (next && m_handle) {
        // Keep what both sizes share.
        int w = std::min(width, m_width), h = std::min(height, m_height);
        const uint32_t* from = GdiBitmapBits(m_handle);
        uint32_t* to = GdiBitmapBits(next);
        // Rows are copied at the smaller width and height. Example: 100x50 to 60x80 copies 60
        // pixels in each of the first 50 rows.
        for (int y = 0; y < h; ++y)
            std::memcpy(to + static_cast<size_t>(y) * width, from + static_cast<size_t>(y) * m_width, static_cast<size_t>(w) * 4);
    }
    FreeImage();
    m_handle = next;
    m_width = width;
    m_height = height;
    SelectIntoCanvas();
    Changed();
}

void TBitmap::SetPixelsPerMeter(int x, int y)
{
    // Nonsense (negative) values mean "not known".
    m_pixelsPerMeterX = std::max(x, 0);
    m_pixelsPerMeterY = std::max(y, 0);
}

void TBitmap::SetHandle(HBITMAP bitmap)
{
    // Handing in the held handle again must not free it.
    if (bitmap == m_handle)
        return;
    FreeImage();
    m_handle = bitmap;
    m_width = GdiBitmapWidth(bitmap);
    m_height = GdiBitmapHeight(bitmap);
    SelectIntoCanvas();
    Changed();
}

HBITMAP TBitmap::ReleaseHandle()
{
    // The caller now owns the handle, and no change is raised.
    HBITMAP bitmap = m_handle;
    DeselectFromCanvas();
    m_handle = nullptr;
    m_width = m_height = 0;
    return bitmap;
}

void TBitmap::SetPalette(HPALETTE palette)
{
    // Setting the same palette again must not delete it.
    if (palette == m_palette)
        return;
    DeselectFromCanvas();
    if (m_palette)
        DeleteObject(m_palette);
    m_palette = palette;
    SelectIntoCanvas();
    Changed();
}

HPALETTE TBitmap::ReleasePalette()
{
    HPALETTE palette = m_palette;
    DeselectFromCanvas();
    m_palette = nullptr;
    // Reselecting puts the default palette into the context.
    SelectIntoCanvas();
    return palette;
}

TCanvas* TBitmap::Canvas()
{
    if (!m_canvas)
        m_canvas = std::make_unique<TBitmapCanvas>(this);
    return m_canvas.get();
}

void TBitmap::Assign(const TBitmap* source)
{
    // Assigning to itself would free the pixels before copying them.
    if (source == this)
        return;
    if (!source) {
        FreeImage();
        SetPalette(nullptr);
        Changed();
        return;
    }
    Assign(*source);
}

void TBitmap::Assign(const TBitmap& source)
{
    if (&source == this)
        return;
    HBITMAP copy = nullptr;
    if (!source.Empty()) {
        // Everything is copied before anything is freed, so a failure leaves this bitmap
        // unchanged. Exactly width*height*4 bytes are copied.
        copy = NewScreenBitmap(source.m_width, source.m_height);
        std::memcpy(GdiBitmapBits(copy), GdiBitmapBits(source.m_handle),
            static_cast<size_t>(source.m_width) * source.m_height * 4);
    }
    HPALETTE palette = source.m_palette ? CopyPalette(source.m_palette) : nullptr;
    FreeImage();
    DeselectFromCanvas();
    if (m_palette)
        DeleteObject(m_palette);
    m_handle = copy;
    m_palette = palette;
    m_width = source.m_width;
    m_height = source.m_height;
    m_pixelsPerMeterX = source.m_pixelsPerMeterX;
    m_pixelsPerMeterY = source.m_pixelsPerMeterY;
    // An empty source leaves a 0x0 size even if one side was not zero.
    if (!copy)
        m_width = m_height = 0;
    SelectIntoCanvas();
    Changed();
}

AnsiString TBitmap::SaveToBytes() const
{
    if (Empty())
        return {};
    // The total is computed in 64 bits and checked because bfSize is a DWORD. A zero row size is
    // refused as well.
    uint32_t rowBytes = GdiDibRowBytes(m_width, 24);
    uint64_t image = static_cast<uint64_t>(rowBytes) * m_height;
    uint64_t total = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + image;
    if (!rowBytes || total > UINT32_MAX)
        throw EInOutError("The picture is too large for a BMP file");
    AnsiString bytes(static_cast<size_t>(total), '\0');
    BITMAPFILEHEADER file {};
    file.bfType = 0x4D42; // "BM"
    file.bfSize = static_cast<DWORD>(total);
    file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    BITMAPINFOHEADER header {};
    header.biSize = sizeof header;
    header.biWidth = m_width;
    header.biHeight = m_height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(image);
    constexpr int kScreen = 3780; // 96 dpi
    header.biXPelsPerMeter = m_pixelsPerMeterX > 0 ? m_pixelsPerMeterX : kScreen;
    header.biYPelsPerMeter = m_pixelsPerMeterY > 0 ? m_pixelsPerMeterY : kScreen;
    std::memcpy(bytes.data(), &file, sizeof file);
    // GetDIBits writes the header back; give it a full BITMAPINFO to write into.
    BITMAPINFO info {};
    info.bmiHeader = header;
    HDC dc = CreateCompatibleDC(nullptr);
    // GetDIBits converts the pixels to 24 bits and writes the rows bottom-up, as the positive
    // height asks, straight after the headers.
    GetDIBits(dc, m_handle, 0, static_cast<UINT>(m_height), bytes.data() + file.bfOffBits, &info, DIB_RGB_COLORS);
    DeleteDC(dc);
    // The header is written after GetDIBits, so the file records these fields rather than any
    // GetDIBits wrote back.
    std::memcpy(bytes.data() + sizeof file, &header, sizeof header);
    return bytes;
}

void TBitmap::SaveToFile(const AnsiString& fileName) const
{
    if (Empty())
        return;
    WriteFileAtomically(fileName, SaveToBytes());
}

void TBitmap::LoadFromFile(const AnsiString& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        throw EInOutError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
    // The whole file is read into memory before any parsing.
    AnsiString bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw EInOutError("Cannot read file \"" + fileName + "\"");
    LoadFromBytes(bytes);
}

// Nothing in the bitmap changes until the data is fully checked and the new GDI objects exist.
// Invalid data throws with the old image intact.
void TBitmap::LoadFromBytes(const AnsiString& bytes)
{
    auto invalid = [] { return EInvalidGraphic("Bitmap image is not valid"); };
    // The data must hold at least the file header and the smallest (core) header, and start with
    // the BMP signature.
    if (bytes.size() < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPCOREHEADER) || bytes[0] != 'B' || bytes[1] != 'M')
        throw invalid();
    auto file = ReadAt<BITMAPFILEHEADER>(bytes, 0);
    DWORD headerSize = ReadAt<DWORD>(bytes, sizeof file);
    size_t infoAt = sizeof file;
    // Only the 12-byte core header, or an info header between its own size and 1024 bytes, is
    // accepted.
    if (headerSize != sizeof(BITMAPCOREHEADER) && (headerSize < sizeof(BITMAPINFOHEADER) || headerSize > 1024))
        throw invalid();
    if (bytes.size() < infoAt + headerSize)
        throw invalid();
    int width, height, bpp;
    DWORD compression = BI_RGB;
    int pelsX = 0, pelsY = 0; // the older header has no resolution
    size_t colors;
    if (headerSize == sizeof(BITMAPCOREHEADER)) {
        auto core = ReadAt<BITMAPCOREHEADER>(bytes, infoAt);
        width = core.bcWidth;
        height = core.bcHeight;
        bpp = core.bcBitCount;
        // Core colour-table entries are 3 bytes each. Example: 8 bits per pixel gives 256*3 = 768
        // bytes; above 8 bits there is no table.
        colors = bpp <= 8 ? size_t(1) << bpp : 0;
        colors *= 3;
    } else {
        auto h = ReadAt<BITMAPINFOHEADER>(bytes, infoAt);
        // INT32_MIN cannot be negated. A negative height marks rows stored top-down and is kept as
        // its magnitude.
        if (h.biHeight == INT32_MIN || h.biWidth <= 0)
            throw invalid();
        width = h.biWidth;
        height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
        bpp = h.biBitCount;
        compression = h.biCompression;
        pelsX = h.biXPelsPerMeter;
        pelsY = h.biYPelsPerMeter;
        // Example: a 4-bit image may use at most 16 colours.
        if (bpp <= 8 && h.biClrUsed > (1u << bpp))
            throw invalid();
        colors = 4 * static_cast<size_t>(GdiDibColorCount(h));
        // With the plain 40-byte header, three DWORD masks follow it; larger headers contain their
        // masks.
        if (compression == BI_BITFIELDS && headerSize == sizeof(BITMAPINFOHEADER))
            colors += 12;
    }
    if (compression != BI_RGB && compression != BI_BITFIELDS)
        throw EInvalidGraphic("Compressed bitmaps are not supported");
    uint32_t rowBytes = GdiDibRowBytes(width, bpp);
    uint64_t image = static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(height);
    // The header and colour table must fit in the data. From bfOffBits there must be at least
    // image bytes of pixels.
    if (!rowBytes || width <= 0 || height <= 0 || infoAt + headerSize + colors > bytes.size() || file.bfOffBits > bytes.size()
        || bytes.size() - file.bfOffBits < image)
        throw invalid();
    // The header and colour table are copied out so they are suitably aligned.
    std::vector<uint8_t> info(headerSize + colors + sizeof(RGBQUAD));
    std::memcpy(info.data(), bytes.data() + infoAt, headerSize + colors);
    const auto* bmi = reinterpret_cast<const BITMAPINFO*>(info.data());
    HDC screen = GetDC(nullptr);
    // CreateDIBitmap converts the file's pixels into a bitmap compatible with the screen.
    HBITMAP bitmap = CreateDIBitmap(screen, &bmi->bmiHeader, CBM_INIT, bytes.data() + file.bfOffBits, bmi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (!bitmap)
        throw invalid();
    HPALETTE palette = nullptr;
    if (bpp <= 8) {
        // Table entries are stored blue, green, red, hence the reversed byte order below.
        size_t count = headerSize == sizeof(BITMAPCOREHEADER) ? colors / 3 : colors / 4;
        size_t entry = headerSize == sizeof(BITMAPCOREHEADER) ? 3 : 4;
        std::vector<uint8_t> block(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY));
        auto* log = reinterpret_cast<LOGPALETTE*>(block.data());
        log->palVersion = 0x300;
        log->palNumEntries = static_cast<WORD>(count);
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* q = info.data() + headerSize + i * entry;
            log->palPalEntry[i] = PALETTEENTRY { q[2], q[1], q[0], 0 };
        }
        palette = CreatePalette(log);
    }
    FreeImage();
    DeselectFromCanvas();
    if (m_palette)
        DeleteObject(m_palette);
    m_handle = bitmap;
    m_palette = palette;
    m_width = width;
    m_height = height;
    // The resolution passes through SetPixelsPerMeter, so negative values read as unknown.
    SetPixelsPerMeter(pelsX, pelsY);
    SelectIntoCanvas();
    Changed();
}
