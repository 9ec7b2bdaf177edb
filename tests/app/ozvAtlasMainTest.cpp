/*
 * Runs the whole atlas start-up in-process over a test tree. Message boxes are scripted, drive
 * roots are fixed, and the host is a peer that records the lines it receives. A callback gets the
 * main window once it is shown. Each test sets onShown to inspect the window and usually to
 * schedule the quit, then runs the atlas under a safety timer. It then checks the return code, the
 * boxes shown, the directories and the host traffic. TearDown clears process-wide leftovers (a
 * pending quit, codec state, override cursors) so one start cannot leak into the next.
 */
#include "appTestSupport.h"
#include "atlasTestTree.h"
#include "hostPeer.h"

#include "app/AppMainWidget.h"
#include "app/ozvAppDirs.h"
#include "app/ozvAtlasMain.h"
#include "app/ozvMapDisplay.h"
#include "core/gdrCodec.h"
#include "render/ozvView.h"
#include "tests/fifoStandIn.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Start-up of the whole atlas over the test tree, with scripted boxes, the
// test's drive roots and host, and a listening port of the system's choice.
class AtlasStartTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tree.isValid()); }
    void TearDown() override {
        // The atlas's window was the last one: closing it asked the
        // application to quit once more, which no loop has taken yet.
        clearQuitRequest();
        // The codec's state outlives a single start, so it is reset between tests.
        gdrCodec::reset();
        // Override cursors stack, so each must be restored until none is left.
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }

    // Built afresh for each run. The atlas finds its base from the executable directory, which the
    // start test checks equals the tree's base. Port 0 lets the system choose a free port to
    // listen on, and the client port points the atlas at the test's host peer. whenShown reads
    // onShown only when it is called, so a test may replace onShown before or after calling
    // options().
    ozvAtlasStartOptions options() {
        ozvAtlasStartOptions result;
        result.executableDirectory = tree.path(u"bin"_s);
        result.boxes = &boxes;
        result.driveRoots = &drives;
        result.hostStarter = std::make_unique<NoHostStarter>();
        result.serverPort = 0;
        result.clientPort = host.port();
        result.whenShown = [this](AppMainWidget& window) {
            ++shownCount;
            onShown(window);
        };
        return result;
    }
    // A zero-delay timer makes the exit happen once control is back in the event loop, after the
    // show callback has returned.
    static void quitSoon() {
        QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    }

    AtlasTestTree tree;
    ScriptedMessageBoxes boxes;
    FixedDriveRoots drives;
    HostPeer host;
    int shownCount = 0;
    std::function<void(AppMainWidget&)> onShown = [](AppMainWidget&) { quitSoon(); };
};

TEST_F(AtlasStartTest, StartsToTheFirstFrameOfTheStartView) {
    QTemporaryDir shots;
    ASSERT_TRUE(shots.isValid());
    QRect mapRect;
    // The map's rectangle in window coordinates is taken while the window exists, since it is gone
    // by the time the screenshot is examined.
    onShown = [&](AppMainWidget& window) {
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(window.windowIcon().isNull()) << "gui/app.png is read when it exists";
        const ozvView* view = window.mapPage()->view();
        mapRect = QRect(view->mapTo(&window, QPoint(0, 0)), view->size());
    };
    ASSERT_TRUE(writeSolidImage(tree.path(u"gui/app.png"_s), {32, 32}, Qt::green));
    // With quitAfterScreenshot set, onShown does not quit; the clock is started so the report can
    // give milliseconds to the first frame.
    ozvAtlasStartOptions startOptions = options();
    startOptions.screenshotFile = shots.filePath(u"first.png"_s);
    startOptions.quitAfterScreenshot = true;
    startOptions.clock.start();

    // The screenshot report goes to standard output and is captured so its format and path can be
    // matched.
    testing::internal::CaptureStdout();
    const int code = runAtlasWithSafetyTimer(std::move(startOptions));
    const QString printed = QString::fromStdString(testing::internal::GetCapturedStdout());

    EXPECT_EQ(code, 0);
    EXPECT_EQ(shownCount, 1);
    EXPECT_TRUE(boxes.shown.empty()) << boxes.captions().join(u", "_s).toStdString();
    EXPECT_EQ(ozvAppDirs::base(), tree.base() + u"/"_s);
    EXPECT_EQ(ozvAppDirs::data(), tree.base() + u"/atlas/"_s);
    EXPECT_EQ(host.nextLine(), AppMainWidget::launchedMessage());
    const QRegularExpression report(
        u"^screenshot: (.+) \\(first frame after \\d+ ms, resident memory \\d+ MB\\)\n$"_s);
    const QRegularExpressionMatch match = report.match(printed);
    ASSERT_TRUE(match.hasMatch()) << printed.toStdString();
    EXPECT_EQ(match.captured(1), shots.filePath(u"first.png"_s));

    const QImage shot(shots.filePath(u"first.png"_s));
    ASSERT_FALSE(shot.isNull());
    ASSERT_FALSE(mapRect.isEmpty());
    // The relief shows: the globe's centre is not the map background, and
    // the map holds many colours.
    const QRgb background = qRgb(0, 0, 0x40);
    // The pixels are compared without alpha; the globe's centre must differ from the dark blue
    // background.
    EXPECT_NE(shot.pixel(mapRect.center()) & 0xFFFFFF, background & 0xFFFFFF);
    QSet<QRgb> colours;
    // Every seventh pixel in both directions is sampled; more than 20 distinct colours shows real
    // relief, not a flat fill.
    for (int y = mapRect.top(); y <= mapRect.bottom(); y += 7)
        for (int x = mapRect.left(); x <= mapRect.right(); x += 7)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 20);
}

