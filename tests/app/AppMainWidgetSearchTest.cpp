/*
 * Drives the main window's search panel, marker editing and information panel, partly through a
 * test host that talks to the window over its IPC link. The fixture writes the search data set and
 * definition file into a test atlas tree and loads the window. It then stops the intro rotation so
 * the map stands still and gives the window its start size. Host tests first call linkAndGreet,
 * then send command lines and call fence, an identification query whose reply proves every earlier
 * line was handled and that no stray reply came. Map positions are checked against the renderer's
 * centre in radians.
 */
#include "appTestSupport.h"
#include "atlasTestTree.h"
#include "hostPeer.h"
#include "searchTestSet.h"

#include "app/AppMainWidget.h"
#include "app/ozvAppDirs.h"
#include "app/ozvButton.h"
#include "app/ozvControlDisplay.h"
#include "app/ozvInfoDisplay.h"
#include "app/ozvMapDisplay.h"
#include "app/ozvMarkerEdit.h"
#include "app/ozvSearchControl.h"
#include "app/ozvSearchDisplay.h"
#include "app/ozvSearchListBox.h"
#include "app/ozvViewList.h"
#include "core/gdrCodec.h"
#include "map/gdrSearchIndex.h"
#include "render/gdrMarker.h"
#include "render/gdrRenderer.h"
#include "render/ozvView.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointF>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180;

// The main window over the test tree with the search data set "orte"
// behind its start view, linked to a test host.
class MainWindowSearchTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tree.isValid());
        ASSERT_TRUE(searchTestSet::write(tree.base()));
        ASSERT_TRUE(tree.writeAppDef(searchTestSet::kAppDef));
        ozvAppDirs::setBase(tree.base());
        window = std::make_unique<AppMainWidget>(boxes, drives);
        ASSERT_TRUE(window->loadAppDef());
        ASSERT_TRUE(boxes.shown.empty());
        // With the rotation stopped, the map's centre changes only through the actions under test.
        window->mapPage()->stopIntroRotation();
        window->resize(AppMainWidget::kStartSize);
    }
    void TearDown() override {
        window.reset();
        gdrCodec::reset();
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }

    void linkAndGreet() {
        // The window must first send its launched message to the host; after that, the host
        // connects back to the port the window listens on.
        window->setHostPorts(0, host.port());
        window->startIPC();
        ASSERT_EQ(host.nextLine(), AppMainWidget::launchedMessage());
        ASSERT_TRUE(host.connectToAtlas(window->hostLink().listeningPort()));
    }
    // Every command before it has been handled, and a reply it got would
    // have come first.
    std::optional<QString> fence() {
        host.command("ident(?)");
        return host.nextLine();
    }

    ozvSearchDisplay* search() const { return window->sidePanel()->searchDisplay(); }
    QString searchField() const { return search()->searchControl()->text(); }
    QString count() const { return search()->countLabel()->text(); }
    ozvViewDef* current() const { return window->viewList().current(); }
    const gdrRenderer& renderer() const { return window->mapPage()->view()->renderer(); }
    // Degrees are converted to radians and pi is subtracted from the renderer's longitude, so 0
    // degrees matches a centre longitude of pi.
    void expectCentredOn(double longitude, double latitude) const {
        // The renderer counts longitudes from the date line.
        EXPECT_NEAR(renderer().centreLongitude() - std::numbers::pi, longitude * kRadiansPerDegree,
                    1e-9);
        EXPECT_NEAR(renderer().centreLatitude(), latitude * kRadiansPerDegree, 1e-9);
    }

    AtlasTestTree tree;
    ScriptedMessageBoxes boxes;
    FixedDriveRoots drives;
    std::unique_ptr<AppMainWidget> window;
    HostPeer host;
};

