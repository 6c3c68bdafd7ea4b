/*
 * Writes one recorded page as a PDF 1.4 file. WritePdf first stores each distinct image as a
 * compressed image object. It then turns the recording's operations into a single content stream
 * and writes one page object per copy, each pointing at that stream and at every image. Writer
 * numbers the objects and records where each one begins, then ends the file with the
 * cross-reference table and trailer. Its Stream compresses data piece by piece and runs the pump
 * between pieces.
 */
#include "platform/vcl/printers/PdfDocument.h"
#include <cstdio>
#include <map>
#include <memory>
#include <vector>
#include <zlib.h>

namespace {

// The file being written, with the byte offset of every object for the
// cross-reference table.
class Writer {
public:
    // The file is opened at once, so an unwritable path raises EPrinter before any object is
    // reserved.
    Writer(const AnsiString& fileName, const std::function<void()>& pump)
        : m_file(std::fopen(fileName.c_str(), "wb"), &std::fclose), m_fileName(fileName), m_pump(pump)
    {
        if (!m_file)
            Fail();
        Raw("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
    }

    // Reserves an object number (objects may refer forward).
    int Reserve()
    {
        // Object numbers start at 1: object n's offset lives in m_offsets[n - 1] and stays 0 until
        // Begin writes that object.
        m_offsets.push_back(0);
        return static_cast<int>(m_offsets.size());
    }
    void Begin(int object)
    {
        // The offset is the count of bytes written so far, which is where the object's header
        // starts.
        m_offsets[object - 1] = m_written;
        Raw(std::to_string(object) + " 0 obj\n");
    }
    void End() { Raw("endobj\n"); }
    void Raw(const std::string& text) { Bytes(text.data(), text.size()); }
    void Bytes(const void* data, size_t size)
    {
        // An empty write is skipped and a short write raises EPrinter; m_written counts every
        // byte, so offsets are known without asking the file.
        if (size && std::fwrite(data, 1, size, m_file.get()) != size)
            Fail();
        m_written += size;
    }

    // A stream object compressed with zlib; produce(feed) hands over the data
    // in pieces, the pump runs between them.
    template<typename Produce>
    void Stream(int object, const std::string& dictionary, Produce produce)
    {
        // The compressed size is known only at the end, so /Length refers to a separate object
        // reserved here and written right after the stream; the first image, object 4, gets its
        // length as object 5.
        int length = Reserve();
        Begin(object);
        Raw("<< " + dictionary + " /Filter /FlateDecode /Length " + std::to_string(length) + " 0 R >>\nstream\n");
        // start marks the first compressed byte, so the size excludes the dictionary and the
        // stream keyword.
        size_t start = m_written;
        z_stream z {};
        if (deflateInit(&z, Z_BEST_SPEED) != Z_OK)
            throw EPrinter("Cannot write the print file \"" + m_fileName + "\" (out of memory)");
        // deflateEnd runs on every way out, including an EPrinter thrown by Bytes in the middle of
        // the stream.
        std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, &deflateEnd);
        unsigned char out[64 * 1024];
        auto feed = [&](const void* data, size_t size, bool last) {
            z.next_in = static_cast<Bytef*>(const_cast<void*>(data));
            z.avail_in = static_cast<uInt>(size);
            int result;
            // Each round empties the 64 KiB buffer into the file, and a full buffer means deflate
            // may hold more, so the round repeats; on the last piece it repeats until deflate
            // reports the stream's end.
            do {
                z.next_out = out;
                z.avail_out = sizeof out;
                result = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
                Bytes(out, sizeof out - z.avail_out);
            } while (z.avail_out == 0 || (last && result != Z_STREAM_END));
            // For an image this runs once per row.
            if (m_pump)
                m_pump();
        };
        produce(feed);
        // An empty last piece makes deflate hand over everything it still holds.
        feed(nullptr, 0, true);
        size_t size = m_written - start;
        Raw("\nendstream\n");
        End();
        Begin(length);
        Raw(std::to_string(size) + "\n");
        End();
    }

