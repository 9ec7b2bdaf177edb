#pragma once

#include "app/ipc/ipcHostLauncher.h"
#include "app/ipc/ipcSocket.h"
#include "app/ozvControlDisplay.h"
#include "app/ozvDataMedium.h"
#include "app/ozvPrintSetup.h"
#include "app/ozvViewList.h"
#include "core/gdrStringPool.h"

#include <QHash>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QPaintDevice;
class QSplitter;
class gdrDatabase;
class ozvDialog;
class ozvDLGAbout;
class ozvDLGColorSchemes;
class ozvDLGHeightLab;
class ozvDLGLightingSettings;
class ozvMapDisplay;
class ozvMessageBoxes;
struct ozvViewMenuEntry;

// The atlas's top-level window and hub: it owns the host link, the view list
// and the string pool, builds the menus and the splitter with the side panel
// and the map page, runs every menu command through one dispatcher, makes
// views current and speaks the host's line protocol. The tool dialogs report
// indices, file names and numbers; the window applies them to the current
// view and the map page, and the menu's check marks follow the dialogs.
// The search panel's marker requests go to the map page, which keeps the
// user markers; "Marker löschen" deletes the marker selected in the panel.
class AppMainWidget : public QWidget {
    Q_OBJECT

public:
    // Command ids of the menus; 100 to 199 are views.
    static constexpr int32_t kCmdOverview = 1;
    static constexpr int32_t kCmdNorthPole = 2;
    static constexpr int32_t kCmdSouthPole = 3;
    static constexpr int32_t kFirstViewId = 100;
    static constexpr int32_t kLastViewId = 199;
    // The last view id that gets a check mark.
    static constexpr int32_t kLastCheckedViewId = 198;
    static constexpr int32_t kCmdDeleteMarker = 200;
    static constexpr int32_t kCmdPrintLegend = 201;
    static constexpr int32_t kCmdLighting = 202;
    static constexpr int32_t kCmdColorSchemes = 203;
    static constexpr int32_t kCmdHeightLab = 204;
    static constexpr int32_t kCmdQuit = 205;
    static constexpr int32_t kCmdHelp = 300;
    static constexpr int32_t kCmdAbout = 301;

    // At least; wider when the map page's tools need it.
    static constexpr int kMinimumWidth = 700;
    static constexpr QSize kStartSize{850, 700};
    static constexpr int kSidePanelWidth = 240;
    // The longest wait for the host link to send every byte when closing.
    static constexpr int kCloseWaitMs = 1000;

    // The view whose objects the host's numbers name.
    static const QString& topographicViewFile();
    // The identification the host asks for with "ident(?)": 26 characters.
    static const QString& identification();
    // The atlas's greeting on its first connection to the host.
    static const QString& launchedMessage();

    // Boxes and the medium prompt go through boxes, the drive-root search
    // through driveRoots (both must outlive the window); the host program is
    // started through hostStarter (a detached process when none is given).
    AppMainWidget(ozvMessageBoxes& boxes, const ozvDriveRoots& driveRoots,
                  std::unique_ptr<ipcHostStarter> hostStarter = nullptr);
    ~AppMainWidget() override;

    // Reads "appdef.txt" of the base directory: string pool, system settings,
    // views with their menu, search data sets, every map database; then
    // activates the start view. False after an error box or when the user
    // gave up the data search.
    bool loadAppDef();
    // True when the file exists, possibly found on another drive (the path
    // is then updated and the data directory moved); false when the user
    // gave up the search, now or earlier in this run.
    bool locateDataFile(QString& path);
    // Hands the view's search data set to the side panel, makes the view
    // current and shows it; false when the map page or the side panel
    // refused it. The view shown already stays as it is.
    bool activateView(ozvViewDef* view);

    // The ports of the host link (listening, connecting); a listening port
    // of 0 takes a free one. Set before startIPC.
    void setHostPorts(quint16 serverPort, quint16 clientPort);
    // Connects the host link to the window's slots and starts it.
    void startIPC();

