/*
 * Exercises an ozvView embedded in the ShownViewFixture window (400 by 300, centre 200,150) and
 * one standalone view built on a point-shape map. Synthetic mouse input goes through the window's
 * QWindow handle, so it reaches the view the way real input would. Many checks compare a grab of
 * the screen with the view's back buffer: overlays such as the rubber band and crosshair appear
 * only in the grab, and frames appear in both. MoveTool and ZoomTool connect to the view's mouse
 * signals and call its pan, auto-scroll and rubber-band methods the way the map page's tools do.
 * main selects the offscreen platform unless one is already set, then runs every test under one
 * QApplication.
 */
#include "../map/shapeFixture.h"
#include "shownViewFixture.h"

#include "core/gdrStringPool.h"
#include "map/gdrDatabase.h"
#include "render/ozvView.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <shapefil.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace {

// Centre longitudes from the renderer are offset by this value, and the helpers below subtract it
// to get degrees.
constexpr double kPi = std::numbers::pi;
constexpr double kDegree = kPi / 180;
// The centre pixel of the 400 by 300 view, where geometry reports centreX 200 and centreY 150.
const QPoint kMiddle(200, 150);
// Screen grabs are compared with these colours pixel for pixel, so they must match the view's
// overlay colours exactly.
const QRgb kCrosshair = qRgb(255, 100, 255);
const QRgb kBand = qRgb(170, 170, 170);
// How long a test waits for an auto-scroll tick: the 20 ms timer may come
// late on a crowded core, but it comes.
constexpr int kTickWaitMs = 10000;

// What the map page's move tool does: a press at the border starts
// auto-scroll, elsewhere panning; the release ends both.
class MoveTool : public QObject {
public:
    // The tool is the connection context, so both connections end when the tool goes out of scope
    // at the end of a test.
    explicit MoveTool(ozvView* view) {
        connect(view, &ozvView::mousePressed, this, [view](QMouseEvent*) {
            // Zero means the pointer is away from every border; each set bit names one border (see
            // EdgeFlags).
            const int32_t flags = view->edgeFlags();
            if (flags > 0)
                view->startAutoScroll(flags);
            else
                view->beginPan();
        });
        // endPan(true) returns false when nothing moved, such as a press and release within the
        // click threshold or an auto-scroll stopped before its first tick.
        connect(view, &ozvView::mouseReleased, this,
                [this, view](QMouseEvent*) { moved = view->endPan(true); });
    }
    bool moved = false;
};

// What the zoom tool does: a rubber band from press to release, then the
// zoom into it unless it was a click.
class ZoomTool : public QObject {
public:
    // The press starts the band and the release ends it, so a test sees the band only between
    // these two signals.
    explicit ZoomTool(ozvView* view) {
        connect(view, &ozvView::mousePressed, this,
                [view](QMouseEvent*) { view->beginRubberBand(); });
        connect(view, &ozvView::mouseReleased, this, [this, view](QMouseEvent*) {
            // Fills band with the normalised rectangle from the press point to the release point.
            view->endRubberBand(band);
            // A band of at most 5 by 5 pixels counts as a click and leaves the zoom unchanged.
            if (!view->isClickRect(band))
                zoomed = view->zoomToRect(band);
        });
    }
    // The last rectangle the band produced, kept so a test can compare it with what it dragged.
    QRect band;
    bool zoomed = false;
};

// The fixture supplies view, database, pool, relief, window, kWidth and kHeight.
class ViewTest : public ShownViewFixture {
protected:
    // The QTest mouse functions used here take a QWindow, so events pass through the platform
    // window instead of being sent to the widget directly.
    QWindow* handle() const { return window.windowHandle(); }
    // What the window shows, read from the screen: no paint event is caused.
    QImage shownOnScreen() const { return window.screen()->grabWindow(window.winId()).toImage(); }
    void press(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mousePress(handle(), button, {}, at);
    }
    void moveTo(QPoint at) { QTest::mouseMove(handle(), at); }
    void release(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseRelease(handle(), button, {}, at);
    }
    // Centre in degrees, longitude in -180 .. 180.
    double latitudeDegrees() const { return view->renderer().centreLatitude() / kDegree; }
    // The renderer stores longitude offset by pi. For example, a renderer longitude of pi gives 0
    // degrees, and 0 gives -180.
    double longitudeDegrees() const { return (view->renderer().centreLongitude() - kPi) / kDegree; }
    void centreOn(double zoom, double latitude, double longitude) {
        // repaintAll draws the new centre right away, so the back buffer and the screen agree
        // before a test reads pixels or maps points.
        ASSERT_TRUE(view->setZoomAndCentre(zoom, latitude, longitude));
        view->repaintAll();
    }
};

} // namespace

// ---------------------------------------------------------------- geometry

TEST(ViewGeometry, PhysicalWidthFallsBackToTheLogicalResolution) {
    // One display: pixel width, reported physical width, and logical dpi, with the centimetres
    // physicalCentimetres should return.
    struct Case {
        int pixels;
        int millimetres;
        int logicalDpi;
        double centimetres;
    };
    // A reported size is used when it gives a plausible dpi: 1000 px over 254 mm is 100 dpi, even
    // though the logical value is 120. Otherwise the width comes from the logical dpi: 400 px at
    // 96 dpi is 400 / 96 * 2.54, about 10.58 cm. When the logical dpi is also missing, 96 is used.
    const Case cases[] = {
        {400, 106, 96, 10.6},               // believed: about 96 dpi
        {1000, 254, 120, 25.4},             // believed: 100 dpi
        {400, 0, 96, 400 / 96.0 * 2.54},    // no physical size (virtual machines)
        {400, 1, 96, 400 / 96.0 * 2.54},    // 10160 dpi: made up
        {400, 9000, 96, 400 / 96.0 * 2.54}, // 1.1 dpi: made up
        {400, -5, 120, 400 / 120.0 * 2.54},
        {400, 0, 0, 400 / 96.0 * 2.54}, // no logical resolution either
    };
    // SCOPED_TRACE labels any failure with the case's pixels and millimetres.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pixels << " px, " << c.millimetres << " mm");
        EXPECT_DOUBLE_EQ(ozvView::physicalCentimetres(c.pixels, c.millimetres, c.logicalDpi),
                         c.centimetres);
    }
}

