/*
 * Tests ozvOverviewMapDisplay by checking grabbed pixel colours and emitted values. The fixture
 * writes a uniform 256×118 background and a uniform 224×112 overview image through
 * mapWidgetGuiDir, names that image in m_view, and builds the widget; showView then sets the view
 * and waits for the window to appear. The cases cover the widget's fixed size, the green viewport
 * outline including date-line wrap and poles, and the red rectangle while dragging. They also
 * cover the drag rectangle as map fractions and as a globe target, the clock-driven night shadow
 * with its blending, and clampRect.
 */
#include "mapWidgetGuiDir.h"

#include "app/ozvOverviewMapDisplay.h"
#include "app/ozvViewList.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180;
// Every fill is a distinct solid colour, so background, overview image, outline, drag rectangle
// and night shadow can each be recognised by exact pixel value.
constexpr QRgb kBackground = qRgb(20, 50, 112);
constexpr QRgb kLand = qRgb(200, 180, 120);
constexpr QRgb kGreen = qRgb(0, 255, 0);
constexpr QRgb kRed = qRgb(255, 0, 0);
constexpr QRgb kShadow = qRgb(16, 32, 48);

// A point of the map area (0..223, 0..111) in widget pixels.
QPoint inMap(int x, int y) {
    // Offsets by kMapArea's top-left corner, turning map-area coordinates into the widget
    // coordinates that mouse events and grab use.
    return ozvOverviewMapDisplay::kMapArea.topLeft() + QPoint(x, y);
}

class OverviewMapTest : public testing::Test {
protected:
    // Both images are written before the widget is built and before setView reads them. The
    // overview image is the same size as the map area, so overview pixels map one-to-one onto
    // map-area pixels.
    OverviewMapTest() {
        m_gui.write(QStringLiteral("NaviMapBK.bmp"),
                    mapWidgetGuiDir::filled(256, 118, kBackground));
        m_gui.write(QStringLiteral("navimap_test.bmp"), mapWidgetGuiDir::filled(224, 112, kLand));
        m_view.setOverviewImage(QStringLiteral("navimap_test.bmp"));
        m_map = std::make_unique<ozvOverviewMapDisplay>();
    }

    void showView() {
        ASSERT_TRUE(m_map->setView(&m_view));
        m_map->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_map.get()));
    }

    // grab renders the widget anew on each call, so the colour reflects any state set just before.
    QRgb pixel(QPoint at) const { return m_map->grab().toImage().pixel(at); }

    // The midpoint move gives the widget an intermediate motion event before the final position,
    // as a real drag would.
    void drag(QPoint from, QPoint to) {
        QTest::mousePress(m_map.get(), Qt::LeftButton, {}, from);
        QTest::mouseMove(m_map.get(), (from + to) / 2);
        QTest::mouseMove(m_map.get(), to);
        QTest::mouseRelease(m_map.get(), Qt::LeftButton, {}, to);
    }

    mapWidgetGuiDir m_gui;
    ozvViewDef m_view;
    std::unique_ptr<ozvOverviewMapDisplay> m_map;
};

// Widget x 5 lies left of the map area, and map column 224 is one past its right edge, so both
// still show the background.
TEST_F(OverviewMapTest, TakesTheSizeOfItsBackgroundAndDrawsTheOverviewIntoTheMapArea) {
    showView();
    EXPECT_EQ(m_map->size(), QSize(256, 118));
    EXPECT_EQ(m_map->minimumSize(), QSize(256, 118));
    EXPECT_EQ(m_map->maximumSize(), QSize(256, 118));
    EXPECT_EQ(pixel({5, 60}), kBackground);
    EXPECT_EQ(pixel(inMap(1, 1)), kLand);
    EXPECT_EQ(pixel(inMap(222, 110)), kLand);
    EXPECT_EQ(pixel(inMap(224, 60)), kBackground);
}

