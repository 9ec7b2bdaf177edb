/*
 * Builds the atlas's top-level window and routes every command, view change and host message
 * through it. Menu clicks and the host's "menu" messages both end in menuMapView; view ids go
 * through switchToView and activateView, and updateMenu then sets the check marks and enables the
 * tool dialogs from the current view. The tool dialogs' signals are applied to the current view's
 * database or to the map page, followed by a repaint. Host traffic keeps only the latest outgoing
 * text in m_pending: it is re-sent on connection or when a host start fails, and cleared once
 * every byte is written. Incoming lines are split into KEY(VALUE) and handled by key. Closing sets
 * m_closing first and then waits a bounded time for the link to flush.
 */
#include "app/AppMainWidget.h"

#include "app/ozvAppDefReader.h"
#include "app/ozvAppDirs.h"
#include "app/ozvDLGAbout.h"
#include "app/ozvDLGColorSchemes.h"
#include "app/ozvDLGHeightLab.h"
#include "app/ozvDLGLightingSettings.h"
#include "app/ozvInfoDisplay.h"
#include "app/ozvInterfaceImage.h"
#include "app/ozvLegendView.h"
#include "app/ozvMapDisplay.h"
#include "app/ozvMessageBoxes.h"
#include "app/ozvSearchDisplay.h"
#include "app/ozvWaitCursor.h"
#include "core/gdrCodec.h"
#include "render/ozvView.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

using namespace Qt::StringLiterals;

namespace {

constexpr double kMmPerInch = 25.4;
// The printed legend is never wider than this, however wide the page is.
constexpr double kLegendMaxWidthMm = 100;
// The legend's distance from the margin corner, applied both across and down the page.
constexpr double kLegendOffsetMm = 10;

// The device pixels of a length in millimetres at a resolution, truncated.
int mmToPixels(double mm, double dotsPerInch) {
    // The int conversion truncates toward zero. For example, 10 mm at 96 dpi is 10 * 96 / 25.4 =
    // 37.79, which gives 37 pixels.
    return int(mm * dotsPerInch / kMmPerInch);
}

// The height laboratory's recolouring: the sample range of every card it
// looks at, and the lowest height of the raised sea.
constexpr int32_t kLowestSample = -999;
// DLGHeightLab passes this pair as the sample range and passes kLowestSample again as the start of
// the sea range, so the sea covers everything from the lowest sample up to the chosen level.
constexpr int32_t kHighestSample = 8850;

// The commands of the dialogs that only shadeable views enable.
constexpr std::array<int32_t, 3> kToolDialogCommands = {
    AppMainWidget::kCmdLighting, AppMainWidget::kCmdColorSchemes, AppMainWidget::kCmdHeightLab};

// A host line split into key and value: KEY(VALUE), the value ending at the
// first ")" after the "(" or at the end of the line. A line without "(" is
// an object number.
struct HostMessage {
    QString key;
    QString value;

    // Examples: "view(relief)" gives key "view" and value "relief"; "ident(?)x" gives "ident" and
    // "?", dropping the tail; "42" gives "id" and "42".
    static HostMessage parse(const QString& line) {
        const qsizetype open = line.indexOf(u'(');
        if (open < 0)
            return {u"id"_s, line};
        const qsizetype close = line.indexOf(u')', open + 1);
        // A length of -1 makes mid take everything after the "(", so "search(abc" gives the value
        // "abc".
        const qsizetype valueLength = close < 0 ? -1 : close - open - 1;
        return {line.left(open), line.mid(open + 1, valueLength)};
    }
};

// The file name of a view without its directory and without everything from
// its first ".".
QString viewName(const ozvViewDef& view) {
    // For example, "maps/relief.v2.rns" gives "relief". handleHostMessage answers "view(?)" with
    // this name, and for the opposite direction it appends ".rns" to the host's value.
    const QString fileName = QFileInfo(view.file()).fileName();
    const qsizetype dot = fileName.indexOf(u'.');
    return dot < 0 ? fileName : fileName.left(dot);
}

// Applies the lighting choice at the index and keeps the index; an index
// the table lacks changes nothing.
template <std::size_t N, typename Apply>
void applyLightingChoice(const std::array<double, N>& table, int index, int32_t& storedIndex,
                         Apply apply) {
    // The negative test must come first because a negative index converted to std::size_t would
    // wrap to a huge value. With a table of 5 entries, both -1 and 5 leave the map page and the
    // stored index untouched.
    if (index < 0 || std::size_t(index) >= N)
        return;
    apply(table[std::size_t(index)]);
    // The stored index is written only after the value was applied, so it always names an entry
    // the map page received.
    storedIndex = index;
}

} // namespace

// Function-local statics are built on first use, so the returned references stay valid for the
// whole run.
const QString& AppMainWidget::topographicViewFile() {
    static const QString file = u"ozvtopo.rns"_s;
    return file;
}

const QString& AppMainWidget::identification() {
    static const QString text = u"QUILLMAR zentravis Atlas06"_s;
    return text;
}