// 11811 dots per metre is 11811 * 0.0254, about 299.999 dpi, which QImage reports as 300.
TEST(ViewGeometry, DeviceGeometryOfAPrinterLikeDevice) {
    ozvView view;
    QImage page(800, 600, QImage::Format_RGB32);
    page.setDotsPerMeterX(11811); // 300 dpi
    page.setDotsPerMeterY(11811);
    // deviceGeometry reads width and height as the size of the map on the device and fills in the
    // physical fields from the device's metrics.
    gdrViewGeometry geometry;
    geometry.width = 800;
    geometry.height = 600;
    view.deviceGeometry(page, geometry);
    EXPECT_DOUBLE_EQ(geometry.widthCm, page.widthMM() * 0.1);
    // 800 pixels at 300 dpi is 800 / 300 * 2.54, about 6.77 cm. The tolerance absorbs widthMM's
    // rounding to whole millimetres.
    EXPECT_NEAR(geometry.widthCm, 800 / 300.0 * 2.54, 0.1);
    EXPECT_NEAR(geometry.heightCm, 600 / 300.0 * 2.54, 0.1);
    // The ratio of the device's dpi to the view's logical dpi: for a 96 dpi view, 300 / 96 is
    // 3.125.
    EXPECT_DOUBLE_EQ(geometry.dpiRatio, 300.0 / view.logicalDpiX());
    EXPECT_EQ(geometry.depth, 32);
    // A map on part of the page: the physical size of its own pixels.
    geometry.width = 500;
    geometry.height = 250;
    view.deviceGeometry(page, geometry);
    EXPECT_DOUBLE_EQ(geometry.widthCm, page.widthMM() * 0.1 * 500 / 800);
    EXPECT_DOUBLE_EQ(geometry.heightCm, page.heightMM() * 0.1 * 250 / 600);
}

TEST_F(ViewTest, GeometryFollowsTheWidgetAndKeepsTheScale) {
    const gdrViewGeometry& geometry = view->renderer().geometry();
    EXPECT_EQ(geometry.width, kWidth);
    EXPECT_EQ(geometry.height, kHeight);
    // Half of the 400 by 300 view. The next case, 301 by 201, gives 150 and 100 by integer
    // halving.
    EXPECT_EQ(geometry.centreX, 200);
    EXPECT_EQ(geometry.centreY, 150);
    EXPECT_GT(geometry.widthCm, 0); // whatever the screen reports
    // The planet's radius over the globe's radius of 150 pixels in cm.
    EXPECT_DOUBLE_EQ(view->scale(),
                     database.planetRadius() * 100 / (150 * geometry.widthCm / kWidth));

    // Zoom 3 with both centre values unchanged, so the following resize is measured from a scale
    // other than the starting one.
    ASSERT_TRUE(view->setZoomAndCentre(3, ozvView::kUnchanged, ozvView::kUnchanged));
    const double scale = view->scale();
    QSignalSpy scaleChanged(view, &ozvView::scaleChanged);
    // A resize changes the centre pixel but keeps the scale, yet scaleChanged still fires exactly
    // once.
    view->setViewRect(QRect(0, 0, 301, 201));
    EXPECT_EQ(scaleChanged.count(), 1);
    EXPECT_EQ(geometry.width, 301);
    EXPECT_EQ(geometry.centreX, 150);
    EXPECT_EQ(geometry.centreY, 100);
    EXPECT_NEAR(view->scale(), scale, scale * 1e-12);
    // The buffer keeps its old size until a frame is drawn at the new geometry.
    EXPECT_EQ(view->backBuffer().size(), QSize(kWidth, kHeight)); // until the next frame
    view->repaintAll();
    EXPECT_EQ(view->backBuffer().size(), QSize(301, 201));

    // A view with zero width is rejected: updateViewGeometry fails and the last valid geometry
    // stays.
    view->setViewRect(QRect(0, 0, 0, 100));
    EXPECT_FALSE(view->updateViewGeometry());
    EXPECT_EQ(geometry.width, 301);
}