TEST_F(OverviewMapTest, AViewWhoseImageDoesNotLoadChangesNothing) {
    m_view.nightShadow = {true, 1.0, kShadow};
    // Noon at Greenwich, so the point looked at below is in daylight.
    m_map->setClock([] { return QDateTime({2024, 6, 21}, {12, 0}, Qt::UTC); });
    showView();
    // The shadow is enabled, so the refresh timer runs every 2000 ms. It is found as the widget's
    // QTimer child.
    QTimer* timer = m_map->findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 2000);

    ozvViewDef missing;
    missing.setOverviewImage(QStringLiteral("nowhere.bmp"));
    // A view whose image does not load, or no view at all, makes setView return false and stop the
    // timer, while the image drawn before stays on screen.
    EXPECT_FALSE(m_map->setView(&missing));
    EXPECT_FALSE(m_map->setView(nullptr));
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(pixel(inMap(100, 50)), kLand);

    ozvViewDef daylight;
    daylight.setOverviewImage(QStringLiteral("navimap_test.bmp"));
    // A fresh ozvViewDef leaves nightShadow unset, so this view loads but the timer stays stopped.
    EXPECT_TRUE(m_map->setView(&daylight));
    EXPECT_FALSE(timer->isActive());
}

// green holds map-area pixels expected on the outline; notGreen holds pixels expected to stay the
// overview's colour.
struct RectCase {
    const char* what;
    double latitude, longitude;              // degrees
    double horizontalExtent, verticalExtent; // degrees
    std::vector<QPoint> green;               // map-area pixels on an outline
    std::vector<QPoint> notGreen;
};

// Edges are column = (longitude+180)/360·224 and row = (90−latitude)/180·112, truncated. For 91°
// around 0,0 the half extent is 45.5/360·224 = 28.31 pixels, so 112 − 28.31 = 83.69 gives column
// 83. Near the poles, 80° with a 60° extent puts the top at 110°, row −12.44, beyond a quarter of
// the 37.3-pixel height, so every longitude is outlined. 75° with 40° gives row −3.11, within a
// quarter, so the top is clamped to row 0.
const RectCase kRectCases[] = {
    {"a quarter of the globe around 0, 0",
     0,
     0,
     91,
     91,
     // left trunc(83.69) = 83, right trunc(140.31), top trunc(27.69), bottom trunc(84.31)
     {{83, 27}, {140, 27}, {83, 84}, {140, 84}, {112, 27}, {83, 56}},
     {{82, 56}, {141, 56}, {112, 26}, {112, 85}, {112, 56}}},
    {"across the date line from the east",
     0,
     179,
     30,
     30,
     // left trunc(214.04), right trunc(232.71) = 232: wraps to columns 0..8
     {{214, 50}, {223, 50}, {0, 50}, {8, 50}},
     {{213, 56}, {9, 56}, {112, 40}}},
    {"across the date line from the west",
     0,
     -179,
     30,
     30,
     // left trunc(-8.71) = -8: wraps to columns 216..223, the rest is 0..9
     {{216, 50}, {223, 50}, {0, 50}, {9, 50}},
     {{215, 56}, {10, 56}, {112, 40}}},
    {"well past the north pole",
     80,
     30,
     40,
     60,
     // top trunc(-12.44) = -12 < -(37 / 4): every longitude
     {{0, 0}, {223, 0}, {112, 0}, {0, 24}, {223, 24}, {112, 24}},
     {{112, 12}, {112, 25}}},
    {"well past the south pole",
     -80,
     -60,
     40,
     60,
     // bottom trunc(124.44) = 124 > 112 + 9
     {{0, 111}, {223, 111}, {112, 111}, {0, 87}, {223, 87}, {112, 87}},
     {{112, 100}, {112, 86}}},
    {"a little over the north pole",
     75,
     0,
     30,
     40,
     // top trunc(-3.11) = -3, only a quarter of 25 would do: clamped to row 0
     {{102, 0}, {121, 0}, {102, 21}},
     {{0, 0}, {223, 0}, {101, 10}, {122, 10}}},
};

// Each case sets centre and extent in radians on the one shown widget, then grabs once.
TEST_F(OverviewMapTest, OutlinesTheVisiblePartOfTheGlobeInGreen) {
    showView();
    for (const RectCase& c : kRectCases) {
        SCOPED_TRACE(c.what);
        m_map->setViewportCentre(c.latitude * kDeg, c.longitude * kDeg);
        m_map->setViewportExtent(c.horizontalExtent * kDeg, c.verticalExtent * kDeg);
        const QImage shot = m_map->grab().toImage();
        for (const QPoint& p : c.green)
            EXPECT_EQ(shot.pixel(inMap(p.x(), p.y())), kGreen) << p.x() << "," << p.y();
        for (const QPoint& p : c.notGreen)
            EXPECT_EQ(shot.pixel(inMap(p.x(), p.y())), kLand) << p.x() << "," << p.y();
    }
}

