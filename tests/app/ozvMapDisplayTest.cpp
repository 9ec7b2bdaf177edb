/*
 * Tests for the navigation history and for the map page ozvMapDisplay: its tools, history buttons,
 * intro rotation, overview map, scale bar, zoom control, missing-data prompts, measuring, copying
 * and printing. The fixture writes the bitmaps for the page's buttons, cursors, overview map and
 * zoom control into a temporary interface directory. loadView opens a relief database with a
 * string pool into viewDef, makePage builds and shows the page, and setView attaches the view to
 * it, in that order. Input goes through QTest to the page's window, so points in the view or the
 * overview map are first mapped into page coordinates.
 */
#include "appTestSupport.h"
#include "mapWidgetGuiDir.h"
#include "reliefFixture.h"

#include "app/ozvButton.h"
#include "app/ozvMapCursor.h"
#include "app/ozvMapDisplay.h"
#include "app/ozvMapZoomCtrl.h"
#include "app/ozvNavigationHistory.h"
#include "app/ozvOverviewMapDisplay.h"
#include "app/ozvPrintSetup.h"
#include "app/ozvScaleDisplay.h"
#include "app/ozvViewList.h"
#include "core/gdrStringPool.h"
#include "map/gdrDatabase.h"
#include "render/gdrClipboardImage.h"
#include "render/ozvView.h"

#include <QBitmap>
#include <QClipboard>
#include <QEventLoop>
#include <QFile>
#include <QPrinter>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace {

// Angles from the renderer and in the history are radians. The tests convert to degrees with
// kDegree.
constexpr double kPi = std::numbers::pi;
constexpr double kDegree = kPi / 180;
// The page size, together with kViewTop and kScaleBarHeight, fixes the geometry that the view and
// the scale bar are expected to get.
constexpr int kPageWidth = 700;
constexpr int kPageHeight = 500;
// The colour of navi.bmp, the overview map's picture.
constexpr QRgb kOcean = qRgb(0, 0, 200);
// The tests count pixels of exactly this colour in the overview map to find the rectangle that
// marks the camera.
constexpr QRgb kGreen = qRgb(0, 255, 0);

// ---------------------------------------------------------------- history

TEST(NavigationHistory, StepsAndAppendsBehindTheEntriesAhead) {
    // Four distinct entries. The test only needs them to compare unequal.
    const ozvHistoryEntry a{1e8, 0, 0};
    const ozvHistoryEntry b{1e7, 0.1, 0.2};
    const ozvHistoryEntry c{1e6, 0.3, 0.4};
    const ozvHistoryEntry d{1e5, 0.5, 0.6};
    ozvNavigationHistory history;
    // An empty history has index -1, and neither direction is possible.
    EXPECT_EQ(history.index(), -1);
    EXPECT_FALSE(history.canGoBack());
    EXPECT_FALSE(history.canGoForward());

    // reset starts the list with one entry. The two appends then leave c current at index 2.
    history.reset(a);
    history.append(b);
    history.append(c);
    EXPECT_EQ(history.count(), 3);
    EXPECT_EQ(history.current(), c);
    // At the end of the list, goForward fails and leaves the current entry as it is.
    EXPECT_FALSE(history.goForward());

    EXPECT_TRUE(history.goBack());
    EXPECT_TRUE(history.goBack());
    // The third goBack fails because index 0 is reached after two steps.
    EXPECT_FALSE(history.goBack());
    EXPECT_EQ(history.current(), a);
    EXPECT_TRUE(history.canGoForward());

    // Nothing ahead is dropped: the new entry goes to the end.
    history.append(d);
    // d goes after c even though the user stood on a. So count becomes 4 and index 3, and b and c
    // stay in place.
    EXPECT_EQ(history.count(), 4);
    EXPECT_EQ(history.index(), 3);
    EXPECT_EQ(history.at(1), b);
    EXPECT_EQ(history.at(2), c);
    EXPECT_EQ(history.current(), d);
    EXPECT_FALSE(history.canGoForward());

    // reset throws away every entry and keeps only the new one.
    history.reset(b);
    EXPECT_EQ(history.count(), 1);
    EXPECT_EQ(history.index(), 0);
    EXPECT_FALSE(history.canGoBack());
}

TEST(NavigationHistory, AnEntryEqualToTheCurrentOneIsNotAppended) {
    const ozvHistoryEntry a{1e8, 0, 0};
    const ozvHistoryEntry b{1e7, 0.1, 0.2};
    ozvNavigationHistory history;
    history.reset(a);
    // The only entry is a, so appending a again changes nothing and returns false.
    EXPECT_FALSE(history.append(a));
    EXPECT_TRUE(history.append(b));
    EXPECT_FALSE(history.append(b));
    EXPECT_EQ(history.count(), 2);
    ASSERT_TRUE(history.goBack());
    // After goBack the current entry is a again, so a is refused even though b was the last
    // appended.
    EXPECT_FALSE(history.append(a)) << "equal to the entry the user stands on";
    EXPECT_EQ(history.index(), 0);
    // b already sits at index 1, but the comparison looks only at the current entry a, so b is
    // appended at the end, index 2.
    EXPECT_TRUE(history.append(b)) << "only the current entry counts";
    EXPECT_EQ(history.count(), 3);
    EXPECT_EQ(history.index(), 2);
}

// ---------------------------------------------------------------- the page

// A black and white cursor bitmap that differs from cursor to cursor.
QImage cursorImage(int seed) {
    // No colour table is set, so the test depends only on the bits differing between cursors, not
    // on their colours.
    QImage image(32, 32, QImage::Format_Mono);
    image.fill(0);
    // One pixel per row at column (i * seed) mod 32. For seed 3, row 11 gets x = 33 mod 32 = 1, so
    // each seed draws a different wrapped diagonal.
    for (int i = 0; i < 32; ++i)
        image.setPixel((i * seed) % 32, i, 1);
    return image;
}

// The interface directory with the strip's bitmaps, the cursors, the
// overview map's pictures and the zoom control's, and a relief view of a
// loaded database; the page itself is made by each test.
class MapDisplayTest : public testing::Test {
protected:
    MapDisplayTest() {
        // Every name gets the same 20 x 20 grey bitmap. The page only needs the files to exist,
        // and the tests tell buttons apart by id, not by picture.
        const char* const buttons[] = {
            "Hisrckf",   "Hisrckd",   "Hisrckx",   "Hisvorf",  "Hisvord",  "Hisvorx", "Copyf",
            "Copyd",     "Copyx",     "Printf",    "Printd",   "Printx",   "Movef",   "Moved",
            "Movex",     "Zoomf",     "Zoomd",     "Zoomx",    "Messenf",  "Messend", "Messenx",
            "Markerf",   "Markerd",   "Markerx",   "Scrollf",  "Scrollfd", "Profilu", "Profild",
            "DecZoom_p", "DecZoom_d", "IncZoom_p", "IncZoom_d"};
        for (const char* name : buttons)
            gui.write(QLatin1String(name) + QStringLiteral(".bmp"),
                      mapWidgetGuiDir::filled(20, 20, 0xff808080));
        // The zoom control's background and slider track, in sizes the control is built around.
        gui.write(QStringLiteral("Zoomfeld.bmp"), mapWidgetGuiDir::filled(170, 40, 0xffc0c0c0));
        gui.write(QStringLiteral("ZoomSliderBk.bmp"), mapWidgetGuiDir::filled(100, 18, 0xffa0a0a0));
        gui.write(QStringLiteral("NaviMapBK.bmp"), mapWidgetGuiDir::filled(256, 118, 0xff404040));
        // The overview map's picture is plain ocean colour, so the green camera rectangle drawn on
        // it stands out in pixel counts.
        gui.write(QStringLiteral("navi.bmp"), mapWidgetGuiDir::filled(224, 112, kOcean));
        const char* const cursors[] = {"HandOpen",   "HandClosed", "ScrollUp", "ScrollRight",
                                       "ScrollDown", "ScrollLeft", "Marker"};
        // Cursors get seeds 3 to 9 in the order of the list, so any two loaded cursors have
        // different bitmaps and can be told apart by image comparison.
        for (int i = 0; i < int(std::size(cursors)); ++i)
            gui.write(QStringLiteral("cursors/") + QLatin1String(cursors[i]) +
                          QStringLiteral(".bmp"),
                      cursorImage(i + 3));
    }