// The standard dialogs of the toolkit come up in German, as the atlas does.
TEST_F(AtlasStartTest, StandardDialogButtonsAreGerman) {
    QString cancel;
    QString colourTitle;
    onShown = [&](AppMainWidget& window) {
        QDialogButtonBox buttons(QDialogButtonBox::Cancel, &window);
        cancel = buttons.button(QDialogButtonBox::Cancel)->text();
        QColorDialog colours(&window);
        // The non-native dialog takes its title from the toolkit's own translation, which is what
        // is being checked.
        colours.setOption(QColorDialog::DontUseNativeDialog);
        colourTitle = colours.windowTitle();
        quitSoon();
    };
    ASSERT_EQ(runAtlasWithSafetyTimer(options()), 0);
    EXPECT_EQ(cancel.toStdString(), "Abbrechen");
    EXPECT_EQ(colourTitle.toStdString(), "Farbauswahl");
}

// Started without its host on a tree with the project's catalogue, the atlas
// says in German that it belongs to the Lexikon and is opened from there;
// the German texts it has no translation for stay as they are.
TEST_F(AtlasStartTest, WithoutItsHostTheAtlasSaysSoInGerman) {
    // The translation catalogue is placed in the tree under the name the atlas loads.
    ASSERT_TRUE(QFile::copy(QStringLiteral(ATLAS_TRANSLATION_FILE), tree.path(u"Zedad_Aze.qm"_s)));
    ozvAtlasStartOptions startOptions = options();
    host.shutDown(); // nobody listens where the atlas looks for its host
    QString overview;
    onShown = [&](AppMainWidget& window) {
        overview = window.menuAction(AppMainWidget::kCmdOverview)->text();
    };
    EXPECT_EQ(runAtlasWithSafetyTimer(std::move(startOptions)), 0);
    expectGermanBoxOfAStartWithoutHost(boxes);
    EXPECT_EQ(overview.toStdString(), "Übersicht");
}

// A FIFO in place of the translation, the splash bitmap or the window icon
// would make the start wait for a writer; the atlas starts as without them.
TEST_F(AtlasStartTest, AFifoInPlaceOfAnInterfaceFileStartsAsWithoutIt) {
    bool iconShown = true;
    onShown = [&](AppMainWidget& window) {
        iconShown = !window.windowIcon().isNull();
        quitSoon();
    };
    int started = 0;
    // shownCount accumulates across iterations, so it must equal the number of runs so far. A
    // released count of 0 means the start never opened the FIFO. clearQuitRequest drops the quit
    // each closed window left behind. The icon FIFO comes last, so iconShown ends up describing
    // that run.
    for (const QString& name : {u"Zedad_Aze.qm"_s, u"gui/Splash.bmp"_s, u"gui/app.png"_s}) {
        SCOPED_TRACE(name.toStdString());
        FifoStandIn fifo(tree.path(name));
        ASSERT_TRUE(fifo.isValid());
        EXPECT_EQ(runAtlasWithSafetyTimer(options()), 0);
        EXPECT_EQ(shownCount, ++started);
        EXPECT_TRUE(boxes.shown.empty()) << boxes.captions().join(u", "_s).toStdString();
        EXPECT_EQ(fifo.released(), 0) << "the start waited on the FIFO";
        clearQuitRequest();
    }
    EXPECT_FALSE(iconShown) << "the icon file was a FIFO";
}

