/*
 * Google Test cases for gdrImage and gdrRect. The image tests fill an image from 24-bit, indexed,
 * 16-bit and BGRA sources with various row and pixel strides, write it out to strided
 * destinations, and compare the 4-byte-per-pixel buffer byte for byte through pixelBytes. The
 * ImageFiles fixture stores images in gdrMapFile files inside a temporary directory, as keyed
 * chunks or bare RGB blobs, and reads them back, including from hand-damaged files. The last tests
 * pin down gdrRect's inclusive edges, its corner order and how its centre rounds.
 */
#include "core/gdrImage.h"
#include "core/gdrCodec.h"
#include "core/gdrMapFile.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Copies width x height x 4 bytes from pixels(), the layout every assertion compares against: B,
// G, R, A per pixel with rows packed. The size_t casts keep the product out of 32-bit int
// arithmetic.
Bytes pixelBytes(const gdrImage& image) {
    const auto* p = reinterpret_cast<const uint8_t*>(image.pixels());
    return Bytes(p, p + size_t(image.width()) * size_t(image.height()) * 4);
}

// A 3 x 2 image with distinct pixels.
void fillSample(gdrImage& image) {
    // The alpha bytes 255, 128, 0, 1 and 200 are kept by fromBgra. Later tests rely on the 24-bit
    // writer dropping them and the 24-bit reader forcing alpha to 255.
    const Bytes bgra = {1,  2,  3,  255, 4,  5,  6,  128, 7,  8,  9,  0,
                        10, 11, 12, 255, 13, 14, 15, 1,   16, 17, 18, 200};
    ASSERT_TRUE(image.fromBgra(3, 2, bgra.data()));
}

TEST(gdrImage, NewImageDefaults) {
    gdrImage image;
    EXPECT_EQ(image.width(), 0);
    EXPECT_EQ(image.height(), 0);
    EXPECT_EQ(image.reserved(), 0);
    // A fresh image reports option flag 1, the same value a chunk read back carries.
    EXPECT_EQ(image.optionFlag(), 1);
    EXPECT_FALSE(image.hasColorKey());
    // The key is kept as one packed 32-bit value. Its red channel is the 0xFF byte, the third from
    // the bottom, which matches the B, G, R, A byte order.
    image.setColorKey(0x80FF0010u);
    EXPECT_TRUE(image.hasColorKey());
    EXPECT_EQ(image.colorKey().value(), 0x80FF0010u);
    EXPECT_EQ(image.colorKey().red, 0xFF);
    // Called with no argument, setColorKey clears the key.
    image.setColorKey();
    EXPECT_FALSE(image.hasColorKey());
    // Saving an image of size 0 x 0 reports success yet creates no file.
    EXPECT_TRUE(image.save("never-written.bmp"));
    EXPECT_FALSE(QFile::exists(QStringLiteral("never-written.bmp")));
}

// Source rows with padding, bottom-up rows and pixel strides.
TEST(gdrImage, SourceStridesPickTheRightBytes) {
    struct Case {
        const char* what;
        Bytes source;
        int32_t rowStride;
        int32_t pixelStride;
        Bytes expected; // 2 x 2 pixels B, G, R, A
    };
    // A row stride of 0 means rows of width x 3 bytes follow each other, and a pixel stride of 0
    // means 3 bytes per pixel. With row stride -6, output row 0 comes from the second stored row
    // (bytes 7 to 12), so rows are taken from the last one upward. With pixel stride 4 and row
    // stride 0, the second row starts at byte 8, which is width x pixel stride. Alpha is 255 in
    // every case.
    const Case cases[] = {
        {"tight",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         0,
         0,
         {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}},
        {"bottom-up",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         -6,
         0,
         {7, 8, 9, 255, 10, 11, 12, 255, 1, 2, 3, 255, 4, 5, 6, 255}},
        {"padded rows",
         {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0},
         8,
         0,
         {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}},
        {"pixel stride 4",
         {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0},
         0,
         4,
         {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}},
    };
    for (const Case& c : cases) {
        gdrImage image;
        ASSERT_TRUE(image.fromRgb24(2, 2, c.source.data(), c.rowStride, c.pixelStride)) << c.what;
        EXPECT_EQ(pixelBytes(image), c.expected) << c.what;
    }
}