TEST_F(ViewTest, GlobeQueriesAtZoomOne) {
    int32_t width = 0;
    int32_t height = 0;
    // At zoom 1 the globe's diameter is the view's smaller side, 300 pixels.
    ASSERT_TRUE(view->visibleGlobeSize(width, height));
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 300);
    // Across the globe from pixel 51 to 349: all but a pixel's rim of a
    // half circumference, the same both ways.
    int32_t horizontal = 0;
    int32_t vertical = 0;
    ASSERT_TRUE(view->visibleDistances(horizontal, vertical));
    // Pixels 51 and 349 lie 149 pixels from the centre on a globe of radius 150, so the visible
    // arc is 2 * asin(149/150) of the radius. The tolerance of 10 covers a ground distance of
    // several thousand kilometres.
    const double across = 2 * std::asin(149.0 / 150.0) * database.planetRadius();
    EXPECT_NEAR(horizontal, across, 10);
    EXPECT_NEAR(vertical, across, 10);

    // The corner lies outside the globe's circle of radius 150 around 200,150.
    EXPECT_TRUE(view->isOffGlobe(0, 0));
    EXPECT_FALSE(view->isOffGlobe(200, 150));
    EXPECT_EQ(view->elevationAt(5, 5), ozvView::kNoHeight);
    // sampleAt returns a pointer into the screen target's height samples at that pixel.
    const int16_t sample = *view->renderer().screenTarget().sampleAt(220, 140);
    EXPECT_EQ(view->elevationAt(220, 140), sample); // the fixture's heights are its samples

    // The background as the page passes it: 0xAARRGGBB.
    view->setBackgroundColor(0xff000040u);
    view->repaintAll();
    // Pixel 2,2 lies off the globe, so it shows the background colour. The alpha byte is dropped
    // from the 0xAARRGGBB value.
    EXPECT_EQ(shownOnScreen().pixel(2, 2), qRgb(0, 0, 0x40));

    double latitude = 1;
    double longitude = 1;
    // The centre comes back in radians. Both values start at 1 so the check fails if they are left
    // unset.
    ASSERT_TRUE(view->centreGeo(latitude, longitude));
    EXPECT_NEAR(latitude, 0, 0.01);
    EXPECT_NEAR(longitude, 0, 0.01);
    // A point off the globe has no geographic position, so the call fails.
    EXPECT_FALSE(view->screenToGeo(2, 2, latitude, longitude));
}

// The height read-out under the pointer: a peak of the group "peak" within
// half the pick box comes before the terrain; elsewhere the terrain answers,
// which this map without relief does not have.
TEST(ViewElevation, PeaksWithinThePickBoxComeBeforeTheTerrain) {
    MapFixture fixture;
    ShapeMap map(fixture, 1);
    // A single-point source with the peak's name and elevation as its two attribute values.
    const auto peak = [](double lon, double lat, const QByteArray& name,
                         const QByteArray& elevation) {
        return ShapeSource{{{{lon, lat}}}, {name, elevation}};
    };
    ASSERT_TRUE(
        writeShapefile(fixture, QStringLiteral("gipfel"), SHPT_POINT, {"NAME", "ELEVATION"},
                       {peak(0, 0, "Grossglockner", "3798"), peak(20, 0, "Komma", "2962,5")}));
    const QByteArray paras = "LabelFieldName=NAME\nDrawParas\n{\n0\n{\nLabelFont\n{\n"
                             "FaceName=Liberation Sans\nPointSize=9\n}\n}\n}\n";
    QString error;
    ASSERT_TRUE(
        map.compile(shapeGroupBlock(0, "peak", shapeLayerBlock("gipfel", 5, 0, paras)), &error))
        << error.toStdString();
    // The view draws only with the pool loaded from its file.
    const QByteArray poolPath = fixture.path(QStringLiteral("pool.str"));
    ASSERT_TRUE(map.pool().save(poolPath.constData(), false, false));
    gdrStringPoolFile pool;
    ASSERT_TRUE(pool.load(poolPath.constData()));
    gdrDatabase database;
    ASSERT_TRUE(database.load(map.descriptionPath().constData(), &pool));
    QWidget window;
    window.resize(400, 300);
    // The window is the view's parent and deletes it when the test ends.
    auto* view = new ozvView(&window);
    view->setViewRect(QRect(0, 0, 400, 300));
    ASSERT_TRUE(view->setDatabase(&database));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Draws one frame before any elevation is read.
    view->repaintAll();

    // The probes use the 8 by 8 pick box: offsets of 4 pixels in x and y still find the peak, and
    // 5 pixels is outside it.
    const struct {
        double longitude;
        int dx, dy;
        int32_t height;
    } probes[] = {
        {0, 0, 0, 3798},  {0, 4, -4, 3798},
        {0, -4, 4, 3798}, {0, 5, 0, ozvView::kNoHeight}, // beyond half the pick box, no terrain
        {20, 1, 1, 2962},
    };
    for (const auto& probe : probes) {
        int32_t x = 0;
        int32_t y = 0;
        int32_t depth = 0;
        // geoToScreen takes the offset longitude first, then the latitude. A positive depth means
        // the point lies on the visible side of the globe.
        view->geoToScreen(probe.longitude * kDegree + kPi, 0, x, y, depth);
        ASSERT_GT(depth, 0);
        EXPECT_EQ(view->elevationAt(x + probe.dx, y + probe.dy), probe.height)
            << probe.longitude << " +" << probe.dx << "," << probe.dy;
    }
    // Off the globe there is neither a peak nor terrain.
    EXPECT_EQ(view->elevationAt(2, 2), ozvView::kNoHeight) << "off the globe";
}

// ---------------------------------------------------------------- navigation

