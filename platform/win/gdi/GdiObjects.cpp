// Handle table, objects, contexts, palettes and device capabilities.
#include "platform/win/gdi/GdiInternal.h"
#include "platform/win/gdi/GdiPixels.h"
#include "platform/win/gdi/GdiPlatform.h"
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace gdi {
namespace {

// The mutex guards every read and write of the handle table; the function-local static is built on
// first use, so code that runs during static initialisation can still take it.
std::mutex& TableMutex()
{
    static std::mutex m;
    return m;
}

// Maps each live object's own address to the object, so a handle is found by the address it
// carries; stock objects stay in it too.
std::unordered_map<const void*, Object*>& Table()
{
    static std::unordered_map<const void*, Object*> t;
    return t;
}

// The screen.
struct Screen {
    // True when the screen acts as a 256-colour palette device rather than true colour.
    bool palette { false };
    int width { 1920 };
    int height { 1080 };
    // The 256 system palette entries; entries 0 to 9 and 246 to 255 hold the static colours, and
    // entries 10 to 245 are free for RealizePalette.
    std::array<PALETTEENTRY, 256> system {};
    // Marks which system palette entries are taken; RealizePalette hands out only unmarked entries
    // between 10 and 245.
    std::array<bool, 256> used {};
};

Screen& TheScreen()
{
    static Screen s = [] {
        Screen screen;
        return screen;
    }();
    return s;
}

// The 20 static colours: 10 at the start, 10 at the end.
constexpr BYTE kStatic[20][3] = {
    { 0, 0, 0 }, { 128, 0, 0 }, { 0, 128, 0 }, { 128, 128, 0 }, { 0, 0, 128 },
    { 128, 0, 128 }, { 0, 128, 128 }, { 192, 192, 192 }, { 192, 220, 192 }, { 166, 202, 240 },
    { 255, 251, 240 }, { 160, 160, 164 }, { 128, 128, 128 }, { 255, 0, 0 }, { 0, 255, 0 },
    { 255, 255, 0 }, { 0, 0, 255 }, { 255, 0, 255 }, { 0, 255, 255 }, { 255, 255, 255 },
};

// Blacks out all 256 entries and clears every mark, then puts the first ten static colours at 0 to
// 9 and the last ten at 246 to 255, marking those twenty as used.
void ResetSystemPalette(Screen& s)
{
    for (int i = 0; i < 256; ++i) {
        s.system[i] = PALETTEENTRY { 0, 0, 0, 0 };
        s.used[i] = false;
    }
    for (int i = 0; i < 10; ++i) {
        s.system[i] = PALETTEENTRY { kStatic[i][0], kStatic[i][1], kStatic[i][2], 0 };
        s.system[246 + i] = PALETTEENTRY { kStatic[10 + i][0], kStatic[10 + i][1], kStatic[10 + i][2], 0 };
        s.used[i] = s.used[246 + i] = true;
    }
}

// Built during static initialisation so the system palette holds the static colours before any
// call; TheScreen builds itself on first use, so the order of statics does not matter.
struct ScreenInit {
    ScreenInit() { ResetSystemPalette(TheScreen()); }
} g_screenInit;

// At 4 bytes per pixel this permits up to 2^29 pixels; a size of exactly 2^31 bytes is still
// accepted.
constexpr int64_t kMaxBitmapBytes = int64_t(1) << 31; // 2 GiB of pixels

} // namespace

void Register(Object* object)
{
    std::lock_guard lock(TableMutex());
    Table()[object] = object;
}

void Unregister(Object* object)
{
    std::lock_guard lock(TableMutex());
    Table().erase(object);
}

// Returns the object only when its kind matches, so a pen handle passed where a palette is
// expected gives null.
Object* Lookup(const void* handle, ObjectKind kind)
{
    if (!handle)
        return nullptr;
    std::lock_guard lock(TableMutex());
    auto it = Table().find(handle);
    if (it == Table().end() || it->second->kind != kind)
        return nullptr;
    return it->second;
}

static Object* LookupAny(const void* handle)
{
    if (!handle)
        return nullptr;
    std::lock_guard lock(TableMutex());
    auto it = Table().find(handle);
    return it == Table().end() ? nullptr : it->second;
}

// Negative sizes and sizes over kMaxBitmapBytes return null; a zero width or height gives a
// registered bitmap with no pixel storage.
Bitmap* NewBitmap(int width, int height)
{
    if (width < 0 || height < 0)
        return nullptr;
    // The product is formed in 64 bits so that, for example, 65536 by 65536 (2^34 bytes) is
    // rejected instead of overflowing int.
    if (static_cast<int64_t>(width) * height * 4 > kMaxBitmapBytes)
        return nullptr;
    auto* bm = new (std::nothrow) Bitmap;
    if (!bm)
        return nullptr;
    bm->width = width;
    bm->height = height;
    size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Blocks of at least kMappedBlockMinimum bytes come from MapBlock, and the PixelRelease
    // deleter keeps the block so it can hand it back when the bitmap goes.
    if (count * 4 >= kMappedBlockMinimum) {
        TMappedBlock block;
        if (!MapBlock(count * 4, block)) {
            delete bm;
            return nullptr;
        }
        bm->pixels = std::unique_ptr<uint32_t[], PixelRelease>(reinterpret_cast<uint32_t*>(block.start), PixelRelease { block });
    } else if (count) {
        // The trailing () value-initialises the array, so a small bitmap starts all zero, which
        // reads as black.
        bm->pixels.reset(new (std::nothrow) uint32_t[count]());
        if (!bm->pixels) {
            delete bm;
            return nullptr;
        }
    }
    // Only a fully built bitmap is registered; every failure path above deletes it before it can
    // be looked up.
    Register(bm);
    return bm;
}

template<typename T>
static T* MakeStock()
{
    // Stock objects are registered like any other, so lookups find them, but the stock flag makes
    // DeleteObject leave them and GdiLiveObjectCount skip them.
    auto* o = new T;
    o->stock = true;
    Register(o);
    return o;
}

// The 1 by 1 stock bitmap is what every new memory context holds; TargetOf and GdiSelectedBitmap
// treat it as no surface at all.
Bitmap* StockBitmap()
{
    static Bitmap* bm = [] {
        auto* b = MakeStock<Bitmap>();
        b->width = b->height = 1;
        b->pixels.reset(new uint32_t[1]());
        return b;
    }();
    return bm;
}

Pen* StockPen(int index)
{
    static Pen* pens[3] = {
        [] { auto* p = MakeStock<Pen>(); p->color = RGB(255, 255, 255); return p; }(),
        [] { auto* p = MakeStock<Pen>(); p->color = 0; return p; }(),
        [] { auto* p = MakeStock<Pen>(); p->style = PS_NULL; return p; }(),
    };
    // Indexes WHITE_PEN to NULL_PEN (6 to 8) map to slots 0 to 2 after subtracting WHITE_PEN;
    // anything else gives null.
    if (index < WHITE_PEN || index > NULL_PEN)
        return nullptr;
    return pens[index - WHITE_PEN];
}

Brush* StockBrush(int index)
{
    static Brush* brushes[6] = {
        [] { auto* b = MakeStock<Brush>(); b->color = RGB(255, 255, 255); return b; }(),
        [] { auto* b = MakeStock<Brush>(); b->color = RGB(192, 192, 192); return b; }(),
        [] { auto* b = MakeStock<Brush>(); b->color = RGB(128, 128, 128); return b; }(),
        [] { auto* b = MakeStock<Brush>(); b->color = RGB(64, 64, 64); return b; }(),
        [] { auto* b = MakeStock<Brush>(); b->color = 0; return b; }(),
        [] { auto* b = MakeStock<Brush>(); b->style = BS_NULL; return b; }(),
    };
    // Brush indexes start at WHITE_BRUSH (0), so the index is used directly as the slot, 0 to 5.
    if (index < WHITE_BRUSH || index > NULL_BRUSH)
        return nullptr;
    return brushes[index];
}

Palette* DefaultPalette()
{
    static Palette* pal = [] {
        auto* p = MakeStock<Palette>();
        // The default palette holds the 20 static colours in the order of kStatic: first the low
        // ten, then the high ten.
        for (int i = 0; i < 20; ++i)
            p->entries.push_back(PALETTEENTRY { kStatic[i][0], kStatic[i][1], kStatic[i][2], 0 });
        return p;
    }();
    return pal;
}

const std::array<PALETTEENTRY, 256>& SystemPalette() { return TheScreen().system; }
bool ScreenIsPalette() { return TheScreen().palette; }
int ScreenWidth() { return TheScreen().width; }
int ScreenHeight() { return TheScreen().height; }

// Builds the colour table for a DIB of the given entry count read from this context, choosing in
// turn: monochrome, the context's own palette, the 16-colour layout, then the system palette.
std::vector<RGBQUAD> ContextColorTable(DC* dc, int entries)
{
    // Every entry starts black, so entries that no source below fills stay black.
    std::vector<RGBQUAD> table(static_cast<size_t>(entries), RGBQUAD { 0, 0, 0, 0 });
    auto put = [&](int i, const PALETTEENTRY& e) { table[i] = RGBQUAD { e.peBlue, e.peGreen, e.peRed, 0 }; };
    if (entries == 2) {
        // Monochrome DIBs are black and white whatever the palette.
        table[1] = RGBQUAD { 255, 255, 255, 0 };
        return table;
    }
    // A selected palette other than the default one fills as many entries as it has; the rest stay
    // black.
    if (dc && dc->palette && dc->palette != DefaultPalette()) {
        const auto& e = dc->palette->entries;
        for (int i = 0; i < entries && i < static_cast<int>(e.size()); ++i)
            put(i, e[i]);
        return table;
    }
    // Reached for 16 entries whenever the context has no palette or only the default one, whatever
    // the screen mode.
    if (entries == 16) {
        // The 16 colours of the default palette's ends, in the usual 4-bit order.
        static constexpr int order[16] = { 0, 1, 2, 3, 4, 5, 6, 12, 7, 13, 14, 15, 16, 17, 18, 19 };
        for (int i = 0; i < 16; ++i)
            put(i, DefaultPalette()->entries[order[i]]);
        return table;
    }
    const auto& sys = SystemPalette();
    for (int i = 0; i < entries && i < 256; ++i)
        put(i, sys[i]);
    // On a true-colour screen a 256-entry table fills 10 to 225 with the cube (216 entries, steps
    // of 51), then 226 to 245 with 20 greys.
    if (!ScreenIsPalette() && entries == 256) {
        // A true-colour screen has no palette of its own to offer: the free
        // entries between the static colours get a 6x6x6 colour cube and greys.
        int i = 10;
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    table[i++] = RGBQUAD { BYTE(b * 51), BYTE(g * 51), BYTE(r * 51), 0 };
        for (int k = 1; i < 246; ++i, ++k) {
            // k runs 1 to 20, so the greys go from 1*255/21 = 12 up to 20*255/21 = 242, leaving
            // black and white to the static entries.
            BYTE v = BYTE(k * 255 / 21);
            table[i] = RGBQUAD { v, v, v, 0 };
        }
    }
    return table;
}

// Keeps only the RGB bits of each entry; an empty table gets one black entry, so the lookup always
// returns index 0 or higher.
NearestColor::NearestColor(const std::vector<RGBQUAD>& table)
    : m_cache(4096), m_used(4096, 0)
{
    for (const auto& q : table)
        m_table.push_back(PixelFromQuad(q) & 0xFFFFFF);
    if (m_table.empty())
        m_table.push_back(0);
}

// Finds the index of the table colour closest to the pixel in squared RGB distance, checking first
// the last answer, then a 4096-slot cache with up to eight linear probes.
uint8_t NearestColor::operator()(uint32_t pixel)
{
    pixel &= 0xFFFFFF;
    if (m_haveLast && pixel == m_lastPixel)
        return m_lastIndex;
    // Multiplying by 2654435761 and keeping the top 12 bits of the 32-bit product spreads
    // neighbouring colours over slots 0 to 4095.
    uint32_t slot = (pixel * 2654435761u) >> 20;
    for (uint32_t probe = 0; probe < 8; ++probe) {
        uint32_t s = (slot + probe) & 4095;
        // An empty slot ends the probe, since insertion fills the first empty slot of the same
        // sequence.
        if (!m_used[s])
            break;
        if (m_cache[s].first == pixel) {
            m_lastPixel = pixel;
            m_lastIndex = m_cache[s].second;
            m_haveLast = true;
            return m_lastIndex;
        }
    }
    int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    int best = 0;
    int bestDistance = 1 << 30;
    // Only the first 256 entries can be chosen, since the result is a byte; the strict less-than
    // keeps the lowest index on ties, and an exact match ends the search.
    for (size_t i = 0; i < m_table.size() && i < 256; ++i) {
        uint32_t t = m_table[i];
        int dr = r - int((t >> 16) & 0xFF), dg = g - int((t >> 8) & 0xFF), db = b - int(t & 0xFF);
        int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
            if (d == 0)
                break;
        }
    }
    // The answer is cached in the first empty slot of the eight; when all eight are taken it is
    // not cached, and nothing is ever evicted.
    for (uint32_t probe = 0; probe < 8; ++probe) {
        uint32_t s = (slot + probe) & 4095;
        if (!m_used[s]) {
            m_used[s] = 1;
            m_cache[s] = { pixel, static_cast<uint8_t>(best) };
            break;
        }
    }
    m_lastPixel = pixel;
    m_lastIndex = static_cast<uint8_t>(best);
    m_haveLast = true;
    return m_lastIndex;
}