// Corners outside the bounds are pulled into 0..223 and 0..111. A one-point rectangle grows by one
// pixel on each side, to 49..51 and 59..61.
TEST_F(OverviewMapTest, ClampRectWidensSlivesToTwoPixels) {
    const QRect bounds(0, 0, 224, 112);
    QRect inside(QPoint(10, 20), QPoint(30, 40));
    ozvOverviewMapDisplay::clampRect(bounds, inside);
    EXPECT_EQ(inside, QRect(QPoint(10, 20), QPoint(30, 40)));

    QRect over(QPoint(-5, -7), QPoint(300, 200));
    ozvOverviewMapDisplay::clampRect(bounds, over);
    EXPECT_EQ(over, QRect(QPoint(0, 0), QPoint(223, 111)));

    QRect sliver(QPoint(50, 60), QPoint(50, 60));
    ozvOverviewMapDisplay::clampRect(bounds, sliver);
    EXPECT_EQ(sliver, QRect(QPoint(49, 59), QPoint(51, 61)));
}

struct DragCase {
    const char* what;
    QPoint from, to; // widget pixels
    QRect rect;      // expected, map-area pixels, inclusive
};

// Press order does not matter: up-left gives the same rectangle as down-right. Endpoints beyond
// the map area are clamped to its edges.
const DragCase kDragCases[] = {
    {"down and right", inMap(20, 10), inMap(76, 66), QRect(QPoint(20, 10), QPoint(76, 66))},
    {"up and left", inMap(76, 66), inMap(20, 10), QRect(QPoint(20, 10), QPoint(76, 66))},
    {"beyond the map area", inMap(200, 100), QPoint(300, 200),
     QRect(QPoint(200, 100), QPoint(223, 111))},
    {"beyond the top left corner", inMap(5, 6), QPoint(-40, -40),
     QRect(QPoint(0, 0), QPoint(5, 6))},
};

// Fractions use QRect's inclusive width, so columns 20..76 give 57/224. The target centre is the
// rectangle's midpoint: for that drag x = 20 + 28.5 = 48.5, and 48.5/224·360 − 180 ≈ −102.05°. The
// extents scale width by 360° and height by 180°.
TEST_F(OverviewMapTest, ReportsTheDraggedRectangleAsFractionsOfTheMap) {
    showView();
    for (const DragCase& c : kDragCases) {
        SCOPED_TRACE(c.what);
        QSignalSpy changed(m_map.get(), &ozvOverviewMapDisplay::sigDragRectChanged);
        drag(c.from, c.to);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_DOUBLE_EQ(m_map->rectLeft(), c.rect.left() / 224.0);
        EXPECT_DOUBLE_EQ(m_map->rectTop(), c.rect.top() / 112.0);
        EXPECT_DOUBLE_EQ(m_map->rectWidth(), c.rect.width() / 224.0);
        EXPECT_DOUBLE_EQ(m_map->rectHeight(), c.rect.height() / 112.0);
        const ozvDragTarget target = m_map->dragTarget();
        EXPECT_FALSE(target.centreOnly);
        const QPointF centre =
            QRectF(c.rect.left(), c.rect.top(), c.rect.width(), c.rect.height()).center();
        EXPECT_NEAR(target.longitude / kDeg, centre.x() / 224 * 360 - 180, 1e-9);
        EXPECT_NEAR(target.latitude / kDeg, 90 - centre.y() / 112 * 180, 1e-9);
        EXPECT_NEAR(target.horizontalExtent / kDeg, c.rect.width() / 224.0 * 360, 1e-9);
        EXPECT_NEAR(target.verticalExtent / kDeg, c.rect.height() / 112.0 * 180, 1e-9);
    }
}

// Dragging across all 224 columns gives width 1, yet the horizontal extent comes back as π, not
// 2π. The centre column 112 gives longitude 0.
TEST_F(OverviewMapTest, ARectangleWiderThanHalfTheGlobeAsksForTheWholeGlobe) {
    showView();
    drag(inMap(0, 40), inMap(223, 70));
    EXPECT_DOUBLE_EQ(m_map->rectWidth(), 1.0);
    const ozvDragTarget target = m_map->dragTarget();
    // 1 / sin(extent / 2) is the zoom the view derives: 1 is the whole globe.
    EXPECT_DOUBLE_EQ(target.horizontalExtent, kPi);
    EXPECT_NEAR(1 / std::sin(std::max(target.horizontalExtent, target.verticalExtent) / 2), 1.0,
                1e-12);
    EXPECT_NEAR(target.longitude, (112.0 / 224 * 2 - 1) * kPi, 1e-12);
}