TEST_F(ViewTest, SetViewCallsWithTheUnchangedSentinel) {
    const double unchanged = ozvView::kUnchanged;
    const double smallest = database.absMinScale();
    // The scale at zoom 2. Halving it below doubles the zoom to 4.
    const double scale2 = view->scaleForZoom(2.0);
    enum Call { Scale, Zoom };
    struct Case {
        const char* name;
        Call call;
        double value;
        double latitude;
        double longitude;
        double zoom; // expected afterwards
        double centreLatitude;
        double centreLongitude;
    };
    // Every case starts from zoom 2 at latitude 0.1, longitude 0.2.
    const Case cases[] = {
        {"nothing", Scale, 0, unchanged, unchanged, 2, 0.1, 0.2},
        {"sentinel scale", Scale, unchanged, 0.3, -0.4, 2, 0.3, -0.4},
        {"negative scale", Scale, -5, unchanged, unchanged, 2, 0.1, 0.2},
        {"latitude out of range", Scale, scale2 / 2, 2.0, 0.5, 4, 0.1, 0.2},
        {"longitude sentinel alone", Scale, scale2 / 2, 0.5, unchanged, 4, 0.1, 0.2},
        {"below the smallest scale", Scale, smallest / 10, unchanged, unchanged,
         view->zoomForScale(smallest), 0.1, 0.2},
        {"zoom below one", Zoom, 0.5, 0, 0, 1, 0, 0},
        {"sentinel zoom", Zoom, unchanged, -1.0, 3.0, 2, -1.0, 3.0},
        {"zoom only", Zoom, 5, unchanged, unchanged, 5, 0.1, 0.2},
        {"date line", Zoom, 3, 0, kPi, 3, 0, kPi},
    };
    // Each case resets to the same start, so cases do not depend on one another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(view->setZoomAndCentre(2, 0.1, 0.2));
        QSignalSpy scaleChanged(view, &ozvView::scaleChanged);
        // The out-of-range latitude (2.0 rad) and the lone longitude sentinel leave the whole
        // centre unchanged while still applying the scale. A scale of 0 or below keeps the zoom, a
        // zoom below 1 becomes 1, and a scale below absMinScale is clamped to it.
        const bool ok = c.call == Scale ? view->setScaleAndCentre(c.value, c.latitude, c.longitude)
                                        : view->setZoomAndCentre(c.value, c.latitude, c.longitude);
        EXPECT_TRUE(ok);
        // Exactly one scaleChanged per call, even for the "nothing" case, where neither scale nor
        // centre changes.
        EXPECT_EQ(scaleChanged.count(), 1);
        EXPECT_NEAR(view->zoom(), c.zoom, 1e-9);
        EXPECT_NEAR(view->renderer().centreLatitude(), c.centreLatitude, 1e-12);
        EXPECT_NEAR(view->renderer().centreLongitude() - kPi, c.centreLongitude, 1e-12);
    }
}

TEST_F(ViewTest, ExtentsAndResetZoom) {
    // With extents pi/2 and pi/4 the zoom comes out at 1 / sin(pi/4), about 1.414.
    ASSERT_TRUE(view->setExtentAndCentre(0.2, -0.3, kPi / 2, kPi / 4));
    EXPECT_DOUBLE_EQ(view->zoom(), 1 / std::sin(kPi / 4));
    EXPECT_DOUBLE_EQ(view->renderer().centreLatitude(), 0.2);
    // An extent of nothing asks for the largest zoom the database allows.
    ASSERT_TRUE(view->setExtentAndCentre(ozvView::kUnchanged, ozvView::kUnchanged, 0, 0));
    EXPECT_DOUBLE_EQ(view->scale(), database.absMinScale());

    view->showCrosshair(0.2, -0.3);
    QSignalSpy scaleChanged(view, &ozvView::scaleChanged);
    // A reset returns to zoom 1, signals once, and hides the crosshair like any other set-view
    // call.
    view->resetZoom();
    EXPECT_EQ(view->zoom(), 1.0);
    EXPECT_EQ(scaleChanged.count(), 1);
    EXPECT_FALSE(view->isCrosshairShown());
}

TEST_F(ViewTest, WithoutDatabaseNothingIsDrawnOrSignalled) {
    // Clearing the database succeeds. After that, frames, scale changes, paint signals and mouse
    // signals all stop.
    ASSERT_TRUE(view->setDatabase(nullptr));
    QSignalSpy begun(view, &ozvView::paintBegin);
    int mouseSignals = 0;
    const auto count = [&](QMouseEvent*) { ++mouseSignals; };
    QObject::connect(view, &ozvView::mousePressed, view, count);
    QObject::connect(view, &ozvView::mouseMoved, view, count);
    QObject::connect(view, &ozvView::mouseReleased, view, count);
    EXPECT_EQ(view->renderFrame(0, view->rect()), ozvView::kNotDrawn);
    EXPECT_FALSE(view->setScaleAndCentre(1e6, 0, 0));
    press(kMiddle);
    moveTo(QPoint(20, 20));
    release(QPoint(20, 20));
    view->update();
    // Runs the paint event queued by update(). No paintBegin may come from it.
    QCoreApplication::processEvents();
    EXPECT_EQ(begun.count(), 0);
    EXPECT_EQ(mouseSignals, 0);
}

// ---------------------------------------------------------------- frames

