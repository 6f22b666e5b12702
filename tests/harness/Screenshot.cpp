/*
 * Windows are drawn into an off-screen 32-bit bitmap, whose pixels are then copied into an Image
 * that can be queried by colour or written as a PNG. Both capture functions share the canvas class
 * and fill the caller's image only at the end, so a failed capture leaves it unchanged. The PNG
 * writer needs no compression library: it wraps raw rows in stored deflate blocks and computes
 * both checksums itself.
 */
#include "tests/harness/Screenshot.h"

#include <cstdio>

namespace harness {

namespace {

// A top-down 32-bit DIB section selected into a memory DC.
class DibCanvas {
public:
    DibCanvas(int width, int height) : m_width(width), m_height(height)
    {
        BITMAPINFO bmi = {};
        bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
        bmi.bmiHeader.biWidth = width;
        // A negative height makes the DIB top-down, so the first pixel in memory is the top left
        // one, as Image expects.
        bmi.bmiHeader.biHeight = -height;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        bmi.bmiHeader.biCompression = BI_RGB;
        m_hDC = ::CreateCompatibleDC(nullptr);
        if (m_hDC)
            m_hBitmap = ::CreateDIBSection(m_hDC, &bmi, DIB_RGB_COLORS, &m_pBits, nullptr, 0);
        if (m_hBitmap)
            m_hOld = ::SelectObject(m_hDC, m_hBitmap);
    }
    ~DibCanvas()
    {
        // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back
        // first, then the bitmap and the DC are released. Each test covers a constructor that
        // stopped halfway.
        if (m_hOld)
            ::SelectObject(m_hDC, m_hOld);
        if (m_hBitmap)
            ::DeleteObject(m_hBitmap);
        if (m_hDC)
            ::DeleteDC(m_hDC);
    }
    bool Ok() const { return m_pBits != nullptr; }
    HDC Dc() const { return m_hDC; }
    // GDI may batch drawing calls, so they are flushed before the bits are read directly. At 32
    // bits per pixel the rows have no padding, which makes the bitmap one run of width * height
    // values.
    void CopyTo(Image& image) const
    {
        ::GdiFlush();
        image.width = m_width;
        image.height = m_height;
        const uint32_t* p = static_cast<const uint32_t*>(m_pBits);
        image.pixels.assign(p, p + static_cast<size_t>(m_width) * static_cast<size_t>(m_height));
        // GDI gives the top byte no defined colour meaning; clearing it lets Image::Count compare
        // whole values.
        for (uint32_t& px : image.pixels)
            px &= 0x00FFFFFFu;
    }

private:
    int m_width;
    int m_height;
    HDC m_hDC = nullptr;
    HBITMAP m_hBitmap = nullptr;
    HGDIOBJ m_hOld = nullptr;
    void* m_pBits = nullptr;
};

// The reflected CRC-32 that PNG uses, one table lookup per byte. The complement on entry and exit
// lets a caller pass an earlier result as crc to continue over more data; with n == 0 that value
// comes back unchanged.
uint32_t Crc32(const unsigned char* p, size_t n, uint32_t crc = 0)
{
    static uint32_t s_table[256];
    static bool s_ready = false;
    if (!s_ready) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            // Each entry is its index run through eight single-bit steps. For i = 128, seven
            // shifts leave 1 and the eighth step yields 0xEDB88320.
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            s_table[i] = c;
        }
        s_ready = true;
    }
    crc = ~crc;
    for (size_t i = 0; i < n; ++i)
        crc = s_table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// PNG integers have the most significant byte first: 640 (0x280) is written as 00 00 02 80.
void PutBig32(std::vector<unsigned char>& out, uint32_t v)
{
    out.push_back(static_cast<unsigned char>(v >> 24));
    out.push_back(static_cast<unsigned char>(v >> 16));
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}

// The length field counts the data alone, while the checksum covers the four type letters and the
// data; body joins those two for that reason. IEND, with no data, still takes 12 bytes.
void PutChunk(std::vector<unsigned char>& out, const char type[4], const std::vector<unsigned char>& data)
{
    PutBig32(out, static_cast<uint32_t>(data.size()));
    std::vector<unsigned char> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    PutBig32(out, Crc32(body.data(), body.size()));
}

}  // namespace

COLORREF Image::At(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return CLR_INVALID;
    uint32_t px = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    // The channel order is swapped here: the stored 0x00112233 has red 0x11 and becomes the
    // COLORREF 0x00332211. Count converts the other way once, before its loop.
    return RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
}