const QString& AppMainWidget::launchedMessage() {
    static const QString text = u"launched(zedad_aze)"_s;
    return text;
}

AppMainWidget::AppMainWidget(ozvMessageBoxes& boxes, const ozvDriveRoots& driveRoots,
                             std::unique_ptr<ipcHostStarter> hostStarter)
    : QWidget(nullptr), m_boxes(boxes), m_locator(driveRoots, boxes, this),
      m_hostLauncher(std::move(hostStarter)) {
    setObjectName(u"AppMainWidget"_s);
    setWindowTitle(tr("DER QUILLMAR zentravis 2006 ATLAS", "MAIN_WINDOW"));
    // The data, search and interface directories start below the base again,
    // whatever an earlier medium search found.
    ozvAppDirs::setBase(ozvAppDirs::base());
    // The home directory is also taken afresh on every construction.
    ozvAppDirs::setHome(QDir::homePath());

    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::white);
    setPalette(background);
    // Without auto-fill the white Window colour of the palette would not be painted behind the
    // children.
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_menuBar = new QMenuBar(this);
    // The bar stays inside this widget's layout instead of a platform-wide menu bar, which
    // resizeEvent relies on when it reads the bar's height.
    m_menuBar->setNativeMenuBar(false);
    layout->setMenuBar(m_menuBar);
    // addCommand fills m_actions here, before any view or dialog exists; the view menu stays empty
    // until loadAppDef.
    buildMenus();

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_sidePanel = new ozvControlDisplay(m_splitter);
    m_mapPage = new ozvMapDisplay(m_splitter, &m_boxes);
    m_splitter->addWidget(m_sidePanel);
    m_splitter->addWidget(m_mapPage);
    // The side panel keeps its width; the map page takes every change.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    // The map page's signals are connected only after both splitter children exist, because
    // connectSidePanel dereferences both of them.
    connect(m_mapPage, &ozvMapDisplay::sigIDSelected, this, &AppMainWidget::sltIDSelected);
    connect(m_mapPage, &ozvMapDisplay::sigShowControlDisplay, this,
            &AppMainWidget::sltShowControlDisplay);
    connect(m_mapPage, &ozvMapDisplay::sigDataOK, this, &AppMainWidget::sltDataOK);
    connectSidePanel();
    createDialogs();

    // Every tool button of the map page stays in sight beside the side panel.
    setMinimumWidth(std::max(kMinimumWidth, kSidePanelWidth + m_splitter->handleWidth() +
                                                m_mapPage->minimumWidth()));
    resize(kStartSize);
    // This call comes after resize, so width() is the start width. With the start width of 850,
    // the side panel gets 240 and the map page 610, before the splitter takes out its handle.
    m_splitter->setSizes({kSidePanelWidth, width() - kSidePanelWidth});

    // A failed host start re-sends whatever message is still pending on the link. An empty pending
    // text sends nothing.
    connect(&m_hostLauncher, &ipcHostLauncher::sigStartFailed, this, [this] {
        if (!m_pending.isEmpty())
            m_hostLink.send(m_pending);
    });
}

AppMainWidget::~AppMainWidget() {
    // Set first, so menuMapView and sltIPC_receivedData return at once if they are reached during
    // teardown.
    m_closing = true;
    // Nothing of the link or the launcher may reach a half-destroyed window.
    m_hostLink.disconnect(this);
    m_hostLauncher.disconnect(this);
    // The dialogs, the map page and the side panel point into the view
    // list: they go first, while every view and database still exists, and
    // a dialog hidden on its way must not reach this window.
    for (ozvDialog* dialog : std::initializer_list<ozvDialog*>{
             m_lightingDialog, m_colorSchemesDialog, m_heightLab, m_aboutDialog}) {
        dialog->disconnect(this);
        delete dialog;
    }
    m_lightingDialog = nullptr;
    m_colorSchemesDialog = nullptr;
    m_heightLab = nullptr;
    m_aboutDialog = nullptr;
    // This deletion is explicit because QWidget's own child deletion would run only after the
    // members, including m_views, were already destroyed. Deleting the splitter also deletes the
    // side panel and the map page, its children, so those two pointers are only cleared.
    delete m_splitter;
    m_splitter = nullptr;
    m_sidePanel = nullptr;
    m_mapPage = nullptr;
}