TEST_F(ViewTest, PresentingDrawsNoFrame) {
    QSignalSpy begun(view, &ozvView::paintBegin);
    EXPECT_FALSE(view->renderer().needsRedraw());
    // No frame is pending after setup, so any change to the buffer comes from the rotation below.
    const QImage before = view->backBuffer();

    // A fast frame is drawn and shown; showing it runs no full frame, which
    // would have lowered the renderer's change flags.
    ASSERT_TRUE(view->rotateBy(0, -1.3));
    EXPECT_EQ(begun.count(), 1);
    EXPECT_TRUE(view->renderer().needsRedraw());
    EXPECT_NE(view->backBuffer(), before);
    EXPECT_EQ(shownOnScreen(), view->backBuffer());
    // grab() sends a paint event, and the paint event draws the full frame that clears the flags.
    view->grab(); // a paint of the toolkit: it draws the full frame
    EXPECT_EQ(begun.count(), 2);
    EXPECT_FALSE(view->renderer().needsRedraw());

    // Overlays are only presented.
    view->rotateBy(0, -1.3);
    // The spy is cleared after the second rotation, so only paint signals from the rubber band are
    // counted.
    begun.clear();
    press(kMiddle);
    // The band starts only while the button is down, hence the press before it.
    ASSERT_TRUE(view->beginRubberBand());
    moveTo(kMiddle + QPoint(40, 30));
    EXPECT_EQ(shownOnScreen().pixel(kMiddle + QPoint(40, 30)), kBand);
    QRect band;
    view->endRubberBand(band);
    // Ending the band shows the buffer again without drawing: paintBegin stays at zero and
    // needsRedraw stays set.
    EXPECT_EQ(shownOnScreen(), view->backBuffer());
    release(kMiddle + QPoint(40, 30));
    EXPECT_EQ(begun.count(), 0);
    EXPECT_TRUE(view->renderer().needsRedraw());

    // A paint event of the toolkit draws the full frame.
    view->update();
    QCoreApplication::processEvents();
    EXPECT_EQ(begun.count(), 1);
    EXPECT_FALSE(view->renderer().needsRedraw());
}

TEST_F(ViewTest, NoSecondFrameStartsOnTheBuffer) {
    int nested = 0;
    int32_t nestedResult = 0;
    // The handler runs a second frame from inside the first. The counter guard stops it from
    // running again if a nested frame did emit paintBegin.
    QObject::connect(view, &ozvView::paintBegin, view, [&](QWidget*) {
        if (nested++ > 0)
            return;
        nestedResult = view->renderFrame(ozvView::kFastFrame, view->rect());
        view->repaint();
        view->repaintAll();
    });
    ASSERT_TRUE(view->rotateBy(0, 2));
    EXPECT_EQ(nested, 1);
    // A frame started while one is being drawn is refused, and the nested repaint calls start none
    // either, so nested stays at 1.
    EXPECT_EQ(nestedResult, ozvView::kNotDrawn);
}

TEST_F(ViewTest, MissingDataIsReportedThroughTheEventLoopOnce) {
    QSignalSpy dataOk(view, &ozvView::dataOK);
    // Removing the relief's data file makes the next frame fail.
    ASSERT_TRUE(QFile::remove(relief.dataFile()));
    // The return value is compared with 1. Only the failure itself is checked, through
    // lastRenderResult.
    EXPECT_EQ(view->repaintAll(), 1);
    EXPECT_EQ(view->lastRenderResult(), gdrRenderer::RenderFailed);
    view->invalidate();
    // A failure inside a paint event does not emit dataOK directly. The report is queued and
    // arrives only when the event loop runs.
    view->repaint(); // fails inside a paint event
    EXPECT_EQ(dataOk.count(), 0);
    QCoreApplication::processEvents();
    // Both failures, from repaintAll and from the paint event, produce one dataOK(false).
    ASSERT_EQ(dataOk.count(), 1);
    EXPECT_FALSE(dataOk.at(0).at(0).toBool());

    // Once delivered, the next failed frame is reported again.
    view->repaintAll();
    QCoreApplication::processEvents();
    EXPECT_EQ(dataOk.count(), 2);
}

// A description that contradicts its tiles is reported like missing data.
TEST_F(ViewTest, ADescriptionContradictingItsTilesIsReportedOnce) {
    const QString description = relief.map().dir() + QStringLiteral("/relief.rns");
    QFile file(description);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    ASSERT_TRUE(text.contains("W=256"));
    // A tile width of 250 in the description no longer matches the 256-pixel tiles on disk.
    ASSERT_TRUE(
        relief.map().writeFile(QStringLiteral("relief.rns"), text.replace("W=256", "W=250")));
    ASSERT_TRUE(database.load(relief.map().path(QStringLiteral("relief.rns")).constData(), &pool));
    QSignalSpy dataOk(view, &ozvView::dataOK);
    view->setDatabase(&database);
    view->repaintAll();
    EXPECT_EQ(view->lastRenderResult(), gdrRenderer::RenderFailed);
    // A second failing frame before the event loop runs adds no second report.
    view->repaintAll();
    QCoreApplication::processEvents();
    ASSERT_EQ(dataOk.count(), 1);
    EXPECT_FALSE(dataOk.at(0).at(0).toBool());
}

// ---------------------------------------------------------------- mouse

TEST_F(ViewTest, MouseSignalsAndPositions) {
    int pressed = 0;
    int moved = 0;
    QPoint pressAtRelease;
    QObject::connect(view, &ozvView::mousePressed, view, [&](QMouseEvent*) { ++pressed; });
    QObject::connect(view, &ozvView::mouseMoved, view, [&](QMouseEvent*) { ++moved; });
    QObject::connect(view, &ozvView::mouseReleased, view,
                     [&](QMouseEvent*) { pressAtRelease = view->pressPos(); });
    // This move is counted, so moved ends at 3: one move before the press and two during the drag.
    moveTo(QPoint(100, 80));
    press(QPoint(100, 80));
    EXPECT_TRUE(view->isButtonDown());
    // The release rectangle stays empty while the button is held.
    EXPECT_EQ(view->releaseRect(), QRect(0, 0, 0, 0));
    moveTo(QPoint(60, 90));
    moveTo(QPoint(50, 120));
    release(QPoint(50, 120));
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(moved, 3);
    EXPECT_FALSE(view->isButtonDown());
    EXPECT_EQ(pressAtRelease, QPoint(100, 80));
    // Normalised from the press at 100,80 and the release at 50,120.
    EXPECT_EQ(view->releaseRect(), QRect(QPoint(50, 80), QPoint(100, 120)));
    // pressPos still holds the press point during the release signal (checked above); after the
    // release it holds the release point.
    EXPECT_EQ(view->pressPos(), QPoint(50, 120));
    int32_t x = 0;
    int32_t y = 0;
    view->lastMousePos(x, y);
    EXPECT_EQ(QPoint(x, y), QPoint(50, 120));

    // A double click is no second press.
    pressed = 0;
    // mouseDClick's events include a double click, and the view emits no further mousePressed for
    // it.
    QTest::mouseDClick(handle(), Qt::LeftButton, {}, kMiddle);
    EXPECT_EQ(pressed, 1);
}

