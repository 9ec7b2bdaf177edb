#pragma once

#include "app/ipc/ipcHostLauncher.h"
#include "app/ipc/ipcSocket.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <memory>

class AppMainWidget;
class QApplication;
class ozvDriveRoots;
class ozvMessageBoxes;

// What start-up takes from its surroundings. The defaults are the real
// atlas; tests replace the boxes, drive roots, host start and ports.
struct ozvAtlasStartOptions {
    // The directory of the executable; the base directory is its parent.
    QString executableDirectory;
    // The real message boxes and mounted volumes when none are given; both
    // must outlive the run.
    ozvMessageBoxes* boxes = nullptr;
    const ozvDriveRoots* driveRoots = nullptr;
    // A detached host process when none is given.
    std::unique_ptr<ipcHostStarter> hostStarter;
    quint16 serverPort = ipcSocket::kDefaultServerPort;
    quint16 clientPort = ipcSocket::kDefaultClientPort;
    // Called once the window is shown and the host link started, right
    // before the event loop runs.
    std::function<void(AppMainWidget&)> whenShown;
    // After the map's first frame the window is saved to this file (when
    // set) and a line with the file, the time since clock started and the
    // resident memory goes to standard output; then the window closes when
    // quitAfterScreenshot is set.
    QString screenshotFile;
    bool quitAfterScreenshot = false;
    QElapsedTimer clock;
};

// Start-up once the application object exists: directories, translation,
// splash screen, main window and style, the definition file, the shown
// window, the host link and the event loop. Returns the event loop's exit
// code, or -1 when start-up failed before the window was shown.
int ozvRunAtlas(QApplication& application, ozvAtlasStartOptions options);

// The process's entry: drops every toolkit message, creates the application
// object with the arguments and runs the atlas. The environment variables
// ATLAS_SCREENSHOT (a file) and ATLAS_SCREENSHOT_QUIT (any value) ask for the
// screenshot of the first frame, for scripts without a display.
int ozvAtlasMain(int argc, char** argv);