    // The page holds pointers to boxes and to viewDef. Resetting it in the destructor body
    // destroys it before any member it uses.
    ~MapDisplayTest() override { page.reset(); }

    // Loads the relief with a string pool into the view record.
    void loadView(const ReliefOptions& options = {}) {
        gdrDatabase scratch;
        // Each test needs the relief on disk. If it cannot be opened, the ASSERT returns from
        // loadView and the test stops there.
        ASSERT_TRUE(relief.open(options, scratch));
        const QByteArray poolPath = relief.map().path(QStringLiteral("pool.str"));
        // A pool with a single interned string is written next to the relief and loaded back. The
        // database load below takes the loaded pool, so pool must be filled first and outlive
        // viewDef, as its place among the members ensures.
        gdrStringPoolFile writer;
        writer.intern("Wien");
        ASSERT_TRUE(writer.save(poolPath.constData(), false, false));
        ASSERT_TRUE(pool.load(poolPath.constData()));
        ASSERT_TRUE(viewDef.database().load(
            relief.map().path(QStringLiteral("relief.rns")).constData(), &pool));
        // The overview map of this view shows navi.bmp from the interface directory.
        viewDef.setOverviewImage(QStringLiteral("navi.bmp"));
    }

    // A shown page; the intro rotation is stopped unless the test wants it.
    void makePage(bool keepIntroRotation = false) {
        // The page gets no parent and takes the scripted boxes, so any message box it shows is
        // answered from boxes.script and recorded in boxes.shown.
        page = std::make_unique<ozvMapDisplay>(nullptr, &boxes);
        // Stopping the rotation before showing the page keeps the camera still for tests that
        // compare positions.
        if (!keepIntroRotation)
            page->stopIntroRotation();
        page->resize(kPageWidth, kPageHeight);
        page->show();
        // Events sent to the window handle only arrive once the window is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }

    void showRelief(bool keepIntroRotation = false) {
        loadView();
        makePage(keepIntroRotation);
        // setView fails on a bad view record, so tests built on showRelief stop early instead of
        // testing a page without a view.
        ASSERT_TRUE(page->setView(&viewDef));
    }

    ozvView* view() const { return page->view(); }
    const gdrRenderer& renderer() const { return view()->renderer(); }
    QWindow* handle() const { return page->windowHandle(); }
    // A point of the view widget in the page.
    QPoint inView(int x, int y) const { return view()->mapTo(page.get(), QPoint(x, y)); }
    QPoint viewCentre() const { return inView(view()->width() / 2, view()->height() / 2); }
    QPoint inOverview(int x, int y) const {
        return page->overviewMap()->mapTo(page.get(), QPoint(x, y));
    }
    ozvButton* tool(int id) const { return page->toolStrip()->button(id); }
    void click(ozvButton* button) const {
        // Clicking the centre of the button's own rect, mapped into the page, reaches the button
        // wherever the layout puts it.
        QTest::mouseClick(handle(), Qt::LeftButton, {},
                          button->mapTo(page.get(), button->rect().center()));
    }
    // The extra move halfway gives the page a move event before the final point, as a real drag
    // would.
    void drag(QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) const {
        QTest::mousePress(handle(), button, {}, from);
        QTest::mouseMove(handle(), (from + to) / 2);
        QTest::mouseMove(handle(), to);
        QTest::mouseRelease(handle(), button, {}, to);
    }
    // The renderer keeps its centre longitude offset by pi, so a centreLongitude of pi is 0
    // degrees here and 2 pi would be 180.
    double latitudeDegrees() const { return renderer().centreLatitude() / kDegree; }
    double longitudeDegrees() const { return (renderer().centreLongitude() - kPi) / kDegree; }
    // The zoom control's value is read from its first QSlider child.
    int zoomSliderValue() const { return page->zoomCtrl()->findChild<QSlider*>()->value(); }

    mapWidgetGuiDir gui;
    ReliefFixture relief;
    gdrStringPoolFile pool;
    ozvViewDef viewDef;
    ScriptedMessageBoxes boxes;
    // Null until makePage. The helpers above dereference it, so they may only be used after a page
    // exists.
    std::unique_ptr<ozvMapDisplay> page;
};

// Longitude difference in degrees, wrapped into -180 .. 180.
double wrapDegrees(double degrees) {
    // std::remainder rounds to the nearest multiple of 360. For example 350 becomes -10 and -190
    // becomes 170, so a turn across the date line still reads as a small step.
    return std::remainder(degrees, 360.0);
}

TEST_F(MapDisplayTest, ShowsTheViewWithTheMoveToolAndANewHistory) {
    showRelief();
    EXPECT_EQ(view()->database(), &viewDef.database());
    // setView turns on sphere shading for the view.
    EXPECT_TRUE(view()->drawFlags() & gdrDrawFlag::SphereShading);
    EXPECT_TRUE(tool(ozvMapDisplay::kMoveId)->isDown());
    EXPECT_FALSE(tool(ozvMapDisplay::kZoomId)->isDown());
    // A new view starts the history with one entry, so both history buttons start disabled.
    EXPECT_EQ(page->history().count(), 1);
    EXPECT_TRUE(tool(ozvMapDisplay::kHistoryBackId)->isDisabled());
    EXPECT_TRUE(tool(ozvMapDisplay::kHistoryNextId)->isDisabled());
    // Every tool works.
    for (const int id :
         {ozvMapDisplay::kCopyId, ozvMapDisplay::kPrintId, ozvMapDisplay::kMeasureId})
        EXPECT_FALSE(tool(id)->isDisabled()) << id;
    EXPECT_FALSE(tool(ozvMapDisplay::kMarkerId)->isDisabled());
    EXPECT_TRUE(page->profileButton()->isVisible());
    EXPECT_FALSE(page->profileButton()->isDisabled());

    // The relief is drawn where the globe is, the view's background beside it.
    const QImage shot = page->grab().toImage();
    // At the centre the globe is drawn, which must differ from the dark blue background found at x
    // = 2 beside it.
    EXPECT_NE(shot.pixel(viewCentre()), qRgb(0, 0, 0x40));
    EXPECT_EQ(shot.pixel(inView(2, view()->height() / 2)), qRgb(0, 0, 0x40));
    // The view fills the page's width between the strip height kViewTop and the scale bar at the
    // bottom.
    EXPECT_EQ(view()->geometry(),
              QRect(0, ozvMapDisplay::kViewTop, kPageWidth,
                    kPageHeight - ozvMapDisplay::kViewTop - ozvMapDisplay::kScaleBarHeight));
    EXPECT_EQ(page->scaleBar()->geometry(), QRect(0, kPageHeight - ozvMapDisplay::kScaleBarHeight,
                                                  kPageWidth, ozvMapDisplay::kScaleBarHeight));
}

TEST_F(MapDisplayTest, AppliesTheLightingOfTheView) {
    loadView();
    viewDef.lighting.on = true;
    viewDef.lighting.contrastIndex = 2;
    viewDef.lighting.heightIndex = 3;
    viewDef.lighting.directionIndex = 1;
    makePage();
    // Relief shading where the view is shadeable and its lighting on.
    const struct {
        // Relief shading needs both a shadeable view and lighting switched on. Each row changes
        // one of the two against the first.
        bool shadeable, on, shaded;
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "shadeable " << c.shadeable << ", on " << c.on);
        viewDef.setShadeable(c.shadeable);
        viewDef.lighting.on = c.on;
        // setView reapplies the view record's lighting each time, so changing viewDef between
        // calls is enough.
        page->setView(&viewDef);
        EXPECT_EQ(bool(view()->drawFlags() & gdrDrawFlag::ReliefShading), c.shaded);
    }
    viewDef.setShadeable(true);
    viewDef.lighting.on = true;
    page->setView(&viewDef);
    // The indices set above are expected to give a height amplification of 3 and light angles of
    // 180 and 80 degrees.
    EXPECT_DOUBLE_EQ(viewDef.database().heightAmp(), 3.0);
    double direction = 0;
    double elevation = 0;
    viewDef.database().lightAngles(direction, elevation);
    EXPECT_NEAR(direction, 180 * kDegree, 1e-12);
    EXPECT_NEAR(elevation, 80 * kDegree, 1e-12);