// Picks the surface drawing on this context reaches: a memory context's own bitmap or a
// recording's page, with the clip being the surface bounds narrowed by the context's clip
// rectangle.
Target TargetOf(DC* dc)
{
    Target t;
    RECT bounds {};
    // A memory context holding only the stock bitmap gives an empty target, just as the screen
    // does.
    if (dc->dcKind == DCKind::Memory && dc->bitmap && dc->bitmap != StockBitmap()) {
        t.bitmap = dc->bitmap;
        bounds = RECT { 0, 0, dc->bitmap->width, dc->bitmap->height };
    } else if (dc->dcKind == DCKind::Recording && dc->recording) {
        t.recording = dc->recording;
        bounds = RECT { 0, 0, dc->recording->Width(), dc->recording->Height() };
    } else {
        return t; // the screen has no surface of its own here; drawing on it shows nothing
    }
    t.clip = bounds;
    if (dc->clipped)
        IntersectRect(&t.clip, &bounds, &dc->clip);
    return t;
}

// Moves a selection from one object to another, keeping each object's count of the slots that hold
// it; DeleteObject refuses an object whose count is above zero.
static void Select(Object*& slot, Object* next)
{
    if (slot)
        --slot->selections;
    slot = next;
    if (slot)
        ++slot->selections;
}

