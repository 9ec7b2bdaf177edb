// The demo tree's two views in the main window: the topographic view
// (shadeable) and the political view (not shadeable), switched from the view
// menu and by the host.
#include "appTestSupport.h"
#include "demoTree.h"
#include "hostPeer.h"

#include "app/AppMainWidget.h"
#include "app/ozvAppDirs.h"
#include "app/ozvControlDisplay.h"
#include "app/ozvDLGHeightLab.h"
#include "app/ozvDLGLightingSettings.h"
#include "app/ozvInfoDisplay.h"
#include "app/ozvLegend.h"
#include "app/ozvMapDisplay.h"
#include "app/ozvMapZoomCtrl.h"
#include "app/ozvSearchDisplay.h"
#include "app/ozvSearchListBox.h"
#include "app/ozvViewList.h"
#include "core/gdrCodec.h"
#include "map/gdrHeightColorCard.h"
#include "render/gdrRenderer.h"
#include "render/ozvView.h"
#include "tools/demo/demoDepressionLand.h"

#include <QAction>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Converts degrees to radians; the renderer's centre angles are divided by it to compare in
// degrees, so 48.2° is about 0.841 rad.
constexpr double kDegree = std::numbers::pi / 180;
// View ids as the view list and the menu know them; the same id finds both the view and the
// command that switches to it.
constexpr int32_t kTopo = 100;
constexpr int32_t kPolit = 101;
// The three tool-dialog commands, which the tests expect to be enabled exactly when the current
// view is shadeable.
constexpr int32_t kToolDialogs[] = {AppMainWidget::kCmdLighting, AppMainWidget::kCmdColorSchemes,
                                    AppMainWidget::kCmdHeightLab};

// The main window over the demo tree, its definition file read.
class DemoTreeViewsTest : public testing::Test {
protected:
    // Skips the test without the demo tree, and points the application directories at it before
    // the window is built, so that loadAppDef reads the demo tree's definition file; any message
    // box raised while loading fails the test, and its caption is printed.
    void SetUp() override {
        DEMO_TREE_OR_SKIP();
        ozvAppDirs::setBase(demoTree::base());
        window = std::make_unique<AppMainWidget>(boxes, drives, std::make_unique<NoHostStarter>());
        ASSERT_TRUE(window->loadAppDef());
        ASSERT_TRUE(boxes.shown.empty()) << boxes.captions().join(u", "_s).toStdString();
    }
    // Override cursors stack, so they are restored until none is left; a busy cursor set during
    // one test then cannot carry over into the next.
    void TearDown() override {
        window.reset();
        gdrCodec::reset();
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }

    // Lookups through the window's view list and menu; the tests assert a non-null result where
    // one is required.
    ozvViewDef* view(int32_t id) const { return window->viewList().findById(id); }
    ozvViewDef* current() const { return window->viewList().current(); }
    QAction* command(int32_t id) const { return window->menuAction(id); }

    // Records every message box the window shows, so a test can require that none appeared.
    ScriptedMessageBoxes boxes;
    FixedDriveRoots drives;
    std::unique_ptr<AppMainWidget> window;
};

} // namespace

// The view menu lists the two views in order, and the first one is current at start; each view
// then gets its definition file, legend and overview image checked, and is switched to.
TEST_F(DemoTreeViewsTest, BothViewsOpenWithTheirLegendsAndOverviewImages) {
    QStringList entries;
    for (const QAction* action : window->viewMenu()->actions())
        entries.append(action->text());
    EXPECT_EQ(entries, (QStringList{u"Topographische Karte"_s, u"Politische Karte"_s}));
    EXPECT_EQ(current(), view(kTopo)) << "the topographic view comes first";

    // Each row gives a view's id, the name of the file its definition points at, and whether it
    // can be shaded.
    const struct {
        int32_t id;
        const char* file;
        bool shadeable;
    } views[] = {{kTopo, "ozvtopo.rns", true}, {kPolit, "ozvpolit.rns", false}};
    for (const auto& v : views) {
        SCOPED_TRACE(v.file);
        ozvViewDef* shown = view(v.id);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(QFileInfo(shown->file()).fileName(), QString::fromLatin1(v.file));
        EXPECT_EQ(shown->isShadeable(), v.shadeable);
        EXPECT_EQ(shown->searchDataSet(), u"orte"_s) << "one search data set for both";
        EXPECT_TRUE(shown->legend().isLoaded());
        EXPECT_GT(shown->legend().root().childCount(), 3);
        // The overview image name is relative to the gui directory; both images must load at
        // 224×112.
        const QImage overview(ozvAppDirs::gui() + shown->overviewImage());
        EXPECT_EQ(overview.size(), QSize(224, 112)) << shown->overviewImage().toStdString();

        // Switching makes the view current and its command checked, and loads its data file; the
        // three tool dialogs follow shadeability, so all of them are disabled after switching to
        // kPolit.
        command(v.id)->trigger();
        EXPECT_EQ(current(), shown);
        EXPECT_TRUE(command(v.id)->isChecked());
        EXPECT_TRUE(shown->database().isDataOk()) << "its data file loaded";
        for (const int32_t id : kToolDialogs)
            EXPECT_EQ(command(id)->isEnabled(), v.shadeable) << id;
    }
    // The whole run, both switches included, may raise no message box.
    EXPECT_TRUE(boxes.shown.empty()) << boxes.captions().join(u", "_s).toStdString();
}