    void Finish(int root, int info)
    {
        // startxref must name the offset of the xref keyword itself.
        size_t xref = m_written;
        // Object 0 heads the free list, so the table and /Size count one more than the objects
        // reserved.
        Raw("xref\n0 " + std::to_string(m_offsets.size() + 1) + "\n0000000000 65535 f \n");
        char line[32];
        for (size_t offset : m_offsets) {
            // Each entry is exactly 20 bytes: a ten-digit offset, generation 00000, n and a
            // two-character line end.
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
            Raw(line);
        }
        Raw("trailer\n<< /Size " + std::to_string(m_offsets.size() + 1) + " /Root " + std::to_string(root) + " 0 R /Info "
            + std::to_string(info) + " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
        // Flushing and closing here lets a full disk or a failed close raise EPrinter; release
        // keeps the unique_ptr from closing the file a second time.
        if (std::fflush(m_file.get()) != 0)
            Fail();
        FILE* f = m_file.release();
        if (std::fclose(f) != 0)
            Fail();
    }

private:
    [[noreturn]] void Fail() { throw EPrinter("Cannot write the print file \"" + m_fileName + "\""); }

    std::unique_ptr<FILE, int (*)(FILE*)> m_file;
    AnsiString m_fileName;
    std::function<void()> m_pump;
    std::vector<size_t> m_offsets;
    size_t m_written { 0 };
};

// A number for the content stream: enough decimals for a hundredth of a pixel.
std::string Num(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", v);
    std::string s = text;
    // Trimming stops at the decimal point: 2 gives 2.0000, trimmed to 2; 10 keeps its zero as 10;
    // -0.00001 gives -0.0000, trimmed to -0 and returned as 0.
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s == "-0" ? "0" : s;
}

std::string Colour(COLORREF c, const char* op)
{
    // Each channel goes from 0-255 to 0..1; op is rg for the fill colour or RG for the stroke
    // colour, so 255, 128, 0 gives 1 0.502 0 rg.
    return Num(GetRValue(c) / 255.0) + " " + Num(GetGValue(c) / 255.0) + " " + Num(GetBValue(c) / 255.0) + " " + op + "\n";
}

std::string Rect(const RECT& r)
{
    // Gives x, y, width and height, with y as the top edge because the content's axis points down;
    // the caller adds the fill or clip operator.
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + " "
        + std::to_string(r.bottom - r.top) + " re ";
}

// A text string of the document information: printable ASCII kept, the rest escaped.
std::string TextString(const AnsiString& text)
{
    // For example, a(b) becomes (a\(b\)) and a newline becomes \012.
    std::string s = "(";
    for (unsigned char c : text) {
        if (c == '(' || c == ')' || c == '\\') {
            s += '\\';
            s += static_cast<char>(c);
        } else if (c < 0x20 || c > 0x7e) {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            s += octal;
        } else {
            s += static_cast<char>(c);
        }
    }
    return s + ")";
}

// One row of an image as RGB bytes.
void RowToRgb(const GdiRecordedImage& image, int y, std::vector<uint8_t>& rgb)
{
    const uint8_t* row = image.Row(y);
    rgb.resize(static_cast<size_t>(image.Width) * 3);
    uint8_t* out = rgb.data();
    for (int x = 0; x < image.Width; ++x, out += 3) {
        switch (image.BitsPerPixel) {
        case 8: {
            uint8_t index = row[x];
            // An index past the palette gives black.
            RGBQUAD q = index < image.Colors.size() ? image.Colors[index] : RGBQUAD {};
            out[0] = q.rgbRed;
            out[1] = q.rgbGreen;
            out[2] = q.rgbBlue;
            break;
        }
        case 24:
            // 24-bit rows hold blue, green, red and are swapped to red, green, blue.
            out[0] = row[x * 3 + 2];
            out[1] = row[x * 3 + 1];
            out[2] = row[x * 3];
            break;
        default:
            // Any other depth is read as four bytes per pixel in the same blue-green-red order,
            // and the fourth byte is dropped.
            out[0] = row[x * 4 + 2];
            out[1] = row[x * 4 + 1];
            out[2] = row[x * 4];
            break;
        }
    }
}

} // namespace

void WritePdf(const GdiRecording& recording, const TPrinterPage& page, const AnsiString& title,
    const AnsiString& fileName, int pages, const std::function<void()>& pump)
{
    // A count below one still writes one page.
    if (pages < 1)
        pages = 1;
    Writer pdf(fileName, pump);
    // Catalog, page tree and info are reserved first, as objects 1, 2 and 3, so pages and the
    // trailer can name them before they are written.
    const int catalog = pdf.Reserve();
    const int pageTree = pdf.Reserve();
    const int info = pdf.Reserve();

    pdf.Begin(info);
    pdf.Raw("<< /Title " + TextString(title) + " /Creator (Velmora Copier 1.2) >>\n");
    pdf.End();

    // Every image once, however often it is drawn and on however many pages.
    std::map<const GdiRecordedImage*, int> images;
    for (const GdiRecordedOp& op : recording.Ops()) {
        // Images are keyed by pointer, so an image drawn many times is stored once; an empty image
        // gets no object, and drawing it is skipped below.
        if (op.kind != GdiRecordedOp::Kind::Image || !op.image || op.image->Width <= 0 || op.image->Height <= 0
            || images.count(op.image.get()))
            continue;
        const GdiRecordedImage& image = *op.image;
        int object = pdf.Reserve();
        images[op.image.get()] = object;
        // Exact pixels, as on the printer's raster: not smoothed.
        pdf.Stream(object,
            "/Type /XObject /Subtype /Image /Width " + std::to_string(image.Width) + " /Height "
                + std::to_string(image.Height) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Interpolate false",
            [&](auto feed) {
                std::vector<uint8_t> rgb;
                for (int y = 0; y < image.Height; ++y) {
                    RowToRgb(image, y, rgb);
                    feed(rgb.data(), rgb.size(), false);
                }
            });
    }

    // The page's content, shared by all its copies. Device pixels with the
    // origin at the sheet's top-left corner, y downwards; then the printable
    // area's corner, and nothing drawn outside it.
    const double sheetWidth = page.sheetWidth * 72.0 / 2540.0;
    const double sheetHeight = page.sheetHeight * 72.0 / 2540.0;
    // The first cm scales pixels to points, flips y and moves the origin to the sheet's top: at
    // 600 dpi the scale is 0.12, and an A4 height of 29700 hundredths of a millimetre is 841.8898
    // points. The second cm moves to the printable corner, and W n clips to the printable area.
    std::string content = Num(72.0 / page.dpiX) + " 0 0 " + Num(-72.0 / page.dpiY) + " 0 " + Num(sheetHeight) + " cm\n"
        + "1 0 0 1 " + std::to_string(page.printableLeft) + " " + std::to_string(page.printableTop) + " cm\n"
        + "0 0 " + std::to_string(page.printableWidth) + " " + std::to_string(page.printableHeight) + " re W n\n";
    for (const GdiRecordedOp& op : recording.Ops()) {
        // An operation with an empty clip draws nothing and is left out.
        if (op.clip.right <= op.clip.left || op.clip.bottom <= op.clip.top)
            continue;
        // q and Q bound each operation's clip and colour, so nothing carries over to the next
        // operation.
        content += "q " + Rect(op.clip) + "W n\n";
        switch (op.kind) {
        case GdiRecordedOp::Kind::FillRect:
        case GdiRecordedOp::Kind::Pixel:
            content += Colour(op.color, "rg") + Rect(op.rect) + "f\n";
            break;
        case GdiRecordedOp::Kind::Line:
            // Adding 0.5 puts the line through pixel centres; 0 J, the butt cap, ends the stroke
            // exactly at its end points.
            content += Colour(op.color, "RG") + std::to_string(op.penWidth) + " w 0 J " + Num(op.from.x + 0.5) + " "
                + Num(op.from.y + 0.5) + " m " + Num(op.to.x + 0.5) + " " + Num(op.to.y + 0.5) + " l S\n";
            break;
        case GdiRecordedOp::Kind::Image: {
            auto found = images.find(op.image.get());
            if (found == images.end())
                break;
            // The image's first row is its top; PDF puts it at the unit
            // square's top, which the flipped axis turns downwards.
            double w = op.rect.right - op.rect.left, h = op.rect.bottom - op.rect.top;
            // With a rect from 10,20 to 110,70 and no mirroring, this gives 100 0 0 -50 10 70 cm,
            // so row 0 lands at y 20. Mirrored in y, it starts at y 20 with +50, so row 0 lands at
            // y 70.
            double x = op.mirrorX ? op.rect.right : op.rect.left, y = op.mirrorY ? op.rect.top : op.rect.bottom;
            content += Num(op.mirrorX ? -w : w) + " 0 0 " + Num(op.mirrorY ? h : -h) + " " + Num(x) + " " + Num(y)
                + " cm /Im" + std::to_string(found->second) + " Do\n";
            break;
        }
        }
        content += "Q\n";
    }
    const int contents = pdf.Reserve();
    // One content stream, written once, serves every page copy.
    pdf.Stream(contents, "", [&](auto feed) { feed(content.data(), content.size(), false); });

    std::string resources = "<< /XObject << ";
    // Each image is named /Im plus its object number, matching the Do operators above; every page
    // gets all of them.
    for (const auto& [image, object] : images)
        resources += "/Im" + std::to_string(object) + " " + std::to_string(object) + " 0 R ";
    resources += ">> >>";
    std::vector<int> pageObjects;
    // There is one page object per copy, each with the same contents and resources, so each extra
    // copy adds only a small dictionary.
    for (int i = 0; i < pages; ++i) {
        int object = pdf.Reserve();
        pageObjects.push_back(object);
        pdf.Begin(object);
        pdf.Raw("<< /Type /Page /Parent " + std::to_string(pageTree) + " 0 R /MediaBox [0 0 " + Num(sheetWidth) + " "
            + Num(sheetHeight) + "] /Contents " + std::to_string(contents) + " 0 R /Resources " + resources + " >>\n");
        pdf.End();
    }
    // The page tree and catalog come after the pages; their numbers were reserved first, and the
    // cross-reference table gives their offsets whatever the order.
    pdf.Begin(pageTree);
    std::string kids;
    for (int object : pageObjects)
        kids += std::to_string(object) + " 0 R ";
    pdf.Raw("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>\n");
    pdf.End();
    pdf.Begin(catalog);
    pdf.Raw("<< /Type /Catalog /Pages " + std::to_string(pageTree) + " 0 R >>\n");
    pdf.End();
    pdf.Finish(catalog, info);
}