// Goes through an Object* copy because a T*& cannot bind to Object*&; the result is cast back to
// T.
template<typename T>
static void SelectInto(T*& slot, T* next)
{
    Object* o = slot;
    Select(o, next);
    slot = static_cast<T*>(o);
}

// Every new context starts with the black pen, white brush and default palette, and a memory
// context also holds the stock bitmap, each counted as a selection.
static DC* NewDC(DCKind kind)
{
    auto* dc = new (std::nothrow) DC;
    if (!dc)
        return nullptr;
    dc->dcKind = kind;
    SelectInto(dc->pen, StockPen(BLACK_PEN));
    SelectInto(dc->brush, StockBrush(WHITE_BRUSH));
    SelectInto(dc->palette, DefaultPalette());
    if (kind == DCKind::Memory)
        SelectInto(dc->bitmap, StockBitmap());
    Register(dc);
    return dc;
}

static void FreeDC(DC* dc)
{
    // Unregistered first, then every slot is emptied so the objects it held lose one selection and
    // can be deleted afterwards.
    Unregister(dc);
    SelectInto(dc->pen, static_cast<Pen*>(nullptr));
    SelectInto(dc->brush, static_cast<Brush*>(nullptr));
    SelectInto(dc->palette, static_cast<Palette*>(nullptr));
    SelectInto(dc->bitmap, static_cast<Bitmap*>(nullptr));
    delete dc;
}

} // namespace gdi