// The lighting dialog is opened in the topographic view; switching to the political view hides it,
// unchecks its command and disables all three tool commands; switching back enables them again but
// leaves the dialog closed.
TEST_F(DemoTreeViewsTest, ThePoliticalViewHidesTheLightingDialogAndDisablesItsCommands) {
    ASSERT_NE(command(kPolit), nullptr);
    command(AppMainWidget::kCmdLighting)->trigger();
    ASSERT_TRUE(window->lightingDialog()->isVisible());
    ASSERT_TRUE(command(AppMainWidget::kCmdLighting)->isChecked());

    command(kPolit)->trigger();
    EXPECT_EQ(current(), view(kPolit));
    EXPECT_FALSE(window->lightingDialog()->isVisible());
    EXPECT_FALSE(command(AppMainWidget::kCmdLighting)->isChecked());
    for (const int32_t id : kToolDialogs)
        EXPECT_FALSE(command(id)->isEnabled()) << id;
    EXPECT_FALSE(command(kTopo)->isChecked());

    command(kTopo)->trigger();
    for (const int32_t id : kToolDialogs)
        EXPECT_TRUE(command(id)->isEnabled()) << id;
    EXPECT_FALSE(window->lightingDialog()->isVisible()) << "it stays hidden until asked for";
}

// The host peer receives the launch message on its own listener, then connects to the atlas's
// listening port and drives the view switch with text commands.
TEST_F(DemoTreeViewsTest, TheHostSwitchesToThePoliticalViewAndBack) {
    HostPeer host;
    window->setHostPorts(0, host.port());
    window->startIPC();
    ASSERT_EQ(host.nextLine(), AppMainWidget::launchedMessage());
    ASSERT_TRUE(host.connectToAtlas(window->hostLink().listeningPort()));

    // Each exchange gives the sent line, the reply if one is expected and the view that must be
    // current afterwards: a query answers with the view's name, a switch answers nothing.
    const struct {
        QByteArray line;
        std::optional<QString> reply;
        int32_t viewAfter;
    } exchanges[] = {
        {"view(?)", u"ozvtopo"_s, kTopo},   {"view(ozvpolit)", {}, kPolit},
        {"view(?)", u"ozvpolit"_s, kPolit}, {"view(ozvtopo)", {}, kTopo},
        {"view(?)", u"ozvtopo"_s, kTopo},
    };
    for (const auto& exchange : exchanges) {
        SCOPED_TRACE(exchange.line.toStdString());
        ASSERT_TRUE(host.command(exchange.line));
        // Only the query is read back; a switch sends no line, so reading after one would wait out
        // the full wait and get none.
        if (exchange.reply) {
            EXPECT_EQ(host.nextLine(), *exchange.reply);
        }
        // The identification answers after every earlier command was handled.
        ASSERT_TRUE(host.command("ident(?)"));
        EXPECT_EQ(host.nextLine(), AppMainWidget::identification());
        // Checked only after the ident reply, so the switch sent before it has been applied by
        // then.
        EXPECT_EQ(current(), view(exchange.viewAfter));
    }
}

