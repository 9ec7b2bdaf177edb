/*
 * Tests the main window's side panel: legend check boxes that switch groups, a draw parameter set
 * and markers on the current map, information rows that follow the pointer, the scale and
 * measuring, legend files that are missing or unreadable, and the panel's place in the splitter.
 * The fixture writes two legend files into a test tree, points the application directories at it
 * and builds the window. Each test then calls show(), which writes and loads a view definition,
 * stops the intro rotation and waits until the window is exposed. Legend boxes are toggled by real
 * mouse clicks at the spot where the style draws the check indicator, so each click goes through
 * the list's normal event handling.
 */
#include "appTestSupport.h"
#include "atlasTestTree.h"

#include "app/AppMainWidget.h"
#include "app/ozvAppDirs.h"
#include "app/ozvControlDisplay.h"
#include "app/ozvInfoDisplay.h"
#include "app/ozvLegendView.h"
#include "app/ozvMapDisplay.h"
#include "app/ozvViewList.h"
#include "core/gdrCodec.h"
#include "map/gdrDatabase.h"
#include "map/gdrDrawPara.h"
#include "map/gdrLayer.h"
#include "map/gdrLayerGroup.h"
#include "render/ozvView.h"

#include <QGuiApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The first view has a legend whose boxes switch the relief's group, a
// drawing parameter set of it, a group the map lacks and the markers; the
// second view's legend has only the marker box.
const QByteArray kViewsWithLegends =
    "views\n{\nstartfile=ozvtopo.rns\n"
    "Topographische Karte\n{\nfile=ozvtopo.rns\n"
    "legendfile=legende_topo.txt\n}\n"
    "Relief\n{\nfile=relief2.rns\nlegendfile=legende_relief.txt\n}\n"
    "}\n";
// Rows in the list follow this file's order: 0 is the marker box, 1 switches the Ground group, 2
// switches Ground's draw parameter set named 7, and 3 is the Nowhere group, which the map lacks.
// The tests pick legendItem by these row numbers.
const QByteArray kTopoLegend = "GDX_LEGEND\n{\nname=Topographisch\n"
                               "user_marker\n{\ncheckable=1\nenabled=0\nlabel=Eigene Marker\n"
                               "groupname=marker\n}\n"
                               "boden\n{\ncheckable=1\nlabel=Boden\ngroupname=Ground\n}\n"
                               "stufe\n{\ncheckable=1\nlabel=Stufe 7\ngroupname=Ground\n"
                               "paraname=7\n}\n"
                               "nirgends\n{\ncheckable=1\nlabel=Nirgends\ngroupname=Nowhere\n}\n"
                               "}\n";
// Its single box has no enabled key and a different label, so the marker test can tell from the
// text that the list was rebuilt for view 101 while the shared marker choice stays visible.
const QByteArray kReliefLegend = "GDX_LEGEND\n{\nuser_marker\n{\ncheckable=1\nlabel=Marker\n"
                                 "groupname=marker\n}\n}\n";

class SidePanelTest : public testing::Test {
protected:
    // Both legend files exist before any test runs. AMissingOrBrokenLegendFileShowsNoItems
    // overwrites the relief file afterwards, before show() loads the definition. The base
    // directory is set before the window is built.
    void SetUp() override {
        ASSERT_TRUE(tree.isValid());
        ASSERT_TRUE(tree.writeFile(u"gui/legende_topo.txt"_s, kTopoLegend));
        ASSERT_TRUE(tree.writeFile(u"gui/legende_relief.txt"_s, kReliefLegend));
        ozvAppDirs::setBase(tree.base());
        window = std::make_unique<AppMainWidget>(boxes, drives);
    }
    // The window is destroyed before the codec is reset. Qt stacks override cursors, so restoring
    // until none is left stops a cursor set in one test from carrying into the next.
    void TearDown() override {
        window.reset();
        gdrCodec::reset();
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }

    // Loading must raise no message box. The intro rotation is stopped before showing so the map
    // keeps still while tests compare pixels of its back buffer. Waiting for exposure gives the
    // widgets real geometry for the clicks.
    void show(const QByteArray& views = kViewsWithLegends) {
        ASSERT_TRUE(tree.writeAppDef(views));
        ASSERT_TRUE(window->loadAppDef());
        ASSERT_TRUE(boxes.shown.empty());
        window->mapPage()->stopIntroRotation();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    ozvViewDef* view(int32_t id) const { return window->viewList().findById(id); }
    ozvMapDisplay* page() const { return window->mapPage(); }
    ozvInfoDisplay* info() const { return window->sidePanel()->infoDisplay(); }
    QString infoValue(ozvInfoDisplay::Row row) const { return info()->value(row)->text(); }
    QTreeWidget* legendList() const { return window->sidePanel()->legendView()->listView(); }
    QTreeWidgetItem* legendItem(int row) const { return legendList()->topLevelItem(row); }
    QWindow* handle() const { return window->windowHandle(); }

    // Clicks an item's check box through the window, as the user does.
    void clickBox(QTreeWidgetItem* item) const {
        QTreeWidget* list = legendList();
        QStyleOptionViewItem option;
        option.initFrom(list->viewport());
        option.rect = list->visualItemRect(item);
        // The option is filled in as for a checkable item so the style lays out a check indicator,
        // and the centre of its rectangle is the point clicked.
        option.features =
            QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        const QPoint box =
            list->style()
                ->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list)
                .center();
        // mouseClick on a QWindow takes window coordinates, so the point is mapped from the list's
        // viewport to the top-level widget.
        QTest::mouseClick(handle(), Qt::LeftButton, {}, list->viewport()->mapTo(window.get(), box));
    }