// The count label reads the number of records, 14 for orte; view 101 has no search data, which
// disables the search and blanks the label, and view 100 brings both back.
TEST_F(MainWindowSearchTest, ActivatingAViewHandsItsSearchDataSetToThePanel) {
    const ozvViewDef* orte = window->viewList().findByName(u"orte"_s);
    ASSERT_NE(orte, nullptr);
    EXPECT_EQ(search()->searchData(), orte);
    ASSERT_NE(search()->nameIndex(), nullptr);
    ASSERT_NE(search()->idIndex(), nullptr);
    EXPECT_TRUE(search()->isSearchEnabled());
    EXPECT_EQ(count(), u"14 Eintr."_s);

    window->menuMapView(101); // "relief2.rns" searches nothing
    EXPECT_FALSE(search()->isSearchEnabled());
    EXPECT_TRUE(count().isEmpty());
    EXPECT_FALSE(search()->searchControl()->searchField()->isEnabled());
    window->menuMapView(100);
    EXPECT_TRUE(search()->isSearchEnabled());
    EXPECT_EQ(count(), u"14 Eintr."_s);
}

TEST_F(MainWindowSearchTest, HostSearchesFillTheFieldAndQueriesReadTheHits) {
    linkAndGreet();
    // Each case sends one line and reads a reply when one is listed; fence then shows no other
    // reply came. A ?= query reads the current hits by index and field; an index at or past the
    // hit count, a negative or non-numeric index, an unknown or missing field, or an empty value
    // gets no reply.
    const struct {
        QByteArray line;
        std::optional<QString> reply;
    } cases[] = {
        {"search(?count)", u"14"_s}, // the empty key lists every record
        {"search(Bern)", {}},
        {"search(?count)", u"2"_s},
        {"search(?=0,SUCHNAME)", u"Bern"_s},
        {"search(?=1,SUCHADMIN)", u"Deutschland"_s},
        {"search(?=1,ZOOM)", u"-4"_s},
        {"search(?=1,LON)", u"136000000"_s},
        {"search(?=2,SUCHNAME)", {}}, // two hits
        {"search(?=-1,SUCHNAME)", {}},
        {"search(?=0,NOSUCH)", {}},
        {"search(?=1)", {}}, // no comma: no field
        {"search(?=x,SUCHNAME)", {}},
        {"search(?other)", {}},
        {"search(Zug)", {}},
        {"search(?=0,SUCHADMIN)", {}}, // an empty text
        {"search(?=0,ID)", u"701"_s},
        {"search(Gro\xDFh)", {}}, // the host writes in the code page
        {"search(?=0,SUCHNAME)", u"Großheide"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        ASSERT_TRUE(host.command(c.line));
        if (c.reply) {
            EXPECT_EQ(host.nextLine(), *c.reply);
        }
        EXPECT_EQ(fence(), AppMainWidget::identification()) << "no other reply";
    }
    // The field holds the last key sent, and the count reflects its single hit.
    EXPECT_EQ(searchField(), u"Großh"_s);
    EXPECT_EQ(count(), u"1 Eintr."_s);

    // The same key again starts no new search.
    QSignalSpy searched(search()->searchControl(), &ozvSearchControl::sigSearchKeyChanged);
    host.command("search(Gro\xDFh)");
    ASSERT_TRUE(fence().has_value());
    EXPECT_EQ(searched.count(), 0);
}

// A 60004-character key is cut to the control's maximum length, and the cut key matches nothing,
// so the label reads "Kein Eintr." and the host's count query answers 0.
TEST_F(MainWindowSearchTest, AnOverlongHostKeyIsCutBeforeItIsSearched) {
    linkAndGreet();
    // Just under the link's line limit.
    host.command("search(Bern" + QByteArray(60000, 'a') + ")");
    ASSERT_TRUE(fence().has_value());
    EXPECT_EQ(searchField().size(), ozvSearchControl::kMaxKeyLength);
    EXPECT_TRUE(searchField().startsWith(u"Bernaaa"_s));
    EXPECT_EQ(count(), u"Kein Eintr."_s);
    host.command("search(?count)");
    EXPECT_EQ(host.nextLine(), u"0"_s);
}

TEST_F(MainWindowSearchTest, HostObjectNumbersShowTheTopographicViewAndGoToTheObject) {
    linkAndGreet();
    QSignalSpy zoomed(search(), &ozvSearchDisplay::sigZoomTo);
    // id(n) and a bare number both look up an object. View 101 is shown before each case, and
    // every line must bring back view 100. Where a place is expected, sigZoomTo is emitted once
    // with the looked-up flag as its fourth argument.
    const struct {
        QByteArray line;
        const char* place; // none: the map does not move
    } cases[] = {
        {"id(120)", "Bern"},   {"300", "Aachen"},
        {"id(12)", "Bern"},                          // 120 and 125 begin with 12
        {"id(4711)", nullptr}, {"id(abc)", nullptr}, // no number
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        window->menuMapView(101);
        zoomed.clear();
        host.command(c.line);
        ASSERT_TRUE(fence().has_value());
        EXPECT_EQ(current(), window->viewList().findById(100)) << "the topographic view";
        if (!c.place) {
            EXPECT_EQ(zoomed.count(), 0);
            continue;
        }
        ASSERT_EQ(zoomed.count(), 1);
        EXPECT_EQ(zoomed.at(0).at(3).toInt(), ozvSearchDisplay::kLookedUpFlag);
        // Places store coordinates in units of 1e-7 degrees, so dividing by 1e7 gives the degrees
        // that expectCentredOn takes.
        for (const SearchTestPlace& p : searchTestSet::places()) {
            if (qstrcmp(p.name, c.place) == 0)
                expectCentredOn(p.longitude / 1e7, p.latitude / 1e7);
        }
    }
}

TEST_F(MainWindowSearchTest, HostLinesWithoutANumberLeaveTheShownViewAsItIs) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    linkAndGreet();
    ozvMapDisplay* page = window->mapPage();
    ozvView* view = page->view();
    const QPoint centre = view->rect().center();
    ASSERT_NE(view->addMarker(u"Wien"_s, u"user"_s, centre.x(), centre.y()), nullptr);
    // Moving to the north pole puts steps into the history, and steps keeps its length at that
    // point for comparison at the end.
    page->showNorthPole();
    const int32_t steps = page->history().count();
    ASSERT_GT(steps, 1);
    const QString file = ozvAppDirs::home() + u"usermarker_orte.mrk"_s;
    QFile::remove(file);

    // Lines without "(" activate the topographic view, which is shown.
    for (const char* line : {"", "garbage", " ", "12x", "id(abc)"})
        ASSERT_TRUE(host.command(line));
    ASSERT_TRUE(fence().has_value());
    EXPECT_EQ(current(), window->viewList().findById(100));
    EXPECT_FALSE(QFile::exists(file)) << "the markers were saved";
    EXPECT_EQ(view->markerCount(), 1);
    EXPECT_EQ(page->history().count(), steps) << "the history started anew";
    EXPECT_NEAR(renderer().centreLatitude(), std::numbers::pi / 2, 1e-9) << "the map moved";
    EXPECT_TRUE(window->menuAction(100)->isChecked());
    // The page saves its marker as it goes; the tests after this one start
    // without markers.
    window.reset();
    QFile::remove(file);
}