size_t Image::Count(COLORREF color) const
{
    uint32_t want = (static_cast<uint32_t>(GetRValue(color)) << 16) |
                    (static_cast<uint32_t>(GetGValue(color)) << 8) | GetBValue(color);
    size_t n = 0;
    for (uint32_t px : pixels)
        n += px == want ? 1 : 0;
    return n;
}

bool CaptureWindow(HWND hWnd, Image& image)
{
    RECT rc;
    if (!hWnd || !::GetWindowRect(hWnd, &rc))
        return false;
    int width = rc.right - rc.left;
    int height = rc.bottom - rc.top;
    if (width <= 0 || height <= 0)
        return false;
    ::RedrawWindow(hWnd, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // The redraw above has already painted synchronously, so the copy below sees current content.
    // A window DC has its origin at the window's corner, hence source 0, 0 whatever the screen
    // position.
    DibCanvas canvas(width, height);
    if (!canvas.Ok())
        return false;
    HDC hWindowDC = ::GetWindowDC(hWnd);
    if (!hWindowDC)
        return false;
    BOOL bOk = ::BitBlt(canvas.Dc(), 0, 0, width, height, hWindowDC, 0, 0, SRCCOPY);
    ::ReleaseDC(hWnd, hWindowDC);
    if (!bOk)
        return false;
    canvas.CopyTo(image);
    return true;
}

bool PrintClient(HWND hWnd, Image& image)
{
    RECT rc;
    if (!hWnd || !::GetClientRect(hWnd, &rc) || rc.right <= 0 || rc.bottom <= 0)
        return false;
    // A client rectangle starts at 0, 0, so right and bottom are the width and height. A true
    // result means the message was sent and the canvas copied; the message's own answer is not
    // examined.
    DibCanvas canvas(rc.right, rc.bottom);
    if (!canvas.Ok())
        return false;
    ::SendMessageA(hWnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.Dc()),
                   PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
    canvas.CopyTo(image);
    return true;
}

bool SavePng(const Image& image, const std::string& path)
{
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
        return false;
    // Rows of RGB with filter byte 0, in stored (uncompressed) deflate blocks.
    std::vector<unsigned char> raw;
    // Each row takes one filter byte plus three bytes per pixel: at 640 x 480 that is 1921 bytes a
    // row and 922080 in all.
    raw.reserve(static_cast<size_t>(image.height) * (static_cast<size_t>(image.width) * 3 + 1));
    for (int y = 0; y < image.height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < image.width; ++x) {
            uint32_t px = image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)];
            raw.push_back(static_cast<unsigned char>(px >> 16));
            raw.push_back(static_cast<unsigned char>(px >> 8));
            raw.push_back(static_cast<unsigned char>(px));
        }
    }
    // The zlib header for deflate; read as a big-endian number, 0x7801 is divisible by 31, as the
    // format demands.
    std::vector<unsigned char> z = {0x78, 0x01};
    size_t pos = 0;
    do {
        // A stored block's length field has 16 bits, so 922080 bytes become 14 blocks of 65535 and
        // a final one of 4590.
        size_t n = raw.size() - pos < 65535 ? raw.size() - pos : 65535;
        bool bLast = pos + n == raw.size();
        z.push_back(bLast ? 1 : 0);
        // The length and its complement go low byte first, unlike the other integers in the file.
        z.push_back(static_cast<unsigned char>(n));
        z.push_back(static_cast<unsigned char>(n >> 8));
        z.push_back(static_cast<unsigned char>(~n));
        z.push_back(static_cast<unsigned char>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
                 raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    } while (pos < raw.size());
    // Adler-32 over the uncompressed rows, not over z. Reducing at each byte keeps both sums below
    // 65536, so they fit the two halves of the trailer. A single zero byte would give a = 1, b =
    // 1, thus 0x00010001.
    uint32_t a = 1;
    uint32_t b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    PutBig32(z, (b << 16) | a);

    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> ihdr;
    PutBig32(ihdr, static_cast<uint32_t>(image.width));
    PutBig32(ihdr, static_cast<uint32_t>(image.height));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    PutChunk(png, "IHDR", ihdr);
    PutChunk(png, "IDAT", z);
    PutChunk(png, "IEND", {});

    // Binary mode matters: text mode would expand each 0x0A byte and corrupt the image.
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool bOk = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    // fclose comes first in the expression so that it runs even after a short write; it also
    // reports errors from the final flush.
    bOk = std::fclose(f) == 0 && bOk;
    return bOk;
}

std::string ArtifactPath(const std::string& name)
{
    ::CreateDirectoryA("artifacts", nullptr);
    // An existing folder makes CreateDirectoryA fail harmlessly, so its result is ignored. Only
    // this one level is made; a name with its own subfolder needs that folder already there.
    return "artifacts\\" + name;
}

}  // namespace harness
