/*
 * Checks gdrRenderTarget, which holds a colour buffer and a parallel sample buffer of the same
 * pixel count and exposes the colours as a QImage. create either succeeds or leaves an empty
 * target. Pixel and sample lookups check bounds and return nullptr when out of range. draw paints
 * the colours onto a QPainter. A ClipboardRecorder installed for the test's lifetime counts how
 * often targets release the clipboard image they placed.
 */
#include "render/gdrRenderTarget.h"
#include "render/gdrClipboardImage.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Counts the releases that targets ask for.
class ClipboardRecorder : public gdrClipboardImage {
public:
    // Registering in the constructor and unregistering in the destructor keeps the recorder
    // installed only while the test that owns it runs.
    ClipboardRecorder() { install(this); }
    ~ClipboardRecorder() override { install(nullptr); }
    // Placed images are ignored; only releases are counted.
    void place(const QImage& /*image*/) override {}
    void releaseOwn() override { ++releases; }
    int releases = 0;
};

// An empty target must answer every query with zero, a null image or nullptr, including the lookup
// of pixel (0, 0).
void expectEmpty(const gdrRenderTarget& target) {
    EXPECT_TRUE(target.isEmpty());
    EXPECT_EQ(target.width(), 0);
    EXPECT_EQ(target.height(), 0);
    EXPECT_EQ(target.sampleWidth(), 0);
    EXPECT_TRUE(target.image().isNull());
    EXPECT_EQ(target.colourData(), nullptr);
    EXPECT_EQ(target.sampleData(), nullptr);
    EXPECT_EQ(target.pixelAt(0, 0), nullptr);
    EXPECT_EQ(target.sampleAt(0, 0), nullptr);
}

} // namespace

// Each case starts from a valid 4 x 4 target, so a refused create must also drop the old buffers
// rather than keep them. For example, 70000 x 10000 is 7e8 pixels, or 2.8e9 colour bytes. 65536 x
// 8192 is 2^29 pixels, or exactly 2^31 bytes, one more than the limit.
TEST(RenderTarget, RefusedSizesLeaveNoHalfMadeTarget) {
    struct Case {
        int32_t width;
        int32_t height;
    };
    // Zero and negative sizes, products beyond 32 bits and a colour buffer of
    // more than 2^31 - 1 bytes.
    const Case cases[] = {
        {0, 10},        {10, 0},           {-1, 5}, {5, -1}, {INT32_MAX, INT32_MAX},
        {70000, 10000}, {1 << 16, 1 << 13}};
    for (const Case& c : cases) {
        gdrRenderTarget target;
        ASSERT_TRUE(target.create(4, 4));
        EXPECT_FALSE(target.create(c.width, c.height)) << c.width << " x " << c.height;
        expectEmpty(target);
        QImage canvas(8, 8, QImage::Format_RGB32);
        QPainter painter(&canvas);
        // With no buffer left, draw reports failure instead of painting.
        EXPECT_FALSE(target.draw(painter, 0, 0, 4, 4));
    }
}

// A fresh target is opaque white, with every sample set to kNoSample.
TEST(RenderTarget, NewTargetIsWhiteWithUnwrittenSamples) {
    gdrRenderTarget target;
    ASSERT_TRUE(target.create(3, 2));
    EXPECT_FALSE(target.isEmpty());
    EXPECT_EQ(target.sampleWidth(), 3);
    EXPECT_EQ(target.sampleHeight(), 2);
    for (int64_t i = 0; i < target.pixelCount(); ++i) {
        EXPECT_EQ(target.colourData()[i], 0xFFFFFFFFu);
        EXPECT_EQ(target.sampleData()[i], gdrRenderTarget::kNoSample);
    }
    // The index is y times width plus x: (2, 1) in a 3-wide target is 1 x 3 + 2 = 5, and (0, 1) is
    // 3.
    EXPECT_EQ(target.sampleAt(2, 1), target.sampleData() + 5);
    EXPECT_EQ(target.pixelAt(2, 1), target.colourData() + 5);
    EXPECT_EQ(target.pixelAt(0, 1), target.colourData() + 3);
    // Both coordinates are checked, also where the index alone would still
    // lie inside the buffer.
    const int32_t outside[][2] = {{3, 0}, {0, 2}, {-1, 1}, {1, -1}, {INT32_MIN, 0}, {0, INT32_MAX}};
    // (3, 0) would be index 3 and (-1, 1) index 2, both inside the 6-element buffer, so only a
    // per-coordinate check rejects them.
    for (const auto& p : outside) {
        EXPECT_EQ(target.pixelAt(p[0], p[1]), nullptr) << p[0] << "," << p[1];
        EXPECT_EQ(target.sampleAt(p[0], p[1]), nullptr) << p[0] << "," << p[1];
    }
}

// The image aliases the colour buffer, so writes through pixelAt show up in image() without any
// refresh.
TEST(RenderTarget, ImageShowsTheColourBufferWithoutCopy) {
    gdrRenderTarget target;
    ASSERT_TRUE(target.create(5, 3));
    const QImage& image = target.image();
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    EXPECT_EQ(image.size(), QSize(5, 3));
    // Five pixels of 4 bytes give 20 bytes per line, so rows carry no padding.
    EXPECT_EQ(image.bytesPerLine(), 20);
    EXPECT_EQ(static_cast<const void*>(image.constBits()), target.colourData());
    *target.pixelAt(4, 2) = 0xFF102030u;
    // Format_RGB32 reads 0xFF102030 as red 0x10, green 0x20, blue 0x30.
    EXPECT_EQ(image.pixel(4, 2), qRgb(0x10, 0x20, 0x30));
    // Bytes blue, green, red, alpha.
    const auto* bytes = reinterpret_cast<const uint8_t*>(target.pixelAt(4, 2));
    EXPECT_EQ(bytes[0], 0x30);
    EXPECT_EQ(bytes[1], 0x20);
    EXPECT_EQ(bytes[2], 0x10);
    EXPECT_EQ(bytes[3], 0xFF);
}

