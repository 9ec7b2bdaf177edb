/*
 * Tests the atlas main window as a whole: its menus and command ids, switching views, the command
 * dispatcher, the wait for the host link on closing, the line protocol a host speaks over the
 * link, restarting a lost host, dialogs opened by host commands, layout at minimum width, the
 * order of destruction, and the legend printout with its millimetre conversions. The fixture
 * builds a window over the test tree and hands it a scripted host starter, keeping a raw pointer
 * to it. Tests that talk to a host call link() or linkAndGreet() first. fence() then sends
 * ident(?) and reads the next line, so any reply from an earlier command must already have
 * arrived. runEventLoop serves the tests in which the window ends the loop itself.
 */
#include "appTestSupport.h"
#include "atlasTestTree.h"
#include "hostPeer.h"

#include "app/AppMainWidget.h"
#include "app/ozvAppDirs.h"
#include "app/ozvButton.h"
#include "app/ozvDLGAbout.h"
#include "app/ozvDLGColorSchemes.h"
#include "app/ozvDLGHeightLab.h"
#include "app/ozvDLGLightingSettings.h"
#include "app/ozvMapDisplay.h"
#include "app/ozvOverviewMapDisplay.h"
#include "app/ozvViewList.h"
#include "core/gdrCodec.h"
#include "map/gdrNotifier.h"
#include "render/ozvView.h"
#include "tests/fifoStandIn.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

// Starts the host program in the test's place: records the program and
// acts as the host would.
class ScriptedHostStarter : public ipcHostStarter {
public:
    bool isRunning() const override { return running; }
    // Each start is recorded. The host counts as running only if onStart is set and returns true,
    // so every start fails in a test that sets no onStart.
    bool start(const QString& program) override {
        programs.append(program);
        running = onStart ? onStart() : false;
        return running;
    }

    std::function<bool()> onStart;
    QStringList programs;
    // Tests set this back to false to act like a program that hands over to the host and then
    // ends.
    bool running = false;
};

// Runs the application's event loop until something ends it; 99 when the
// safety timer had to.
int runEventLoop(int safetyMs = 10000) {
    // The safety timer ends a loop the window failed to end and makes exec return 99 instead of
    // the window's own exit code. Being a local single-shot, it is gone once the function returns.
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    safety.start(safetyMs);
    return QCoreApplication::exec();
}

// The main window over the test tree, its definition file read.
class MainWindowTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tree.isValid());
        ozvAppDirs::setBase(tree.base());
        // The window takes ownership of the starter. The starter pointer only borrows it and is
        // valid while window exists.
        auto starterOwned = std::make_unique<ScriptedHostStarter>();
        starter = starterOwned.get();
        window = std::make_unique<AppMainWidget>(boxes, drives, std::move(starterOwned));
    }
    // The window is destroyed first, which also ends the starter it owns. Override cursors stack,
    // so all of them are restored.
    void TearDown() override {
        window.reset();
        gdrCodec::reset();
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }

    // On failure, the captions of any message boxes raised while loading are printed.
    void load() {
        ASSERT_TRUE(window->loadAppDef());
        ASSERT_TRUE(boxes.shown.empty()) << boxes.captions().join(u", "_s).toStdString();
    }
    ozvViewDef* view(int32_t id) const { return window->viewList().findById(id); }
    ozvViewDef* current() const { return window->viewList().current(); }
    // Returns false both for an id with no action and for an unchecked action.
    bool isChecked(int32_t id) const {
        const QAction* action = window->menuAction(id);
        return action && action->isChecked();
    }
    // The link started against the test's host.
    void link() {
        // The host's port is passed as the second argument. The atlas must end up listening on a
        // port of its own, which linkAndGreet gives the host to connect back to.
        window->setHostPorts(0, host.port());
        window->startIPC();
        ASSERT_NE(window->hostLink().listeningPort(), 0);
    }
    // The link connected and greeted; the host's command connection open.
    void linkAndGreet() {
        // The first line the host receives must be the launched message; only after that does the
        // host open its command connection.
        link();
        ASSERT_EQ(host.nextLine(), AppMainWidget::launchedMessage());
        ASSERT_TRUE(host.connectToAtlas(window->hostLink().listeningPort()));
    }
    // The host's query "ident(?)" and its answer: every command before it
    // has been handled, and a reply it got would have come first.
    std::optional<QString> fence() {
        host.command("ident(?)");
        return host.nextLine();
    }

    AtlasTestTree tree;
    NotifierRecorder notices;
    ScriptedMessageBoxes boxes;
    FixedDriveRoots drives;
    ScriptedHostStarter* starter = nullptr;
    std::unique_ptr<AppMainWidget> window;
    HostPeer host;
};

