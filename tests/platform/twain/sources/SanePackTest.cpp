// Raw SANE frames to a packed DIB: channel order, bottom-up rows, padding,
// 16-bit samples, line art, three separate colour frames, wasted bytes at the
// end of each line.
#include "platform/twain/sources/sane/TSaneScan.h"
#include "twain/TDibLayout.h"
#include <gtest/gtest.h>

namespace {

// Holds the packed block's bytes and the layout TDibLayout::Check read from them; bytes stays
// empty when Pack refused the parameters, so each test checks that before reading the layout.
struct Packed {
    std::vector<uint8_t> bytes;
    TDibLayout layout;
};

// Fills SANE_Parameters from the arguments, hands TSaneScan::Pack one data pointer per frame
// (three for separate colour frames), then copies the returned global block and frees it. A null
// block gives an empty result; any other block must pass TDibLayout::Check, whose message is shown
// on failure.
Packed Pack(SANE_Frame format, int depth, int width, int lines, int bytesPerLine,
            const std::vector<std::vector<uint8_t>>& frames, bool threePass = false)
{
    // Value-initialised so that every field the helper does not set is zero.
    SANE_Parameters p {};
    p.format = format;
    p.depth = depth;
    p.pixels_per_line = width;
    p.lines = lines;
    p.bytes_per_line = bytesPerLine;
    std::vector<const uint8_t*> pointers;
    for (const auto& f : frames)
        pointers.push_back(f.data());
    HGLOBAL block = TSaneScan::Pack(p, lines, pointers, threePass);
    Packed result;
    if (!block)
        return result;
    auto* data = static_cast<const uint8_t*>(GlobalLock(block));
    result.bytes.assign(data, data + GlobalSize(block));
    GlobalUnlock(block);
    GlobalFree(block);
    AnsiString why;
    EXPECT_TRUE(TDibLayout::Check(result.bytes.data(), result.bytes.size(), result.layout, why)) << why;
    return result;
}

// The bytes of the pixel at (x, y), y counted from the top.
const uint8_t* At(const Packed& p, int x, int y)
{
    // DIB rows are stored bottom-up, so image row y is stored row height-1-y; in a 2-row image y=0
    // starts rowBytes into the pixels. The column offset x*bitCount/8 is a whole byte only for 8-
    // and 24-bit pixels, so the line art case reads its bytes directly.
    int rows = p.layout.height;
    size_t row = size_t(rows - 1 - y) * p.layout.rowBytes;
    return &p.bytes[p.layout.pixelOffset + row + size_t(x) * p.layout.bitCount / 8];
}

// Each 7-byte input line holds two RGB pixels and one wasted byte; the 6 pixel bytes of an output
// row are padded to 8, the next multiple of four.
TEST(SanePack, RgbBecomesBottomUpBgrWithPaddedRows)
{
    // 2 by 2, one byte wasted at the end of each line.
    std::vector<uint8_t> raw = { 1, 2, 3, 4, 5, 6, 0xEE, 7, 8, 9, 10, 11, 12, 0xEE };
    Packed p = Pack(SANE_FRAME_RGB, 8, 2, 2, 7, { raw });
    ASSERT_FALSE(p.bytes.empty());
    EXPECT_EQ(p.layout.bitCount, 24);
    EXPECT_EQ(p.layout.rowBytes, 8u);
    // The top-left pixel was input bytes 1, 2, 3 in R, G, B order and must come out as B, G, R.
    const uint8_t* first = At(p, 0, 0);
    EXPECT_EQ(first[0], 3);
    EXPECT_EQ(first[1], 2);
    EXPECT_EQ(first[2], 1);
    // The bottom-right pixel is input bytes 10, 11, 12, after the first line's wasted byte has
    // been skipped.
    const uint8_t* last = At(p, 1, 1);
    EXPECT_EQ(last[0], 12);
    EXPECT_EQ(last[2], 10);
    // The first stored row is the bottom image line; its bytes 6 and 7 are padding.
    EXPECT_EQ(p.bytes[p.layout.pixelOffset + 6], 0) << "padding is zero";
}

// Widths 5, 6, 11 and 21 give 15, 18, 33 and 63 pixel bytes, so output rows need 1, 2, 3 and 1 pad
// bytes: each padding amount is covered.
TEST(SanePack, EveryPixelOfAWideRgbRow)
{
    for (int width : { 5, 6, 11, 21 }) {
        SCOPED_TRACE(width);
        int stride = width * 3 + 2;
        std::vector<uint8_t> raw(size_t(stride) * 2);
        for (size_t i = 0; i < raw.size(); ++i)
            raw[i] = uint8_t(i * 7 + 1);
        Packed p = Pack(SANE_FRAME_RGB, 8, width, 2, stride, { raw });
        ASSERT_FALSE(p.bytes.empty());
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint8_t* in = &raw[size_t(y) * stride + size_t(x) * 3];
                const uint8_t* out = At(p, x, y);
                EXPECT_EQ(out[0], in[2]) << x << "," << y;
                EXPECT_EQ(out[1], in[1]) << x << "," << y;
                EXPECT_EQ(out[2], in[0]) << x << "," << y;
            }
        }
    }
}