    // Switching lighting off drops the shading flag at once, without a new setView.
    page->setLightingEnabled(false);
    EXPECT_FALSE(view()->drawFlags() & gdrDrawFlag::ReliefShading);
    // setLightDirection takes degrees and changes only the direction; the elevation stays at 80
    // degrees.
    page->setLightDirection(270);
    viewDef.database().lightAngles(direction, elevation);
    EXPECT_NEAR(direction, 270 * kDegree, 1e-12);
    EXPECT_NEAR(elevation, 80 * kDegree, 1e-12);
}

TEST_F(MapDisplayTest, LegendSwitchesShowAndHideAGroup) {
    showRelief();
    gdrDatabase& database = viewDef.database();
    // "Ground" is a layer group of the relief fixture, and -1 is passed as the level to the
    // visibility query.
    gdrLayerGroup* ground = database.findGroup("Ground");
    ASSERT_NE(ground, nullptr);
    page->setLegendFeature(QStringLiteral("Ground"), {}, {}, false);
    EXPECT_FALSE(database.isGroupVisible(ground, -1));
    // An unknown group name is ignored and changes no other group.
    page->setLegendFeature(QStringLiteral("Nowhere"), {}, {}, true); // no such group
    EXPECT_FALSE(database.isGroupVisible(ground, -1));
    page->setLegendFeature(QStringLiteral("Ground"), {}, {}, true);
    EXPECT_TRUE(database.isGroupVisible(ground, -1));
}

// ---------------------------------------------------------------- zoom to a place

TEST_F(MapDisplayTest, ZoomToTakesAScaleOrAZoomFactorAndShowsTheCrosshair) {
    showRelief();
    // mapScaleHasChanged has overloads, so qOverload picks the one with a double.
    QSignalSpy scales(page.get(), qOverload<double>(&ozvMapDisplay::mapScaleHasChanged));

    // A negative last argument is a zoom factor: -4 means zoom 4. The crosshair marks the place.
    page->sltZoomTo(16.37, 48.21, -4);
    EXPECT_NEAR(view()->zoom(), 4.0, 1e-9);
    EXPECT_NEAR(latitudeDegrees(), 48.21, 1e-9);
    EXPECT_NEAR(longitudeDegrees(), 16.37, 1e-9);
    EXPECT_TRUE(view()->isCrosshairShown());
    ASSERT_FALSE(scales.isEmpty());
    EXPECT_DOUBLE_EQ(scales.last().at(0).toDouble(), view()->scale());

    const double scale = view()->scale();
    // 0 keeps the current scale and only moves the centre.
    page->sltZoomTo(-70, -30, 0); // 0 keeps the scale
    EXPECT_NEAR(view()->scale(), scale, scale * 1e-9);
    EXPECT_NEAR(latitudeDegrees(), -30, 1e-9);
    EXPECT_NEAR(longitudeDegrees(), -70, 1e-9);

    // A positive value is taken as a scale, here 1 : 2e6.
    page->sltZoomTo(0, 0, 2e6);
    EXPECT_NEAR(view()->scale(), 2e6, 1);

    // Count 4: the starting entry plus one per call. History latitudes and longitudes are radians,
    // with no pi offset.
    ASSERT_EQ(page->history().count(), 4);
    EXPECT_NEAR(page->history().at(1).latitude, 48.21 * kDegree, 1e-6);
    EXPECT_NEAR(page->history().at(2).longitude, -70 * kDegree, 1e-6);
    // currentState describes the camera the same way as the history's current entry.
    EXPECT_EQ(page->currentState(), page->history().current());
}

// ---------------------------------------------------------------- history

TEST_F(MapDisplayTest, GoingWhereTheMapIsAddsNoHistoryStep) {
    showRelief();
    // A search hit clicked twice, a globe command given twice.
    page->sltZoomTo(16.37, 48.21, -4);
    // The repeated call finds the camera already at that entry and adds nothing.
    page->sltZoomTo(16.37, 48.21, -4);
    page->showNorthPole();
    page->showNorthPole();
    // Count 3: start, the zoomed place and the pole.
    ASSERT_EQ(page->history().count(), 3);
    click(tool(ozvMapDisplay::kHistoryBackId));
    EXPECT_NEAR(latitudeDegrees(), 48.21, 1e-6);
    click(tool(ozvMapDisplay::kHistoryBackId));
    EXPECT_EQ(page->history().index(), 0) << "two steps lead back to the start";
    // Two steps back reach the first entry, shown at zoom 1.
    EXPECT_NEAR(view()->zoom(), 1.0, 1e-9);
}

TEST_F(MapDisplayTest, HistoryButtonsStepBackAndForthAndANewMoveGoesToTheEnd) {
    showRelief();
    // Kept to check that stepping back to index 0 restores the first latitude.
    const ozvHistoryEntry start = page->history().current();
    page->sltZoomTo(10, 20, -4);
    page->showNorthPole();
    ASSERT_EQ(page->history().count(), 3);
    EXPECT_FALSE(tool(ozvMapDisplay::kHistoryBackId)->isDisabled());
    EXPECT_TRUE(tool(ozvMapDisplay::kHistoryNextId)->isDisabled());
    EXPECT_NEAR(latitudeDegrees(), 90, 1e-9);

    // Each history button click moves the index by one and puts the camera back to that entry.
    click(tool(ozvMapDisplay::kHistoryBackId));
    EXPECT_EQ(page->history().index(), 1);
    EXPECT_NEAR(view()->zoom(), 4.0, 1e-6);
    EXPECT_NEAR(latitudeDegrees(), 20, 1e-6);
    EXPECT_NEAR(longitudeDegrees(), 10, 1e-6);
    EXPECT_FALSE(tool(ozvMapDisplay::kHistoryNextId)->isDisabled());
    // The history button springs back up after the click; it is not a tool that stays selected.
    EXPECT_FALSE(tool(ozvMapDisplay::kHistoryBackId)->isDown());

    click(tool(ozvMapDisplay::kHistoryBackId));
    EXPECT_EQ(page->history().index(), 0);
    EXPECT_TRUE(tool(ozvMapDisplay::kHistoryBackId)->isDisabled());
    EXPECT_NEAR(view()->zoom(), 1.0, 1e-9); // the initial "no scale" is the whole globe
    EXPECT_NEAR(latitudeDegrees(), start.latitude, 1e-9);

    click(tool(ozvMapDisplay::kHistoryNextId));
    EXPECT_EQ(page->history().index(), 1);
    EXPECT_NEAR(view()->zoom(), 4.0, 1e-6);
    click(tool(ozvMapDisplay::kHistoryBackId));

    // A zoom rectangle after stepping back lands behind every entry.
    click(tool(ozvMapDisplay::kZoomId));
    // A 120 x 80 rectangle around the centre zooms in and appends, while index was 1 and entries 2
    // lay ahead.
    drag(viewCentre() - QPoint(60, 40), viewCentre() + QPoint(60, 40));
    ASSERT_EQ(page->history().count(), 4);
    EXPECT_EQ(page->history().index(), 3);
    // Entry 2 is still the north pole (latitude pi / 2); nothing ahead was dropped.
    EXPECT_NEAR(page->history().at(2).latitude, kPi / 2, 1e-6);
    EXPECT_TRUE(tool(ozvMapDisplay::kHistoryNextId)->isDisabled());
    EXPECT_GT(view()->zoom(), 3.0);

    // A new view starts a new history at the last recorded position.
    const ozvHistoryEntry last = page->currentState();
    // setView starts a one-entry history at the last camera state instead of at the view's
    // default.
    page->setView(&viewDef);
    ASSERT_EQ(page->history().count(), 1);
    EXPECT_EQ(page->history().current(), last);
}