// Each command row gives the id, its UTF-8 text, whether it is enabled and the index of its menu
// in the bar. Every action must carry its id as data and have no shortcut. The view menu lists
// view 100 directly and view 101 inside the Weitere submenu.
TEST_F(MainWindowTest, MenusCarryTheirIdsAndTheViewsOfTheDefinitionFile) {
    load();
    const QList<QAction*> menus = window->menuBar()->actions();
    QStringList titles;
    for (const QAction* menu : menus)
        titles.append(menu->text());
    EXPECT_EQ(titles, (QStringList{u"Globus"_s, u"&Ansicht"_s, u"&Extras"_s, u"?"_s}));

    const struct {
        int32_t id;
        const char* text; // UTF-8
        bool enabled;
        int menu;
    } commands[] = {
        {1, "Übersicht", true, 0},
        {2, "Nordpol", true, 0},
        {3, "Südpol", true, 0},
        {200, "Marker löschen", true, 2},
        {201, "Legende drucken", true, 2},
        {202, "Beleuchtung", true, 2}, // the start view is shadeable
        {203, "Farbschema", true, 2},
        {204, "Höhenlabor", true, 2},
        {301, "Info", true, 2},
        {205, "Beenden", true, 2},
        {300, "Hilfe", true, 3},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.id);
        const QAction* action = window->menuAction(command.id);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), QString::fromUtf8(command.text));
        EXPECT_EQ(action->data().toInt(), command.id);
        EXPECT_EQ(action->isEnabled(), command.enabled);
        EXPECT_TRUE(menus[command.menu]->menu()->actions().contains(action));
        EXPECT_TRUE(action->shortcut().isEmpty());
    }

    const QList<QAction*> viewEntries = window->viewMenu()->actions();
    ASSERT_EQ(viewEntries.size(), 2);
    EXPECT_EQ(viewEntries[0], window->menuAction(100));
    EXPECT_EQ(viewEntries[0]->text(), u"Topographische Karte"_s);
    ASSERT_NE(viewEntries[1]->menu(), nullptr) << "a block of views is a submenu";
    EXPECT_EQ(viewEntries[1]->text(), u"Weitere"_s);
    EXPECT_EQ(viewEntries[1]->menu()->actions(), QList<QAction*>{window->menuAction(101)});

    // After loading, the start view named in the definition file is current and checked.
    EXPECT_EQ(current(), view(100)) << "the start view";
    EXPECT_EQ(window->mapPage()->currentView(), view(100));
    EXPECT_TRUE(isChecked(100));
    EXPECT_FALSE(isChecked(101));
    EXPECT_EQ(window->windowTitle(), u"DER QUILLMAR zentravis 2006 ATLAS"_s);
}