// Pixel (56, 28) converts to longitude 56/224·360 − 180 = −90 and latitude 90 − 28/112·180 = 45.
// The rectangle has zero size and the target is flagged centreOnly.
TEST_F(OverviewMapTest, AClickWithoutMovementOnlyMovesTheCentre) {
    showView();
    QSignalSpy changed(m_map.get(), &ozvOverviewMapDisplay::sigDragRectChanged);
    QTest::mouseClick(m_map.get(), Qt::LeftButton, {}, inMap(56, 28));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(m_map->rectWidth(), 0);
    EXPECT_EQ(m_map->rectHeight(), 0);
    const ozvDragTarget target = m_map->dragTarget();
    EXPECT_TRUE(target.centreOnly);
    EXPECT_NEAR(target.longitude / kDeg, -90, 1e-9);
    EXPECT_NEAR(target.latitude / kDeg, 45, 1e-9);
}

// The first drag sets a rectangle starting at column 20 and 57 wide. Presses in the left, top,
// right and bottom margins then emit nothing and leave that rectangle unchanged.
TEST_F(OverviewMapTest, APressOutsideTheMapAreaStartsNoDrag) {
    showView();
    drag(inMap(20, 10), inMap(76, 66));
    QSignalSpy changed(m_map.get(), &ozvOverviewMapDisplay::sigDragRectChanged);
    for (const QPoint outside :
         {QPoint(5, 50), QPoint(100, 1), QPoint(250, 50), QPoint(100, 116)}) {
        SCOPED_TRACE(outside.x());
        drag(outside, inMap(100, 100));
        EXPECT_EQ(changed.count(), 0);
        EXPECT_DOUBLE_EQ(m_map->rectLeft(), 20 / 224.0);
        EXPECT_DOUBLE_EQ(m_map->rectWidth(), 57 / 224.0);
    }
}

// With a 90° viewport at 0,0 the outline's left edge is column 84, so (84, 56) shows whether the
// green outline is drawn. It is hidden while the red rectangle is, and returns after release while
// the red is gone.
TEST_F(OverviewMapTest, ShowsTheDraggedRectangleInRedWhileTheButtonIsHeld) {
    showView();
    m_map->setViewportCentre(0, 0);
    m_map->setViewportExtent(kPi / 2, kPi / 2);
    QTest::mousePress(m_map.get(), Qt::LeftButton, {}, inMap(20, 10));
    QTest::mouseMove(m_map.get(), inMap(60, 50));
    QImage shot = m_map->grab().toImage();
    EXPECT_EQ(shot.pixel(inMap(20, 30)), kRed);
    EXPECT_EQ(shot.pixel(inMap(60, 30)), kRed);
    EXPECT_EQ(shot.pixel(inMap(40, 10)), kRed);
    EXPECT_EQ(shot.pixel(inMap(84, 56)), kLand); // no green while dragging
    QTest::mouseRelease(m_map.get(), Qt::LeftButton, {}, inMap(60, 50));
    shot = m_map->grab().toImage();
    EXPECT_EQ(shot.pixel(inMap(20, 30)), kLand);
    EXPECT_EQ(shot.pixel(inMap(84, 56)), kGreen);
}

struct NightCase {
    const char* what;
    QDateTime time;
    QPoint point; // map-area pixel
    bool night;
};