TEST(SanePack, GreyDepthsAndLineArt)
{
    // 16 bits: the high byte of each native-endian sample.
    uint16_t words[] = { 0x1234, 0xABCD };
    // Copies the samples in the machine's own byte order, as native-endian 16-bit frames arrive.
    std::vector<uint8_t> raw16(reinterpret_cast<uint8_t*>(words), reinterpret_cast<uint8_t*>(words) + 4);
    Packed grey16 = Pack(SANE_FRAME_GRAY, 16, 2, 1, 4, { raw16 });
    ASSERT_FALSE(grey16.bytes.empty());
    EXPECT_EQ(grey16.layout.bitCount, 8);
    EXPECT_EQ(grey16.layout.colorCount, 256u);
    // Only the high byte survives: 0x1234 becomes 0x12.
    EXPECT_EQ(*At(grey16, 0, 0), 0x12);
    EXPECT_EQ(*At(grey16, 1, 0), 0xAB);
    // Four-byte palette entries follow a 40-byte header, so entry 0x80 starts at 40 + 512; a
    // linear grey ramp holds 0x80 there.
    EXPECT_EQ(grey16.bytes[40 + 4 * 0x80], 0x80) << "grey palette";

    // Ten 1-bit pixels fill two bytes; the first byte is copied unchanged, and the palette keeps a
    // set bit black.
    Packed art = Pack(SANE_FRAME_GRAY, 1, 10, 1, 2, { { 0xA5, 0xC0 } });
    ASSERT_FALSE(art.bytes.empty());
    EXPECT_EQ(art.layout.bitCount, 1);
    EXPECT_EQ(art.bytes[art.layout.pixelOffset], 0xA5);
    EXPECT_EQ(art.bytes[40], 0xFF) << "index 0 is white";
    EXPECT_EQ(art.bytes[44], 0x00) << "index 1 (a set bit) is black";
}

TEST(SanePack, ThreeColourFrames)
{
    // Red, green and blue frames of one byte each; the pixel comes out B, G, R.
    Packed p = Pack(SANE_FRAME_RED, 8, 1, 1, 1, { { 0x10 }, { 0x20 }, { 0x30 } }, true);
    ASSERT_FALSE(p.bytes.empty());
    const uint8_t* px = At(p, 0, 0);
    EXPECT_EQ(px[0], 0x30);
    EXPECT_EQ(px[1], 0x20);
    EXPECT_EQ(px[2], 0x10);
}

// Four RGB pixels need 12 bytes, so 11 is too short; depth 1 is refused for colour; a zero width
// gives no image.
TEST(SanePack, RefusesParametersThatDoNotAddUp)
{
    std::vector<uint8_t> raw(64, 0);
    EXPECT_TRUE(Pack(SANE_FRAME_RGB, 8, 4, 2, 11, { raw }).bytes.empty()) << "line shorter than its pixels";
    EXPECT_TRUE(Pack(SANE_FRAME_RGB, 1, 4, 2, 12, { raw }).bytes.empty()) << "1-bit colour";
    EXPECT_TRUE(Pack(SANE_FRAME_GRAY, 8, 0, 2, 4, { raw }).bytes.empty());
}

}