// Each case builds a fresh window with its own scripted boxes, so its answers stay out of the
// fixture. A data failure shows one critical box with OK and Abbruch. Answer 0 leaves
// locateDataFile working; answer 1 makes it fail from then on. No override cursor may remain in
// any case.
TEST_F(MainWindowTest, MissingDataFromTheMapPageAsksForTheMedium) {
    const QString present = tree.path(u"appdef.txt"_s);
    struct Case {
        const char* what;
        bool dataOk;
        int answer; // the button chosen, -1: no box expected
        bool givenUp;
    };
    const Case cases[] = {
        {"data there: nothing", true, -1, false},
        {"the user inserts the medium", false, 0, false},
        {"the user gives up", false, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedMessageBoxes caseBoxes;
        // The script supplies the index of the button the box returns.
        if (c.answer >= 0)
            caseBoxes.script.push_back([answer = c.answer] { return answer; });
        AppMainWidget fresh(caseBoxes, drives);
        Q_EMIT fresh.mapPage()->sigDataOK(c.dataOk);
        ASSERT_EQ(caseBoxes.shown.size(), c.answer >= 0 ? 1u : 0u);
        if (c.answer >= 0) {
            EXPECT_EQ(caseBoxes.shown[0].icon, ozvMessageBoxes::Icon::Critical);
            EXPECT_EQ(caseBoxes.shown[0].caption, u"Atlasdaten nicht gefunden!"_s);
            EXPECT_EQ(caseBoxes.shown[0].text,
                      u"Bitte legen Sie die QUILLMAR zentravis 2006 DVD ein."_s);
            EXPECT_EQ(caseBoxes.shown[0].buttons, (QStringList{u"OK"_s, u"Abbruch"_s}));
        }
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        QString path = present;
        EXPECT_EQ(fresh.locateDataFile(path), !c.givenUp) << "giving up is final";
    }
}

// Triggering the current view's action again keeps its check mark instead of clearing it.
TEST_F(MainWindowTest, ChoosingAViewFromTheMenuShowsItAndMovesTheCheckMark) {
    load();
    window->menuAction(101)->trigger();
    EXPECT_EQ(current(), view(101));
    EXPECT_EQ(window->mapPage()->currentView(), view(101));
    EXPECT_EQ(window->mapPage()->view()->database(), &view(101)->database());
    EXPECT_TRUE(isChecked(101));
    EXPECT_FALSE(isChecked(100));

    window->menuAction(101)->trigger();
    EXPECT_TRUE(isChecked(101)) << "choosing the current view again keeps its mark";
    window->menuAction(100)->trigger();
    EXPECT_EQ(current(), view(100));
    EXPECT_TRUE(isChecked(100));
    EXPECT_FALSE(isChecked(101));
}

// The pole commands set the centre latitude to plus or minus pi over two and leave the zoom at 4.
// The overview command sets the zoom to 1. Ids that fall between the commands, and negative ids,
// change no view, start no close and queue no message.
TEST_F(MainWindowTest, DispatcherRunsTheGlobeCommandsAndIgnoresUnknownIds) {
    load();
    window->resize(AppMainWidget::kStartSize);
    ozvView& map = *window->mapPage()->view();
    ASSERT_TRUE(map.setZoomAndCentre(4, 0.3, 0.2));

    window->menuMapView(AppMainWidget::kCmdNorthPole);
    EXPECT_DOUBLE_EQ(map.zoom(), 4) << "the pole commands keep the zoom";
    EXPECT_NEAR(map.renderer().centreLatitude(), std::numbers::pi / 2, 1e-9);
    window->menuMapView(AppMainWidget::kCmdSouthPole);
    EXPECT_NEAR(map.renderer().centreLatitude(), -std::numbers::pi / 2, 1e-9);
    window->menuMapView(AppMainWidget::kCmdOverview);
    EXPECT_DOUBLE_EQ(map.zoom(), 1);

    for (const int id : {0, 4, 150, 199, 206, 302, -1}) {
        window->menuMapView(id);
        EXPECT_EQ(current(), view(100)) << id;
        EXPECT_FALSE(window->isClosing()) << id;
    }
    EXPECT_TRUE(window->pendingMessage().isEmpty());
}

// Before loading there is no current view. A command still stops the intro rotation but does
// nothing else: help sends nothing and quit does not close.
TEST_F(MainWindowTest, EveryCommandStopsTheIntroRotationAndNoneRunsWithoutAView) {
    // Not loaded: no current view.
    ASSERT_TRUE(window->mapPage()->isIntroRotationRunning());
    window->menuMapView(AppMainWidget::kCmdHelp);
    EXPECT_FALSE(window->mapPage()->isIntroRotationRunning());
    EXPECT_TRUE(window->pendingMessage().isEmpty()) << "no view, no command";
    window->menuMapView(AppMainWidget::kCmdQuit);
    EXPECT_FALSE(window->isClosing());
}

TEST_F(MainWindowTest, QuitWaitsForTheHostLinkAndEndsTheEventLoop) {
    load();
    // The quit command runs from inside the event loop, as a menu click would. runEventLoop
    // returning 0 shows that the window ended the loop, not the safety timer.
    QTimer::singleShot(0, window.get(), [this] { window->menuMapView(AppMainWidget::kCmdQuit); });
    EXPECT_EQ(runEventLoop(), 0);
    // Nothing was written, so no report ended the wait.
    EXPECT_EQ(window->closeWaitEnd(), AppMainWidget::CloseWaitEnd::Limit);
    EXPECT_TRUE(window->isClosing());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(MainWindowTest, HostMessagesAndCommandsDuringTheCloseWaitAreIgnored) {
    load();
    linkAndGreet();
    window->show();
    bool sentDuringTheWait = false;
    // This fires during close()'s wait and sends a host view switch, an ident query and a menu
    // choice. The flag records that the wait had not yet ended when they were sent, so the
    // unchanged view and the missing reply show they were ignored, not merely late.
    QTimer::singleShot(200, window.get(), [&] {
        host.command("view(relief2)");
        host.command("ident(?)");
        window->menuAction(101)->trigger();
        sentDuringTheWait = window->closeWaitEnd() == AppMainWidget::CloseWaitEnd::None;
    });
    window->close();
    EXPECT_TRUE(sentDuringTheWait);
    EXPECT_EQ(current(), view(100));
    EXPECT_FALSE(host.nextLine(300).has_value()) << "no reply while closing";
}

// A close wait so long that only the host link's report ends it in a test.
constexpr int kLongCloseWaitMs = 60 * 1000;

TEST_F(MainWindowTest, ClosingEndsTheWaitWhenTheHostLinkReportsEveryByteSent) {
    load();
    linkAndGreet();
    window->show();
    window->setCloseWaitLimit(kLongCloseWaitMs);
    // Sent once close() is waiting, with the limit raised to a minute, so only the link's report
    // can end the wait in time.
    QTimer::singleShot(0, window.get(), [this] { window->sltIDSelected(77); });
    window->close();
    EXPECT_EQ(window->closeWaitEnd(), AppMainWidget::CloseWaitEnd::Report)
        << "the report ended the wait, not its limit";
    EXPECT_TRUE(window->hostLink().allBytesWritten());
    EXPECT_EQ(host.nextLine(), u"77"_s);
}

TEST_F(MainWindowTest, TheHostLinkWaitOfClosingClosesNothing) {
    load();
    window->show();
    struct Case {
        const char* what;
        bool hostReports; // a message goes out during the wait
    };
    const Case cases[] = {{"nothing sent: the full wait", false},
                          {"the link reports every byte sent", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the second case links, so the first case has nothing to send.
        if (c.hostReports) {
            linkAndGreet();
            window->setCloseWaitLimit(kLongCloseWaitMs);
            QTimer::singleShot(0, window.get(), [this] { window->sltIDSelected(77); });
        }
        // waitForHostLink returns true when the link's report ended the wait and false when the
        // full wait ran. In neither case does it close or hide the window or leave a cursor, and
        // commands still run afterwards.
        EXPECT_EQ(window->waitForHostLink(), c.hostReports) << "what ended the wait";
        if (c.hostReports) {
            EXPECT_EQ(host.nextLine(), u"77"_s);
        }
        EXPECT_FALSE(window->isClosing());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    window->menuAction(101)->trigger();
    EXPECT_EQ(current(), view(101)) << "commands still run";
}

TEST_F(MainWindowTest, HostProtocolAnswersQueriesAndSwitchesViews) {
    load();
    linkAndGreet();
    const QString identification = AppMainWidget::identification();
    // The identification is 26 characters long and is also the answer fence expects.
    ASSERT_EQ(identification.size(), 26);

    const struct {
        QByteArray line;
        std::optional<QString> reply;
        int32_t viewAfter;
    } cases[] = {
        {"ident(?)", identification, 100},
        {"view(?)", u"ozvtopo"_s, 100},
        {"view(relief2)", {}, 101},
        {"view(?)", u"relief2"_s, 101},
        {"id(4711)", {}, 100},
        {"view(relief2", {}, 101}, // no ")": the value runs to the line's end
        {"4711", {}, 100},         // a bare number is an "id"
        {"menu(101)", {}, 101},
        {"id(?)", {}, 101},
        {"view(nosuch)", {}, 101},
        {"view(Relief2)", {}, 101}, // letter case counts
        {"menu(?)", {}, 101},
        {"menu(abc)", {}, 101}, // command 0
        {"menu( 100)", {}, 100},
        {"ident(x)", {}, 100},
        {"IDENT(?)", {}, 100},
        {"search(?count)", {}, 100}, // no open index: nothing to answer
        {"search(?=0,SUCHNAME)", {}, 100},
        {"search(Berlin)", {}, 100},
        {"unknown(1)", {}, 100},
        {"menu(300)", u"menu=300"_s, 100},
        {"", {}, 100},
    };
    // Rows run in order, and each leaves the current view for the next. Only ident(?), view(?) and
    // menu(300) get replies here; the fence after each row shows that no other line came back. In
    // this tree, id(4711) and a bare 4711 both bring back view 100. A leading space in menu( 100)
    // is accepted. Unknown names and wrong letter case keep the view, and malformed or unknown
    // commands change nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        ASSERT_TRUE(host.command(c.line));
        if (c.reply) {
            EXPECT_EQ(host.nextLine(), *c.reply);
        }
        EXPECT_EQ(fence(), identification) << "no other reply";
        EXPECT_EQ(current(), view(c.viewAfter));
        EXPECT_TRUE(isChecked(c.viewAfter));
    }
}

TEST_F(MainWindowTest, HostMessageStopsTheIntroRotationAndRestoresAMinimisedWindow) {
    load();
    linkAndGreet();
    // The window starts minimised with the rotation running. The fence's ident(?) is the host
    // message that must stop the rotation and restore the window to its normal state.
    window->showMinimized();
    ASSERT_TRUE(window->mapPage()->isIntroRotationRunning());
    ASSERT_TRUE(fence().has_value());
    EXPECT_FALSE(window->mapPage()->isIntroRotationRunning());
    EXPECT_FALSE(window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindowTest, GlobeCommandsFromTheHostMoveTheMap) {
    load();
    linkAndGreet();
    window->resize(AppMainWidget::kStartSize);
    const ozvView& map = *window->mapPage()->view();
    // menu(2) runs the north pole command as the menu would, turning the map's centre to latitude
    // pi over two.
    host.command("menu(2)");
    ASSERT_TRUE(fence().has_value());
    EXPECT_NEAR(map.renderer().centreLatitude(), std::numbers::pi / 2, 1e-9);
}

TEST_F(MainWindowTest, PickedObjectsGoToTheHostAndObjectZeroClearsThePendingMessage) {
    load();
    linkAndGreet();
    // An object picked on the map is sent to the host as its id on one line, and the pending
    // message clears once every byte is written.
    Q_EMIT window->mapPage()->sigIDSelected(4711);
    EXPECT_EQ(host.nextLine(), u"4711"_s);
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return window->pendingMessage().isEmpty(); }, HostPeer::kWaitMs))
        << "every byte written";

    // With the host gone, id 5 would stay pending, but id 0 clears it. An empty message is
    // refused; a non-empty one is accepted and kept pending.
    host.shutDown();
    window->sltIDSelected(5);
    window->sltIDSelected(0);
    EXPECT_TRUE(window->pendingMessage().isEmpty());
    EXPECT_FALSE(window->sendIPCMessage(QString()));
    EXPECT_TRUE(window->sendIPCMessage(u"x"_s));
    EXPECT_EQ(window->pendingMessage(), u"x"_s);
}

TEST_F(MainWindowTest, AMessageBeforeTheFirstConnectionFollowsTheGreeting) {
    load();
    link();
    // This is sent before the host has connected back. It goes out after the greeting, and the
    // connection still under way raises no box.
    window->sltIDSelected(7); // the connection is still being made
    EXPECT_EQ(host.nextLine(), AppMainWidget::launchedMessage());
    EXPECT_EQ(host.nextLine(), u"7"_s);
    EXPECT_TRUE(boxes.shown.empty()) << "a connection under way is no refusal";
}

TEST_F(MainWindowTest, RefusedAtStartTellsTheUserAndQuits) {
    load();
    // The port is taken and then freed, so the connection is refused. The window tells the user in
    // one information box and ends the event loop itself. The starter is never asked, because no
    // message was waiting.
    const quint16 port = host.port();
    host.shutDown(); // nobody listens there now
    window->setHostPorts(0, port);
    window->startIPC();
    EXPECT_EQ(runEventLoop(), 0);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].icon, ozvMessageBoxes::Icon::Information);
    EXPECT_EQ(boxes.shown[0].caption, u"Atlas launched without lexicon!"_s);
    EXPECT_TRUE(starter->programs.isEmpty()) << "nothing was waiting to be sent";
}