TEST_F(ViewTest, ClickThreshold) {
    struct Case {
        QRect rect;
        bool click;
    };
    // A rectangle of up to 5 by 5 pixels is a click. Six pixels in either direction is a drag. An
    // empty rectangle is also a click.
    const Case cases[] = {
        {QRect(10, 10, 1, 1), true},  {QRect(10, 10, 5, 5), true}, {QRect(10, 10, 6, 1), false},
        {QRect(10, 10, 1, 6), false}, {QRect(10, 10, 0, 0), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(view->isClickRect(c.rect), c.click) << c.rect.width() << "x" << c.rect.height();
        // isDragRect gets the corners in reverse order and must agree: for a 5 by 5 rectangle at
        // 10,10 they are 14,14 and 10,10, a click.
        EXPECT_EQ(view->isDragRect(c.rect.bottomRight(), c.rect.topLeft()), !c.click);
    }

    // A click-sized pick rectangle becomes the pick box around the pointer.
    moveTo(QPoint(100, 60));
    QRect pick(3, 3, 2, 2);
    EXPECT_TRUE(view->normalizePickRect(pick));
    // The 8 by 8 box is centred on the pointer at 100,60: columns 96 to 103 and rows 56 to 63.
    EXPECT_EQ(pick, QRect(96, 56, 8, 8));
    QRect large(3, 3, 20, 20);
    view->normalizePickRect(large);
    EXPECT_EQ(large, QRect(3, 3, 20, 20));
}

TEST_F(ViewTest, DragPanningKeepsTheGrabbedPointUnderTheMouse) {
    struct Case {
        QPoint drag;
        double zoom;
        int latitudeSign; // of the centre's move
        int longitudeSign;
        bool moved;
    };
    // The centre moves against the drag: dragging right turns the centre west (negative
    // longitude), and dragging down turns it north.
    const Case cases[] = {
        {{10, 0}, 2, 0, -1, true},     {{0, 20}, 2, 1, 0, true},
        {{-8, -6}, 1, -1, 1, true},    {{3, 0}, 2, 0, 0, false}, // within the click threshold
        {{5, 5}, 2, 1, -1, true},                                // 6 pixels inclusive: a drag
        {{40, -30}, 25, -1, -1, true},
    };
    MoveTool tool(view);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.drag.x() << "," << c.drag.y());
        centreOn(c.zoom, 0, 0);
        double grabbedLatitude = 0;
        double grabbedLongitude = 0;
        // The point grabbed at the press must stay under the pointer for the whole drag.
        ASSERT_TRUE(view->screenToGeo(kMiddle.x(), kMiddle.y(), grabbedLatitude, grabbedLongitude));
        QSignalSpy begun(view, &ozvView::paintBegin);
        press(kMiddle);
        EXPECT_TRUE(view->isPanning());
        moveTo(kMiddle + c.drag);
        // Sign with a small dead band, so rounding noise around zero counts as no move.
        const auto sign = [](double value) { return value > 1e-12 ? 1 : value < -1e-12 ? -1 : 0; };
        EXPECT_EQ(sign(latitudeDegrees()), c.latitudeSign);
        EXPECT_EQ(sign(longitudeDegrees()), c.longitudeSign);
        if (c.moved) {
            const QPoint pointer = kMiddle + c.drag;
            double latitude = 0;
            double longitude = 0;
            ASSERT_TRUE(view->screenToGeo(pointer.x(), pointer.y(), latitude, longitude));
            EXPECT_NEAR(latitude, grabbedLatitude, 1e-9);
            // Longitudes are compared modulo 2 pi, since a turn can wrap them.
            EXPECT_NEAR(std::remainder(longitude - grabbedLongitude, 2 * kPi), 0, 1e-9);
        }
        release(kMiddle + c.drag);
        EXPECT_FALSE(view->isPanning());
        EXPECT_EQ(tool.moved, c.moved);
        // One fast frame while dragging and the full frame at the end, or
        // nothing at all for a click.
        EXPECT_EQ(begun.count(), c.moved ? 2 : 0);
        // Even a click leaves no frame pending.
        EXPECT_FALSE(view->renderer().needsRedraw());
    }
}