void AppMainWidget::createDialogs() {
    m_lightingDialog = new ozvDLGLightingSettings(this);
    m_colorSchemesDialog = new ozvDLGColorSchemes(this);
    m_heightLab = new ozvDLGHeightLab(this);
    m_aboutDialog = new ozvDLGAbout(this);
    connect(m_lightingDialog, &ozvDLGLightingSettings::changeContrast, this,
            &AppMainWidget::DLGLightingSettings_Contrast);
    connect(m_lightingDialog, &ozvDLGLightingSettings::changeLightAngle, this,
            &AppMainWidget::DLGLightingSettings_LightAngle);
    connect(m_lightingDialog, &ozvDLGLightingSettings::changeLightDirection, this,
            &AppMainWidget::DLGLightingSettings_LightDirection);
    connect(m_lightingDialog, &ozvDLGLightingSettings::changeEnableLighting, this,
            &AppMainWidget::DLGLightingSettings_EnableLighting);
    // Only these three dialogs report wasHidden; the about box is shown modally and has no menu
    // check mark.
    for (ozvDialog* dialog :
         std::initializer_list<ozvDialog*>{m_lightingDialog, m_heightLab, m_colorSchemesDialog})
        connect(dialog, &ozvDialog::wasHidden, this, &AppMainWidget::DLGWasHidden);
    connect(m_heightLab, &ozvDLGHeightLab::changed, this, &AppMainWidget::DLGHeightLab);
    connect(m_colorSchemesDialog, &ozvDLGColorSchemes::changed, this,
            &AppMainWidget::DLGColorSchemeChanged);
}

void AppMainWidget::connectSidePanel() {
    connect(m_sidePanel->legendView(), &ozvLegendView::sigLegendFeatureChanged, this,
            &AppMainWidget::sltLegendFeatureChanged);
    // The qOverload calls pick the double overloads of the signal and of the slot, which both
    // exist under one name.
    connect(m_mapPage, qOverload<double>(&ozvMapDisplay::mapScaleHasChanged), this,
            &AppMainWidget::mapScaleHasChanged);
    connect(m_mapPage, &ozvMapDisplay::mapUpdateInfoDisplay, this,
            qOverload<double, double, int>(&AppMainWidget::sltUpdateInfoDisplay));
    connect(m_mapPage, &ozvMapDisplay::mapDidMeasure, this,
            qOverload<double>(&AppMainWidget::sltUpdateInfoDisplay));
    connect(m_sidePanel->searchDisplay(), &ozvSearchDisplay::sigZoomTo, this,
            &AppMainWidget::sltZoomTo);
    connectMarkers();
}

// The marker requests go straight between the search panel and the map page; the window only makes
// the connections.
void AppMainWidget::connectMarkers() {
    ozvSearchDisplay* search = m_sidePanel->searchDisplay();
    connect(search, &ozvSearchDisplay::sigSearchMarker, m_mapPage, &ozvMapDisplay::sltSearchMarker);
    connect(search, &ozvSearchDisplay::sigMarkerSelected, m_mapPage,
            &ozvMapDisplay::sltMarkerSelected);
    connect(search, &ozvSearchDisplay::sigMarkerEditSelected, m_mapPage,
            &ozvMapDisplay::sltMarkerEditSelected);
    connect(search, &ozvSearchDisplay::sigMarkerDelete, m_mapPage, &ozvMapDisplay::sltMarkerDelete);
    connect(m_mapPage, &ozvMapDisplay::sigMarkerListChanged, search,
            &ozvSearchDisplay::sltMarkerListChanged);
}

void AppMainWidget::buildMenus() {
    QMenu* globe = m_menuBar->addMenu(tr("Globus", "MAIN_MENU"));
    addCommand(globe, tr("Übersicht", "MAIN_MENU"), kCmdOverview);
    addCommand(globe, tr("Nordpol", "MAIN_MENU"), kCmdNorthPole);
    addCommand(globe, tr("Südpol", "MAIN_MENU"), kCmdSouthPole);

    // loadAppDef fills this menu through addViewEntries once the application definition has been
    // read.
    m_viewMenu = m_menuBar->addMenu(tr("&Ansicht", "MAIN_MENU"));

    QMenu* extras = m_menuBar->addMenu(tr("&Extras", "MAIN_MENU"));
    addCommand(extras, tr("Marker löschen", "MAIN_MENU"), kCmdDeleteMarker);
    addCommand(extras, tr("Legende drucken", "MAIN_MENU"), kCmdPrintLegend);
    // The tool dialogs are enabled by the view they apply to.
    addCommand(extras, tr("Beleuchtung", "MAIN_MENU"), kCmdLighting, true)->setEnabled(false);
    addCommand(extras, tr("Farbschema", "MAIN_MENU"), kCmdColorSchemes, true)->setEnabled(false);
    addCommand(extras, tr("Höhenlabor", "MAIN_MENU"), kCmdHeightLab, true)->setEnabled(false);
    addCommand(extras, tr("Info", "MAIN_MENU"), kCmdAbout);
    addCommand(extras, tr("Beenden", "MAIN_MENU"), kCmdQuit);

    QMenu* help = m_menuBar->addMenu(u"?"_s);
    addCommand(help, tr("Hilfe", "MAIN_MENU"), kCmdHelp);
}