TEST_F(MainWindowTest, LostHostIsStartedAndThePendingMessageSentWhenItConnects) {
    load();
    linkAndGreet();
    const quint16 hostPort = host.port();
    const quint16 atlasPort = window->hostLink().listeningPort();
    host.shutDown();
    HostPeer restarted;
    // This plays the host program coming up. It listens again on the old port and connects to the
    // atlas's port, and counts as running only if that connection succeeds.
    starter->onStart = [&] {
        // The host comes up: it listens again and connects to the atlas.
        restarted.listen(hostPort);
        return restarted.connectToAtlas(atlasPort);
    };
    // The short wait lets the link notice the lost host before the message is sent. The starter is
    // then asked to run base() plus lexicon, and the message reaches the restarted host.
    QTest::qWait(50);
    window->sltIDSelected(4711);
    EXPECT_EQ(restarted.nextLine(), u"4711"_s);
    EXPECT_EQ(starter->programs, QStringList{ozvAppDirs::base() + u"lexicon"_s});
    EXPECT_TRUE(boxes.shown.empty()) << "only a refusal at start ends the atlas";
}

TEST_F(MainWindowTest, OverLongHostLinesAreDroppedAndTheConnectionStillAnswers) {
    load();
    linkAndGreet();
    // Lines of 256 KiB for all three keys are dropped. The view(?) that follows is still answered,
    // and the link keeps its single host connection.
    const QByteArray value(256 * 1024, 'A');
    for (const char* key : {"search", "view", "ident"})
        ASSERT_TRUE(host.command(QByteArray(key) + '(' + value + ')'));
    ASSERT_TRUE(host.command("view(?)"));
    EXPECT_EQ(host.nextLine(), u"ozvtopo"_s);
    EXPECT_EQ(fence(), AppMainWidget::identification());
    EXPECT_EQ(window->hostLink().hostConnectionCount(), 1);
}