TEST(gdrImage, IndexedRowsAreWidthBytesWhateverThePixelStride) {
    // Table entries are copied as whole 32-bit pixels. 0x80FF0000 lands as the bytes 0, 0, 0xFF,
    // 0x80 and keeps alpha 0x80, and 0x00000011 keeps alpha 0. Unlike the 24-bit sources, no alpha
    // is forced.
    uint32_t table[256] = {};
    table[1] = 0x80FF0000u;
    table[2] = 0x00000011u;
    gdrImage image;
    const uint8_t indices[] = {1, 2, 2, 1};
    ASSERT_TRUE(image.fromIndexed(2, 2, indices, table));
    EXPECT_EQ(pixelBytes(image),
              (Bytes{0, 0, 0xFF, 0x80, 0x11, 0, 0, 0, 0x11, 0, 0, 0, 0, 0, 0xFF, 0x80}));
    // Pixel stride 2 with row stride 0: rows still start 2 bytes apart.
    const uint8_t spread[] = {1, 0, 2, 0, 1};
    // Indices are read at offsets 0 and 2 for row 0, then at 2 and 4 for row 1, giving 1, 2, 2, 1
    // again. Here row stride 0 means width bytes, not width x pixel stride as in fromRgb24.
    ASSERT_TRUE(image.fromIndexed(2, 2, spread, table, 0, 2));
    EXPECT_EQ(pixelBytes(image),
              (Bytes{0, 0, 0xFF, 0x80, 0x11, 0, 0, 0, 0x11, 0, 0, 0, 0, 0, 0xFF, 0x80}));
}

TEST(gdrImage, SixteenBitSourcesAndDestinations) {
    const uint16_t source[] = {0xFFFF, 0x0000, 0x07E0, 0x001F};
    gdrImage image;
    // In 5-6-5 the low five bits are blue and the top five are red. So 0x07E0 is full green and
    // 0x001F is full blue, each channel widened to 255, with alpha 255.
    ASSERT_TRUE(image.fromRgb565(2, 2, source));
    EXPECT_EQ(pixelBytes(image),
              (Bytes{255, 255, 255, 255, 0, 0, 0, 255, 0, 255, 0, 255, 255, 0, 0, 255}));
    uint16_t back[4] = {};
    ASSERT_TRUE(image.toRgb565(back));
    EXPECT_EQ(std::vector<uint16_t>(back, back + 4), std::vector<uint16_t>(source, source + 4));
    // Going to 5-5-5 keeps five bits per channel and leaves the top bit clear, so white becomes
    // 0x7FFF and green becomes 0x03E0.
    ASSERT_TRUE(image.toRgb555(back));
    EXPECT_EQ(std::vector<uint16_t>(back, back + 4),
              (std::vector<uint16_t>{0x7FFF, 0x0000, 0x03E0, 0x001F}));

    const uint16_t source555[] = {0x8000, 0x7C00};
    // The top bit of a 5-5-5 source is ignored: 0x8000 reads as opaque black and 0x7C00 as full
    // red.
    ASSERT_TRUE(image.fromRgb555(2, 1, source555));
    EXPECT_EQ(pixelBytes(image), (Bytes{0, 0, 0, 255, 0, 0, 255, 255}));
}

TEST(gdrImage, DestinationStridesLeaveTheGapsAlone) {
    gdrImage image;
    fillSample(image);
    Bytes tight(24);
    ASSERT_TRUE(image.toBgra(tight.data()));
    EXPECT_EQ(tight, pixelBytes(image));

    Bytes padded(2 * 10, 0xEE);
    // With row stride 10 and pixel stride 0, each row gets 9 bytes of B, G, R with the sample's
    // alpha dropped, and the tenth byte keeps its 0xEE.
    ASSERT_TRUE(image.toRgb24(padded.data(), 10, 0));
    EXPECT_EQ(padded,
              (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0xEE}));

    Bytes bottomUp(24);
    // A stride of -12 writes rows from the last one upward, so the buffer's first 12 bytes hold
    // image row 1 and the next 12 hold row 0.
    ASSERT_TRUE(image.toBgra(bottomUp.data(), -12, 0));
    EXPECT_EQ(Bytes(bottomUp.begin(), bottomUp.begin() + 12),
              Bytes(tight.begin() + 12, tight.end()));
    EXPECT_EQ(Bytes(bottomUp.begin() + 12, bottomUp.end()),
              Bytes(tight.begin(), tight.begin() + 12));
}

