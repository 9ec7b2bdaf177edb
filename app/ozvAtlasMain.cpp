#include "app/ozvAtlasMain.h"

#include "app/AppMainWidget.h"
#include "app/ozvAppDirs.h"
#include "app/ozvAppStyle.h"
#include "app/ozvContextHelp.h"
#include "app/ozvDataMedium.h"
#include "app/ozvInterfaceImage.h"
#include "app/ozvMapDisplay.h"
#include "app/ozvMessageBoxes.h"
#include "core/gdrRegularFile.h"
#include "map/gdrNotifier.h"
#include "render/gdrClipboardImage.h"
#include "render/ozvView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QPixmap>
#include <QSplashScreen>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

constexpr qint64 kMaxCatalogueBytes = 16 * 1024 * 1024;

// The translation catalogue's bytes; none when it is missing, no regular
// file or larger than any catalogue of ours.
QByteArray readCatalogue(const QString& path) {
    QFile file;
    if (!gdrRegularFile::openRead(file, path) || file.size() > kMaxCatalogueBytes)
        return {};
    return file.readAll();
}

// The engine's failures (a map without its data file) in the application's
// boxes while the atlas runs.
class BoxNotifier : public gdrNotifier {
public:
    explicit BoxNotifier(ozvMessageBoxes& boxes) : m_boxes(boxes), m_previous(instance()) {
        install(this);
    }
    ~BoxNotifier() override { install(m_previous); }
    BoxNotifier(const BoxNotifier&) = delete;
    BoxNotifier& operator=(const BoxNotifier&) = delete;

    void critical(const QString& caption, const QString& text) override {
        m_boxes.show(nullptr, ozvMessageBoxes::Icon::Critical, caption, text, {u"OK"_s});
    }

private:
    ozvMessageBoxes& m_boxes;
    gdrNotifier* m_previous;
};

// The copy command's images go to the system clipboard while the atlas runs.
class InstalledClipboard {
public:
    InstalledClipboard() : m_previous(gdrClipboardImage::instance()) {
        gdrClipboardImage::install(&m_clipboard);
    }
    ~InstalledClipboard() { gdrClipboardImage::install(m_previous); }
    InstalledClipboard(const InstalledClipboard&) = delete;
    InstalledClipboard& operator=(const InstalledClipboard&) = delete;

private:
    gdrSystemClipboardImage m_clipboard;
    gdrClipboardImage* m_previous;
};

// Resident memory of the process in bytes, 0 when unknown.
qint64 residentBytes() {
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.read(256).split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// Saves the window after the map's first frame and reports where, how long
// start-up took and how much memory the atlas holds. The first frame may be
// drawn before the event loop runs (the splash screen waits for the window);
// the window is saved from within the loop, so that closing it ends the run.
class FirstFrameShot : public QObject {
public:
    FirstFrameShot(AppMainWidget& window, const ozvAtlasStartOptions& options)
        : QObject(&window), m_window(window),
          m_file(QFileInfo(options.screenshotFile).absoluteFilePath()),
          m_quit(options.quitAfterScreenshot), m_clock(options.clock) {
        connect(window.mapPage()->view(), &ozvView::paintEnd, this, &FirstFrameShot::frameDrawn);
    }

    // Called from the event loop.
    void arm() {
        m_armed = true;
        if (m_firstFrameMs >= 0)
            save();
    }

private:
    void frameDrawn() {
        if (m_firstFrameMs < 0)
            m_firstFrameMs = m_clock.isValid() ? m_clock.elapsed() : 0;
        if (m_armed)
            // The frame is on screen once the paint event has returned.
            QTimer::singleShot(0, this, &FirstFrameShot::save);
    }

    void save() {
        if (m_saved)
            return;
        m_saved = true;
        disconnect(m_window.mapPage()->view(), nullptr, this, nullptr);
        const bool written = m_window.grab().save(m_file);
        std::printf(
            "%s %s (first frame after %lld ms, resident memory %lld MB)\n",
            written ? "screenshot:" : "screenshot failed:", QFile::encodeName(m_file).constData(),
            static_cast<long long>(m_firstFrameMs), static_cast<long long>(residentBytes() >> 20));
        std::fflush(stdout);
        if (m_quit) {
            m_window.close();
            QCoreApplication::exit(0);
        }
    }

    AppMainWidget& m_window;
    QString m_file;
    bool m_quit;
    QElapsedTimer m_clock;
    qint64 m_firstFrameMs = -1;
    bool m_armed = false;
    bool m_saved = false;
};

} // namespace

int ozvRunAtlas(QApplication& application, ozvAtlasStartOptions options) {
    ozvAppDirs::setBase(
        QDir::cleanPath(QDir(options.executableDirectory).absoluteFilePath(u".."_s)));

    // The toolkit's own dialogs (print set-up, files, colours) speak German
    // too; the atlas's translation, installed later, wins where both know a text.
    QTranslator qtTranslator;
    if (qtTranslator.load(u"qtbase_de"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        application.installTranslator(&qtTranslator);
    // The translator reads its texts from these bytes as long as it lives.
    const QByteArray catalogue = readCatalogue(ozvAppDirs::base() + u"/Zedad_Aze.qm"_s);
    QTranslator translator;
    if (translator.load(reinterpret_cast<const uchar*>(catalogue.constData()),
                        int(catalogue.size())))
        application.installTranslator(&translator);

    QSplashScreen splash(QPixmap::fromImage(ozvInterfaceImage(u"Splash.bmp"_s)));
    splash.show();

    ozvWidgetMessageBoxes widgetBoxes;
    ozvMountedDriveRoots mountedRoots;
    ozvMessageBoxes& boxes = options.boxes ? *options.boxes : widgetBoxes;
    const ozvDriveRoots& roots = options.driveRoots ? *options.driveRoots : mountedRoots;
    BoxNotifier notifier(boxes);
    const InstalledClipboard clipboard;

    AppMainWidget window(boxes, roots, std::move(options.hostStarter));
    window.setHostPorts(options.serverPort, options.clientPort);
    QApplication::setStyle(new ozvAppStyle);

    if (!window.loadAppDef()) {
        splash.close();
        return -1;
    }
    window.setWindowIcon(QIcon(QPixmap::fromImage(ozvInterfaceImage(u"app.png"_s))));
    FirstFrameShot* shot =
        options.screenshotFile.isEmpty() ? nullptr : new FirstFrameShot(window, options);
    window.show();
    splash.finish(&window);

    window.startIPC();
    if (options.whenShown)
        options.whenShown(window);
    if (shot)
        QTimer::singleShot(0, shot, &FirstFrameShot::arm);
    const int exitCode = QApplication::exec();
    ozvContextHelp::shutDown();
    return exitCode;
}

int ozvAtlasMain(int argc, char** argv) {
    ozvAtlasStartOptions options;
    options.clock.start();
    qInstallMessageHandler(dropMessage);
    QApplication application(argc, argv);
    options.executableDirectory = QCoreApplication::applicationDirPath();
    options.screenshotFile = qEnvironmentVariable("ATLAS_SCREENSHOT");
    options.quitAfterScreenshot = qEnvironmentVariableIsSet("ATLAS_SCREENSHOT_QUIT");
    return ozvRunAtlas(application, std::move(options));
}