TEST_F(MainWindowTest, AWaitingHostStartIsDroppedOnceTheHostIsBack) {
    load();
    linkAndGreet();
    const quint16 hostPort = host.port();
    const quint16 atlasPort = window->hostLink().listeningPort();
    host.shutDown();
    // The launcher's clock stands still: every request after the first
    // start comes too soon after it.
    const auto nowMs = std::make_shared<qint64>(0);
    // With the clock fixed at 0, every later request falls within the 300 ms retry delay of the
    // first start.
    window->hostLauncher().setClock([nowMs] { return *nowMs; });
    window->hostLauncher().setRetryDelays(300, 300);
    starter->onStart = [] { return true; };
    QTest::qWait(50);
    window->sltIDSelected(4711);
    ASSERT_TRUE(QTest::qWaitFor([&] { return starter->programs.size() == 1; }, HostPeer::kWaitMs));
    // The program only hands over to the host and ends; the next refusal
    // comes before the delay has passed, so another start waits.
    starter->running = false;
    window->sltIDSelected(4712);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window->hostLauncher().isWaiting(); }, HostPeer::kWaitMs));

    // The host comes back on its own and receives the waiting message 4712, and the launcher stops
    // waiting. Moving the clock past the delay afterwards must not start the program a second
    // time.
    HostPeer restarted;
    restarted.listen(hostPort);
    ASSERT_TRUE(restarted.connectToAtlas(atlasPort));
    EXPECT_EQ(restarted.nextLine(), u"4712"_s);
    EXPECT_FALSE(window->hostLauncher().isWaiting());
    *nowMs = 1000;
    QTest::qWait(100);
    EXPECT_EQ(starter->programs.size(), 1) << "the host is back: no second start";
}

TEST_F(MainWindowTest, AViewFromTheHostWithoutShadingHidesTheLightingDialog) {
    load();
    linkAndGreet();
    window->show();
    // The lighting dialog is opened while view 100, which can be shaded, is current. Switching to
    // relief2 from the host hides the dialog, clears its check and disables its menu entry.
    window->menuMapView(AppMainWidget::kCmdLighting);
    ASSERT_TRUE(window->lightingDialog()->isVisible());
    ASSERT_TRUE(host.command("view(relief2)"));
    ASSERT_TRUE(fence().has_value());
    EXPECT_EQ(current(), view(101));
    EXPECT_FALSE(window->lightingDialog()->isVisible());
    EXPECT_FALSE(isChecked(AppMainWidget::kCmdLighting));
    EXPECT_FALSE(window->menuAction(AppMainWidget::kCmdLighting)->isEnabled());
}

TEST_F(MainWindowTest, HostCommandsDoOnlyWhatTheMenuAllows) {
    load();
    linkAndGreet();
    window->show();
    // For relief2 the three tool commands are disabled and open nothing. For ozvtopo each one
    // opens and checks its dialog. relief2 runs first, so no dialog was open before it.
    const std::pair<int32_t, ozvDialog*> tools[] = {
        {AppMainWidget::kCmdLighting, window->lightingDialog()},
        {AppMainWidget::kCmdColorSchemes, window->colorSchemesDialog()},
        {AppMainWidget::kCmdHeightLab, window->heightLab()},
    };
    struct Case {
        QByteArray view;
        bool shadeable; // the menu enables the tool dialogs
    };
    const Case cases[] = {{"relief2", false}, {"ozvtopo", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view.constData());
        ASSERT_TRUE(host.command("view(" + c.view + ")"));
        for (const auto& [id, dialog] : tools)
            ASSERT_TRUE(host.command("menu(" + QByteArray::number(id) + ")"));
        ASSERT_TRUE(fence().has_value());
        for (const auto& [id, dialog] : tools) {
            SCOPED_TRACE(id);
            EXPECT_EQ(window->menuAction(id)->isEnabled(), c.shadeable);
            EXPECT_EQ(dialog->isVisible(), c.shadeable) << "as the menu allows";
            EXPECT_EQ(isChecked(id), c.shadeable);
        }
    }
}