using namespace gdi;

// Each call makes a new screen context, which only ReleaseDC frees; DeleteDC refuses it.
HDC GetDC(HWND hwnd)
{
    // Windows of the toolkit paint through their own backing stores; a
    // context for any window is the screen's.
    return HandleOf<HDC>(NewDC(DCKind::Screen));
}

int ReleaseDC(HWND, HDC hdc)
{
    DC* dc = AsDC(hdc);
    if (!dc || dc->dcKind != DCKind::Screen)
        return 0;
    FreeDC(dc);
    return 1;
}

HDC CreateCompatibleDC(HDC hdc)
{
    // A null reference context is allowed; a handle that is not a context fails.
    if (hdc && !AsDC(hdc))
        return nullptr;
    return HandleOf<HDC>(NewDC(DCKind::Memory));
}

// The context does not own the recording; the caller keeps it alive for as long as the context is
// used.
HDC GdiCreateRecordingDC(GdiRecording* recording)
{
    if (!recording)
        return nullptr;
    DC* dc = NewDC(DCKind::Recording);
    if (dc)
        dc->recording = recording;
    return HandleOf<HDC>(dc);
}

GdiRecording* GdiRecordingOf(HDC hdc)
{
    DC* dc = AsDC(hdc);
    return dc ? dc->recording : nullptr;
}