    ozvViewList& viewList() { return m_views; }
    const gdrStringPoolFile& stringPool() const { return m_stringPool; }
    ozvMapDisplay* mapPage() const { return m_mapPage; }
    ozvControlDisplay* sidePanel() const { return m_sidePanel; }
    QSplitter* splitter() const { return m_splitter; }
    QMenuBar* menuBar() const { return m_menuBar; }
    QMenu* viewMenu() const { return m_viewMenu; }
    // The menu entry of a command or view id, wherever it sits; none for
    // an id without entry.
    QAction* menuAction(int32_t id) const { return m_actions.value(id); }
    ozvDLGLightingSettings* lightingDialog() const { return m_lightingDialog; }
    ozvDLGColorSchemes* colorSchemesDialog() const { return m_colorSchemesDialog; }
    ozvDLGHeightLab* heightLab() const { return m_heightLab; }
    ozvDLGAbout* aboutDialog() const { return m_aboutDialog; }
    ipcSocket& hostLink() { return m_hostLink; }
    ipcHostLauncher& hostLauncher() { return m_hostLauncher; }
    // The last message for the host that may not have gone out yet.
    const QString& pendingMessage() const { return m_pending; }
    bool isClosing() const { return m_closing; }

    // The printer set-up of every printout (the legend here, the map on the
    // map page); none returns to the toolkit's dialog.
    void setPrintSetup(ozvPrintSetup* setup);

    // Where the legend of a printed page goes, in device pixels: at most
    // 100 mm wide, kept within the page height, 10 mm from the margins.
    static QRect legendPrintRect(QSize image, double pageWidthMm, double pageHeightMm, double dpiX,
                                 double dpiY, QPoint marginPixels);
    // Millimetres on a paint device in its device pixels: millimetres x dots
    // per inch / 25.4, truncated, as the printouts place their images.
    static QPoint mmToDevicePixels(QPointF mm, const QPaintDevice& device);
    static QRect mmToDevicePixels(const QRectF& mm, const QPaintDevice& device);

