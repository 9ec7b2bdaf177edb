/*
 * Converts pixels between an image's 32-bit BGRA block and indexed, 15-bit, 16-bit, 24-bit and
 * BGRA buffers, reads and writes that block as a keyed section of a map file, turns pixels holding
 * HSV into RGB in place, and does rectangle geometry on int32 edges. Each conversion into the
 * image goes through convertFrom, which allocates width x height pixels and walks the source row
 * by row. Each conversion out goes through convertTo, which walks the image's own pixels into the
 * destination. In both, a zero row or pixel stride means packed rows of the format's own pixel
 * size. readChunk empties the image when any field fails, and allocate empties it when the
 * allocation fails, so the dimensions never describe a block that is not there.
 */
#include "core/gdrImage.h"

#include "core/gdrFile.h"
#include "core/gdrMapFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

constexpr int32_t kPixelBytes = 4;
constexpr int32_t kRgb24Bytes = 3;

// Pixel blocks are addressed with int32 byte sizes.
bool fitsPixelBlock(int32_t width, int32_t height) {
    // The product is formed in 64 bits so it cannot overflow before the comparison: 23170 x 23170
    // x 4 = 2,147,395,600 fits, while 23171 x 23171 x 4 = 2,147,580,964 exceeds INT32_MAX.
    return width >= 0 && height >= 0 && int64_t(width) * height * kPixelBytes <= INT32_MAX;
}

// First row of a buffer and the distance to the next one: rows of a negative
// stride run bottom-up from the end of the buffer.
template <class Byte> Byte* firstRow(Byte* buffer, int64_t rowStride, int32_t height) {
    // With stride -12 and height 3 the first row starts 24 bytes into the buffer, and the
    // following rows start at 12 and then at 0.
    return rowStride < 0 && height > 0 ? buffer - rowStride * (height - 1) : buffer;
}

// memcpy reads a possibly unaligned 16-bit value in host byte order without breaking aliasing
// rules.
uint16_t load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void store16(uint8_t* p, uint16_t v) {
    std::memcpy(p, &v, sizeof v);
}

gdrColor colorOf(const gdrBgra& pixel) {
    gdrColor c;
    c.setBgra(&pixel.blue);
    return c;
}

// Wrapping arithmetic: edges far apart must not be undefined behaviour.
int32_t wrapAdd(int32_t a, int32_t b) {
    return int32_t(uint32_t(a) + uint32_t(b));
}

int32_t wrapSub(int32_t a, int32_t b) {
    return int32_t(uint32_t(a) - uint32_t(b));
}

} // namespace

bool gdrImage::allocate(int32_t width, int32_t height) {
    if (!fitsPixelBlock(width, height))
        return false;
    // fitsPixelBlock has already bounded this product, so the int32 multiplication cannot
    // overflow. A size that fails that check returns before this point and leaves the current
    // pixels untouched.
    if (!m_pixels.alloc(width * height * kPixelBytes)) {
        makeEmpty();
        return false;
    }
    m_width = width;
    m_height = height;
    return true;
}

void gdrImage::makeEmpty() {
    m_pixels.clear();
    m_width = 0;
    m_height = 0;
}

template <class Decode>
bool gdrImage::convertFrom(int32_t width, int32_t height, const void* source, int32_t rowStride,
                           int32_t pixelStride, int32_t defaultPixelStride, Decode decode) {
    // For RGB24 with both strides zero and width 10, step is 3 and stride is 30.
    const int64_t step = pixelStride != 0 ? pixelStride : defaultPixelStride;
    const int64_t stride = rowStride != 0 ? rowStride : step * width;
    if (!allocate(width, height))
        return false;
    // Nothing here bounds the reads, so the source must hold height rows spaced stride apart, with
    // width pixels spaced step apart in each row.
    const uint8_t* first = firstRow(static_cast<const uint8_t*>(source), stride, height);
    gdrBgra* out = m_pixels.data();
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = first + y * stride;
        for (int32_t x = 0; x < width; ++x)
            decode(row + x * step, *out++);
    }
    return true;
}

template <class Encode>
bool gdrImage::convertTo(void* destination, int32_t rowStride, int32_t pixelStride,
                         int32_t defaultPixelStride, Encode encode) const {
    const int64_t step = pixelStride != 0 ? pixelStride : defaultPixelStride;
    // The destination must hold m_height rows of the resolved stride, because nothing bounds the
    // writes. The result is always true.
    const int64_t stride = rowStride != 0 ? rowStride : step * m_width;
    uint8_t* first = firstRow(static_cast<uint8_t*>(destination), stride, m_height);
    const gdrBgra* in = m_pixels.data();
    for (int32_t y = 0; y < m_height; ++y) {
        uint8_t* row = first + y * stride;
        for (int32_t x = 0; x < m_width; ++x)
            encode(*in++, row + x * step);
    }
    return true;
}