    AtlasTestTree tree;
    ScriptedMessageBoxes boxes;
    FixedDriveRoots drives;
    std::unique_ptr<AppMainWidget> window;
};

// View 100 is the start view, so the legend is built from the topo legend with its four rows.
TEST_F(SidePanelTest, LegendBoxesSwitchTheCurrentMapsGroupsAndRedrawIt) {
    show();
    ozvViewDef* topo = view(100);
    ASSERT_EQ(window->viewList().current(), topo);
    EXPECT_EQ(window->sidePanel()->legendView()->view(), topo);
    ASSERT_EQ(legendList()->topLevelItemCount(), 4);

    gdrDatabase& database = topo->database();
    gdrLayerGroup* ground = database.findGroup("Ground");
    ASSERT_NE(ground, nullptr);
    // A parameter set with condition value 7 is added to Ground's relief layer, so the stufe row,
    // whose paraname is 7, has something to switch.
    gdrDrawPara* level7 = ground->findLayer("relief")->newDrawPara();
    level7->setCondValue("7");
    QSignalSpy frames(page()->view(), &ozvView::paintEnd);
    // This is a reference to the back buffer, so later pixel reads see each redraw without
    // fetching it again.
    const QImage& drawn = page()->view()->backBuffer();
    const QPoint centre = drawn.rect().center();
    const QRgb relief = drawn.pixel(centre);
    // The relief must cover the centre; otherwise the check after hiding would pass without
    // proving anything.
    ASSERT_NE(relief, ozvMapDisplay::kViewBackground);

    clickBox(legendItem(1));
    EXPECT_FALSE(database.isGroupVisible(ground, -1));
    EXPECT_FALSE(frames.isEmpty()) << "the map is drawn again";
    EXPECT_EQ(drawn.pixel(centre), ozvMapDisplay::kViewBackground) << "without its relief";
    // Hiding a group changes only the current view's database; view 101's own Ground group stays
    // visible.
    EXPECT_TRUE(view(101)->database().findGroup("Ground")->isVisible()) << "another view's map";
    clickBox(legendItem(1));
    EXPECT_TRUE(database.isGroupVisible(ground, -1));
    EXPECT_EQ(drawn.pixel(centre), relief);

    // Row 2 switches only the parameter set's active flag and leaves the group visible; a second
    // click turns the set back on.
    clickBox(legendItem(2));
    EXPECT_FALSE(level7->isActive());
    EXPECT_TRUE(ground->isVisible()) << "a parameter set, not the group";
    clickBox(legendItem(2));
    EXPECT_TRUE(level7->isActive());

    // A group the map lacks changes nothing.
    clickBox(legendItem(3));
    EXPECT_TRUE(database.isGroupVisible(ground, -1));
    // Clicking the box of a group the map lacks does not check it.
    EXPECT_EQ(legendItem(3)->checkState(0), Qt::Unchecked);
}