// A printer set-up left open by the user while the host goes on asking.
class LingeringPrintSetup : public ozvPrintSetup {
public:
    explicit LingeringPrintSetup(std::function<void()> whileOpen)
        : m_whileOpen(std::move(whileOpen)) {}
    // Acts as a dialog the user leaves open: exec counts the call, runs the test's action while
    // open and returns false as if cancelled.
    bool exec(QPrinter&, QWidget*) override {
        ++calls;
        m_whileOpen();
        return false;
    }
    int calls = 0;

private:
    std::function<void()> m_whileOpen;
};

TEST_F(MainWindowTest, ADialogOpenedByTheHostLeavesTheLinkReading) {
    load();
    linkAndGreet();
    // A legend image must exist, or the printout never asks the printer set-up; see
    // LegendPrintoutAsksThePrinterSetUpOnlyWithALegendImage.
    ASSERT_TRUE(QDir().mkpath(ozvAppDirs::gui()));
    ASSERT_TRUE(writeSolidImage(ozvAppDirs::gui() + u"ozvlegende.png"_s, {20, 40}, Qt::red));
    std::optional<QString> replyWhileOpen;
    // While exec is running, the host asks ident(?) and must get the answer within two seconds, so
    // the link keeps reading while the dialog is open.
    LingeringPrintSetup setup([&] {
        host.command("ident(?)");
        replyWhileOpen = host.nextLine(2000);
    });
    window->setPrintSetup(&setup);
    ASSERT_TRUE(host.command("menu(201)"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return setup.calls == 1; }, HostPeer::kWaitMs));
    EXPECT_EQ(replyWhileOpen, AppMainWidget::identification());
    window->setPrintSetup(nullptr);
}

// Counts the times a widget is shown and runs an action, from the event
// loop, each time it appears.
class ShowCounter : public QObject {
public:
    ShowCounter(QWidget* watched, std::function<void()> whileShown)
        : m_whileShown(std::move(whileShown)) {
        watched->installEventFilter(this);
    }
    // The filter returns false so the show goes ahead. The action is deferred to the event loop so
    // it runs after the widget is shown, inside whatever loop the dialog runs.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            ++count;
            QTimer::singleShot(0, this, m_whileShown);
        }
        return false;
    }
    int count = 0;

private:
    std::function<void()> m_whileShown;
};

TEST_F(MainWindowTest, HostCommandsQueuedWhileADialogIsOpenOpenNoOther) {
    load();
    linkAndGreet();
    ASSERT_TRUE(QDir().mkpath(ozvAppDirs::gui()));
    ASSERT_TRUE(writeSolidImage(ozvAppDirs::gui() + u"ozvlegende.png"_s, {20, 40}, Qt::red));
    // The host asks for the open dialog again and again.
    const auto askAgain = [this](int32_t id) {
        for (int i = 0; i < 50; ++i)
            host.command("menu(" + QByteArray::number(id) + ")");
        EXPECT_EQ(fence(), AppMainWidget::identification());
        QTest::qWait(50);
    };
    int printSetupsAsked = 0;
    // Only the first print set-up floods the host; later ones return at once.
    LingeringPrintSetup setup([&] {
        if (++printSetupsAsked == 1)
            askAgain(AppMainWidget::kCmdPrintLegend);
    });
    window->setPrintSetup(&setup);
    ozvDLGAbout* about = window->aboutDialog();
    // When the about dialog appears, it is flooded in the same way and then closed.
    ShowCounter aboutShown(about, [&] {
        if (about->isVisible()) {
            askAgain(AppMainWidget::kCmdAbout);
            about->reject();
        }
    });

    struct Case {
        int32_t id;
        std::function<int()> opened;
    };
    const Case cases[] = {
        {AppMainWidget::kCmdPrintLegend, [&] { return setup.calls; }},
        {AppMainWidget::kCmdAbout, [&] { return aboutShown.count; }},
    };
    // Each dialog must open exactly once despite the fifty repeats, and the about dialog must be
    // closed before the fence.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(host.command("menu(" + QByteArray::number(c.id) + ")"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.opened() >= 1; }, HostPeer::kWaitMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !about->isVisible(); }, HostPeer::kWaitMs));
        EXPECT_EQ(fence(), AppMainWidget::identification());
        EXPECT_EQ(c.opened(), 1);
    }
    // After the dialog has closed, a new menu(201) opens the print set-up a second time, so the
    // repeats were dropped rather than blocked for good.
    ASSERT_TRUE(host.command("menu(201)"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return setup.calls == 2; }, HostPeer::kWaitMs))
        << "the closed dialog opens again";
    window->setPrintSetup(nullptr);
}