bool gdrImage::fromIndexed(int32_t width, int32_t height, const uint8_t* indices,
                           const uint32_t* table, int32_t rowStride, int32_t pixelStride) {
    // An indexed row is width bytes whatever the pixel stride.
    if (rowStride == 0)
        rowStride = width;
    // Each index byte selects a table entry, so the table needs an entry for every index value
    // that occurs, up to 256.
    return convertFrom(width, height, indices, rowStride, pixelStride, 1,
                       [table](const uint8_t* in, gdrBgra& out) { out.setValue(table[*in]); });
}

bool gdrImage::fromRgb555(int32_t width, int32_t height, const void* source, int32_t rowStride,
                          int32_t pixelStride) {
    return convertFrom(width, height, source, rowStride, pixelStride, 2,
                       [](const uint8_t* in, gdrBgra& out) {
                           gdrColor c;
                           c.fromRgb555(load16(in));
                           c.toBgra(&out.blue);
                       });
}

bool gdrImage::fromRgb565(int32_t width, int32_t height, const void* source, int32_t rowStride,
                          int32_t pixelStride) {
    return convertFrom(width, height, source, rowStride, pixelStride, 2,
                       [](const uint8_t* in, gdrBgra& out) {
                           gdrColor c;
                           c.fromRgb565(load16(in));
                           c.toBgra(&out.blue);
                       });
}

bool gdrImage::fromRgb24(int32_t width, int32_t height, const void* source, int32_t rowStride,
                         int32_t pixelStride) {
    return convertFrom(width, height, source, rowStride, pixelStride, kRgb24Bytes,
                       [](const uint8_t* in, gdrBgra& out) {
                           gdrColor c;
                           c.fromRgb24(in);
                           c.toBgra(&out.blue);
                       });
}

bool gdrImage::fromBgra(int32_t width, int32_t height, const void* source, int32_t rowStride,
                        int32_t pixelStride) {
    return convertFrom(width, height, source, rowStride, pixelStride, kPixelBytes,
                       [](const uint8_t* in, gdrBgra& out) { std::memcpy(&out, in, 4); });
}

bool gdrImage::toRgb555(void* destination, int32_t rowStride, int32_t pixelStride) const {
    return convertTo(destination, rowStride, pixelStride, 2, [](const gdrBgra& in, uint8_t* out) {
        uint16_t v;
        colorOf(in).toRgb555(&v);
        store16(out, v);
    });
}

bool gdrImage::toRgb565(void* destination, int32_t rowStride, int32_t pixelStride) const {
    return convertTo(destination, rowStride, pixelStride, 2,
                     [](const gdrBgra& in, uint8_t* out) { store16(out, colorOf(in).rgb565()); });
}

bool gdrImage::toRgb24(void* destination, int32_t rowStride, int32_t pixelStride) const {
    return convertTo(destination, rowStride, pixelStride, kRgb24Bytes,
                     [](const gdrBgra& in, uint8_t* out) { colorOf(in).toRgb24(out); });
}

bool gdrImage::toBgra(void* destination, int32_t rowStride, int32_t pixelStride) const {
    return convertTo(destination, rowStride, pixelStride, kPixelBytes,
                     [](const gdrBgra& in, uint8_t* out) { colorOf(in).toBgra(out); });
}

bool gdrImage::writeChunk(gdrMapFile& file, const char* name) const {
    // The section's key is the pixel count, and the reader does not trust that key.
    if (!file.createKeyedSection(name, m_width * m_height, 1))
        return false;
    const bool ok = file.writeInt32(m_width) && file.writeInt32(m_height) &&
                    file.writeInt32(m_reserved) && file.writeChar(char(m_optionFlag)) &&
                    gdrByteBlock::writeRecord(file, m_pixels.bytes(), m_pixels.byteSize(), false);
    // closeSection is evaluated first, so the section is closed even after a failed write. The
    // result is false if either the writes or the close failed.
    return file.closeSection() && ok;
}

bool gdrImage::readChunk(gdrMapFile& file, const char* name) {
    // The key is width x height and may be anything in a damaged file, so
    // the depth tells whether the section was entered.
    const int32_t depth = file.depth();
    file.findKeyedSection(name);
    if (file.depth() == depth)
        return false;
    int32_t width = 0;
    int32_t height = 0;
    int32_t reserved = 0;
    char option = 0;
    // The && chain stops at the first failed read. fitsPixelBlock runs before the size comparison,
    // so width * height * kPixelBytes cannot overflow there, and negative dimensions are rejected.
    const bool ok = file.readInt32(&width) == 4 && file.readInt32(&height) == 4 &&
                    file.readInt32(&reserved) == 4 && file.readChar(&option) == 1 &&
                    m_pixels.read(file) && fitsPixelBlock(width, height) &&
                    m_pixels.byteSize() == width * height * kPixelBytes;
    // The section was entered, so it is closed whether or not the fields were read.
    file.closeSection();
    if (!ok) {
        makeEmpty();
        return false;
    }
    m_width = width;
    m_height = height;
    m_reserved = reserved;
    m_optionFlag = uint8_t(option);
    return true;
}