BOOL DeleteDC(HDC hdc)
{
    DC* dc = AsDC(hdc);
    // Screen contexts are freed through ReleaseDC, so DeleteDC turns them down.
    if (!dc || dc->dcKind == DCKind::Screen)
        return FALSE;
    FreeDC(dc);
    return TRUE;
}

int GetDeviceCaps(HDC hdc, int index)
{
    DC* dc = AsDC(hdc);
    if (!dc)
        return 0;
    // A recording context never reports a palette, even when the screen is a palette device.
    bool palette = dc->dcKind != DCKind::Recording && ScreenIsPalette();
    int width = ScreenWidth(), height = ScreenHeight(), dpiX = 96, dpiY = 96;
    if (dc->dcKind == DCKind::Recording) {
        width = dc->recording->Width();
        height = dc->recording->Height();
        dpiX = dc->recording->DpiX();
        dpiY = dc->recording->DpiY();
    }
    switch (index) {
    case DRIVERVERSION:
        return 0x4000;
    case TECHNOLOGY:
        return dc->dcKind == DCKind::Recording ? DT_RASPRINTER : DT_RASDISPLAY;
    case HORZSIZE:
        // Size in millimetres from pixels and dots per inch (25.4 mm per inch): 1920 pixels at 96
        // dpi give 1920*254/960 = 508.
        return static_cast<int>(width * 254LL / (dpiX * 10LL));
    case VERTSIZE:
        return static_cast<int>(height * 254LL / (dpiY * 10LL));
    case HORZRES:
    case PHYSICALWIDTH:
        return width;
    case VERTRES:
    case PHYSICALHEIGHT:
        return height;
    case PHYSICALOFFSETX:
    case PHYSICALOFFSETY:
        return 0;
    case BITSPIXEL:
        // 8 bits on a palette screen, else 24 for a recording and 32 for the screen or a memory
        // context.
        return palette ? 8 : (dc->dcKind == DCKind::Recording ? 24 : 32);
    case PLANES:
        return 1;
    case NUMCOLORS:
        // NUMCOLORS gives -1 for a device with more than 256 colours, and the 20 static colours on
        // a palette screen.
        return palette ? 20 : -1;
    case RASTERCAPS: {
        int caps = RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
        if (dc->dcKind != DCKind::Recording)
            caps |= RC_FLOODFILL;
        if (palette)
            caps |= RC_PALETTE;
        return caps;
    }
    case LOGPIXELSX:
        return dpiX;
    case LOGPIXELSY:
        return dpiY;
    case SIZEPALETTE:
        return palette ? 256 : 0;
    case NUMRESERVED:
        return palette ? 20 : 0;
    case COLORRES:
        return palette ? 18 : 24;
    default:
        return 0;
    }
}