TEST(gdrImage, ImpossibleSizesFailAndLeaveTheImage) {
    gdrImage image;
    fillSample(image);
    const Bytes before = pixelBytes(image);
    const uint8_t byte = 0;
    struct Size {
        int32_t width, height;
    };
    // Each size fails without touching the 3 x 2 image. The sides are negative, or the byte count
    // passes the 32-bit range: 23171 x 23171 x 4 = 2,147,580,964 is just above INT32_MAX, and
    // 65536 x 65536 and INT32_MAX x 1 overflow further.
    for (const Size s :
         {Size{-1, 2}, Size{2, -1}, Size{65536, 65536}, Size{INT32_MAX, 1}, Size{23171, 23171}}) {
        EXPECT_FALSE(image.fromRgb24(s.width, s.height, &byte)) << s.width << " x " << s.height;
        EXPECT_EQ(image.width(), 3);
        EXPECT_EQ(pixelBytes(image), before);
    }
    // A zero width is accepted. The image takes the given 0 x 5 size, which needs no source bytes.
    ASSERT_TRUE(image.fromBgra(0, 5, &byte));
    EXPECT_EQ(image.width(), 0);
    EXPECT_EQ(image.height(), 5);
}

TEST(gdrImage, HsvPixelsBecomeTheirColours) {
    struct Case {
        uint8_t hue, saturation, value;
        uint8_t red, green, blue;
    };
    const Case cases[] = {
        {0, 0, 200, 200, 200, 200}, {77, 0, 255, 255, 255, 255}, {0, 255, 255, 255, 0, 0},
        {255, 255, 255, 255, 0, 0}, {85, 255, 255, 0, 255, 0},   {170, 255, 255, 0, 0, 255},
        {0, 255, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        gdrImage image;
        // The pixel's blue, green and red bytes carry hue, saturation and value. Hue runs 0 to 255
        // around the circle, so 0 and 255 are both red, 85 is green and 170 is blue. Saturation 0
        // gives grey at the value, value 0 gives black, and the alpha of 7 comes back as 255.
        const uint8_t pixel[4] = {c.hue, c.saturation, c.value, 7};
        ASSERT_TRUE(image.fromBgra(1, 1, pixel));
        image.hsvToRgb();
        EXPECT_EQ(pixelBytes(image), (Bytes{c.blue, c.green, c.red, 255}))
            << int(c.hue) << " " << int(c.saturation) << " " << int(c.value);
    }
}

class ImageFiles : public ::testing::Test {
protected:
    // Converts the temporary path to the engine's 8-bit form through gdrCodec, the form that
    // gdrMapFile and isBitmapFile take.
    QByteArray path(const char* name) const {
        return gdrCodec::fromUnicode(m_dir.filePath(QString::fromLatin1(name)));
    }

    void putFile(const char* name, const QByteArray& bytes) const {
        QFile disk(m_dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(disk.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(disk.write(bytes), bytes.size());
    }

    // The sample image as an RGB blob in the section "pixels" of "blob.map".
    void writeBlobFile(gdrImage& image) {
        fillSample(image);
        gdrMapFile file;
        ASSERT_TRUE(file.create(path("blob.map").constData(), 1, false));
        ASSERT_TRUE(file.createSection("pixels"));
        // The pixels are stored without alpha, since reading them back gives alpha 255 everywhere.
        ASSERT_TRUE(image.writeRgb24(file));
        ASSERT_TRUE(file.closeSection());
        ASSERT_TRUE(file.close());
    }

    gdrImage m_blob;
    QTemporaryDir m_dir;
};

TEST_F(ImageFiles, ChunkReadsBack) {
    gdrImage image;
    fillSample(image);
    {
        gdrMapFile file;
        ASSERT_TRUE(file.create(path("images.map").constData(), 1, true));
        ASSERT_TRUE(image.writeChunk(file, "tile"));
        ASSERT_TRUE(file.close());
    }
    gdrMapFile file;
    ASSERT_TRUE(file.open(path("images.map").constData()));
    // The chunk is a keyed section named after the chunk, and its key is the pixel count 3 x 2.
    // findKeyedSection enters it, so closeSection is needed before readChunk looks the chunk up
    // again from the root.
    EXPECT_EQ(file.findKeyedSection("tile"), 6) << "the key is width x height";
    ASSERT_TRUE(file.closeSection());

    gdrImage chunk;
    // Set beforehand to show that readChunk keeps the image's own colour key.
    chunk.setColorKey(0x01020304u);
    ASSERT_TRUE(chunk.readChunk(file, "tile"));
    EXPECT_EQ(chunk.width(), 3);
    EXPECT_EQ(chunk.height(), 2);
    EXPECT_EQ(chunk.optionFlag(), 1);
    EXPECT_EQ(pixelBytes(chunk), pixelBytes(image));
    EXPECT_TRUE(chunk.hasColorKey()) << "the key colour is not part of the chunk";
    // After a successful read, readChunk leaves the file at the root level.
    EXPECT_EQ(file.depth(), 0);
    // A missing chunk fails but, unlike the damaged chunks below, keeps the image's size and
    // pixels.
    EXPECT_FALSE(chunk.readChunk(file, "other"));
    EXPECT_EQ(chunk.width(), 3) << "a missing chunk leaves the image";
}

// Chunks whose numbers do not match their pixels, and blob sizes no file
// can hold, fail without touching more memory than the file holds.
TEST_F(ImageFiles, DamagedChunksAndBlobsFail) {
    struct Case {
        const char* what;
        int32_t width, height;
        int32_t pixelBytes;
    };
    // A w x h chunk needs w x h x 4 pixel bytes. So 3 x 2 needs 24, not 20; 1 x 1 needs 4, not 8
    // or 5; and 65536 x 65536 x 4 does not fit 32 bits at all.
    const Case cases[] = {
        {"too few pixels", 3, 2, 20}, {"too many pixels", 1, 1, 8}, {"negative width", -1, -4, 16},
        {"huge", 65536, 65536, 0},    {"partial pixel", 1, 1, 5},
    };
    for (const Case& c : cases) {
        {
            gdrMapFile file;
            ASSERT_TRUE(file.create(path("bad.map").constData(), 1, false));
            // Each chunk is built by hand as keyed section "tile" with key 0 and user value 1. It
            // holds width, height, an int of 0, a char of 1, and the pixel bytes as one record.
            ASSERT_TRUE(file.createKeyedSection("tile", 0, 1));
            file.writeInt32(c.width);
            file.writeInt32(c.height);
            file.writeInt32(0);
            file.writeChar(1);
            const QByteArray pixels(c.pixelBytes, '\x5A');
            ASSERT_TRUE(gdrByteBlock::writeRecord(file, pixels.constData(), c.pixelBytes, false));
            ASSERT_TRUE(file.closeSection());
            ASSERT_TRUE(file.close());
        }
        gdrMapFile file;
        ASSERT_TRUE(file.open(path("bad.map").constData()));
        gdrImage image;
        fillSample(image);
        // A damaged chunk fails, leaves the image empty at 0 x 0, and returns the file to the
        // root.
        EXPECT_FALSE(image.readChunk(file, "tile")) << c.what;
        EXPECT_EQ(image.width(), 0) << c.what;
        EXPECT_EQ(image.height(), 0) << c.what;
        EXPECT_EQ(file.depth(), 0) << c.what;
    }

    // A blob of 3 x 2 pixels read as other sizes.
    writeBlobFile(m_blob);
    // The blob holds 3 x 2 pixels. 3 x 3 and 1 x 2 ask for other counts and -3 is negative. The
    // rest ask for more than the blob holds or more than 32 bits can count, for example 30000 x
    // 30000 x 4 = 3,600,000,000.
    const struct {
        int32_t width, height;
    } sizes[] = {{3, 3}, {1, 2}, {-3, 2}, {20000, 20000}, {30000, 30000}, {INT32_MAX, 2}};
    for (const auto& s : sizes) {
        // Each size gets a fresh open, so each read starts at the blob of section "pixels".
        gdrMapFile file;
        ASSERT_TRUE(file.open(path("blob.map").constData()));
        ASSERT_TRUE(file.findSection("pixels"));
        gdrImage image;
        EXPECT_FALSE(image.readRgb24(file, s.width, s.height)) << s.width << " x " << s.height;
        EXPECT_EQ(image.width(), 0);
    }
}

TEST_F(ImageFiles, Rgb24BlobRoundTrip) {
    writeBlobFile(m_blob);
    gdrMapFile file;
    ASSERT_TRUE(file.open(path("blob.map").constData()));
    ASSERT_TRUE(file.findSection("pixels"));
    gdrImage back;
    ASSERT_TRUE(back.readRgb24(file, 3, 2));
    // Reading B, G, R back gives alpha 255 for every pixel, whatever the sample's alpha was.
    EXPECT_EQ(pixelBytes(back), (Bytes{1,  2,  3,  255, 4,  5,  6,  255, 7,  8,  9,  255,
                                       10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255}));
}

TEST_F(ImageFiles, BitmapFilesStartWithBM) {
    struct Case {
        const char* content;
        int size;
        bool expected;
    };
    // isBitmapFile looks for the bytes "B" then "M", in that case, at the start of the file. A
    // shorter or empty file, or a missing one, is no bitmap.
    const Case cases[] = {
        {"BM\x36\0", 4, true}, {"BM", 2, true},    {"B", 1, false},
        {"", 0, false},        {"MB..", 4, false}, {"bm..", 4, false},
    };
    for (const Case& c : cases) {
        putFile("probe.bmp", QByteArray(c.content, c.size));
        EXPECT_EQ(isBitmapFile(path("probe.bmp").constData()), c.expected) << c.content;
    }
    EXPECT_FALSE(isBitmapFile(path("missing.bmp").constData()));
}

// --- rectangles ---

TEST(gdrRect, IntersectsIsAnInclusiveOverlapOfCornersInAnyOrder) {
    gdrRect r;
    r.setCorners(0, 0, 10, 10);
    struct Case {
        int32_t x1, y1, x2, y2;
        bool expected;
    };
    // r spans 0 to 10 on both axes with both ends inside. Touching at corner 10,10 or 0,0, or at a
    // single point, counts; starting at 11 does not. Corners may come in either order, so 20,5 to
    // -5,5 is the line from x -5 to 20 at y 5.
    const Case cases[] = {
        {10, 10, 20, 20, true},  {11, 0, 20, 5, false}, {20, 5, -5, 5, true},
        {-5, -5, -1, 20, false}, {0, 11, 5, 30, false}, {2, -9, 3, -1, false},
        {5, 5, 5, 5, true},      {-5, -5, 0, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(r.intersects(c.x1, c.y1, c.x2, c.y2), c.expected)
            << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
}

TEST(gdrRect, EdgesSizesAndCentre) {
    gdrRect r;
    r.setRect(0, 0, 10, 10);
    // setRect takes left, top, width and height, and the far edge at 10 counts as inside.
    EXPECT_TRUE(r.contains(10, 10));
    EXPECT_TRUE(r.contains(0, 0));
    EXPECT_FALSE(r.contains(11, 10));
    EXPECT_FALSE(r.contains(5, -1));

    // width is right minus left, so it can go negative until normalize swaps the corners.
    r.setCorners(10, 10, 0, 0);
    EXPECT_EQ(r.width(), -10);
    r.normalize();
    EXPECT_EQ(
        (std::vector<int32_t>{r.left(), r.top(), r.right(), r.bottom(), r.width(), r.height()}),
        (std::vector<int32_t>{0, 0, 10, 10, 10, 10}));

    int32_t cx = 0;
    int32_t cy = 0;
    // Left -3 with width -3 gives right -6, and top 4 with height 5 gives bottom 9. The halves
    // -4.5 and 6.5 come out as -4 and 6, rounding toward zero rather than down to -5.
    r.setRect(-3, 4, -3, 5);
    r.center(cx, cy);
    EXPECT_EQ(cx, -4);
    EXPECT_EQ(cy, 6);

    r.setRect(INT32_MAX, 0, 1, 0); // wraps instead of overflowing
    // INT32_MAX + 1 comes out as INT32_MIN.
    EXPECT_EQ(r.right(), INT32_MIN);
}

} // namespace