// ---------------------------------------------------------------- intro rotation

TEST_F(MapDisplayTest, IntroRotationTurnsWestwardOnlyWithAView) {
    loadView();
    makePage(true);
    ASSERT_TRUE(page->isIntroRotationRunning());
    const double before = longitudeDegrees();
    // Before setView there is no view to turn, so a tick leaves the longitude unchanged.
    page->sltIntroRotationTimeOut(); // no view yet: nothing turns
    EXPECT_DOUBLE_EQ(longitudeDegrees(), before);

    page->setView(&viewDef);
    const double start = longitudeDegrees();
    for (int i = 0; i < 3; ++i)
        page->sltIntroRotationTimeOut();
    // Three ticks turn the globe 3.9 degrees west, that is 1.3 degrees per tick.
    EXPECT_NEAR(wrapDegrees(longitudeDegrees() - start), -3.9, 1e-9);

    // The timer keeps turning it, and the overview map follows.
    const QImage overviewBefore = page->overviewMap()->grab().toImage();
    const double ticked = longitudeDegrees();
    // Waits until the running timer has turned the globe more than 6 degrees past the three manual
    // ticks.
    EXPECT_TRUE(QTest::qWaitFor([&] { return wrapDegrees(longitudeDegrees() - ticked) < -6; }));
    EXPECT_TRUE(page->isIntroRotationRunning());
    // The overview map redraws while the globe turns, so its picture changes.
    EXPECT_NE(page->overviewMap()->grab().toImage(), overviewBefore);

    // Fast frames while turning; the full frame follows the stop.
    page->stopIntroRotation();
    EXPECT_FALSE(page->isIntroRotationRunning());
    // Turning draws quick frames, so right after stopping the renderer still owes a full frame,
    // which comes soon after.
    EXPECT_TRUE(renderer().needsRedraw());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !renderer().needsRedraw(); }));
    const double stopped = longitudeDegrees();
    // 60 ms without any longitude change shows that the timer really stopped.
    QTest::qWait(60);
    EXPECT_DOUBLE_EQ(longitudeDegrees(), stopped);

    // Never again, not even for a new view.
    page->setView(&viewDef);
    // Once stopped, the rotation is never restarted, even by a new setView.
    EXPECT_FALSE(page->isIntroRotationRunning());
}

TEST_F(MapDisplayTest, IntroRotationStopsAtTheFirstButtonOrKeyAnywhere) {
    loadView();
    // A separate top-level window, so the check covers input that never reaches the page.
    QWidget elsewhere;
    elsewhere.resize(100, 100);
    elsewhere.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&elsewhere));
    QWindow* other = elsewhere.windowHandle();
    const QPoint at(50, 50);

    struct Case {
        const char* input;
        std::function<void()> send;
        bool stops;
    };
    // Every button or key event, press or release, stops the rotation. A plain mouse move does
    // not.
    const Case cases[] = {
        {"mouse move", [&] { QTest::mouseMove(other, at); }, false},
        {"mouse press", [&] { QTest::mousePress(other, Qt::LeftButton, {}, at); }, true},
        {"mouse release", [&] { QTest::mouseRelease(other, Qt::RightButton, {}, at); }, true},
        {"double click", [&] { QTest::mouseDClick(other, Qt::LeftButton, {}, at); }, true},
        {"key press", [&] { QTest::keyPress(&elsewhere, Qt::Key_A); }, true},
        {"key release", [&] { QTest::keyRelease(&elsewhere, Qt::Key_A); }, true},
    };
    for (const Case& c : cases) {
        // A fresh page per case, because a stopped rotation never starts again on the same page.
        makePage(true);
        page->setView(&viewDef);
        ASSERT_TRUE(page->isIntroRotationRunning()) << c.input;
        c.send();
        EXPECT_EQ(!page->isIntroRotationRunning(), c.stops) << c.input;
        // The page is destroyed before the next case builds its own.
        page.reset();
    }
}

// ---------------------------------------------------------------- tools

TEST_F(MapDisplayTest, ToolButtonsSwitchTheToolAndTheCursor) {
    showRelief();
    QSignalSpy measured(page.get(), &ozvMapDisplay::mapDidMeasure);
    // The page looks up loaded cursors by id. The move tool uses the open-hand cursor.
    const ozvMapCursor* hand = page->findCursor(ozvMapDisplay::kHandOpenCursor);
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(view()->cursor().bitmap().toImage(), hand->cursor().bitmap().toImage());

    click(tool(ozvMapDisplay::kZoomId));
    EXPECT_TRUE(tool(ozvMapDisplay::kZoomId)->isDown());
    EXPECT_FALSE(tool(ozvMapDisplay::kMoveId)->isDown());
    EXPECT_EQ(view()->cursor().shape(), Qt::ArrowCursor);
    // Choosing the zoom tool emits mapDidMeasure once. The test expects 1e308 as the value sent.
    ASSERT_EQ(measured.count(), 1);
    EXPECT_EQ(measured.at(0).at(0).toDouble(), 1e308);

    click(tool(ozvMapDisplay::kMoveId));
    EXPECT_TRUE(tool(ozvMapDisplay::kMoveId)->isDown());
    EXPECT_FALSE(tool(ozvMapDisplay::kZoomId)->isDown());
    // Going back to the move tool brings back the open hand.
    EXPECT_EQ(view()->cursor().bitmap().toImage(), hand->cursor().bitmap().toImage());

    // Over the border the scroll cursor of that edge, back inside the tool's.
    QTest::mouseMove(handle(), inView(view()->width() - 5, view()->height() / 2));
    // 5 pixels from the right edge of the view count as the border, where the right scroll cursor
    // is shown.
    const ozvMapCursor* right = page->findCursor(ozvMapDisplay::kScrollRightCursor);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(view()->cursor().bitmap().toImage(), right->cursor().bitmap().toImage());
    QTest::mouseMove(handle(), viewCentre());
    // Back at the centre the tool's own cursor returns.
    EXPECT_EQ(view()->cursor().bitmap().toImage(), hand->cursor().bitmap().toImage());

    // The controls button asks to hide, then to show the side panel.
    QSignalSpy controls(page.get(), &ozvMapDisplay::sigShowControlDisplay);
    // The controls button toggles: the first click asks to hide the side panel (false), the second
    // to show it (true), and it does not stay down.
    click(tool(ozvMapDisplay::kControlsId));
    click(tool(ozvMapDisplay::kControlsId));
    ASSERT_EQ(controls.count(), 2);
    EXPECT_FALSE(controls.at(0).at(0).toBool());
    EXPECT_TRUE(controls.at(1).at(0).toBool());
    EXPECT_FALSE(tool(ozvMapDisplay::kControlsId)->isDown());
}