bool gdrImage::writeRgb24(gdrMapFile& file) const {
    // The whole image is encoded into a packed buffer of 3 bytes per pixel and then written as one
    // blob, with no header.
    const int32_t bytes = m_width * m_height * kRgb24Bytes;
    gdrMemBlock<uint8_t> buffer;
    if (!buffer.alloc(bytes))
        return false;
    toRgb24(buffer.bytes());
    return file.writeBlob(buffer.bytes(), bytes);
}

bool gdrImage::readRgb24(gdrMapFile& file, int32_t width, int32_t height) {
    if (!fitsPixelBlock(width, height))
        return false;
    const int32_t bytes = width * height * kRgb24Bytes;
    // A size taken from a damaged file is checked against the bytes that remain before anything is
    // allocated.
    if (bytes > file.bytesLeft())
        return false;
    gdrMemBlock<uint8_t> buffer;
    if (!buffer.alloc(bytes))
        return false;
    if (file.readBlob(buffer.bytes(), bytes) != bytes)
        return false;
    // Default strides are used: packed rows of width x 3 bytes.
    return fromRgb24(width, height, buffer.bytes());
}

void gdrImage::setColorKey(uint32_t argb) {
    m_colorKey.setValue(argb);
    m_hasColorKey = true;
}

void gdrImage::hsvToRgb() {
    gdrBgra* pixel = m_pixels.data();
    const int64_t n = int64_t(m_width) * m_height;
    for (int64_t k = 0; k < n; ++k, ++pixel) {
        // Blue, green and red carry hue, saturation and value. A hue of 1.0 wraps to 0, so both
        // give the same sector.
        const gdrColor hsv = colorOf(*pixel);
        const double hue = hsv.blue();
        const double s = hsv.green();
        const double v = hsv.red();
        double r = v;
        double g = v;
        double b = v;
        if (s != 0) {
            const double h = (hue == 1.0 ? 0.0 : hue) * 6.0;
            const double i = std::floor(h);
            const double f = h - i;
            const double p = v * (1 - s);
            const double q = v * (1 - s * f);
            const double t = v * (1 - s * (1 - f));
            // For hue 0.5, h is 3, i is 3 and f is 0, so q equals v and the pixel becomes (p, v,
            // v).
            const double sector[6][3] = {{v, t, p}, {q, v, p}, {p, v, t},
                                         {p, q, v}, {t, p, v}, {v, p, q}};
            // The clamp keeps the index inside the six sectors if h ever reaches 6.
            const double* rgb = sector[std::min(int(i), 5)];
            r = rgb[0];
            g = rgb[1];
            b = rgb[2];
        }
        gdrColor::fromDoubles(r, g, b, 1.0).toBgra(&pixel->blue);
    }
}

bool gdrImage::save(const char* /*path*/) const {
    return true;
}

bool isBitmapFile(const char* path) {
    gdrBinFile file;
    if (!file.openRead(path))
        return false;
    uint8_t magic[2] = {0, 0};
    // The result is true only when the file opens, two bytes are read, and those bytes are 'B'
    // then 'M'.
    const bool ok = file.read(magic, 2);
    file.closeFile();
    return ok && magic[0] == 'B' && magic[1] == 'M';
}

void gdrRect::setRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    m_left = x;
    m_top = y;
    m_width = w;
    m_height = h;
    // Right and bottom wrap instead of overflowing: x = INT32_MAX with w = 1 gives m_right =
    // INT32_MIN.
    m_right = wrapAdd(x, w);
    m_bottom = wrapAdd(y, h);
}

void gdrRect::setCorners(int32_t l, int32_t t, int32_t r, int32_t b) {
    m_left = l;
    m_top = t;
    m_right = r;
    m_bottom = b;
    // Width and height follow the corners even when the corners are reversed, so they can be
    // negative until normalize runs.
    m_width = wrapSub(r, l);
    m_height = wrapSub(b, t);
}

void gdrRect::normalize() {
    if (m_left > m_right)
        std::swap(m_left, m_right);
    if (m_top > m_bottom)
        std::swap(m_top, m_bottom);
    // The swapped edges are ordered, so the recomputed width and height are non-negative unless
    // the difference between the edges wraps.
    m_width = wrapSub(m_right, m_left);
    m_height = wrapSub(m_bottom, m_top);
}

bool gdrRect::contains(int32_t x, int32_t y) const {
    // Both edges are inclusive: setRect(0, 0, 10, 10) contains (10, 10).
    return m_left <= x && x <= m_right && m_top <= y && y <= m_bottom;
}

bool gdrRect::intersects(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    // The result is false only when both points lie beyond the same edge. Points beyond different
    // edges still count: for the rect (0,0)-(10,10), the points (-5, 2) and (2, -5) give true.
    if (x1 < m_left && x2 < m_left)
        return false;
    if (y1 < m_top && y2 < m_top)
        return false;
    if (x1 > m_right && x2 > m_right)
        return false;
    return !(y1 > m_bottom && y2 > m_bottom);
}

void gdrRect::center(int32_t& cx, int32_t& cy) const {
    // Halves round toward zero, so setRect(0, 0, 5, 5) gives a center of (2, 2).
    cx = wrapAdd(m_left, m_width / 2);
    cy = wrapAdd(m_top, m_height / 2);
}