// The file sets the marker entry to enabled=0, yet the box follows whether the page shows markers.
// One choice is held for all views: cleared in view 100, it shows as cleared in view 101's own
// Marker box, and after it is set there, it shows as set again in view 100.
TEST_F(SidePanelTest, MarkerBoxShowsTheUsersChoiceInEveryView) {
    show();
    // The file starts the box clear, but markers are shown.
    EXPECT_TRUE(page()->markersVisible());
    EXPECT_EQ(legendItem(0)->checkState(0), Qt::Checked);

    clickBox(legendItem(0));
    EXPECT_FALSE(page()->markersVisible());

    // menuMapView with a view id switches the current view as the menu does, and the legend list
    // is refilled from the new view's file.
    window->menuMapView(101);
    ASSERT_EQ(window->viewList().current(), view(101));
    EXPECT_EQ(legendItem(0)->text(0), u"Marker"_s);
    EXPECT_EQ(legendItem(0)->checkState(0), Qt::Unchecked);
    clickBox(legendItem(0));
    EXPECT_TRUE(page()->markersVisible());

    window->menuMapView(100);
    EXPECT_EQ(legendItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(legendItem(1)->text(0), u"Boden"_s);
}

TEST_F(SidePanelTest, InformationFollowsScalePointerAndMeasuring) {
    show();
    // The spy records the pointer position in its first two arguments and the height in its third.
    // The position row must equal positionText of the first two, and the height row the third in
    // whole metres.
    QSignalSpy moved(page(), &ozvMapDisplay::mapUpdateInfoDisplay);
    ozvView* map = page()->view();
    QTest::mouseMove(handle(), map->mapTo(window.get(), map->rect().center()));
    ASSERT_FALSE(moved.isEmpty());
    const QList<QVariant> where = moved.last();
    EXPECT_EQ(infoValue(ozvInfoDisplay::Position),
              ozvInfoDisplay::positionText(where.at(0).toDouble(), where.at(1).toDouble()));
    EXPECT_EQ(infoValue(ozvInfoDisplay::Height), u"%1 m"_s.arg(where.at(2).toInt()));
    // Two pixels from the left edge at mid height is off the globe, where the height row reads
    // nicht verfügbar.
    QTest::mouseMove(handle(), map->mapTo(window.get(), QPoint(2, map->height() / 2)));
    EXPECT_EQ(infoValue(ozvInfoDisplay::Height), u"nicht verfügbar"_s) << "beside the globe";

    // A scale asked for reads as such in windows of any size, though the
    // view's own figure may fall a hair short of it.
    const QSize sizes[] = {{941, 865}, {982, 759}, {1187, 653}, {1280, 860}};
    for (const QSize& size : sizes) {
        window->resize(size);
        // Processing events lets the resize reach the map view before zooming, so the scale shown
        // is computed for the new size.
        QCoreApplication::processEvents();
        for (const double asked : {2e6, 6.25e6, 7.5e6}) {
            page()->sltZoomTo(13.4, 52.5, asked);
            EXPECT_EQ(infoValue(ozvInfoDisplay::Scale).toStdString(),
                      u"1:%1"_s.arg(qint64(asked)).toStdString())
                << size.width() << " x " << size.height();
        }
    }

    // A measured 2500 m is shown in kilometres with two decimals: 2.50 km.
    Q_EMIT page()->mapDidMeasure(2500.0);
    EXPECT_EQ(infoValue(ozvInfoDisplay::Distance), u"2.50 km"_s);
    const QString scale = infoValue(ozvInfoDisplay::Scale);
    const QString position = infoValue(ozvInfoDisplay::Position);
    // Switching views resets the distance to " - ", while the position and scale rows keep what
    // they showed.
    window->menuMapView(101);
    EXPECT_EQ(infoValue(ozvInfoDisplay::Distance), u" - "_s);
    EXPECT_EQ(infoValue(ozvInfoDisplay::Position), position);
    EXPECT_EQ(infoValue(ozvInfoDisplay::Scale), scale);
}

TEST_F(SidePanelTest, AMissingOrBrokenLegendFileShowsNoItems) {
    // Five thousand opening braces and no closing one make the relief legend unreadable. The topo
    // view names fehlt.txt, which is never written. Neither legend loads, and no message box is
    // raised.
    ASSERT_TRUE(tree.writeFile(u"gui/legende_relief.txt"_s, QByteArray(5000, '{')));
    show("views\n{\nstartfile=ozvtopo.rns\n"
         "Topographische Karte\n{\nfile=ozvtopo.rns\nlegendfile=fehlt.txt\n}\n"
         "Relief\n{\nfile=relief2.rns\nlegendfile=legende_relief.txt\n}\n}\n");
    EXPECT_FALSE(view(100)->legend().isLoaded());
    EXPECT_EQ(legendList()->topLevelItemCount(), 0);
    window->menuMapView(101);
    EXPECT_FALSE(view(101)->legend().isLoaded());
    EXPECT_EQ(legendList()->topLevelItemCount(), 0);
    EXPECT_TRUE(boxes.shown.empty());
}

// The panel is the splitter's first pane, kSidePanelWidth wide. The legend takes the lower half
// above the info display, which fills the bottom kHeight pixels. With h = 601, integer halving
// puts the legend's top at 300 and makes its height 300 minus kHeight.
TEST_F(SidePanelTest, SidePanelFillsTheSplittersLeftPane) {
    show();
    QCoreApplication::processEvents();
    ozvControlDisplay* panel = window->sidePanel();
    EXPECT_EQ(panel->parentWidget(), window->splitter());
    EXPECT_EQ(window->splitter()->widget(0), panel);
    const int h = panel->height();
    EXPECT_EQ(panel->width(), AppMainWidget::kSidePanelWidth);
    EXPECT_EQ(panel->legendView()->geometry(),
              QRect(0, h / 2, AppMainWidget::kSidePanelWidth, h / 2 - ozvInfoDisplay::kHeight));
    EXPECT_EQ(panel->infoDisplay()->geometry(),
              QRect(0, h - ozvInfoDisplay::kHeight, AppMainWidget::kSidePanelWidth,
                    ozvInfoDisplay::kHeight));
}

} // namespace