// Each case damages a fresh tree and uses its own boxes, so the captions compared are only those
// of that run. A failure must return -1, never show the window, leave no override cursor and never
// connect to the host.
TEST_F(AtlasStartTest, FailuresBeforeTheWindowIsShownReturnMinusOne) {
    const QString internal = u"OZV - Interner Dateifehler!"_s;
    const QString medium = u"Atlasdaten nicht gefunden!"_s;
    const struct {
        const char* what;
        std::function<bool(const AtlasTestTree&)> damage;
        QStringList captions;
    } cases[] = {
        {"no definition file",
         [](const AtlasTestTree& t) { return t.remove(u"appdef.txt"_s); },
         {internal}},
        {"no views block",
         [](const AtlasTestTree& t) { return t.writeAppDef("system\n{\n}\n"); },
         {internal}},
        {"views block without a view",
         [](const AtlasTestTree& t) {
             // A views block with only a start file and no view entry.
             return t.writeAppDef("views\n{\nstartfile=ozvtopo.rns\n}\n");
         },
         {internal}},
        {"string pool unreadable",
         [](const AtlasTestTree& t) { return t.writeFile(u"search/atlas.pool"_s, "no pool"); },
         {u"OZV - Dateifehler!"_s}},
        {"string pool not found, search given up",
         [](const AtlasTestTree& t) { return t.remove(u"search/atlas.pool"_s); },
         {medium}},
        {"view not found, search given up",
         [](const AtlasTestTree& t) { return t.remove(u"atlas/relief2.rns"_s); },
         {medium}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AtlasTestTree damaged;
        ASSERT_TRUE(damaged.isValid());
        ASSERT_TRUE(c.damage(damaged));
        ScriptedMessageBoxes caseBoxes;
        ozvAtlasStartOptions startOptions = options();
        startOptions.executableDirectory = damaged.path(u"bin"_s);
        startOptions.boxes = &caseBoxes;
        EXPECT_EQ(runAtlasWithSafetyTimer(std::move(startOptions)), -1);
        EXPECT_EQ(shownCount, 0) << "the window is never shown";
        EXPECT_EQ(caseBoxes.captions(), c.captions);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(host.acceptedCount(), 0) << "the host link never starts";
    }
}

// The second tree stands for another drive. With the view missing from the main tree, the search
// finds it there and the data directory moves to that drive's atlas folder.
TEST_F(AtlasStartTest, AMissingViewFoundOnAnotherDriveMovesTheDataDirectory) {
    AtlasTestTree drive;
    ASSERT_TRUE(drive.isValid());
    ASSERT_TRUE(tree.remove(u"atlas/relief2.rns"_s));
    drives.list = {drive.base() + u"/"_s};
    QString foundFile;
    onShown = [&](AppMainWidget& window) {
        // The view with id 101 must now point at the file on the other drive.
        if (const ozvViewDef* moved = window.viewList().findById(101))
            foundFile = moved->file();
        quitSoon();
    };
    EXPECT_EQ(runAtlasWithSafetyTimer(options()), 0);
    EXPECT_TRUE(boxes.shown.empty()) << boxes.captions().join(u", "_s).toStdString();
    EXPECT_EQ(ozvAppDirs::data(), drive.base() + u"/atlas/"_s);
    EXPECT_EQ(foundFile, drive.path(u"atlas/relief2.rns"_s));
}

// A missing data file yields a box, yet the start still returns 0 and shows the window once; the
// default onShown quits.
TEST_F(AtlasStartTest, AViewWithoutItsDataFileIsReportedAndStartUpGoesOn) {
    ASSERT_TRUE(tree.remove(u"atlas/relief.rti"_s));
    EXPECT_EQ(runAtlasWithSafetyTimer(options()), 0);
    EXPECT_EQ(shownCount, 1);
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown[0].caption, u"Geodrom::Database"_s);
    EXPECT_EQ(boxes.shown[0].text, u"RTI-File not found!"_s);
}

} // namespace