QAction* AppMainWidget::addCommand(QMenu* menu, const QString& text, int32_t id, bool checkable) {
    QAction* action = menu->addAction(text);
    action->setData(id);
    action->setCheckable(checkable);
    // Qt has already toggled a checkable action when triggered fires, so toggling it back leaves
    // the mark to menuMapView, updateMenu, showDialog and hideShownDialog.
    connect(action, &QAction::triggered, this, [this, action, id] {
        // Check marks follow the dispatcher, not the click.
        if (action->isCheckable())
            action->setChecked(!action->isChecked());
        menuMapView(id);
    });
    // QHash::insert replaces the earlier action for a repeated id, so menuAction finds the last
    // entry added with that id.
    m_actions.insert(id, action);
    return action;
}

void AppMainWidget::addViewEntries(QMenu* menu, const std::vector<ozvViewMenuEntry>& entries) {
    for (const ozvViewMenuEntry& entry : entries) {
        // Submenus recurse; every leaf becomes a checkable command carrying the view's own id.
        if (entry.isSubmenu())
            addViewEntries(menu->addMenu(entry.text), entry.children);
        else
            addCommand(menu, entry.text, entry.id, true);
    }
}

void AppMainWidget::setChecked(int32_t id, bool checked) {
    // An id without an entry changes nothing.
    if (QAction* action = menuAction(id))
        action->setChecked(checked);
}

void AppMainWidget::setCommandEnabled(int32_t id, bool enabled) {
    if (QAction* action = menuAction(id))
        action->setEnabled(enabled);
}

bool AppMainWidget::loadAppDef() {
    // The wait cursor covers the whole read, including any data-medium search done through
    // m_locator.
    ozvWaitCursor wait;
    ozvAppDefReader reader(m_views, m_stringPool, m_locator, m_boxes);
    if (!reader.read())
        return false;
    // Menu entries are added only after a successful read, so a failed read leaves the view menu
    // empty.
    addViewEntries(m_viewMenu, reader.viewMenu());
    if (const std::optional<gdrBgra>& color = reader.backgroundColor())
        m_mapPage->view()->setBackgroundColor(color->value());
    // An unknown start id activates no view, yet the read still counts as successful.
    if (ozvViewDef* start = m_views.findById(reader.startId()))
        activateView(start);
    return true;
}

bool AppMainWidget::locateDataFile(QString& path) {
    return m_locator.locate(path);
}

bool AppMainWidget::activateView(ozvViewDef* view) {
    // The view shown already keeps its markers, history and frame; only a
    // menu click may have toggled its check mark.
    if (view && view == m_views.current() && view == m_mapPage->currentView()) {
        updateMenu();
        return true;
    }
    ozvWaitCursor wait;
    // The search table is handed over before the view becomes current; a null view clears it.
    m_sidePanel->setSearchTable(view ? m_views.findByName(view->searchDataSet()) : nullptr);
    // The view list changes first. If the map page or the side panel refuses the view, the method
    // returns false without updating the dialogs or the menu. The side panel is not asked when the
    // map page refuses.
    m_views.setCurrent(view);
    if (!m_mapPage->setView(view) || !m_sidePanel->setView(view))
        return false;
    m_lightingDialog->setView(view);
    m_colorSchemesDialog->setView(view);
    updateMenu();
    return true;
}

void AppMainWidget::updateMenu() {
    // Everything is cleared first, so a view leaving the checked range leaves no stale mark. For
    // example, a shadeable view with menu id 150 ends with 150 checked and the three tool entries
    // enabled; a view with menu id 199 ends with nothing checked and the tools disabled.
    for (int32_t id = kFirstViewId; id <= kLastCheckedViewId; ++id)
        setChecked(id, false);
    for (const int32_t id : kToolDialogCommands)
        setCommandEnabled(id, false);
    const ozvViewDef* current = m_views.current();
    if (!current || current->menuId() < kFirstViewId || current->menuId() > kLastCheckedViewId)
        return;
    setChecked(current->menuId(), true);
    if (current->isShadeable()) {
        for (const int32_t id : kToolDialogCommands)
            setCommandEnabled(id, true);
    }
}

bool AppMainWidget::hideShownDialog(ozvDialog* dialog) {
    if (!dialog->isVisible())
        return false;
    dialog->hide();
    setChecked(dialog->commandId(), false);
    return true;
}

void AppMainWidget::showDialog(ozvDialog* dialog) {
    dialog->show();
    setChecked(dialog->commandId(), true);
}