TEST_F(MapDisplayTest, PointerMovesReportPositionAndHeight) {
    showRelief();
    QSignalSpy info(page.get(), &ozvMapDisplay::mapUpdateInfoDisplay);
    QTest::mouseMove(handle(), viewCentre());
    ASSERT_FALSE(info.isEmpty());
    // Argument 0 is the latitude in radians, close to the centre within 0.02. Argument 2 is the
    // height.
    EXPECT_NEAR(info.last().at(0).toDouble(), renderer().centreLatitude(), 0.02);
    EXPECT_NE(info.last().at(2).toInt(), ozvView::kNoHeight);
    // Beside the globe no height exists, so kNoHeight is reported.
    QTest::mouseMove(handle(), inView(3, view()->height() / 2)); // beside the globe
    EXPECT_EQ(info.last().at(2).toInt(), ozvView::kNoHeight);
}

TEST_F(MapDisplayTest, ZoomToolZoomsIntoTheRectangleAndOutWithTheOtherButtons) {
    showRelief();
    click(tool(ozvMapDisplay::kZoomId));
    const QPoint from = viewCentre() + QPoint(-50, -40);
    const QPoint to = viewCentre() + QPoint(50, 40);
    double expectedLatitude = 0;
    double expectedLongitude = 0;
    // The expected new centre is the geographic point under the rectangle's middle, read before
    // the zoom changes the view.
    const QPoint mid = view()->mapFrom(page.get(), (from + to) / 2);
    ASSERT_TRUE(view()->screenToGeo(mid.x(), mid.y(), expectedLatitude, expectedLongitude));

    QTest::mousePress(handle(), Qt::LeftButton, {}, from);
    QTest::mouseMove(handle(), to);
    // Between press and release the view shows a rubber band.
    EXPECT_TRUE(view()->isRubberBandActive());
    // From (-50, -40) to (50, 40) the band covers 101 x 81 pixels, both ends included. The zoom
    // fits its height to the view's height, so the new zoom is the view height divided by 81.
    QTest::mouseRelease(handle(), Qt::LeftButton, {}, to);
    // The band is 101 x 81 pixels: the height decides.
    EXPECT_NEAR(view()->zoom(), double(view()->height()) / 81, 1e-9);
    EXPECT_NEAR(renderer().centreLatitude(), expectedLatitude, 1e-9);
    EXPECT_NEAR(renderer().centreLongitude() - kPi, expectedLongitude, 1e-9);
    // The finished zoom adds one history entry.
    EXPECT_EQ(page->history().count(), 2);

    // A click only would pick: the camera and the history stay.
    const double zoom = view()->zoom();
    // Press and release at the same place is not a rectangle, so neither zoom nor history change.
    QTest::mouseClick(handle(), Qt::LeftButton, {}, viewCentre() + QPoint(30, 30));
    EXPECT_DOUBLE_EQ(view()->zoom(), zoom);
    EXPECT_EQ(page->history().count(), 2);

    // The right button zooms out around the click, never below zoom 1.
    const QPoint aside = viewCentre() + QPoint(40, 0);
    // The geographic point under the right click, which becomes the new centre.
    const QPoint local = view()->mapFrom(page.get(), aside);
    ASSERT_TRUE(view()->screenToGeo(local.x(), local.y(), expectedLatitude, expectedLongitude));
    QTest::mouseClick(handle(), Qt::RightButton, {}, aside);
    // One right click multiplies the zoom by 0.4 and adds a history entry.
    EXPECT_NEAR(view()->zoom(), zoom * 0.4, 1e-9);
    EXPECT_NEAR(renderer().centreLongitude() - kPi, expectedLongitude, 1e-9);
    EXPECT_EQ(page->history().count(), 3);
    QTest::mouseClick(handle(), Qt::RightButton, {}, aside);
    // The second right click would go below 1, so the zoom is clamped to exactly 1.0, and it is
    // still recorded.
    EXPECT_DOUBLE_EQ(view()->zoom(), 1.0);
    EXPECT_EQ(page->history().count(), 4);
}

TEST_F(MapDisplayTest, MoveToolDragsTheGlobeBeyondTheClickThreshold) {
    showRelief();
    const double longitude = longitudeDegrees();
    // A 3 pixel drag stays under the click threshold: the globe does not move and no history is
    // added.
    drag(viewCentre(), viewCentre() + QPoint(3, 0));
    EXPECT_DOUBLE_EQ(longitudeDegrees(), longitude);
    EXPECT_EQ(page->history().count(), 1);

    drag(viewCentre(), viewCentre() + QPoint(40, 0));
    // A 40 pixel drag to the east turns the globe so that the centre longitude decreases by more
    // than one degree.
    EXPECT_LT(wrapDegrees(longitudeDegrees() - longitude), -1) << "dragged east, the globe turns";
    EXPECT_EQ(page->history().count(), 2);
    // The history stores the renderer's longitude without its pi offset.
    EXPECT_NEAR(page->history().current().longitude, renderer().centreLongitude() - kPi, 1e-12);
    EXPECT_FALSE(view()->isMoving());
    // The drag ends with a full frame, so no redraw is left pending.
    EXPECT_FALSE(renderer().needsRedraw()); // the full frame after the drag
}

// The angle between two globe points (radians).
double arcBetween(double latitudeA, double longitudeA, double latitudeB, double longitudeB) {
    // Spherical law of cosines. Rounding can push c just past plus or minus 1, where acos would
    // return NaN, hence the clamp.
    const double c = std::sin(latitudeA) * std::sin(latitudeB) +
                     std::cos(latitudeA) * std::cos(latitudeB) * std::cos(longitudeA - longitudeB);
    return std::acos(std::clamp(c, -1.0, 1.0));
}