DWORD GetObjectType(HGDIOBJ object)
{
    Object* o = LookupAny(object);
    if (!o)
        return 0;
    switch (o->kind) {
    case ObjectKind::Bitmap: return OBJ_BITMAP;
    case ObjectKind::Palette: return OBJ_PAL;
    case ObjectKind::Pen: return OBJ_PEN;
    case ObjectKind::Brush: return OBJ_BRUSH;
    // Screen and recording contexts both report OBJ_DC; only memory contexts report OBJ_MEMDC.
    case ObjectKind::DC: return static_cast<DC*>(o)->dcKind == DCKind::Memory ? OBJ_MEMDC : OBJ_DC;
    }
    return 0;
}

// Returns the handle that was selected before, or null when the context or object is unknown or
// the selection is refused.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object)
{
    DC* dc = AsDC(hdc);
    Object* o = LookupAny(object);
    if (!dc || !o)
        return nullptr;
    switch (o->kind) {
    case ObjectKind::Bitmap: {
        // A bitmap goes into one memory context at a time.
        auto* bm = static_cast<Bitmap*>(o);
        if (dc->dcKind != DCKind::Memory)
            return nullptr;
        // Selecting the bitmap a context already holds succeeds and returns that same bitmap.
        if (bm == dc->bitmap)
            return HandleOf<HGDIOBJ>(bm);
        // A bitmap held by another memory context is refused; the stock bitmap is exempt, since
        // every new memory context holds it.
        if (bm->selections > 0 && bm != StockBitmap())
            return nullptr;
        Bitmap* old = dc->bitmap;
        SelectInto(dc->bitmap, bm);
        return HandleOf<HGDIOBJ>(old);
    }
    case ObjectKind::Pen: {
        Pen* old = dc->pen;
        SelectInto(dc->pen, static_cast<Pen*>(o));
        return HandleOf<HGDIOBJ>(old);
    }
    case ObjectKind::Brush: {
        Brush* old = dc->brush;
        SelectInto(dc->brush, static_cast<Brush*>(o));
        return HandleOf<HGDIOBJ>(old);
    }
    default:
        return nullptr; // palettes go through SelectPalette
    }
}

// Contexts must go through DeleteDC or ReleaseDC; stock objects report success but stay alive.
BOOL DeleteObject(HGDIOBJ object)
{
    Object* o = LookupAny(object);
    if (!o || o->kind == ObjectKind::DC)
        return FALSE;
    if (o->stock)
        return TRUE;
    if (o->selections > 0)
        return FALSE; // still selected into a context
    Unregister(o);
    delete o;
    return TRUE;
}

// Stock bitmaps are not offered here; other indexes give null.
HGDIOBJ GetStockObject(int index)
{
    if (index >= WHITE_BRUSH && index <= NULL_BRUSH)
        return HandleOf<HGDIOBJ>(StockBrush(index));
    if (index >= WHITE_PEN && index <= NULL_PEN)
        return HandleOf<HGDIOBJ>(StockPen(index));
    if (index == DEFAULT_PALETTE)
        return HandleOf<HGDIOBJ>(DefaultPalette());
    return nullptr;
}

// A pen or brush of a kind that was never selected gives null, and so does the bitmap slot of a
// context that is not a memory context.
HGDIOBJ GetCurrentObject(HDC hdc, UINT type)
{
    DC* dc = AsDC(hdc);
    if (!dc)
        return nullptr;
    switch (type) {
    case OBJ_PEN: return HandleOf<HGDIOBJ>(dc->pen);
    case OBJ_BRUSH: return HandleOf<HGDIOBJ>(dc->brush);
    case OBJ_PAL: return HandleOf<HGDIOBJ>(dc->palette);
    case OBJ_BITMAP: return HandleOf<HGDIOBJ>(dc->bitmap);
    default: return nullptr;
    }
}