// Column 223 is longitude 180, column 112 about 1 degree east; row 1 is
// near the north pole, row 56 the equator, row 110 near the south pole.
const NightCase kNightCases[] = {
    {"June noon: Greenwich in daylight",
     QDateTime({2024, 6, 21}, {12, 0}, Qt::UTC),
     {112, 56},
     false},
    {"June noon: date line at night", QDateTime({2024, 6, 21}, {12, 0}, Qt::UTC), {223, 56}, true},
    {"June noon: midnight sun in the north",
     QDateTime({2024, 6, 21}, {12, 0}, Qt::UTC),
     {223, 1},
     false},
    {"June noon: polar night in the south",
     QDateTime({2024, 6, 21}, {12, 0}, Qt::UTC),
     {112, 110},
     true},
    {"December noon: polar night in the north",
     QDateTime({2024, 12, 21}, {12, 0}, Qt::UTC),
     {112, 1},
     true},
    {"December noon: midnight sun in the south",
     QDateTime({2024, 12, 21}, {12, 0}, Qt::UTC),
     {223, 110},
     false},
    {"December noon: date line at night",
     QDateTime({2024, 12, 21}, {12, 0}, Qt::UTC),
     {223, 56},
     true},
    {"March midnight: Greenwich at night",
     QDateTime({2024, 3, 20}, {0, 0}, Qt::UTC),
     {112, 56},
     true},
    {"March midnight: date line in daylight",
     QDateTime({2024, 3, 20}, {0, 0}, Qt::UTC),
     {223, 56},
     false},
    {"September 18:00: 90 west in daylight",
     QDateTime({2024, 9, 22}, {18, 0}, Qt::UTC),
     {56, 56},
     false},
    {"September 18:00: 90 east at night",
     QDateTime({2024, 9, 22}, {18, 0}, Qt::UTC),
     {168, 56},
     true},
};

// Each case installs its own clock and grabs a fresh image, so each time is judged independently
// on the same widget.
TEST_F(OverviewMapTest, DarkensTheNightSideForTheClocksTime) {
    m_view.nightShadow = {true, 1.0, kShadow};
    showView();
    // The green outline out of the way, in a corner no case looks at.
    m_map->setViewportCentre(-60 * kDeg, -150 * kDeg);
    // With a 5° extent the outline covers only a few pixels around 60°S 150°W.
    m_map->setViewportExtent(5 * kDeg, 5 * kDeg);
    for (const NightCase& c : kNightCases) {
        SCOPED_TRACE(c.what);
        m_map->setClock([time = c.time] { return time; });
        EXPECT_EQ(pixel(inMap(c.point.x(), c.point.y())), c.night ? kShadow : kLand);
    }
}

// drawNightShadow is called directly, without showing the widget; the view with the shadow colour
// is set first. At June noon column 223 is at night and column 112 in daylight. Transparency 0
// leaves the pixel alone, 1 replaces it with the shadow colour, and 0.5 gives the integer average.
// The values −3 and 7 behave as 0 and 1.
TEST_F(OverviewMapTest, NightShadowBlendsByItsTransparency) {
    m_map->setClock([] { return QDateTime({2024, 6, 21}, {12, 0}, Qt::UTC); });
    const QImage source = mapWidgetGuiDir::filled(224, 112, kLand);
    QImage shaded;
    struct {
        double transparency;
        QRgb night;
    } const cases[] = {
        {0.0, kLand},  {1.0, kShadow}, {0.5, qRgb((200 + 16) / 2, (180 + 32) / 2, (120 + 48) / 2)},
        {-3.0, kLand}, {7.0, kShadow},
    };
    m_view.nightShadow.color = kShadow;
    m_view.nightShadow.enabled = true;
    ASSERT_TRUE(m_map->setView(&m_view));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.transparency);
        EXPECT_TRUE(m_map->drawNightShadow(source, shaded, c.transparency));
        EXPECT_EQ(shaded.pixel(223, 56), c.night);
        EXPECT_EQ(shaded.pixel(112, 56), kLand);
    }
    // Weight 0 keeps every channel value exactly.
    QImage ramp(256, 4, QImage::Format_RGB32);
    for (int x = 0; x < 256; ++x)
        for (int y = 0; y < 4; ++y)
            ramp.setPixel(x, y, qRgb(x, 255 - x, x / 2));
    EXPECT_TRUE(m_map->drawNightShadow(ramp, shaded, 0.0));
    EXPECT_EQ(shaded, ramp);
}

// Single-pixel rows and columns and a null image must all succeed and give an output the same size
// as the input.
TEST_F(OverviewMapTest, NightShadowCopesWithDegenerateImages) {
    m_map->setClock([] { return QDateTime({2024, 3, 20}, {3, 6}, Qt::UTC); });
    QImage shaded;
    for (const QSize size : {QSize(1, 1), QSize(1, 50), QSize(50, 1), QSize(0, 0)}) {
        SCOPED_TRACE(size.width() * 1000 + size.height());
        const QImage source =
            size.isEmpty() ? QImage() : mapWidgetGuiDir::filled(size.width(), size.height(), kLand);
        EXPECT_TRUE(m_map->drawNightShadow(source, shaded, 1.0));
        EXPECT_EQ(shaded.size(), source.size());
    }
}

} // namespace