void AppMainWidget::menuMapView(int id) {
    // The intro rotation stops on every command, including those rejected just below.
    m_mapPage->stopIntroRotation();
    if (m_closing || !m_views.current())
        return;
    // The menu's state is the one rule: a command whose entry is greyed out
    // for the current view does nothing, whoever asks for it.
    if (const QAction* entry = menuAction(id); entry && !entry->isEnabled())
        return;
    switch (id) {
    case kCmdOverview:
        m_mapPage->showOverview();
        return;
    case kCmdNorthPole:
        m_mapPage->showNorthPole();
        return;
    case kCmdSouthPole:
        m_mapPage->showSouthPole();
        return;
    case kCmdDeleteMarker:
        m_sidePanel->searchDisplay()->deleteSelectedMarker();
        return;
    case kCmdPrintLegend:
        printLegend();
        return;
    case kCmdLighting:
        // Each tool command toggles: a visible dialog is hidden, otherwise it is shown. The
        // lighting and colour-scheme dialogs are first pointed at the current view; the height
        // laboratory is not.
        if (!hideShownDialog(m_lightingDialog)) {
            m_lightingDialog->setView(m_views.current());
            showDialog(m_lightingDialog);
        }
        return;
    case kCmdColorSchemes:
        if (!hideShownDialog(m_colorSchemesDialog)) {
            m_colorSchemesDialog->setView(m_views.current());
            showDialog(m_colorSchemesDialog);
        }
        return;
    case kCmdHeightLab:
        if (!hideShownDialog(m_heightLab))
            showDialog(m_heightLab);
        return;
    case kCmdQuit:
        // The wait for the host link runs before exit, because exit only tells the event loop to
        // end.
        beginClosing();
        QCoreApplication::exit(0);
        return;
    case kCmdHelp:
        // For example, help is sent to the host as "menu=300".
        postToHost(u"menu=%1"_s.arg(kCmdHelp));
        return;
    case kCmdAbout:
        // One box at a time: commands queued while it is open find it there.
        if (!m_aboutDialog->isVisible())
            m_aboutDialog->exec();
        return;
    default:
        break;
    }
    // Ids 100 to 199 switch views, and 199 can be switched to but never gets a check mark. An id
    // that names no view reaches switchToView as null and does nothing. Any other id does nothing
    // at all.
    if (id >= kFirstViewId && id <= kLastViewId)
        switchToView(m_views.findById(id));
}

void AppMainWidget::switchToView(ozvViewDef* view) {
    if (!view)
        return;
    // Only the lighting dialog is hidden here; the colour-scheme dialog and the height laboratory
    // stay open.
    if (!view->isShadeable())
        m_lightingDialog->hide();
    activateView(view);
}

// --- tool dialogs ---

void AppMainWidget::repaintMap() {
    m_mapPage->view()->repaint();
}

void AppMainWidget::DLGLightingSettings_Contrast(int index) {
    if (ozvViewDef* view = m_views.current()) {
        // The repaint below happens even when the index was rejected and nothing changed.
        applyLightingChoice(view->lighting.contrasts, index, view->lighting.contrastIndex,
                            [this](double contrast) { m_mapPage->setContrast(contrast); });
        repaintMap();
    }
}

void AppMainWidget::DLGLightingSettings_LightAngle(int index) {
    if (ozvViewDef* view = m_views.current()) {
        applyLightingChoice(view->lighting.heights, index, view->lighting.heightIndex,
                            [this](double degrees) { m_mapPage->setLightAngle(degrees); });
        repaintMap();
    }
}

void AppMainWidget::DLGLightingSettings_LightDirection(int index) {
    if (ozvViewDef* view = m_views.current()) {
        applyLightingChoice(view->lighting.directions, index, view->lighting.directionIndex,
                            [this](double degrees) { m_mapPage->setLightDirection(degrees); });
        repaintMap();
    }
}

void AppMainWidget::DLGLightingSettings_EnableLighting(bool on) {
    if (ozvViewDef* view = m_views.current()) {
        m_mapPage->setLightingEnabled(on);
        // The on/off state is stored in the view as well, so it survives later view switches.
        view->lighting.on = on;
        repaintMap();
    }
}

void AppMainWidget::DLGHeightLab(int cutOffHeight, int seaLevel) {
    ozvViewDef* view = m_views.current();
    if (!view)
        return;
    gdrDatabase& database = view->database();
    // A view shown before keeps no colours of the laboratory.
    if (m_heightLabDatabase && m_heightLabDatabase != &database)
        m_heightLabDatabase->restoreCardColors();
    m_heightLabDatabase = nullptr;
    // The laboratory stays open across views, but its menu entry says what
    // it may change: a view that is not shadeable keeps its own colours.
    if (!view->isShadeable()) {
        repaintMap();
        return;
    }
    m_heightLabDatabase = &database;
    // Each call starts again from the saved colours, so settings do not pile up. For example,
    // moving the cut-off from 3000 to 2000 recolours from the original relief.
    database.restoreCardColors();
    // The cut-off recolouring runs from the cut-off height up to the database's highest height.
    // heightRange fills lowest as well, but only highest is used.
    if (cutOffHeight > 0) {
        int32_t lowest = 0;
        int32_t highest = 0;
        database.heightRange(lowest, highest);
        database.recolorHeights(cutOffHeight, highest, view->cutOffColor);
    }
    // A sea level of 0 or less leaves the low heights with the colours just restored.
    if (seaLevel > 0)
        database.recolorIndexRange(kLowestSample, kHighestSample, kLowestSample, seaLevel,
                                   view->seaColor);
    // The map view is invalidated before the repaint, so the redraw is made from the new card
    // colours.
    m_mapPage->view()->invalidate();
    repaintMap();
}