// The window is built here without loading the definition, using 26 button bitmaps of 32 x 24 and
// a 256 x 118 overview map. At the minimum width every tool button keeps its size, lies inside
// both the window and the tool strip, and stays clear of the overview map.
TEST_F(MainWindowTest, EveryToolButtonShowsAtTheMinimumWidth) {
    // Tool buttons and overview map of the demo atlas's sizes.
    for (const char* name :
         {"Hisrckf", "Hisrckd", "Hisrckx", "Hisvorf", "Hisvord", "Hisvorx", "Copyf",
          "Copyd",   "Copyx",   "Printf",  "Printd",  "Printx",  "Movef",   "Moved",
          "Movex",   "Zoomf",   "Zoomd",   "Zoomx",   "Messenf", "Messend", "Messenx",
          "Markerf", "Markerd", "Markerx", "Scrollf", "Scrollfd"})
        ASSERT_TRUE(writeSolidImage(tree.path(u"gui/%1.bmp"_s.arg(QLatin1String(name))), {32, 24},
                                    Qt::gray));
    ASSERT_TRUE(writeSolidImage(tree.path(u"gui/NaviMapBK.bmp"_s), {256, 118}, Qt::darkGray));
    AppMainWidget narrow(boxes, drives);
    narrow.show();
    narrow.resize(narrow.minimumWidth(), AppMainWidget::kStartSize.height());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&narrow));
    QCoreApplication::processEvents();
    ASSERT_EQ(narrow.width(), narrow.minimumWidth());

    const ozvMapDisplay* page = narrow.mapPage();
    const QWidget* overview = page->overviewMap();
    ASSERT_EQ(overview->width(), 256);
    const QRect overviewRect(overview->mapTo(&narrow, QPoint()), overview->size());
    for (const int32_t id :
         {ozvMapDisplay::kHistoryBackId, ozvMapDisplay::kHistoryNextId, ozvMapDisplay::kCopyId,
          ozvMapDisplay::kPrintId, ozvMapDisplay::kMoveId, ozvMapDisplay::kZoomId,
          ozvMapDisplay::kMeasureId, ozvMapDisplay::kMarkerId, ozvMapDisplay::kControlsId}) {
        SCOPED_TRACE(id);
        const QWidget* button = page->toolStrip()->button(id);
        ASSERT_NE(button, nullptr);
        ASSERT_EQ(button->size(), QSize(32, 24));
        const QRect rect(button->mapTo(&narrow, QPoint()), button->size());
        EXPECT_TRUE(narrow.rect().contains(rect));
        EXPECT_FALSE(rect.intersects(overviewRect)) << "under the overview map";
        EXPECT_TRUE(page->toolStrip()->rect().contains(button->geometry())) << "cut by the strip";
    }
}

TEST_F(MainWindowTest, WindowGeometryFollowsTheMenuBar) {
    load();
    window->show();
    EXPECT_EQ(window->size(), AppMainWidget::kStartSize);
    EXPECT_GE(window->minimumWidth(), AppMainWidget::kMinimumWidth);
    window->resize(1000, 800);
    QCoreApplication::processEvents();
    const int menuHeight = window->menuBar()->height();
    // The splitter starts one pixel below the menu bar and spans the full width. The side panel
    // keeps its width, so the map page takes up the resize.
    EXPECT_EQ(window->splitter()->pos(), QPoint(0, menuHeight + 1));
    EXPECT_EQ(window->splitter()->size(), QSize(1000, 800 - menuHeight));
    EXPECT_EQ(window->sidePanel()->width(), AppMainWidget::kSidePanelWidth)
        << "the map page takes the change";

    window->sltShowControlDisplay(false);
    EXPECT_FALSE(window->sidePanel()->isVisible());
    window->sltShowControlDisplay(true);
    EXPECT_TRUE(window->sidePanel()->isVisible());
}

TEST_F(MainWindowTest, MapPageGoesBeforeTheViewsItShows) {
    load();
    // Reading the views while the page goes is a use after free (caught by
    // the address sanitizer) unless the views are still there.
    QStringList viewsWhenPageWent;
    AppMainWidget* going = window.get();
    // The slot reads the view list while the map page is being destroyed. The expected list shows
    // that both views and the current view's file were still there.
    QObject::connect(window->mapPage(), &QObject::destroyed, [&] {
        const ozvViewList& views = going->viewList();
        for (int32_t i = 0; i < views.count(); ++i)
            viewsWhenPageWent.append(views.at(i)->menuText());
        if (const ozvViewDef* shown = views.current())
            viewsWhenPageWent.append(QFileInfo(shown->file()).fileName());
    });
    window.reset();
    EXPECT_EQ(viewsWhenPageWent,
              (QStringList{u"Topographische Karte"_s, u"Relief"_s, u"ozvtopo.rns"_s}));
}