int GetObject(HGDIOBJ object, int size, void* buffer)
{
    Object* o = LookupAny(object);
    if (!o)
        return 0;
    if (o->kind == ObjectKind::Bitmap) {
        // A null buffer asks for the size only.
        if (!buffer)
            return sizeof(::BITMAP);
        if (size < static_cast<int>(sizeof(::BITMAP)))
            return 0;
        auto* bm = static_cast<Bitmap*>(o);
        ::BITMAP info {};
        info.bmWidth = bm->width;
        info.bmHeight = bm->height;
        // Rows are packed with no padding: 4 bytes per pixel.
        info.bmWidthBytes = bm->width * 4;
        info.bmPlanes = 1;
        info.bmBitsPixel = 32;
        std::memcpy(buffer, &info, sizeof info);
        return sizeof info;
    }
    if (o->kind == ObjectKind::Palette) {
        // The palette case writes its entry count as one WORD; with no buffer, or one smaller than
        // 2 bytes, it only returns the size.
        if (!buffer || size < 2)
            return 2;
        WORD n = static_cast<WORD>(static_cast<Palette*>(o)->entries.size());
        std::memcpy(buffer, &n, 2);
        return 2;
    }
    return 0;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height)
{
    if (!AsDC(hdc))
        return nullptr;
    return HandleOf<HBITMAP>(NewBitmap(width, height));
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
{
    // Only the device's own format: 32 bits, rows of 0xAARRGGBB.
    if (planes != 1 || bitsPerPixel != 32)
        return nullptr;
    Bitmap* bm = NewBitmap(width, height);
    // The source is read as width*height*4 bytes in the device format; a zero-sized bitmap has no
    // pixels, so nothing is copied.
    if (bm && bits && bm->pixels)
        std::memcpy(bm->pixels.get(), bits, static_cast<size_t>(width) * height * 4);
    return HandleOf<HBITMAP>(bm);
}

HPALETTE CreatePalette(const LOGPALETTE* palette)
{
    // Only 1 to 256 entries are accepted; the entries are copied, so the caller's LOGPALETTE may
    // go right after.
    if (!palette || palette->palNumEntries == 0 || palette->palNumEntries > 256)
        return nullptr;
    auto* p = new (std::nothrow) Palette;
    if (!p)
        return nullptr;
    p->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    Register(p);
    return HandleOf<HPALETTE>(p);
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries)
{
    Palette* p = AsPalette(palette);
    if (!p)
        return 0;
    UINT size = static_cast<UINT>(p->entries.size());
    // A null buffer asks for the entry count.
    if (!entries)
        return size;
    if (start >= size)
        return 0;
    // The count is cut at the end of the palette: start 10, count 20 on a 16-entry palette copies
    // 6.
    UINT n = std::min(count, size - start);
    std::copy_n(p->entries.begin() + start, n, entries);
    return n;
}

UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries)
{
    Palette* p = AsPalette(palette);
    // The default palette is stock and cannot be changed.
    if (!p || p->stock || !entries)
        return 0;
    UINT size = static_cast<UINT>(p->entries.size());
    if (start >= size)
        return 0;
    UINT n = std::min(count, size - start);
    std::copy_n(entries, n, p->entries.begin() + start);
    return n;
}

HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL forceBackground)
{
    DC* dc = AsDC(hdc);
    Palette* p = AsPalette(palette);
    if (!dc || !p)
        return nullptr;
    Palette* old = dc->palette;
    SelectInto(dc->palette, p);
    // The flag is read by RealizePalette to choose between a foreground and a background
    // realisation.
    dc->paletteBackground = forceBackground != FALSE;
    return HandleOf<HPALETTE>(old);
}