TEST_F(MapDisplayTest, TheDraggedPointStaysUnderTheCursorAtEveryZoom) {
    showRelief();
    // Zoom factors from 1 to 300 and latitudes up to 75 degrees, with drags in several directions,
    // all at longitude 10.
    const struct {
        double zoom;
        double latitude;
        QPoint from;
        QPoint by;
    } cases[] = {
        {1, 0, {-30, 10}, {100, 0}},      {1, 40, {20, -40}, {0, 100}},
        {2.5, -20, {-50, 30}, {70, -71}}, {8, 60, {10, 10}, {-100, 0}},
        {40, 0, {0, 0}, {100, 0}},        {300, -75, {-40, -20}, {60, 80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zoom);
        // A negative last argument is a zoom factor, so each case starts at its own zoom.
        page->sltZoomTo(10, c.latitude, -c.zoom);
        const QPoint from = view()->mapFrom(page.get(), viewCentre() + c.from);
        const QPoint to = from + c.by;
        double grabbedLatitude = 0;
        double grabbedLongitude = 0;
        // The geographic point under the press, which must end up under the release point.
        ASSERT_TRUE(view()->screenToGeo(from.x(), from.y(), grabbedLatitude, grabbedLongitude));
        const QPoint target = view()->mapTo(page.get(), to);
        drag(view()->mapTo(page.get(), from), target);

        double latitude = 0;
        double longitude = 0;
        ASSERT_TRUE(view()->screenToGeo(to.x(), to.y(), latitude, longitude));
        // One pixel at the globe's centre.
        const double pixel = 1 / (view()->zoom() * std::min(view()->width(), view()->height()) / 2);
        // One pixel at the centre spans 1 / (zoom x min(width, height) / 2) radians. At zoom 1
        // with a 400 pixel short side that is 1/200 rad, and at higher zooms the allowed error
        // shrinks with it.
        EXPECT_LE(arcBetween(latitude, longitude, grabbedLatitude, grabbedLongitude), pixel);
    }
}

TEST_F(MapDisplayTest, PressAtTheBorderAutoScrollsUntilTheReleaseWhichIsRecorded) {
    showRelief();
    // 10 pixels from the left edge lie in the view's scroll border.
    const QPoint edge = inView(10, view()->height() / 2);
    const double longitude = longitudeDegrees();
    // Pressing in the border, even with the right button, starts auto-scrolling right away.
    QTest::mousePress(handle(), Qt::RightButton, {}, edge);
    EXPECT_TRUE(view()->isAutoScrollRunning());
    // Scrolling at the left border turns the globe so that the centre longitude falls by more than
    // 10 degrees while the button is held.
    EXPECT_TRUE(QTest::qWaitFor([&] { return wrapDegrees(longitudeDegrees() - longitude) < -10; }));
    QTest::mouseRelease(handle(), Qt::RightButton, {}, edge);
    EXPECT_FALSE(view()->isAutoScrollRunning());
    // Only the release records a position: one entry for the whole scroll.
    EXPECT_EQ(page->history().count(), 2);
    EXPECT_NEAR(page->history().current().longitude, renderer().centreLongitude() - kPi, 1e-12);
    const double stopped = longitudeDegrees();
    // After the release the scroll timer is stopped, so 60 ms pass without any change.
    QTest::qWait(60);
    EXPECT_DOUBLE_EQ(longitudeDegrees(), stopped);
}

// ---------------------------------------------------------------- overview map

// Green pixels of the overview map in a row of its map area.
int greenInRow(const QImage& overview, int row) {
    int count = 0;
    for (int x = 0; x < overview.width(); ++x)
        count += overview.pixel(x, row) == kGreen;
    return count;
}

TEST_F(MapDisplayTest, OverviewDragsMoveTheCamera) {
    showRelief();
    // A dragged rectangle: centre and extent.
    drag(inOverview(100, 40), inOverview(130, 60));
    // QRect built from two corners includes both, so this rectangle is 31 x 21 pixels.
    const QRect dragged(QPoint(100, 40), QPoint(130, 60));
    const QRect area = ozvOverviewMapDisplay::kMapArea;
    const double left = double(dragged.left() - area.left()) / area.width();
    const double top = double(dragged.top() - area.top()) / area.height();
    const double width = double(dragged.width()) / area.width();
    const double height = double(dragged.height()) / area.height();
    // Across the map area, x maps linearly to longitude from -pi to pi and y to latitude from pi/2
    // down to -pi/2. The rectangle's middle becomes the centre.
    EXPECT_NEAR(renderer().centreLatitude(), kPi / 2 - (top + height / 2) * kPi, 1e-9);
    EXPECT_NEAR(renderer().centreLongitude() - kPi, (left + width / 2) * 2 * kPi - kPi, 1e-9);
    // The zoom is 1 / sin(half the rectangle's longitude span), so a half-globe span (pi / 2
    // either side) gives zoom 1.
    EXPECT_NEAR(view()->zoom(), 1 / std::sin(width * 2 * kPi / 2), 1e-9);
    EXPECT_EQ(page->history().count(), 2);

    // A click moves only the centre.
    const double zoom = view()->zoom();
    // A click at (72, 31) moves only the centre. The test expects the map offsets (56, 28) in a
    // 224 x 112 map, so latitude = pi/2 - 28/112 pi = pi/4 and longitude = 56/224 x 2 pi - pi =
    // -pi/2.
    QTest::mouseClick(handle(), Qt::LeftButton, {}, inOverview(72, 31));
    EXPECT_DOUBLE_EQ(view()->zoom(), zoom);
    EXPECT_NEAR(renderer().centreLatitude(), kPi / 2 - 28.0 / 112 * kPi, 1e-9);
    EXPECT_NEAR(renderer().centreLongitude() - kPi, 56.0 / 224 * 2 * kPi - kPi, 1e-9);
    EXPECT_EQ(page->history().count(), 3);

    // A rectangle over the whole map is the whole globe, not a huge zoom.
    drag(inOverview(area.left(), area.top()), inOverview(area.right() + 10, area.bottom() + 2));
    // A rectangle beyond the whole map would give a sine near zero and a huge zoom. The test
    // expects it to be clamped to 1.0.
    EXPECT_DOUBLE_EQ(view()->zoom(), 1.0);
    EXPECT_EQ(page->history().count(), 4);

    // A drag that starts beside the map is none.
    const double latitude = renderer().centreLatitude();
    // The press at x = 4 lies left of the map area, so the whole drag is ignored and nothing is
    // recorded.
    drag(inOverview(4, 60), inOverview(120, 80));
    EXPECT_DOUBLE_EQ(renderer().centreLatitude(), latitude);
    EXPECT_EQ(page->history().count(), 4);
}

TEST_F(MapDisplayTest, OverviewFollowsTheCameraAcrossTheDateLineAndOverAPole) {
    showRelief();
    const QRect area = ozvOverviewMapDisplay::kMapArea;

    // Counts green pixels in the 12 leftmost columns and the 13 rightmost columns of the map area.
    const auto greenAtEdges = [&](int& left, int& right) {
        const QImage shot = page->overviewMap()->grab().toImage();
        left = right = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x < area.left() + 12; ++x)
                left += shot.pixel(x, y) == kGreen;
            for (int x = area.right() - 12; x <= area.right(); ++x)
                right += shot.pixel(x, y) == kGreen;
        }
    };
    int left = 0;
    int right = 0;
    // At zoom 6 around longitude 0, the rectangle lies well inside the map and touches neither
    // edge.
    page->sltZoomTo(0, 0, -6);
    greenAtEdges(left, right);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 0);

    // Over the date line: a rectangle at each edge of the map.
    page->sltZoomTo(179, 0, -6);
    // Near longitude 179 the rectangle crosses the date line and is drawn in two parts, one at
    // each edge.
    greenAtEdges(left, right);
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);

    // Well over the north pole the rectangle spans every longitude.
    page->sltZoomTo(30, 89, -3);
    const QImage shot = page->overviewMap()->grab().toImage();
    // At 89 degrees north with zoom 3, the top row is green across all but at most 4 pixels, while
    // the bottom row stays free.
    EXPECT_GT(greenInRow(shot, area.top()), area.width() - 4);
    EXPECT_EQ(greenInRow(shot, area.bottom()), 0);
}

// ---------------------------------------------------------------- scale bar and zoom control