TEST_F(MainWindowTest, LegendPrintoutAsksThePrinterSetUpOnlyWithALegendImage) {
    load();
    const QTemporaryDir dir;
    const QString printed = dir.filePath(u"legend.pdf"_s);
    ScriptedPrintSetup setup(true, printed);
    window->setPrintSetup(&setup);
    // With no legend image, the printer set-up is never asked.
    window->menuMapView(AppMainWidget::kCmdPrintLegend);
    EXPECT_EQ(setup.calls, 0);
    ASSERT_TRUE(QDir().mkpath(ozvAppDirs::gui()));
    {
        // Nor with a FIFO in its place, which would make the load wait.
        FifoStandIn fifo(ozvAppDirs::gui() + u"ozvlegende.png"_s);
        ASSERT_TRUE(fifo.isValid());
        window->menuMapView(AppMainWidget::kCmdPrintLegend);
        EXPECT_EQ(setup.calls, 0);
        EXPECT_EQ(fifo.released(), 0) << "the printout waited on the FIFO";
    }

    // A 200 x 400 red image allows printing: the set-up is asked once, with the window as parent,
    // and writes a PDF recognised by its %PDF header.
    QImage legend(200, 400, QImage::Format_RGB32);
    legend.fill(Qt::red);
    ASSERT_TRUE(legend.save(ozvAppDirs::gui() + u"ozvlegende.png"_s));
    window->menuMapView(AppMainWidget::kCmdPrintLegend);
    EXPECT_EQ(setup.calls, 1);
    EXPECT_EQ(setup.parentGiven, window.get());
    QFile pdf(printed);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5).startsWith("%PDF"));

    const QString cancelled = dir.filePath(u"cancelled.pdf"_s);
    // A set-up that returns false cancels the printout: it is asked once and no file appears.
    ScriptedPrintSetup cancel(false, cancelled);
    window->setPrintSetup(&cancel);
    window->menuMapView(AppMainWidget::kCmdPrintLegend);
    window->setPrintSetup(nullptr);
    EXPECT_EQ(cancel.calls, 1);
    EXPECT_FALSE(QFile::exists(cancelled));
}

TEST(MainWindowPrintout, MillimetresBecomeDevicePixelsOfThePaintDevice) {
    // Dots per metre are the dpi divided by 0.0254, rounded. For 96 dpi that gives 3780, which
    // reads back as a logical dpi of 96, as the assertions check.
    const auto deviceAt = [](int dpiX, int dpiY) {
        QImage device(1, 1, QImage::Format_RGB32);
        device.setDotsPerMeterX(qRound(dpiX / 0.0254));
        device.setDotsPerMeterY(qRound(dpiY / 0.0254));
        return device;
    };
    const struct {
        int dpiX;
        int dpiY;
        QPointF point;
        QPoint pointPixels;
        QRectF rect;
        QRect rectPixels;
    } cases[] = {
        // 96 dpi: 10 mm are 37.8 pixels, 100 mm 377.95.
        {96, 96, {10, 20}, {37, 75}, {10, 20, 100, 50}, {37, 75, 377, 188}},
        // 600 dpi: 10 mm are 236.2 dots, 100 mm 2362.2.
        {600, 600, {10, 20}, {236, 472}, {10, 20, 100, 50}, {236, 472, 2362, 1181}},
        {96, 600, {10, 20}, {37, 472}, {10, 20, 100, 50}, {37, 472, 377, 1181}},
        {600, 96, {0, 0}, {0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    // Millimetres are scaled by dpi / 25.4 on each axis and truncated. At 96 dpi, 10 mm is 37.8
    // and becomes 37, and 20 mm becomes 75. At 600 dpi, 20 mm is 472.4 and becomes 472. With mixed
    // dpi, each axis uses its own value.
    for (const auto& c : cases) {
        const QImage device = deviceAt(c.dpiX, c.dpiY);
        ASSERT_EQ(device.logicalDpiX(), c.dpiX);
        ASSERT_EQ(device.logicalDpiY(), c.dpiY);
        EXPECT_EQ(AppMainWidget::mmToDevicePixels(c.point, device), c.pointPixels)
            << c.dpiX << " x " << c.dpiY;
        EXPECT_EQ(AppMainWidget::mmToDevicePixels(c.rect, device), c.rectPixels)
            << c.dpiX << " x " << c.dpiY;
    }
}

TEST(MainWindowLegend, PrintedLegendIsAtMost100MillimetresWideAndFitsThePage) {
    // The arguments are the image size, the page width and height in millimetres, the horizontal
    // and vertical dpi, and an offset. In the A4 case, x is 118 + 5 = 123 and y is 118 + 7 = 125.
    // A width of 100 mm gives 1181 dots, and the 1:2 image is 200 mm high, 2362 dots. On the 80 mm
    // page the legend takes the page's 80 mm (944 dots) and half that height (472 dots). An empty
    // image gives an empty rectangle.
    const struct {
        QSize image;
        double pageWidthMm;
        double pageHeightMm;
        QRect expected;
    } cases[] = {
        // 200 x 400 on A4: 100 mm by 200 mm, 10 mm from the margins.
        {{200, 400}, 210, 297, {123, 125, 1181, 2362}},
        // Too high for the page: the height is the page's, the width follows.
        {{100, 1000}, 210, 297, {123, 125, 342, 3507}},
        // A narrow page keeps its width.
        {{400, 200}, 80, 297, {123, 125, 944, 472}},
        {{0, 0}, 210, 297, {}},
    };
    for (const auto& c : cases) {
        // 300 dots per inch: 10 mm are 118 dots.
        EXPECT_EQ(AppMainWidget::legendPrintRect(c.image, c.pageWidthMm, c.pageHeightMm, 300, 300,
                                                 QPoint(5, 7)),
                  c.expected)
            << c.image.width() << "x" << c.image.height();
    }
}

} // namespace