// clear sets both colour and sample, fill sets colour only, and clearToColor sets colour and
// resets every sample to kNoSample.
TEST(RenderTarget, FillClearAndClearToColour) {
    gdrRenderTarget target;
    ASSERT_TRUE(target.create(4, 3));
    gdrBgra blue;
    blue.setValue(0xFF0000FFu);
    gdrBgra grey;
    grey.setValue(0xFF808080u);

    target.clear(blue, 7);
    EXPECT_EQ(*target.pixelAt(3, 2), 0xFF0000FFu);
    EXPECT_EQ(*target.sampleAt(3, 2), 7);
    target.fill(grey);
    EXPECT_EQ(*target.pixelAt(0, 0), 0xFF808080u);
    EXPECT_EQ(*target.sampleAt(0, 0), 7); // fill leaves the samples
    target.clearToColor(blue);
    EXPECT_EQ(*target.pixelAt(1, 1), 0xFF0000FFu);
    EXPECT_EQ(*target.sampleAt(1, 1), gdrRenderTarget::kNoSample);
}

// The last sample of a 3 x 7000 target sits at index 3 x 7000 - 1 = 20999, and row 7000 is
// rejected.
TEST(RenderTarget, TargetsTallerThan5000Rows) {
    gdrRenderTarget target;
    ASSERT_TRUE(target.create(3, 7000));
    ASSERT_NE(target.sampleAt(2, 6999), nullptr);
    EXPECT_EQ(target.sampleAt(2, 6999), target.sampleData() + (3 * 7000 - 1));
    EXPECT_EQ(*target.sampleAt(2, 6999), gdrRenderTarget::kNoSample);
    EXPECT_EQ(target.sampleAt(0, 7000), nullptr);
}

// The left half is red and the right half blue. This makes it possible to see where each source
// column lands.
TEST(RenderTarget, DrawCopiesAtTheOriginOrScalesSmoothly) {
    gdrRenderTarget target;
    ASSERT_TRUE(target.create(4, 2));
    gdrBgra red;
    red.setValue(0xFFFF0000u);
    gdrBgra blue;
    blue.setValue(0xFF0000FFu);
    target.fill(red);
    for (int y = 0; y < 2; ++y)
        for (int x = 2; x < 4; ++x)
            *target.pixelAt(x, y) = blue.value();

    QImage canvas(100, 100, QImage::Format_RGB32);
    canvas.fill(Qt::green);
    {
        QPainter painter(&canvas);
        // When the requested size equals the target size (4 x 2), the pixels are copied unscaled
        // to the canvas origin, whatever x and y say.
        EXPECT_TRUE(target.draw(painter, 50, 50, 4, 2)); // x and y are not used
    }
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(2, 0), qRgb(0, 0, 255));
    EXPECT_EQ(canvas.pixel(3, 1), qRgb(0, 0, 255));
    // Pixels just past the 4 x 2 copy keep the green background.
    EXPECT_EQ(canvas.pixel(4, 0), qRgb(0, 255, 0));
    EXPECT_EQ(canvas.pixel(0, 2), qRgb(0, 255, 0));
    EXPECT_EQ(canvas.pixel(50, 50), qRgb(0, 255, 0));

    canvas.fill(Qt::green);
    {
        QPainter painter(&canvas);
        // At 40 x 20 each source pixel covers 10 x 10 canvas pixels, and the outer corners keep
        // their pure colours.
        EXPECT_TRUE(target.draw(painter, 0, 0, 40, 20));
        // A zero width is refused.
        EXPECT_FALSE(target.draw(painter, 0, 0, 0, 20));
    }
    EXPECT_EQ(canvas.pixel(0, 10), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(39, 19), qRgb(0, 0, 255));
    EXPECT_EQ(canvas.pixel(40, 10), qRgb(0, 255, 0));
    // Smooth scaling blends across the border between the halves.
    const QColor middle = canvas.pixelColor(20, 10);
    EXPECT_GT(middle.red(), 0);
    EXPECT_GT(middle.blue(), 0);
}

// create counts as one release whether it succeeds or fails, and so do release and the destructor:
// four in all here.
TEST(RenderTarget, CreateReleaseAndDestructionReleaseOurClipboardImage) {
    ClipboardRecorder clipboard;
    {
        gdrRenderTarget target;
        EXPECT_EQ(clipboard.releases, 0);
        EXPECT_TRUE(target.create(2, 2));
        EXPECT_EQ(clipboard.releases, 1);
        EXPECT_FALSE(target.create(0, 2));
        EXPECT_EQ(clipboard.releases, 2);
        EXPECT_TRUE(target.release());
        EXPECT_TRUE(target.isEmpty());
        EXPECT_EQ(clipboard.releases, 3);
    }
    EXPECT_EQ(clipboard.releases, 4);
}