void AppMainWidget::restoreHeightColors() {
    if (m_heightLabDatabase)
        m_heightLabDatabase->restoreCardColors();
    m_heightLabDatabase = nullptr;
    // The current view's database is restored as well, even when it is the one just restored.
    if (ozvViewDef* view = m_views.current())
        view->database().restoreCardColors();
    m_mapPage->view()->invalidate();
    repaintMap();
}

void AppMainWidget::DLGColorSchemeChanged(QString& hcmFile) {
    ozvViewDef* view = m_views.current();
    if (!view)
        return;
    ozvWaitCursor wait;
    // A file that does not load leaves the cards as they are.
    view->database().loadHeightColorMapper(
        gdrCodec::fromUnicode(ozvAppDirs::data() + u"hcm/"_s + hcmFile).constData());
    m_mapPage->view()->invalidate();
    repaintMap();
}

void AppMainWidget::DLGWasHidden(ozvDialog* dialog) {
    // Only the height laboratory undoes its changes when hidden; every hidden dialog loses its
    // check mark.
    if (dialog == m_heightLab)
        restoreHeightColors();
    setChecked(dialog->commandId(), false);
}

QRect AppMainWidget::legendPrintRect(QSize image, double pageWidthMm, double pageHeightMm,
                                     double dpiX, double dpiY, QPoint marginPixels) {
    // An empty image gives an empty rectangle, which also avoids dividing by a zero width below.
    if (image.isEmpty())
        return {};
    // Example: a 400x300 image on a 210x297 mm page at 300 dpi with 50-pixel margins gives a width
    // of 100 mm and a height of 75 mm. The rectangle is then left 168, top 168, width 1181 and
    // height 885.
    double widthMm = std::min(pageWidthMm, kLegendMaxWidthMm);
    double heightMm = image.height() * widthMm / image.width();
    // A tall image is fitted to the page height instead. For example, a 100x1000 image on that
    // page gets 297 mm of height and 29.7 mm of width, which becomes 29 mm.
    if (heightMm > pageHeightMm) {
        heightMm = pageHeightMm;
        widthMm = pageHeightMm * image.width() / image.height();
    }
    // Whole millimetres are kept before the conversion to pixels, which truncates a second time.
    widthMm = std::trunc(widthMm);
    heightMm = std::trunc(heightMm);
    const int left = mmToPixels(kLegendOffsetMm, dpiX) + marginPixels.x();
    const int top = mmToPixels(kLegendOffsetMm, dpiY) + marginPixels.y();
    return {left, top, mmToPixels(widthMm, dpiX), mmToPixels(heightMm, dpiY)};
}

QPoint AppMainWidget::mmToDevicePixels(QPointF mm, const QPaintDevice& device) {
    return {mmToPixels(mm.x(), device.logicalDpiX()), mmToPixels(mm.y(), device.logicalDpiY())};
}

QRect AppMainWidget::mmToDevicePixels(const QRectF& mm, const QPaintDevice& device) {
    return {mmToDevicePixels(mm.topLeft(), device),
            QSize(mmToPixels(mm.width(), device.logicalDpiX()),
                  mmToPixels(mm.height(), device.logicalDpiY()))};
}

void AppMainWidget::setPrintSetup(ozvPrintSetup* setup) {
    // A null setup restores the toolkit dialog for the legend, but the map page receives the
    // argument unchanged, null included.
    m_printSetup = setup ? setup : &m_printDialog;
    m_mapPage->setPrintSetup(setup);
}

void AppMainWidget::printLegend() {
    // The set-up runs its own event loop: a request that arrives meanwhile
    // must not open another one inside it.
    if (m_printingLegend)
        return;
    // The rollback resets the flag on every return path below, including the early ones.
    const QScopedValueRollback printing(m_printingLegend, true);
    const QImage legend = ozvInterfaceImage(u"ozvlegende.png"_s);
    if (legend.isNull())
        return;
    // ScreenResolution lays out the page at the screen's resolution rather than the printer's.
    QPrinter printer(QPrinter::ScreenResolution);
    // A cancelled set-up prints nothing.
    if (!m_printSetup->exec(printer, this))
        return;
    // The margins are converted to pixels at the printer's resolution, so they match the device
    // pixels used by legendPrintRect.
    const QMargins margins = printer.pageLayout().marginsPixels(printer.resolution());
    QPainter painter;
    // If the painter cannot begin on the printer, nothing is drawn.
    if (!painter.begin(&printer))
        return;
    painter.drawImage(legendPrintRect(legend.size(), printer.widthMM(), printer.heightMM(),
                                      printer.logicalDpiX(), printer.logicalDpiY(),
                                      QPoint(margins.left(), margins.top())),
                      legend);
    painter.end();
}

void AppMainWidget::mapScaleHasChanged(double scale) {
    m_sidePanel->setScale(scale);
}

void AppMainWidget::sltLegendFeatureChanged(const QString& groupName, const QString& objectName,
                                            const QString& paraName, bool on) {
    m_mapPage->setLegendFeature(groupName, objectName, paraName, on);
}

