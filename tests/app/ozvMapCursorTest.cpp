/*
 * Tests that ozvMapCursor::load turns a monochrome bitmap from the cursors folder of a temporary
 * interface directory into a Qt bitmap cursor, with a mask taken from a matching "msk_" file. The
 * fixture writes a 32 x 32 Hand bitmap and its mask before each test, and the tests read the
 * cursor back pixel by pixel. They cover the id and hot spot given to load, the default hot spot,
 * the bitmap serving as its own mask when no mask of the same size exists, and a null result for
 * files that are missing, unreadable or too large.
 */
#include "mapWidgetGuiDir.h"

#include "app/ozvMapCursor.h"

#include <QBitmap>

#include <gtest/gtest.h>

namespace {

// A two-colour picture: black where the predicate holds, white elsewhere.
template <typename Black> QImage monoImage(QSize size, Black black) {
    // Format_Mono stores colour table indices, so the order of the table decides which index is
    // white.
    QImage image(size, QImage::Format_Mono);
    // Index 0 is white and index 1 is black, so fill(0) clears the picture to white and
    // setPixel(x, y, 1) paints black.
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    image.fill(0);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            if (black(x, y))
                image.setPixel(x, y, 1);
    // The predicate is called once per pixel, row by row, so it can be any cheap lambda over x and
    // y.
    return image;
}

bool isSet(const QBitmap& bitmap, int x, int y) {
    // The QBitmap is converted to a QImage on every call, which is fine for the few probes a test
    // makes.
    return bitmap.toImage().pixelColor(x, y) == QColor(Qt::black);
}

class MapCursorTest : public testing::Test {
protected:
    // The constructor runs before each test, so every test finds Hand.bmp and msk_Hand.bmp already
    // on disk and can add more files of its own.
    MapCursorTest() {
        // A black bar in the bitmap; the mask shows a wider square around it.
        m_gui.write(QStringLiteral("cursors/Hand.bmp"),
                    monoImage({32, 32}, [](int x, int y) { return x == 16 && y < 20; }));
        // The mask covers columns 12 to 20 of rows 0 to 23 and so surrounds the bar (column 16,
        // rows 0 to 19). A point such as (13, 5) is masked in but white, and (5, 5) lies outside
        // both.
        m_gui.write(QStringLiteral("cursors/msk_Hand.bmp"),
                    monoImage({32, 32}, [](int x, int y) { return x >= 12 && x <= 20 && y < 24; }));
    }

    // The temporary interface directory that ozvMapCursor::load reads from, written through
    // write() and writeBytes().
    mapWidgetGuiDir m_gui;
};

TEST_F(MapCursorTest, BuildsTheCursorFromBitmapAndMask) {
    // The explicit hot spot (3, 4) must reach the QCursor unchanged, and the id is only carried
    // along.
    const auto cursor = ozvMapCursor::load(2000, QStringLiteral("Hand.bmp"), 3, 4);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->id(), 2000);
    EXPECT_EQ(cursor->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(cursor->cursor().hotSpot(), QPoint(3, 4));
    const QBitmap bitmap = cursor->cursor().bitmap();
    const QBitmap mask = cursor->cursor().mask();
    // Column 16 is the black bar, so it must come through as set while column 13 beside it stays
    // clear.
    EXPECT_TRUE(isSet(bitmap, 16, 5));
    EXPECT_FALSE(isSet(bitmap, 13, 5));
    EXPECT_TRUE(isSet(mask, 13, 5)); // white but opaque
    EXPECT_FALSE(isSet(mask, 5, 5)); // transparent
}

TEST_F(MapCursorTest, TheDefaultHotSpotIsTheCentre) {
    // -1 for both coordinates asks for the default hot spot, which for a 32 x 32 picture is
    // expected at (16, 16), half its width and height.
    const auto cursor = ozvMapCursor::load(2003, QStringLiteral("Hand.bmp"), -1, -1);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->cursor().hotSpot(), QPoint(16, 16));
}

TEST_F(MapCursorTest, WithoutAFittingMaskTheBitmapIsItsOwnMask) {
    // Solo has no mask file at all.
    m_gui.write(QStringLiteral("cursors/Solo.bmp"),
                monoImage({32, 32}, [](int x, int y) { return x == y; }));
    m_gui.write(QStringLiteral("cursors/Odd.bmp"),
                monoImage({32, 32}, [](int x, int) { return x == 3; }));
    // Odd has a mask, but at 16 x 16 it does not match the 32 x 32 bitmap, so it has to be ignored
    // just like a missing one.
    m_gui.write(QStringLiteral("cursors/msk_Odd.bmp"),
                monoImage({16, 16}, [](int, int) { return true; }));
    for (const QString& name : {QStringLiteral("Solo.bmp"), QStringLiteral("Odd.bmp")}) {
        SCOPED_TRACE(name.toStdString());
        const auto cursor = ozvMapCursor::load(2005, name, -1, -1);
        ASSERT_NE(cursor, nullptr);
        // The two masks are compared as images, since two QBitmap objects cannot be compared
        // directly.
        EXPECT_EQ(cursor->cursor().mask().toImage(), cursor->cursor().bitmap().toImage());
        EXPECT_EQ(cursor->cursor().shape(), Qt::BitmapCursor);
    }
}

TEST_F(MapCursorTest, NoCursorFromAMissingDamagedOrHugeBitmap) {
    // A "BM" header followed by bytes that make no valid picture, so decoding has to fail.
    m_gui.writeBytes(QStringLiteral("cursors/Broken.bmp"),
                     QByteArrayLiteral("BM\x10\0\0\0garbage"));
    // A header claiming 60000 x 60000 pixels, with nothing behind it.
    QByteArray huge = QByteArray::fromHex("424d"
                                          "00000000"
                                          "00000000"
                                          "36000000"
                                          "28000000"
                                          "60ea0000"
                                          "60ea0000"
                                          "0100"
                                          "0100"
                                          "00000000");
    // Padding after the header leaves a short file whose header alone promises an enormous
    // picture, so load must reject it without trying to allocate those pixels.
    huge.append(QByteArray(32, '\0'));
    m_gui.writeBytes(QStringLiteral("cursors/Huge.bmp"), huge);
    // A well-formed 300 x 300 picture is still expected to fail, so load refuses sizes that a 32 x
    // 32 cursor stays under.
    m_gui.write(QStringLiteral("cursors/Large.bmp"),
                monoImage({300, 300}, [](int x, int) { return x % 2 == 0; }));
    for (const char* name : {"Missing.bmp", "Broken.bmp", "Huge.bmp", "Large.bmp"}) {
        SCOPED_TRACE(name);
        // Each case must come back as nullptr, including the file that does not exist at all.
        EXPECT_EQ(ozvMapCursor::load(2001, QString::fromLatin1(name), -1, -1), nullptr);
    }
}

} // namespace
