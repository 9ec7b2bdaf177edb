#pragma once

#include "core/gdrColor.h"
#include "core/gdrMemBlock.h"

#include <QImage>

#include <cstdint>

class QPainter;

// The surface the relief is rasterized into: a colour buffer of width x height
// pixels, each the value 0xAARRGGBB (in memory bytes blue, green, red, alpha
// on the little-endian machines this runs on), a parallel buffer of 16-bit
// elevation samples (kNoSample where no elevation filler wrote since the last
// clear) and a toolkit image of format RGB32 that shows the colour buffer
// without copying it. Pixel (x, y) is element x + y x width of both buffers.
//
// Creating or releasing a target empties the system clipboard when it still
// holds this program's image (gdrClipboardImage).
class gdrRenderTarget {
public:
    static constexpr int16_t kNoSample = 32767;

    gdrRenderTarget() = default;
    gdrRenderTarget(const gdrRenderTarget&) = delete;
    gdrRenderTarget& operator=(const gdrRenderTarget&) = delete;
    ~gdrRenderTarget();

    // Frees what the target held, then makes a white (alpha 255) target of
    // width x height with every sample kNoSample. False, leaving the target
    // empty, for a size of 0 or less or when the buffers cannot be had.
    bool create(int32_t width, int32_t height);
    // Frees both buffers and the image; true.
    bool release();
    bool isEmpty() const { return m_colours.bytes() == nullptr; }

    // count pixels or samples from out := one value; frames fill millions of
    // them, so sixteen bytes go per store.
    static void fillColours(uint32_t* out, int64_t count, uint32_t colour);
    static void fillSamples(int16_t* out, int64_t count, int16_t sample);

    // Every pixel := colour and every sample := kNoSample.
    void clearToColor(gdrBgra colour) { clear(colour, kNoSample); }
    // Every pixel := colour; samples unchanged.
    void fill(gdrBgra colour);
    void clear(gdrBgra colour, int16_t sample);

    // Draws the image with its top-left corner at the painter's origin,
    // unscaled when w x h is the image's size and smoothly scaled to w x h
    // otherwise; x and y are not used (callers translate the painter). False
    // without image or for an empty size.
    bool draw(QPainter& painter, int32_t x, int32_t y, int32_t w, int32_t h) const;

    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    int32_t sampleWidth() const { return m_sampleWidth; }
    int32_t sampleHeight() const { return m_sampleHeight; }
    int64_t pixelCount() const { return int64_t(m_width) * m_height; }
    const QImage& image() const { return m_image; }
    // Row after row, pixelCount() of each; null when empty.
    uint32_t* colourData() const { return m_colours.data(); }
    int16_t* sampleData() const { return m_samples.data(); }

    // Null outside 0 .. width - 1, 0 .. height - 1.
    uint32_t* pixelAt(int32_t x, int32_t y) const;
    int16_t* sampleAt(int32_t x, int32_t y) const;

private:
    void freeBuffers();

    gdrMemBlock<uint32_t> m_colours;
    gdrMemBlock<int16_t> m_samples;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_sampleWidth = 0;
    int32_t m_sampleHeight = 0;
    QImage m_image;
};