void AppMainWidget::sltUpdateInfoDisplay(double latitude, double longitude, int height) {
    ozvInfoDisplay* info = m_sidePanel->infoDisplay();
    info->setPosition(latitude, longitude);
    info->setHeight(height);
}

void AppMainWidget::sltUpdateInfoDisplay(double distance) {
    m_sidePanel->infoDisplay()->setDistance(distance);
}

void AppMainWidget::sltShowControlDisplay(bool show) {
    m_sidePanel->setVisible(show);
}

// The flag is ignored; the map page only needs the place and the zoom.
void AppMainWidget::sltZoomTo(double longitude, double latitude, double zoom, int) {
    m_mapPage->sltZoomTo(longitude, latitude, zoom);
}

void AppMainWidget::sltDataOK(bool ok) {
    if (ok)
        return;
    // The prompt trades the caller's wait cursor for the box and sets it
    // again; outside a wait it must leave none behind.
    const ozvWaitCursor wait;
    m_locator.promptForMedium();
}

void AppMainWidget::mouseMoveEvent(QMouseEvent*) {}

void AppMainWidget::resizeEvent(QResizeEvent* event) {
    // The splitter is placed by hand below the menu bar. For example, with a 700-pixel-high window
    // and a 22-pixel bar, it is moved to y 23 and sized 850 by 678.
    QWidget::resizeEvent(event);
    const int menuHeight = m_menuBar->height();
    m_splitter->move(0, menuHeight + 1);
    m_splitter->setFixedSize(width(), height() - menuHeight);
}

void AppMainWidget::beginClosing() {
    // m_closing is set before the wait because the wait's nested event loop still delivers host
    // lines and menu commands, and both must now be ignored.
    m_closing = true;
    m_closeWaitEnd = waitForHostLink() ? CloseWaitEnd::Report : CloseWaitEnd::Limit;
}

bool AppMainWidget::waitForHostLink() {
    ozvWaitCursor wait;
    m_mapPage->stopIntroRotation();
    m_hostLink.clearAllBytesWritten();
    // The nested loop keeps the window responsive while it waits. The timer exits it with 0 and
    // the write report with 1, so exec returns 1 only when the report ended the wait.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, [&loop] { loop.exit(0); });
    connect(&m_hostLink, &ipcSocket::sig_allbyteswritten, &loop, [&loop] { loop.exit(1); });
    // m_closeWaitMs can be changed through setCloseWaitLimit; a limit of 0 ends the wait on the
    // loop's first pass unless the report comes first.
    deadline.start(m_closeWaitMs);
    return loop.exec() == 1;
}

void AppMainWidget::closeEvent(QCloseEvent* event) {
    // After a menu Quit the wait has already run, so closing does not wait a second time.
    if (!m_closing)
        beginClosing();
    event->accept();
}

// --- host link ---

void AppMainWidget::setHostPorts(quint16 serverPort, quint16 clientPort) {
    m_serverPort = serverPort;
    m_clientPort = clientPort;
}

void AppMainWidget::startIPC() {
    // Every signal is connected before start, so nothing the link reports during start-up is
    // missed.
    connect(&m_hostLink, &ipcSocket::sig_receive, this, &AppMainWidget::sltIPC_receivedData);
    connect(&m_hostLink, &ipcSocket::sig_connected, this, &AppMainWidget::sltIPC_connected);
    connect(&m_hostLink, &ipcSocket::sig_notConnected, this, &AppMainWidget::sltIPC_notConnected);
    connect(&m_hostLink, &ipcSocket::sig_allbyteswritten, this,
            &AppMainWidget::sltIPC_AllBytesWritten);
    m_hostLink.setPorts(m_serverPort, m_clientPort);
    m_hostLink.start();
}

void AppMainWidget::postToHost(const QString& text) {
    if (text.isEmpty())
        return;
    // Only the latest text is kept, so an unsent earlier message is replaced by the next one.
    m_pending = text;
    // A false result means the link is connecting; sig_connected sends the
    // pending message, sig_notConnected reports a refusal.
    m_hostLink.send(m_pending);
}

bool AppMainWidget::sendIPCMessage(const QString& text) {
    if (text.isEmpty())
        return false;
    postToHost(text);
    return true;
}

void AppMainWidget::sltIDSelected(int id) {
    // Ids below 1 mean that nothing is picked. The pending text is dropped and any host start is
    // cancelled, so an older pick is not delivered later.
    if (id < 1) {
        m_pending.clear();
        m_hostLauncher.cancel();
        return;
    }
    postToHost(QString::number(id));
}

void AppMainWidget::sltIPC_connected() {
    // The host is back: a start attempt still waiting would start a second one.
    m_hostLauncher.cancel();
    if (m_firstConnect) {
        m_firstConnect = false;
        // A message from before the first connection follows the greeting.
        const QString earlier = m_pending;
        postToHost(launchedMessage());
        postToHost(earlier);
        return;
    }
    if (!m_pending.isEmpty())
        m_hostLink.send(m_pending);
}