    // The wait of closing without closing anything: processes events until
    // the host link reports every byte sent or the wait's limit (kCloseWaitMs
    // unless told) has passed. True when the report ended it.
    bool waitForHostLink();
    void setCloseWaitLimit(int ms) { m_closeWaitMs = ms; }
    // What ended the wait of closing or quitting; none before it.
    enum class CloseWaitEnd { None, Limit, Report };
    CloseWaitEnd closeWaitEnd() const { return m_closeWaitEnd; }

public Q_SLOTS:
    // A message for the host; false for an empty text.
    bool sendIPCMessage(const QString& text);
    void updateMenu();
    // The command dispatcher of the menus and of the host's "menu" messages.
    void menuMapView(int id);
    // Prints the legend image; nothing while a printout of it is under way.
    void printLegend();
    // The map page's scale reaches the information display.
    void mapScaleHasChanged(double scale);
    // A legend box was switched: the map page applies it.
    void sltLegendFeatureChanged(const QString& groupName, const QString& objectName,
                                 const QString& paraName, bool on);
    void sltShowControlDisplay(bool show);
    // A place found by the search panel (degrees; a zoom of 0 or more is a
    // scale, a negative one a zoom factor): the map page goes there. The
    // flag tells a click from a number looked up; it changes nothing.
    void sltZoomTo(double longitude, double latitude, double zoom, int flag);
    // The data is missing (false): the user is asked to insert the medium,
    // and "Abbruch" gives up every later search for data. True: nothing.
    void sltDataOK(bool ok);
    // An object picked on the map: its number goes to the host.
    void sltIDSelected(int id);
    // The position (radians) and height (metres) under the mouse pointer.
    void sltUpdateInfoDisplay(double latitude, double longitude, int height);
    // The measured distance (metres).
    void sltUpdateInfoDisplay(double distance);
    // The lighting dialog's choices: indices into the current view's tables.
    void DLGLightingSettings_Contrast(int index);
    void DLGLightingSettings_LightAngle(int index);
    void DLGLightingSettings_LightDirection(int index);
    void DLGLightingSettings_EnableLighting(bool on);
    // Recolours the current view's relief above the cut-off height and up
    // to the sea level (metres; 0 or less: not at all).
    void DLGHeightLab(int cutOffHeight, int seaLevel);
    // Loads the height-colour file of the data directory's "hcm/" into the
    // current view's database.
    void DLGColorSchemeChanged(QString& hcmFile);
    void DLGWasHidden(ozvDialog* dialog);
    void sltIPC_receivedData(QString& line);
    void sltIPC_connected();
    void sltIPC_notConnected();
    void sltIPC_AllBytesWritten();

protected:
    // Pointer moves over the window itself mean nothing to it.
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    QAction* addCommand(QMenu* menu, const QString& text, int32_t id, bool checkable = false);
    void addViewEntries(QMenu* menu, const std::vector<ozvViewMenuEntry>& entries);
    void setChecked(int32_t id, bool checked);
    void setCommandEnabled(int32_t id, bool enabled);
    void createDialogs();
    // The legend view and the map page's read-outs meet here.
    void connectSidePanel();
    // The search panel's marker requests and the page's marker list changes.
    void connectMarkers();
    // A shown dialog is hidden and loses its check mark; false when it was
    // hidden already.
    bool hideShownDialog(ozvDialog* dialog);
    void showDialog(ozvDialog* dialog);
    // The saved relief colours of every database the height laboratory
    // recoloured.
    void restoreHeightColors();
    // Redraws the map view after a change of its relief.
    void repaintMap();
    // Hides the lighting dialog for a view that cannot be shaded, then
    // activates the view; nothing without a view.
    void switchToView(ozvViewDef* view);
    // The host's "menu" command; those that open a modal dialog run once
    // the link's read handler has returned.
    void runHostCommand(int id);
    // Remembers the text as pending and writes it when the link is up; when
    // it is not, the link reconnects and the text goes on sig_connected.
    void postToHost(const QString& text);
    void handleHostMessage(const QString& key, const QString& value);
    // The host's object number: the topographic view shows the object.
    void showHostObject(const QString& number);
    // The host's search key or its queries about the current search.
    void handleHostSearch(const QString& value);
    // Waits for the host link; host messages and commands are ignored from now.
    void beginClosing();
    void reportAtlasWithoutHost();

    ozvMessageBoxes& m_boxes;
    ozvDataLocator m_locator;
    ipcSocket m_hostLink;
    quint16 m_serverPort = ipcSocket::kDefaultServerPort;
    quint16 m_clientPort = ipcSocket::kDefaultClientPort;
    QString m_pending;
    bool m_firstConnect = true;
    bool m_refusalReported = false;
    bool m_closing = false;
    // The legend's printout is under way (its printer set-up is open).
    bool m_printingLegend = false;
    int m_closeWaitMs = kCloseWaitMs;
    CloseWaitEnd m_closeWaitEnd = CloseWaitEnd::None;
    // Declared before the view list: the databases borrow it.
    gdrStringPoolFile m_stringPool;
    ozvViewList m_views;
    ipcHostLauncher m_hostLauncher;

    QMenuBar* m_menuBar = nullptr;
    QMenu* m_viewMenu = nullptr;
    QSplitter* m_splitter = nullptr;
    ozvControlDisplay* m_sidePanel = nullptr;
    ozvMapDisplay* m_mapPage = nullptr;
    ozvDLGLightingSettings* m_lightingDialog = nullptr;
    ozvDLGColorSchemes* m_colorSchemesDialog = nullptr;
    ozvDLGHeightLab* m_heightLab = nullptr;
    ozvDLGAbout* m_aboutDialog = nullptr;
    // The database whose cards the height laboratory recoloured last; it may
    // belong to a view that is no longer current.
    gdrDatabase* m_heightLabDatabase = nullptr;
    QHash<int32_t, QAction*> m_actions;
    ozvPrintDialogSetup m_printDialog;
    ozvPrintSetup* m_printSetup = &m_printDialog;
};