// For each place, the height the information panel reads at the map centre must match between the
// two views and fall within the place's range.
TEST_F(DemoTreeViewsTest, BothViewsReadTheSameHeightsOfLandAndSea) {
    window->mapPage()->stopIntroRotation();
    // The window is shown and exposed so that the simulated mouse moves reach the map and update
    // the information panel.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The height the information panel shows with the pointer on the view's
    // centre, the view centred on the place.
    const auto heightReadOut = [&](int32_t viewId, double latitude, double longitude) {
        command(viewId)->trigger();
        // Note the order of the arguments: longitude comes before latitude.
        window->mapPage()->sltZoomTo(longitude, latitude, 3e6);
        ozvView* map = window->mapPage()->view();
        map->repaint();
        // From a corner, so that the pointer moves onto the centre each time.
        QTest::mouseMove(window->windowHandle(), map->mapTo(window.get(), QPoint(1, 1)));
        QTest::mouseMove(window->windowHandle(), map->mapTo(window.get(), map->rect().center()));
        const QString text =
            window->sidePanel()->infoDisplay()->value(ozvInfoDisplay::Height)->text();
        // The text ends in " m"; chopping two characters leaves the number, so "-26 m" gives -26.
        EXPECT_TRUE(text.endsWith(u" m"_s)) << text.toStdString();
        return text.chopped(2).toInt();
    };
    // Ranges: the Alps 1001 to 9000 m, the Atlantic -11000 to -1 m, and the depression -100 to -1
    // m, so the last two must read below sea level in both views.
    const struct {
        const char* place;
        double latitude, longitude;
        int lowest, highest;
    } places[] = {{"the Alps", 46.5, 9.9, 1001, 9000},
                  {"the Atlantic", 0, -20, -11000, -1},
                  {"the lowland north of Astrakhan, below sea level", 47.3, 47.3, -100, -1}};
    for (const auto& place : places) {
        SCOPED_TRACE(place.place);
        const int topo = heightReadOut(kTopo, place.latitude, place.longitude);
        const int polit = heightReadOut(kPolit, place.latitude, place.longitude);
        EXPECT_EQ(polit, topo);
        EXPECT_GE(polit, place.lowest);
        EXPECT_LE(polit, place.highest);
    }
}

// The height laboratory raises the sea over the land below sea level and
// over the land around it up to the new level, as over all land, and cuts
// the land off from its cut-off height up, that around the depressions too.
TEST_F(DemoTreeViewsTest, TheHeightLaboratoryTreatsTheDepressionsLikeAllLand) {
    // The cut-off is set to 500 and the sea level to 50; Return in the sea-level field applies the
    // change, and the cut-off is expected to take effect with it.
    command(AppMainWidget::kCmdHeightLab)->trigger();
    ozvDLGHeightLab* lab = window->heightLab();
    lab->cutOffField()->setText(u"500"_s);
    lab->seaLevelField()->setText(u"50"_s);
    QTest::keyClick(lab->seaLevelField(), Qt::Key_Return);
    const gdrHeightColorCard& card = current()->database().currentCard();
    // Looks a sample up in the current colour card and keeps the low 24 bits, so alpha plays no
    // part in the comparison.
    const auto colourOf = [&card](int16_t sample) {
        gdrBgra colour;
        card.colorAt(sample, colour);
        return colour.value() & 0xFFFFFFu;
    };
    const uint32_t sea = current()->seaColor.value() & 0xFFFFFFu;
    const uint32_t cutOff = current()->cutOffColor.value() & 0xFFFFFFu;
    // The sea level is inclusive: depression samples from -400 m up to 50 m all take the sea
    // colour.
    for (const int metres : {-400, -26, 0, 50})
        EXPECT_EQ(colourOf(demoDepressionLand::sample(metres)), sea) << metres;
    // Just above the sea level and just below the cut-off, a depression sample must match a plain
    // land sample of the same height in metres.
    for (const int metres : {51, 499})
        EXPECT_EQ(colourOf(demoDepressionLand::sample(metres)), colourOf(int16_t(metres)))
            << metres << " m keeps the colour of the land of that height";
    // The cut-off is inclusive: 500 m already takes the cut-off colour.
    for (const int metres : {500, 1000})
        EXPECT_EQ(colourOf(demoDepressionLand::sample(metres)), cutOff) << metres;
}

namespace {

// An A4 sheet in portrait, white as paper, with the map printed on it as
// the map page prints it.
QImage printedSheet(ozvView& map, int dpi) {
    // At 300 dpi the sheet is round(2480.3) = 2480 by round(3507.9) = 3508 pixels, at 11811 dots
    // per metre; setting the density makes widthMM and heightMM report 210 and 297, which
    // printRectangle receives and the test asserts.
    const int dotsPerMetre = int(std::lround(dpi / 0.0254));
    QImage sheet(int(std::lround(210 * dpi / 25.4)), int(std::lround(297 * dpi / 25.4)),
                 QImage::Format_RGB32);
    sheet.setDotsPerMeterX(dotsPerMetre);
    sheet.setDotsPerMeterY(dotsPerMetre);
    // Filled white so that every pixel the print leaves untouched counts as paper in inkPercent.
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    const QRect mm = ozvMapDisplay::printRectangle(sheet.widthMM(), sheet.heightMM());
    EXPECT_TRUE(map.print(painter, mm.left(), mm.top(), mm.right(), mm.bottom(), sheet));
    return sheet;
}

// The pixels of an area that are not white, in per cent.
double inkPercent(const QImage& sheet, const QRect& area) {
    // QRect's right and bottom are inclusive, so the loops visit exactly width × height pixels; 10
    // inked pixels out of 1000 give 1.0.
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ink += sheet.pixel(x, y) != qRgb(255, 255, 255);
    return 100.0 * ink / (area.width() * area.height());
}

} // namespace