TEST_F(ViewTest, ZoomRectangle) {
    centreOn(2, 0.1, 0.1);
    // The band's centre pixel is 149,137 (integer halves of 100+199 and 100+174). The geographic
    // point there becomes the new centre.
    const QRect expected(QPoint(100, 100), QPoint(199, 174)); // 100 x 75
    double latitude = 0;
    double longitude = 0;
    ASSERT_TRUE(view->screenToGeo(149, 137, latitude, longitude));
    ZoomTool tool(view);
    view->showCrosshair(0.1, 0.1);
    press(expected.topLeft());
    // The press starts the zoom tool's band, and that hides the crosshair.
    EXPECT_FALSE(view->isCrosshairShown());
    moveTo(QPoint(150, 130));
    moveTo(expected.bottomRight());
    EXPECT_EQ(view->rubberRect(), expected);

    // The band is drawn over the frame, not into it.
    const QImage shown = shownOnScreen();
    // Two corners and a point on the top edge carry the band colour on screen but not in the
    // buffer.
    for (const QPoint corner : {expected.topLeft(), expected.bottomRight(), QPoint(150, 100)}) {
        EXPECT_EQ(shown.pixel(corner), kBand);
        EXPECT_NE(view->backBuffer().pixel(corner), kBand);
    }
    EXPECT_EQ(shown.pixel(150, 137), view->backBuffer().pixel(150, 137));

    release(expected.bottomRight());
    EXPECT_FALSE(view->isRubberBandActive());
    EXPECT_EQ(tool.band, expected);
    ASSERT_TRUE(tool.zoomed);
    // The band's smaller ratio decides the zoom: 400 / 100 and 300 / 75 are both 4, so zoom 2
    // becomes 8.
    EXPECT_DOUBLE_EQ(view->zoom(), 8); // 400 / 100 and 300 / 75, times 2
    EXPECT_NEAR(view->renderer().centreLatitude(), latitude, 1e-12);
    EXPECT_NEAR(view->renderer().centreLongitude() - kPi, longitude, 1e-12);
    view->repaintAll();
    EXPECT_EQ(shownOnScreen(), view->backBuffer());

    // A one-pixel rectangle asks for 400 times the zoom: held at the
    // database's smallest scale.
    ASSERT_TRUE(view->zoomToRect(QRect(200, 150, 1, 1)));
    EXPECT_DOUBLE_EQ(view->scale(), database.absMinScale());
    // Off the globe nothing changes.
    centreOn(1, 0, 0);
    // A rectangle off the globe has no centre to zoom to, so the call fails and the zoom stays 1.
    EXPECT_FALSE(view->zoomToRect(QRect(0, 0, 10, 10)));
    EXPECT_EQ(view->zoom(), 1);
}

// ---------------------------------------------------------------- auto-scroll

TEST_F(ViewTest, EdgeFlags) {
    struct Case {
        QPoint at;
        int32_t flags;
    };
    // (QTest takes the point (0, 0) for the window's centre.)
    const Case cases[] = {
        {{0, 1}, 3},     {{31, 150}, 2},  {{32, 150}, 0},   {{368, 150}, 4}, {{367, 150}, 0},
        {{200, 268}, 8}, {{200, 267}, 0}, {{399, 299}, 12}, {{200, 31}, 1},  {{5, 290}, 10},
    };
    for (const Case& c : cases) {
        moveTo(c.at);
        EXPECT_EQ(view->edgeFlags(), c.flags) << c.at.x() << "," << c.at.y();
    }
    // Zones that overlap: left wins over right, top over bottom.
    view->setScrollBorder(250);
    moveTo(kMiddle);
    EXPECT_EQ(view->edgeFlags(), ozvView::kEdgeLeft | ozvView::kEdgeTop);
    // Points outside the view keep their direction.
    EXPECT_EQ(view->edgeFlagsAt(-20, 150, 64), ozvView::kEdgeLeft);
    EXPECT_EQ(view->edgeFlagsAt(500, -3, 64), ozvView::kEdgeRight | ozvView::kEdgeTop);
    EXPECT_EQ(view->edgeFlagsAt(200, 150, 64), 0);
}