// Places the context's logical palette in the system palette and returns the number of entries
// newly placed; colours already present in a used entry, static ones included, are not counted.
UINT RealizePalette(HDC hdc)
{
    DC* dc = AsDC(hdc);
    if (!dc || !dc->palette)
        return GDI_ERROR;
    Screen& s = TheScreen();
    // Returns 0 on a true-colour screen, for recording contexts and for the default palette.
    if (!s.palette || dc->dcKind == DCKind::Recording || dc->palette == DefaultPalette())
        return 0;
    // A foreground realisation starts the free entries afresh; a background
    // one only takes entries nobody has claimed yet.
    if (!dc->paletteBackground) {
        // Clears only the marks for 10 to 245, so the static colours stay.
        for (int i = 10; i < 246; ++i)
            s.used[i] = false;
    }
    UINT mapped = 0;
    // Each colour takes the first free entry; when none is left the colour is dropped and not
    // counted.
    for (const auto& e : dc->palette->entries) {
        bool present = false;
        for (int i = 0; i < 256 && !present; ++i)
            present = s.used[i] && s.system[i].peRed == e.peRed && s.system[i].peGreen == e.peGreen && s.system[i].peBlue == e.peBlue;
        if (present)
            continue;
        for (int i = 10; i < 246; ++i) {
            if (!s.used[i]) {
                s.system[i] = PALETTEENTRY { e.peRed, e.peGreen, e.peBlue, 0 };
                s.used[i] = true;
                ++mapped;
                break;
            }
        }
    }
    return mapped;
}

// Only a palette screen has a system palette to give; a null buffer returns its size of 256.
UINT GetSystemPaletteEntries(HDC hdc, UINT start, UINT count, PALETTEENTRY* entries)
{
    DC* dc = AsDC(hdc);
    if (!dc || !ScreenIsPalette() || dc->dcKind == DCKind::Recording)
        return 0;
    if (!entries)
        return 256;
    if (start >= 256)
        return 0;
    UINT n = std::min<UINT>(count, 256 - start);
    std::copy_n(TheScreen().system.begin() + start, n, entries);
    return n;
}

UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color)
{
    Palette* p = AsPalette(palette);
    if (!p)
        return CLR_INVALID;
    std::vector<RGBQUAD> table;
    for (const auto& e : p->entries)
        table.push_back(RGBQUAD { e.peBlue, e.peGreen, e.peRed, 0 });
    // A new matcher is built for each call, so no cache carries over between palettes.
    NearestColor nearest(table);
    return nearest(PixelFromColorRef(color));
}

uint32_t* GdiBitmapBits(HBITMAP bitmap)
{
    Bitmap* bm = AsBitmap(bitmap);
    return bm ? bm->pixels.get() : nullptr;
}

int GdiBitmapWidth(HBITMAP bitmap)
{
    Bitmap* bm = AsBitmap(bitmap);
    return bm ? bm->width : 0;
}

int GdiBitmapHeight(HBITMAP bitmap)
{
    Bitmap* bm = AsBitmap(bitmap);
    return bm ? bm->height : 0;
}

// Matches the row size GetObject reports: width times 4 bytes, with no padding.
int GdiBitmapStride(HBITMAP bitmap)
{
    Bitmap* bm = AsBitmap(bitmap);
    return bm ? bm->width * 4 : 0;
}

// Null when the context holds only the stock bitmap, since that is no surface of its own.
HBITMAP GdiSelectedBitmap(HDC hdc)
{
    DC* dc = AsDC(hdc);
    if (!dc || dc->dcKind != DCKind::Memory || dc->bitmap == StockBitmap())
        return nullptr;
    return HandleOf<HBITMAP>(dc->bitmap);
}

// Switching the mode always resets the system palette to the static colours.
void GdiSetScreenPaletteDevice(bool palette)
{
    TheScreen().palette = palette;
    ResetSystemPalette(TheScreen());
}

bool GdiScreenIsPaletteDevice() { return ScreenIsPalette(); }
void GdiResetSystemPalette() { ResetSystemPalette(TheScreen()); }

// Sizes are clamped to at least 1 so that GetDeviceCaps and the screen bounds never see zero.
void GdiSetScreenSize(int width, int height)
{
    TheScreen().width = std::max(1, width);
    TheScreen().height = std::max(1, height);
}

// Counts contexts as well as objects, skipping only stock objects.
int GdiLiveObjectCount()
{
    std::lock_guard lock(TableMutex());
    int n = 0;
    for (const auto& [handle, object] : Table())
        n += object->stock ? 0 : 1;
    return n;
}

bool GdiIsObject(HGDIOBJ object)
{
    Object* o = LookupAny(object);
    return o && o->kind != ObjectKind::DC;
}

// True for every kind of context, including the screen's.
bool GdiIsDC(HDC hdc) { return AsDC(hdc) != nullptr; }
