/*
 * Implements the render target's buffers. create allocates a colour block and a sample block with
 * one element per pixel, fills them with white and kNoSample, and wraps the colour block in an
 * RGB32 image that points at the same memory. release and the destructor first give up the
 * clipboard's installed image, then drop the image before the blocks. Both fill helpers share one
 * SSE routine that writes sixteen bytes per store. Pixel and sample lookups check the coordinates
 * against their own dimensions and return null outside them.
 */
#include "render/gdrRenderTarget.h"

#include "render/gdrClipboardImage.h"

#include <QPainter>

#include <algorithm>
#include <emmintrin.h>

namespace {

// Every element := value, sixteen bytes per store.
template <class T> void fillWith(T* out, int64_t count, T value) {
    // Elements per 16-byte store: 4 for uint32_t colours, 8 for int16_t samples.
    constexpr int64_t kLanes = 16 / int64_t(sizeof(T));
    int64_t i = 0;
    // _mm_store_si128 needs a 16-byte aligned address, so single elements are written until out +
    // i reaches one.
    for (; i < count && reinterpret_cast<uintptr_t>(out + i) % 16 != 0; ++i)
        out[i] = value;
    T lanes[kLanes];
    std::fill_n(lanes, kLanes, value);
    const __m128i pattern = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes));
    // Each round writes four vectors, that is 64 bytes: 16 colours or 32 samples. The tail loop
    // below writes whatever is left.
    for (; i + 4 * kLanes <= count; i += 4 * kLanes) {
        auto* block = reinterpret_cast<__m128i*>(out + i);
        _mm_store_si128(block, pattern);
        _mm_store_si128(block + 1, pattern);
        _mm_store_si128(block + 2, pattern);
        _mm_store_si128(block + 3, pattern);
    }
    for (; i < count; ++i)
        out[i] = value;
}

} // namespace

void gdrRenderTarget::fillColours(uint32_t* out, int64_t count, uint32_t colour) {
    fillWith(out, count, colour);
}

void gdrRenderTarget::fillSamples(int16_t* out, int64_t count, int16_t sample) {
    fillWith(out, count, sample);
}

gdrRenderTarget::~gdrRenderTarget() {
    gdrClipboardImage::releaseInstalled();
    freeBuffers();
}

void gdrRenderTarget::freeBuffers() {
    // The image only points at m_colours' memory and does not own it, so the image goes before the
    // memory it shows.
    m_image = QImage(); // before the pixels it shows
    m_colours.clear();
    m_samples.clear();
    m_width = m_height = 0;
    m_sampleWidth = m_sampleHeight = 0;
}

bool gdrRenderTarget::create(int32_t width, int32_t height) {
    gdrClipboardImage::releaseInstalled();
    freeBuffers();
    if (width <= 0 || height <= 0)
        return false;
    // Both blocks address at most INT32_MAX bytes; the colour block is the larger.
    const int64_t pixels = int64_t(width) * height;
    // INT32_MAX / 4 is 536870911 pixels. For example, 30000 x 20000 = 600000000 is refused here,
    // before any allocation.
    if (pixels > INT32_MAX / int64_t(sizeof(uint32_t)))
        return false;
    // If only the first block could be had, both are freed, so the target ends up empty.
    if (!m_colours.allocElements(int32_t(pixels)) || !m_samples.allocElements(int32_t(pixels))) {
        freeBuffers();
        return false;
    }
    m_width = m_sampleWidth = width;
    m_height = m_sampleHeight = height;
    // The image is built only after the fill. It borrows the colour memory at a stride of width x
    // 4 bytes, with rows packed.
    clear(gdrBgra{255, 255, 255, 255}, kNoSample);
    m_image = QImage(reinterpret_cast<uchar*>(m_colours.bytes()), width, height,
                     qsizetype(width) * 4, QImage::Format_RGB32);
    return true;
}

bool gdrRenderTarget::release() {
    gdrClipboardImage::releaseInstalled();
    freeBuffers();
    return true;
}

void gdrRenderTarget::fill(gdrBgra colour) {
    if (!isEmpty())
        fillColours(m_colours.data(), pixelCount(), colour.value());
}

void gdrRenderTarget::clear(gdrBgra colour, int16_t sample) {
    fill(colour);
    // Uses the sample dimensions, which create sets equal to the colour ones.
    if (m_samples.bytes())
        fillSamples(m_samples.data(), int64_t(m_sampleWidth) * m_sampleHeight, sample);
}

bool gdrRenderTarget::draw(QPainter& painter, int32_t /*x*/, int32_t /*y*/, int32_t w,
                           int32_t h) const {
    if (m_image.isNull() || w <= 0 || h <= 0)
        return false;
    if (w == m_width && h == m_height)
        painter.drawImage(QPoint(0, 0), m_image);
    else
        painter.drawImage(QPoint(0, 0),
                          m_image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return true;
}

uint32_t* gdrRenderTarget::pixelAt(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return nullptr;
    // The 64-bit index keeps y x width from overflowing int32 on large targets.
    return m_colours.data() + (int64_t(y) * m_width + x);
}

int16_t* gdrRenderTarget::sampleAt(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= m_sampleWidth || y >= m_sampleHeight)
        return nullptr;
    return m_samples.data() + (int64_t(y) * m_sampleWidth + x);
}