TEST_F(ViewTest, AutoScrollTurnsBySevenDegreesOverZoom) {
    struct Case {
        double zoom;
        int32_t flags;
        double latitudeDegrees;
        double longitudeDegrees;
    };
    // One tick at zoom 1 is about 6.98 degrees, and the step shrinks in proportion to the zoom:
    // 0.698 degrees at zoom 10.
    const double step = 6.981317007977318; // 200 x pi/180 x 2 degrees
    const Case cases[] = {
        {1, ozvView::kEdgeLeft, 0, -step},
        {10, ozvView::kEdgeRight, 0, step / 10},
        {2, ozvView::kEdgeTop | ozvView::kEdgeLeft, step / 2, -step / 2},
        {4, ozvView::kEdgeBottom, -step / 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        centreOn(c.zoom, 0, 0);
        ASSERT_TRUE(view->startAutoScroll(c.flags));
        EXPECT_EQ(view->autoScrollFlags(), c.flags);
        // One tick run by hand, so the test does not wait for the timer.
        ASSERT_TRUE(view->autoScrollStep());
        EXPECT_NEAR(latitudeDegrees(), c.latitudeDegrees, 1e-9);
        EXPECT_NEAR(longitudeDegrees(), c.longitudeDegrees, 1e-9);
        // Stops the scroll without a frame, so the next case starts idle.
        view->endPan(false);
    }
}

TEST_F(ViewTest, AutoScrollRunsWhileTheButtonIsHeld) {
    MoveTool tool(view);
    // The press lies inside the left border, so MoveTool starts auto-scroll instead of panning.
    press(QPoint(10, 150));
    EXPECT_TRUE(view->isAutoScrollRunning());
    EXPECT_EQ(view->autoScrollFlags(), ozvView::kEdgeLeft);
    EXPECT_FALSE(view->isPanning());
    // At least one tick, however late the timer comes on a busy machine.
    EXPECT_TRUE(QTest::qWaitFor([this] { return longitudeDegrees() < -6.9; }, kTickWaitMs));
    EXPECT_TRUE(view->isAutoScrollRunning());

    // Following the mouse: the tracking zone is 64 pixels wide.
    moveTo(kMiddle);
    EXPECT_EQ(view->autoScrollFlags(), 0);
    EXPECT_EQ(view->autoScrollLongitudeStep(), 0);
    EXPECT_TRUE(view->isAutoScrollRunning());
    // 340 is beyond 400 minus 64 and 20 is within 64 of the top, so both flags are set.
    moveTo(QPoint(340, 20));
    EXPECT_EQ(view->autoScrollFlags(), ozvView::kEdgeRight | ozvView::kEdgeTop);

    // The release stops the scroll and draws the full frame, which clears needsRedraw.
    release(QPoint(340, 20));
    EXPECT_FALSE(view->isAutoScrollRunning());
    EXPECT_TRUE(tool.moved);
    EXPECT_FALSE(view->renderer().needsRedraw()); // the full frame after the scroll
}

TEST_F(ViewTest, AutoScrollEndedWithoutMovementDrawsNothing) {
    MoveTool tool(view);
    press(QPoint(10, 150));
    ASSERT_TRUE(view->isAutoScrollRunning());
    QSignalSpy begun(view, &ozvView::paintBegin);
    // Stopped before any tick, so endPan reports no movement and draws no frame.
    EXPECT_FALSE(view->endPan(true));
    EXPECT_FALSE(view->isAutoScrollRunning());
    EXPECT_EQ(begun.count(), 0);
    release(QPoint(10, 150));
}

TEST_F(ViewTest, AutoScrollStops) {
    // A popup opened while the button is held takes its release.
    QWidget popup(nullptr, Qt::Popup);
    popup.resize(50, 50);
    struct Case {
        const char* name;
        std::function<void()> stop;
        bool fullFrame; // drawn by the stop itself
    };
    const Case cases[] = {
        {"release nobody handled", [this] { release(QPoint(10, 150)); }, true},
        {"release taken by a popup",
         [this, &popup] {
             popup.show();
             release(QPoint(10, 150));
         },
         true},
        {"new database", [this] { view->setDatabase(&database); }, false},
        {"hidden", [this] { view->hide(); }, false},
        {"panning begins", [this] { view->beginPan(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->show();
        view->repaintAll();
        press(QPoint(10, 150));
        ASSERT_TRUE(view->isButtonDown());
        // Started by hand because no MoveTool is connected in this test.
        ASSERT_TRUE(view->startAutoScroll(view->edgeFlags()));
        const double start = longitudeDegrees();
        ASSERT_TRUE(QTest::qWaitFor([&] { return longitudeDegrees() != start; }, kTickWaitMs))
            << "no tick";
        ASSERT_TRUE(view->isAutoScrollRunning());
        // Ticks draw fast frames, so the full frame is still owed.
        ASSERT_TRUE(view->renderer().needsRedraw());
        c.stop();
        // A stop that draws nothing must leave the frame to be drawn; checked before
        // the event loop runs, where a pending paint would draw it.
        if (!c.fullFrame) {
            EXPECT_TRUE(view->renderer().needsRedraw());
        }
        // Each stop must end the scroll within two seconds.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !view->isAutoScrollRunning(); }, 2000));
        if (c.fullFrame) {
            EXPECT_FALSE(view->renderer().needsRedraw());
        }
        const double longitude = longitudeDegrees();
        // After 50 ms, more than two periods of the 20 ms timer, the centre must not have moved.
        QTest::qWait(50);
        EXPECT_EQ(longitudeDegrees(), longitude);
        // Resets the popup, the button and the pan, so the next case starts idle.
        popup.hide();
        if (view->isButtonDown())
            release(QPoint(10, 150));
        view->endPan(false);
    }
}

// ---------------------------------------------------------------- crosshair

TEST_F(ViewTest, CrosshairIsDrawnOverTheFrame) {
    ASSERT_TRUE(view->setZoomAndCentre(3, 0.3, 0.5));
    view->repaintAll();
    view->showCrosshair(0.3, 0.5);
    ASSERT_TRUE(view->isCrosshairShown());
    int32_t x = 0;
    int32_t y = 0;
    int32_t depth = 0;
    // The crosshair's place, at the view's centre, maps to pixel 200,150 within a pixel. The
    // longitude carries the pi offset.
    view->geoToScreen(0.5 + kPi, 0.3, x, y, depth);
    EXPECT_NEAR(x, 200, 1);
    EXPECT_NEAR(y, 150, 1);
    EXPECT_GE(depth, 0);

    const QImage shown = shownOnScreen();
    // The lines span the view's full width and height through the crosshair pixel, and they are
    // drawn only on screen, not into the buffer.
    for (const QPoint at : {QPoint(0, y), QPoint(399, y), QPoint(x, 0), QPoint(x, 299)}) {
        EXPECT_EQ(shown.pixel(at), kCrosshair);
        EXPECT_NE(view->backBuffer().pixel(at), kCrosshair);
    }
    // 20 pixels off both lines the screen shows the buffer unchanged.
    EXPECT_EQ(shown.pixel(x + 20, y + 20), view->backBuffer().pixel(x + 20, y + 20));

    // Every set-view operation switches it off.
    ASSERT_TRUE(view->setScaleAndCentre(0, ozvView::kUnchanged, ozvView::kUnchanged));
    EXPECT_FALSE(view->isCrosshairShown());
    view->repaintAll();
    EXPECT_EQ(shownOnScreen(), view->backBuffer());

    // A place out of range shows no lines.
    view->showCrosshair(2.0, 0.5);
    EXPECT_EQ(shownOnScreen(), view->backBuffer());
}

int main(int argc, char** argv) {
    // Test discovery runs the program without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application must exist before any test creates widgets or reads screens.
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