TEST_F(MainWindowSearchTest, AClickedHitMovesTheMap) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    search()->setSearchText(u"Ulm"_s);
    ozvSearchListBox* list = search()->listBox();
    ASSERT_EQ(list->rowCount(), 2);
    // Rows are scanned from the top at x = 30 until rowText reports the first row's rectangle; its
    // centre is then clicked through the window handle.
    QRect first;
    for (int y = 0; first.isEmpty() && y < list->height(); ++y)
        list->rowText({30, y}, nullptr, &first);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      list->mapTo(window.get(), first.center()));
    expectCentredOn(9.99, 48.4);
    // Clicking a hit moves the map but leaves the search key in the field.
    EXPECT_EQ(searchField(), u"Ulm"_s);
}

// The marker editor open when the view is switched, from the menu or by the
// host, closes for good: what is typed after it makes no marker.
TEST_F(MainWindowSearchTest, KeysAfterAViewSwitchMakeNoMarker) {
    // Wide enough for the tool strip, whose buttons have no pictures here.
    window->resize(1400, 700);
    // The window must be active, because the keys are sent to its window handle and must reach
    // whichever widget has focus.
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    linkAndGreet();
    const QString file = ozvAppDirs::home() + u"usermarker_orte.mrk"_s;
    QFile::remove(file);
    ozvMapDisplay* page = window->mapPage();
    ozvView* view = page->view();
    QWindow* handle = window->windowHandle();
    // Maps a point in any child widget into window coordinates and clicks the window handle there,
    // so the event goes through normal routing.
    const auto click = [&](QWidget* widget, QPoint at) {
        QTest::mouseClick(handle, Qt::LeftButton, {}, widget->mapTo(window.get(), at));
    };
    // Sends one key press per character.
    const auto type = [&](const char* text) {
        for (const char* c = text; *c; ++c)
            QTest::keyClick(handle, *c);
    };
    const struct {
        const char* what;
        std::function<void()> switchViews;
    } cases[] = {
        {"from the menu",
         [&] {
             window->menuAction(101)->trigger();
             window->menuAction(100)->trigger();
         }},
        {"by the host",
         [&] {
             host.command("view(relief2)");
             host.command("view(ozvtopo)");
             ASSERT_TRUE(fence().has_value());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Pressing the marker tool and then clicking the view opens the marker editor. After text
        // is typed and the views are switched, the editor must be hidden, and Return with further
        // typing must add no marker.
        ozvButton* markerTool = page->toolStrip()->button(ozvMapDisplay::kMarkerId);
        click(markerTool, markerTool->rect().center());
        ASSERT_TRUE(markerTool->isDown());
        click(view, view->rect().center());
        ASSERT_TRUE(page->markerEdit()->isVisible());
        type("Dup1");
        c.switchViews();
        ASSERT_EQ(current(), window->viewList().findById(100));
        EXPECT_FALSE(page->markerEdit()->isVisible());
        QTest::keyClick(handle, Qt::Key_Return);
        type("Dup2");
        QTest::keyClick(handle, Qt::Key_Return);
        EXPECT_EQ(view->markerCount(), 0);
    }
    // Destroying the window saves the marker file, which must exist and must hold neither typed
    // text.
    window.reset();
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_FALSE(saved.readAll().contains("Dup"));
    saved.remove();
}

TEST_F(MainWindowSearchTest, MarkersAreFoundSelectedAndDeletedThroughThePanel) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ozvView* view = window->mapPage()->view();
    const QPoint centre = view->rect().center();
    // Wien sits up and to the left of the centre and Graz to the right, so the key "w" below
    // matches only Wien.
    gdrMarker* marker = view->addMarker(u"Wien"_s, u"user"_s, centre.x() - 30, centre.y() - 20);
    ASSERT_NE(marker, nullptr);
    ASSERT_NE(view->addMarker(u"Graz"_s, u"user"_s, centre.x() + 30, centre.y()), nullptr);

    // Switching to marker mode lists the view's markers instead of the data set, so the count
    // reads 2.
    search()->sltMarkerButtonPressed(search()->markerToggle());
    ASSERT_TRUE(search()->isMarkerMode());
    EXPECT_EQ(count(), u"2 Eintr."_s);
    search()->setSearchText(u"w"_s);
    ASSERT_EQ(search()->listBox()->rowCount(), 1);
    // Selecting the row centres the renderer exactly on the marker's stored coordinates.
    search()->listBox()->selectRow(0);
    EXPECT_DOUBLE_EQ(renderer().centreLatitude(), marker->latitude);
    EXPECT_DOUBLE_EQ(renderer().centreLongitude(), marker->longitude);

    // "Marker löschen" asks, then the list is searched again.
    boxes.script = {[] { return 0; }};
    // The scripted box answers 0, which here lets the deletion go ahead; afterwards only Graz
    // remains, the field is empty, and the list, searched again, holds one row.
    window->menuAction(AppMainWidget::kCmdDeleteMarker)->trigger();
    ASSERT_EQ(boxes.captions(), QStringList{u"Marker löschen"_s});
    ASSERT_EQ(view->markerCount(), 1);
    EXPECT_EQ(view->markerAt(0)->label, "Graz");
    EXPECT_EQ(search()->listBox()->rowCount(), 1);
    EXPECT_TRUE(searchField().isEmpty());

    // The page saves the markers as the window goes.
    const QString file = ozvAppDirs::home() + u"usermarker_orte.mrk"_s;
    QFile::remove(file);
    // Destroying the window is what writes the marker file.
    window.reset();
    EXPECT_TRUE(QFile::exists(file));
}

// The panel's position text in degrees, longitude and latitude; none for
// another text.
std::optional<QPointF> readPosition(const QString& text) {
    // Compiled once and reused. Each angle is |degrees| + minutes/60 + seconds/3600, negated for W
    // or S; for example 7, 26' and 50'' give 7 + 0.4333 + 0.0139 = 7.4472. Any text that does not
    // match the whole pattern yields nullopt.
    static const QRegularExpression form(
        u"^(-?\\d+) ([OW]) (\\d+)' (\\d+)'', (-?\\d+) ([NS]) (\\d+)' (\\d+)''$"_s);
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const auto angle = [&](int first) {
        const double value = std::abs(match.captured(first).toInt()) +
                             match.captured(first + 2).toInt() / 60.0 +
                             match.captured(first + 3).toInt() / 3600.0;
        const QString letter = match.captured(first + 1);
        return letter == u"W"_s || letter == u"S"_s ? -value : value;
    };
    return QPointF(angle(1), angle(5));
}

// After the map moved under a pointer that stood still, the information
// panel reads the place now under the pointer, or nothing where the pointer
// is on no globe.
TEST_F(MainWindowSearchTest, TheInformationPanelReadsThePlaceUnderAStillPointer) {
    // The pointer stays still while the host or the list moves the map, and the panel must follow
    // what now lies under the pointer.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    linkAndGreet();
    ozvView* view = window->mapPage()->view();
    const ozvInfoDisplay* info = window->sidePanel()->infoDisplay();
    const auto position = [info] { return info->value(ozvInfoDisplay::Position)->text(); };
    const auto height = [info] {
        return info->value(ozvInfoDisplay::Height)->text().toStdString();
    };
    QWindow* handle = window->windowHandle();
    // Moves the pointer itself, as the hand on the mouse does.
    const auto pointTo = [](QWidget* widget, QPoint at) { QTest::mouseMove(widget, at); };
    // What the panel reads when the pointer comes to the spot.
    const auto readingAt = [&](QPoint at) {
        // Stepping to a neighbouring pixel and back makes the move onto the spot a real one that
        // the panel sees.
        pointTo(view, at + QPoint(1, 1));
        pointTo(view, at);
        return std::make_pair(position().toStdString(), height());
    };
    const QPoint centre = view->rect().center();
    const QPoint corner(3, 3);
    pointTo(view, centre);
    const QString before = position();

    // id(120) centres the map on Bern under the still pointer, so the panel must read Bern's
    // position to within 0.01 degrees, the same reading a fresh pointer move gives.
    host.command("id(120)");
    ASSERT_TRUE(fence().has_value());
    const std::optional<QPointF> bern = readPosition(position());
    ASSERT_TRUE(bern.has_value()) << position().toStdString() << " after " << before.toStdString();
    EXPECT_NEAR(bern->x(), 7.44744, 0.01);
    EXPECT_NEAR(bern->y(), 46.94798, 0.01);
    const std::pair<std::string, std::string> atBern(position().toStdString(), height());
    EXPECT_EQ(readingAt(centre), atBern);

    pointTo(view, corner);
    ASSERT_TRUE(readPosition(position()).has_value()) << "the map fills the view";
    host.command("menu(1)"); // the whole globe, which leaves the corner
    ASSERT_TRUE(fence().has_value());
    // With the corner off the globe, the position text is empty and the height reads "nicht
    // verfügbar".
    EXPECT_EQ(position().toStdString(), "");
    EXPECT_EQ(height(), "nicht verfügbar");

    pointTo(view, centre);
    ASSERT_TRUE(readPosition(position()).has_value());
    // A place picked from the list: the pointer is on the list.
    search()->setSearchText(u"Ulm"_s);
    ozvSearchListBox* list = search()->listBox();
    // The pointer is moved onto the list row before the click, so afterwards it is over no map and
    // the panel reads nothing, even though the map moved to the hit.
    QRect first;
    for (int y = 0; first.isEmpty() && y < list->height(); ++y)
        list->rowText({30, y}, nullptr, &first);
    pointTo(list, first.center());
    QTest::mouseClick(handle, Qt::LeftButton, {}, list->mapTo(window.get(), first.center()));
    expectCentredOn(9.99, 48.4);
    EXPECT_EQ(position().toStdString(), "");
    EXPECT_EQ(height(), "nicht verfügbar");
}

} // namespace