// Wien picked from the search list, 90 typed into the zoom field, printed
// on A4: the map fills the printed rectangle up to its edges and leaves the
// margins left, right and below it white, and the scale line lies on white.
TEST_F(DemoTreeViewsTest, APrintedMapLeavesThePageMarginsWhite) {
    ozvMapDisplay* page = window->mapPage();
    page->stopIntroRotation();
    window->resize(AppMainWidget::kStartSize);
    window->show();
    // The window must be exposed at its start size before the view is printed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ozvSearchDisplay* search = window->sidePanel()->searchDisplay();
    auto* zoomField = page->zoomCtrl()->findChild<QLineEdit*>();
    ASSERT_NE(zoomField, nullptr);
    const int dpi = page->printer().resolution();
    const double perMm = dpi / 25.4;
    // One pixel of the rounding from millimetres to pixels either side.
    const int mapLeft = int(10 * perMm) + 1;
    // At 300 dpi perMm is 11.811, which gives a mapLeft of 119, a mapRight of 2349 and a mapBottom
    // of 3376.
    const int mapRight = int(199 * perMm) - 1;
    const int mapBottom = int(286 * perMm) - 1;
    for (const int32_t id : {kPolit, kTopo}) {
        SCOPED_TRACE(id == kPolit ? "political" : "topographic");
        command(id)->trigger();
        // Picking the first result for "Wien" centres the map there; the renderer's longitude is
        // 180° off geographic, so 196.4° stands for 16.4° E.
        search->setSearchText(u"Wien"_s);
        ASSERT_GT(search->listBox()->rowCount(), 0);
        search->listBox()->selectRow(0);
        const gdrRenderer& renderer = page->view()->renderer();
        ASSERT_NEAR(renderer.centreLatitude() / kDegree, 48.2, 0.1);
        ASSERT_NEAR(renderer.centreLongitude() / kDegree - 180, 16.4, 0.1);
        // Selecting all first makes the typed 90 replace the field's value instead of adding to
        // it.
        zoomField->selectAll();
        QTest::keyClicks(zoomField, u"90"_s);
        QTest::keyClick(zoomField, Qt::Key_Return);
        page->view()->repaint();

        const QImage sheet = printedSheet(*page->view(), dpi);
        ASSERT_EQ(sheet.widthMM(), 210);
        ASSERT_EQ(sheet.heightMM(), 297);
        const int w = sheet.width();
        const int h = sheet.height();
        // The margins are measured with a two-pixel gap beside the map: the left margin ends at
        // column mapLeft-3, and the right and bottom margins start at mapRight+3 and mapBottom+3.
        EXPECT_EQ(inkPercent(sheet, QRect(0, 0, mapLeft - 2, h)), 0) << "left margin";
        EXPECT_EQ(inkPercent(sheet, QRect(QPoint(mapRight + 3, 0), QPoint(w - 1, h - 1))), 0)
            << "right margin";
        EXPECT_EQ(inkPercent(sheet, QRect(QPoint(0, mapBottom + 3), QPoint(w - 1, h - 1))), 0)
            << "bottom margin";
        // The map's outer columns and bottom row must be more than 90 per cent ink, so the map
        // reaches the rectangle's edges.
        EXPECT_GT(inkPercent(sheet, QRect(mapLeft, 0, 1, mapBottom)), 90) << "left edge";
        EXPECT_GT(inkPercent(sheet, QRect(mapRight, 0, 1, mapBottom)), 90) << "right edge";
        EXPECT_GT(inkPercent(sheet, QRect(mapLeft, mapBottom, mapRight - mapLeft, 1)), 90)
            << "bottom edge";
        // Just above the scale line's baseline, 10 mm above the rectangle's
        // bottom, at its start: black text on white, no colour of the map.
        const int baseline = int(276 * perMm);
        for (int y = baseline - 4; y < baseline - 1; ++y)
            for (int x = mapLeft; x < mapLeft + 40; ++x) {
                const QRgb pixel = sheet.pixel(x, y);
                ASSERT_TRUE(qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel))
                    << x << ", " << y << ": " << std::hex << pixel;
            }
    }
}