TEST_F(MapDisplayTest, ScaleBarAndZoomControlFollowTheZoom) {
    showRelief();
    // A fresh ozvScaleDisplay fed with the smaller visible distance and the smaller visible globe
    // size gives the bar the page is expected to show.
    const auto expectScaleBar = [this] {
        int32_t horizontal = 0;
        int32_t vertical = 0;
        int32_t w = 0;
        int32_t h = 0;
        ASSERT_TRUE(view()->visibleDistances(horizontal, vertical));
        view()->visibleGlobeSize(w, h);
        ozvScaleDisplay expected;
        expected.setScale(std::min(horizontal, vertical), std::min(w, h));
        EXPECT_EQ(page->scaleBar()->barValue(), expected.barValue());
        EXPECT_EQ(page->scaleBar()->barLength(), expected.barLength());
    };
    // The whole globe is 0 percent on the zoom control.
    EXPECT_EQ(zoomSliderValue(), 0);
    expectScaleBar();
    // Kept to check that zooming in gives a shorter distance on the bar.
    const int wholeGlobe = page->scaleBar()->barValue();
    EXPECT_GT(wholeGlobe, 1000);

    page->sltZoomTo(10, 45, -20);
    expectScaleBar();
    EXPECT_LT(page->scaleBar()->barValue(), wholeGlobe);
    // The slider shows percentForScale of the view's scale.
    EXPECT_EQ(zoomSliderValue(), page->percentForScale(view()->scale()));
    EXPECT_GT(zoomSliderValue(), 0);

    // showOverview returns to the whole globe, so the slider goes back to 0.
    page->showOverview();
    EXPECT_EQ(zoomSliderValue(), 0);
    expectScaleBar();
}

TEST_F(MapDisplayTest, ZoomControlSetsTheScaleBetweenTheWholeGlobeAndTheSmallest) {
    showRelief();
    // 0 percent is the scale at zoom 1 and 100 percent the database's smallest scale, and the two
    // conversions are expected to match each other at these ends.
    const double smallest = viewDef.database().absMinScale();
    const double whole = view()->scaleForZoom(1.0);
    EXPECT_DOUBLE_EQ(page->scaleForPercent(100), smallest);
    EXPECT_DOUBLE_EQ(page->scaleForPercent(0), whole);
    EXPECT_EQ(page->percentForScale(smallest), 100);
    EXPECT_EQ(page->percentForScale(whole), 0);

    page->sltZoomCtrlChanged(100);
    EXPECT_NEAR(view()->scale(), smallest, smallest * 1e-9);
    // 0 percent gives exactly zoom 1.
    page->sltZoomCtrlChanged(0);
    EXPECT_DOUBLE_EQ(view()->zoom(), 1.0);
    // Count 3: the start plus one entry for each of the two slider changes.
    EXPECT_EQ(page->history().count(), 3);

    // The plus button of the control: two percent closer, recorded.
    ozvButton* plus = page->zoomCtrl()->findChild<ozvButton*>(QStringLiteral("btnIncZoomPercents"));
    // The plus button is found by object name among the zoom control's children.
    ASSERT_NE(plus, nullptr);
    click(plus);
    // One press moves 2 percent closer, and that is recorded too.
    EXPECT_NEAR(view()->scale(), page->scaleForPercent(2), whole * 1e-9);
    EXPECT_EQ(page->history().count(), 4);
}

// ---------------------------------------------------------------- missing data

TEST_F(MapDisplayTest, MissingDataAsksThroughTheEventLoopAndOkRedraws) {
    showRelief();
    const QString dataFile = relief.dataFile();
    const QString aside = dataFile + QStringLiteral(".aside");
    // Moving the data file away makes rendering fail. The scripted answer moves it back and
    // returns 0, the first button (OK).
    ASSERT_TRUE(QFile::rename(dataFile, aside));
    bool restored = false;
    boxes.script.push_back([&] {
        restored = QFile::rename(aside, dataFile);
        return 0; // OK
    });

    view()->repaintAll();
    // The prompt is not shown inside the repaint. It waits for the event loop, as the qWaitFor
    // below shows.
    EXPECT_TRUE(boxes.shown.empty()); // never inside the frame
    EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.shown.empty(); }));
    // A short extra wait makes sure no second box follows the successful retry.
    QTest::qWait(20);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(restored);
    const ScriptedMessageBoxes::Shown& box = boxes.shown.front();
    EXPECT_EQ(box.icon, ozvMessageBoxes::Icon::Critical);
    EXPECT_EQ(box.caption, QStringLiteral("Atlasdaten nicht gefunden!"));
    EXPECT_EQ(box.text, QStringLiteral("Bitte legen Sie die QUILLMAR zentravis 2006 DVD ein."));
    EXPECT_EQ(box.buttons, QStringList({QStringLiteral("OK"), QStringLiteral("Abbruch")}));
    // After OK with the data back, the view is redrawn and has nothing pending.
    EXPECT_TRUE(view()->isDataReady());
    EXPECT_EQ(view()->lastRenderResult(), 0);
    EXPECT_FALSE(renderer().needsRedraw());
}

TEST_F(MapDisplayTest, MissingDataAsksAgainAfterAFailedRetryAndAbbruchEndsTheLoop) {
    showRelief();
    ASSERT_TRUE(QFile::rename(relief.dataFile(), relief.dataFile() + QStringLiteral(".gone")));
    // Answers are used in order. The first OK retries with the file still gone, so the box is
    // asked for a second time.
    boxes.script.push_back([] { return 0; }); // OK, but the data is still missing
    boxes.script.push_back([] { return 1; }); // Abbruch

    QEventLoop loop;
    // The repaint is started from inside the local loop, so the prompts and the quit request run
    // while loop.exec() is active.
    QTimer::singleShot(0, view(), [this] { view()->repaintAll(); });
    // A watchdog after 5 seconds ends the loop with 7. A result of 0 shows that the loop ended
    // through the Abbruch answer.
    QTimer::singleShot(5000, &loop, [&loop] { loop.exit(7); });
    EXPECT_EQ(loop.exec(), 0);
    // Exactly two boxes: one for each answer in the script.
    EXPECT_EQ(boxes.shown.size(), 2u);
    // Abbruch asked the application to quit; later tests need their loops.
    clearQuitRequest();
}

} // namespace

// ---------------------------------------------------------------- measuring