void AppMainWidget::sltIPC_AllBytesWritten() {
    // Everything has gone out, so nothing is left to resend and no host start is needed.
    m_pending.clear();
    m_hostLauncher.cancel();
}

void AppMainWidget::sltIPC_notConnected() {
    // A refusal before any connection means that no host was running. The report ends the
    // application, so the launch below is not reached in that case.
    if (m_firstConnect)
        reportAtlasWithoutHost();
    if (m_pending.isEmpty())
        return;
    // When a later connection is refused and a message is waiting, the host program is started
    // from the base directory. If the start fails, the message is sent again through the handler
    // connected in the constructor.
    m_hostLauncher.launch(ipcHostLauncher::programPath(ozvAppDirs::base()));
}

void AppMainWidget::reportAtlasWithoutHost() {
    // The box appears at most once per run, even if several refusals arrive before the exit takes
    // effect.
    if (m_refusalReported)
        return;
    m_refusalReported = true;
    m_boxes.show(this, ozvMessageBoxes::Icon::Information,
                 tr("Atlas launched without lexicon!", "INFOBOXCAPTION_ATLAS_WITHOUT_LEXICON"),
                 tr("L'atlas fait partie de l'encyclopédie et ne peut pas être démarré seul.\n"
                    "Veuillez démarrer l'encyclopédie et ouvrir l'atlas depuis sa page "
                    "d'accueil.",
                    "INFOBOXTEXT_ATLAS_WITHOUT_LEXICON"),
                 {tr("OK", "INFOBOXCAPTION_ATLAS_WITHOUT_LEXICON")});
    QCoreApplication::exit(0);
}

void AppMainWidget::sltIPC_receivedData(QString& line) {
    if (m_closing)
        return;
    m_mapPage->stopIntroRotation();
    // Any host line brings the window forward, including queries and unknown keys.
    showNormal();
    activateWindow();
    const HostMessage message = HostMessage::parse(line);
    handleHostMessage(message.key, message.value);
}

void AppMainWidget::handleHostMessage(const QString& key, const QString& value) {
    // A value of exactly "?" turns a key into a query. Keys not handled here are ignored.
    const bool query = value == u"?"_s;
    if (key == u"id"_s) {
        if (!query)
            showHostObject(value);
    } else if (key == u"search"_s) {
        handleHostSearch(value);
    } else if (key == u"view"_s) {
        if (!query) {
            // For example, "view(relief)" looks up "relief.rns". An unknown name yields null,
            // which switchToView ignores.
            switchToView(m_views.findByFileName(value + u".rns"_s));
        } else if (const ozvViewDef* current = m_views.current()) {
            postToHost(viewName(*current));
        }
    } else if (key == u"menu"_s) {
        if (!query)
            runHostCommand(value.toInt());
    } else if (key == u"ident"_s) {
        if (query)
            postToHost(identification());
    }
}

void AppMainWidget::runHostCommand(int id) {
    // A modal dialog runs its own loop: opened from here it would hold up
    // every later line of this connection until a person closes it.
    if (id == kCmdPrintLegend || id == kCmdAbout)
        QMetaObject::invokeMethod(
            this, [this, id] { menuMapView(id); }, Qt::QueuedConnection);
    else
        menuMapView(id);
}

void AppMainWidget::showHostObject(const QString& number) {
    // Without the topographic view no view is activated and nothing looked
    // up; a value that is no number names no object.
    ozvViewDef* topographic = m_views.findByFileName(topographicViewFile());
    if (!topographic)
        return;
    // The topographic view is activated even when the value turns out not to be a number.
    activateView(topographic);
    bool isNumber = false;
    const int id = number.toInt(&isNumber);
    if (isNumber)
        m_sidePanel->selectById(id);
}

void AppMainWidget::handleHostSearch(const QString& value) {
    ozvSearchDisplay* search = m_sidePanel->searchDisplay();
    // Examples: "abc" becomes the search text; "?count" posts the result count when the panel has
    // one; "?=3,NAME" posts field NAME of hit 3. "?=x,NAME", "?=3" and a bare "?" post nothing.
    if (!value.startsWith(u'?')) {
        // The panel cuts the key before it is searched.
        search->setSearchText(value);
        return;
    }
    if (value == u"?count"_s) {
        if (const std::optional<int32_t> count = search->resultCount())
            postToHost(QString::number(*count));
        return;
    }
    if (!value.startsWith(u"?="_s))
        return;
    // "?=I,FIELD": field FIELD of hit I.
    const qsizetype comma = value.indexOf(u',');
    if (comma < 0)
        return;
    bool isNumber = false;
    // The hit number lies between the "?=" prefix and the first comma; the field name is
    // everything after that comma.
    const int hit = value.mid(2, comma - 2).toInt(&isNumber);
    if (!isNumber)
        return;
    if (const std::optional<QString> text = search->resultField(hit, value.mid(comma + 1)))
        postToHost(*text);
}