namespace {

TEST_F(MapDisplayTest, MeasureToolMeasuresAPathUntilADoubleClick) {
    showRelief();
    QSignalSpy distances(page.get(), &ozvMapDisplay::mapDidMeasure);
    // The measure tool hides the profile button and uses the arrow cursor.
    click(tool(ozvMapDisplay::kMeasureId));
    EXPECT_TRUE(tool(ozvMapDisplay::kMeasureId)->isDown());
    EXPECT_FALSE(tool(ozvMapDisplay::kMoveId)->isDown());
    EXPECT_FALSE(page->profileButton()->isVisible());
    EXPECT_EQ(view()->cursor().shape(), Qt::ArrowCursor);
    // Switching tools also emits mapDidMeasure, which is dropped here so only the path's reports
    // are counted.
    distances.clear();

    const QPoint a = viewCentre();
    const QPoint b = a + QPoint(40, 0);
    const QPoint c = a + QPoint(40, -30);
    // The first release starts the path.
    QTest::mouseClick(handle(), Qt::LeftButton, {}, a);
    // The first click on the globe only opens a path; there is no segment and no report yet.
    EXPECT_TRUE(view()->isMeasuring());
    EXPECT_FALSE(view()->hasMeasureSegments());
    EXPECT_EQ(distances.count(), 0);
    // Every further one adds its point and reports the distance so far.
    QTest::mouseClick(handle(), Qt::LeftButton, {}, b);
    ASSERT_EQ(distances.count(), 1);
    // The reported value equals the view's measured distance.
    const double first = distances.takeFirst().at(0).toDouble();
    EXPECT_GT(first, 0);
    EXPECT_DOUBLE_EQ(first, view()->measuredDistance());

    // Meanwhile the other buttons do nothing.
    click(tool(ozvMapDisplay::kZoomId));
    // While a path is open, clicks on other tools and on the profile button are ignored.
    click(page->profileButton());
    EXPECT_TRUE(tool(ozvMapDisplay::kMeasureId)->isDown());
    EXPECT_FALSE(tool(ozvMapDisplay::kZoomId)->isDown());
    EXPECT_FALSE(page->profileButton()->isDown());

    // A double click: its first release adds c, the one after the double
    // click adds c again and ends the path.
    QTest::mouseDClick(handle(), Qt::LeftButton, {}, c);
    // The double click ends the path, and c is added twice.
    EXPECT_FALSE(view()->isMeasuring());
    const std::vector<gdrMeasureSegment>& segments = view()->measurePath().segments();
    // Three segments: a to b, b to c, and a zero-length c to c from the second release.
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(QPoint(segments[2].startX, segments[2].startY),
              QPoint(segments[2].endX, segments[2].endY));
    ASSERT_EQ(distances.count(), 2);
    // The final report covers all segments and is longer than the first.
    EXPECT_GT(distances.at(1).at(0).toDouble(), first);
    EXPECT_DOUBLE_EQ(distances.at(1).at(0).toDouble(), view()->measuredDistance());

    // The next release starts a new path; other tools work again.
    QTest::mouseClick(handle(), Qt::LeftButton, {}, a);
    // After a finished path, the next release starts a new one right away.
    EXPECT_TRUE(view()->isMeasuring());
    EXPECT_FALSE(view()->hasMeasureSegments());
    // mapFinishMeasuring ends the open path, after which tool buttons respond again.
    page->mapFinishMeasuring();
    EXPECT_FALSE(view()->isMeasuring());
    click(tool(ozvMapDisplay::kZoomId));
    EXPECT_TRUE(tool(ozvMapDisplay::kZoomId)->isDown());
    EXPECT_FALSE(tool(ozvMapDisplay::kMeasureId)->isDown());
}

TEST_F(MapDisplayTest, AStartOffTheGlobeLeavesTheToolIdle) {
    showRelief();
    click(tool(ozvMapDisplay::kMeasureId));
    // (40, 40) lies in the view's corner, off the globe, so no path starts.
    QTest::mouseClick(handle(), Qt::LeftButton, {}, inView(40, 40));
    EXPECT_FALSE(view()->isMeasuring());
    // A new view cancels a running measurement.
    QTest::mouseClick(handle(), Qt::LeftButton, {}, viewCentre());
    ASSERT_TRUE(view()->isMeasuring());
    // setView cancels the open path and selects the move tool again.
    page->setView(&viewDef);
    EXPECT_FALSE(view()->isMeasuring());
    EXPECT_TRUE(tool(ozvMapDisplay::kMoveId)->isDown());
}

TEST_F(MapDisplayTest, ProfileButtonMeasuresAcrossTheGlobeAndCancelsAgain) {
    showRelief();
    QSignalSpy distances(page.get(), &ozvMapDisplay::mapDidMeasure);
    ASSERT_TRUE(page->profileButton()->isVisible());
    // The profile button draws one horizontal line through the middle of the view. It is shown and
    // has a length, but no path stays open.
    click(page->profileButton());
    EXPECT_TRUE(page->profileButton()->isDown());
    EXPECT_FALSE(view()->isMeasuring());
    EXPECT_TRUE(view()->isMeasurementShown());
    ASSERT_EQ(view()->measurePath().segments().size(), 1u);
    EXPECT_EQ(view()->measurePath().segments()[0].startY, view()->height() / 2);
    EXPECT_GT(view()->measuredDistance(), 0);
    // The profile line's length is not sent through mapDidMeasure.
    EXPECT_EQ(distances.count(), 0); // the line's length is not reported

    // A second click removes the line and lifts the button.
    click(page->profileButton());
    EXPECT_FALSE(page->profileButton()->isDown());
    EXPECT_FALSE(view()->hasMeasureSegments());
    EXPECT_FALSE(view()->isMeasurementShown());
}

TEST_F(MapDisplayTest, CopyButtonPutsTheShownMapOnTheClipboard) {
    gdrSystemClipboardImage clipboard;
    // The clipboard backend is installed before the copy and removed again afterwards, so later
    // tests do not use it.
    gdrClipboardImage::install(&clipboard);
    showRelief();
    click(tool(ozvMapDisplay::kCopyId));
    const QImage copied = QGuiApplication::clipboard()->image();
    gdrClipboardImage::install(nullptr);
    EXPECT_FALSE(tool(ozvMapDisplay::kCopyId)->isDown());
    ASSERT_FALSE(copied.isNull());
    // The copied image matches the view's back buffer after conversion to RGB32.
    EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), view()->backBuffer());
}

TEST_F(MapDisplayTest, PrintButtonPrintsTheMapAndUsesUpTheMeasurement) {
    // For a 210 x 297 mm page the map goes into the rectangle from (10, 0) to (199, 286).
    EXPECT_EQ(ozvMapDisplay::printRectangle(210, 297), QRect(QPoint(10, 0), QPoint(199, 286)));
    showRelief();
    const QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("map.pdf"));
    // The scripted setup accepts the dialog, and, as the PDF check shows, printing goes to file.
    ScriptedPrintSetup setup(true, file);
    page->setPrintSetup(&setup);
    // A profile line is drawn before printing, to check that the print uses it up.
    click(page->profileButton());
    ASSERT_TRUE(view()->hasMeasureSegments());
    const double zoom = view()->zoom();

    click(tool(ozvMapDisplay::kPrintId));
    // The setup is removed before it goes out of scope.
    page->setPrintSetup(nullptr);
    EXPECT_EQ(setup.calls, 1);
    // The print setup gets the page as its parent.
    EXPECT_EQ(setup.parentGiven, page.get());
    QFile pdf(file);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // The output is a real PDF of some size, not an empty file.
    EXPECT_TRUE(pdf.read(5).startsWith("%PDF"));
    EXPECT_GT(pdf.size(), 1000);
    // The printed page was A4 from the paper's corner.
    EXPECT_TRUE(page->printer().fullPage());
    // The printer is set to full page, and its paper size gives the same print rectangle as A4
    // above.
    EXPECT_EQ(ozvMapDisplay::printRectangle(page->printer().widthMM(), page->printer().heightMM()),
              QRect(QPoint(10, 0), QPoint(199, 286)));

    EXPECT_FALSE(tool(ozvMapDisplay::kPrintId)->isDown());
    // Printing uses up the measurement and lifts the profile button.
    EXPECT_FALSE(view()->hasMeasureSegments());
    EXPECT_FALSE(view()->isMeasurementShown());
    EXPECT_FALSE(page->profileButton()->isDown());
    // The print does not change the view's zoom, and the renderer's geometry is not left pushed.
    EXPECT_DOUBLE_EQ(view()->zoom(), zoom);
    EXPECT_FALSE(view()->renderer().isGeometryPushed());
}

TEST_F(MapDisplayTest, ACancelledPrintPrintsNothingButShowsTheViewAnew) {
    showRelief();
    const QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("map.pdf"));
    // This setup declines, so nothing is printed.
    ScriptedPrintSetup setup(false, file);
    page->setPrintSetup(&setup);
    click(page->profileButton());
    // printMap is called directly instead of through the button.
    page->printMap();
    page->setPrintSetup(nullptr);
    EXPECT_EQ(setup.calls, 1);
    // No file is written when the print is cancelled.
    EXPECT_FALSE(QFile::exists(file));
    // The segments remain, but the view is shown again without them and the profile button is
    // lifted.
    EXPECT_TRUE(view()->hasMeasureSegments()); // nothing printed, nothing used up
    EXPECT_FALSE(view()->isMeasurementShown());
    EXPECT_FALSE(page->profileButton()->isDown());
}

} // namespace
