/*
 * Runs the map page. It owns the globe view, overview map, tool strip, zoom control, scale bar,
 * profile button and marker editor, and turns their signals into camera changes, picks,
 * measurements and marker edits. Most navigation ends in finishNavigation, which repaints and
 * appends the camera to the history. updatePositionInfo pushes the camera's centre, extent and
 * scale to the overview map, zoom control and scale bar. Which tool-strip buttons are down is the
 * tool state the mouse handlers read. Markers are loaded per search data set when a view is set,
 * and saved on view change and destruction.
 */
#include "app/ozvMapDisplay.h"

#include "app/ozvAppDirs.h"
#include "app/ozvButton.h"
#include "app/ozvColors.h"
#include "app/ozvFieldNames.h"
#include "app/ozvInterfaceImage.h"
#include "app/ozvIntroRotation.h"
#include "app/ozvMapCursor.h"
#include "app/ozvMapZoomCtrl.h"
#include "app/ozvMarkerEdit.h"
#include "app/ozvMarkerFindList.h"
#include "app/ozvMessageBoxes.h"
#include "app/ozvOverviewMapDisplay.h"
#include "app/ozvPrintSetup.h"
#include "app/ozvScaleDisplay.h"
#include "app/ozvViewList.h"
#include "core/gdrCodec.h"
#include "core/gdrFileSetCommit.h"
#include "core/gdrString.h"
#include "core/gdrUtil.h"
#include "map/gdrDatabase.h"
#include "map/gdrLayerGroup.h"
#include "render/gdrMarker.h"
#include "render/ozvView.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double kDegree = std::numbers::pi / 180;
// Passed for a scale or coordinate that setScaleAndCentre is to leave as it is.
constexpr double kUnchanged = ozvView::kUnchanged;
// NaN, which ozvInfoDisplay::setPosition takes as no position.
constexpr double kNoPosition = std::numeric_limits<double>::quiet_NaN();
// Zooming out with the zoom tool's other buttons keeps this share of the zoom.
constexpr double kZoomOutFactor = 0.4;
// Group icons of the pick popup larger than this are not loaded.
constexpr QSize kMaxPickIconSize{256, 256};

// An override cursor for the length of a scope.
class ScopedCursor {
public:
    explicit ScopedCursor(Qt::CursorShape shape) { QApplication::setOverrideCursor(shape); }
    // The destructor pops the cursor the constructor pushed, so nested scopes restore in order
    // even on an early return.
    ~ScopedCursor() { QApplication::restoreOverrideCursor(); }
    ScopedCursor(const ScopedCursor&) = delete;
    ScopedCursor& operator=(const ScopedCursor&) = delete;
};

// The lighting choice at the index; none for an index the table lacks.
template <std::size_t N> const double* choiceAt(const std::array<double, N>& table, int32_t index) {
    // The index is checked at both ends: for a table with N = 3, both -1 and 3 give no choice, and
    // that lighting setting is then left alone.
    return index >= 0 && std::size_t(index) < N ? &table[std::size_t(index)] : nullptr;
}

// The scroll cursor of the first edge in the order top, right, bottom, left.
int32_t edgeCursorId(int32_t flags) {
    // A corner sets two flags: top-right gives the up cursor, because top is tested first.
    if (flags & ozvView::kEdgeTop)
        return ozvMapDisplay::kScrollUpCursor;
    if (flags & ozvView::kEdgeRight)
        return ozvMapDisplay::kScrollRightCursor;
    if (flags & ozvView::kEdgeBottom)
        return ozvMapDisplay::kScrollDownCursor;
    return ozvMapDisplay::kScrollLeftCursor;
}

// A map object's number: the decimal value of its text; 0 (no number) for
// none or a value beyond int.
int32_t objectNumber(const char* text) {
    if (!text)
        return 0;
    const int64_t value = gdrUtil::parseInteger(text);
    // Zero, negatives and values above 2147483647 all map to 0, which runPickPopup skips.
    return value > 0 && value <= std::numeric_limits<int32_t>::max() ? int32_t(value) : 0;
}

// The popup icon of a group, "list_icons/<group>.bmp"; null when it does
// not load. A group name from the data is a file name, never a path.
QIcon groupIcon(const QString& group) {
    if (group.isEmpty() || group.contains(u'/') || group.contains(u'\\'))
        return {};
    const QImage image =
        ozvInterfaceImage(QStringLiteral("list_icons/%1.bmp").arg(group), kMaxPickIconSize);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

} // namespace

ozvMapDisplay::ozvMapDisplay(QWidget* parent, ozvMessageBoxes* boxes)
    : QWidget(parent), m_boxes(boxes), m_ownPrintSetup(std::make_unique<ozvPrintDialogSetup>()),
      m_printSetup(m_ownPrintSetup.get()) {
    // Without boxes from the caller, a widget-based implementation is made and owned here. The
    // print setup likewise starts as the page's own until setPrintSetup replaces it.
    if (!m_boxes) {
        m_ownBoxes = std::make_unique<ozvWidgetMessageBoxes>();
        m_boxes = m_ownBoxes.get();
    }
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(144, 0, 0));
    setPalette(background);

    // The rotation is created and connected here but started only at the end of the constructor,
    // once the view and tools exist.
    m_introRotation = new ozvIntroRotation(this);
    connect(m_introRotation, &ozvIntroRotation::tick, this,
            &ozvMapDisplay::sltIntroRotationTimeOut);

    m_view = new ozvView(this);
    m_view->setBackgroundColor(kViewBackground);
    m_view->setMarkerLabelStyle(Qt::white, ozvColors::darkBlue(), 1);
    m_view->setHighlightLabelStyle(ozvColors::darkBlue(), ozvColors::lightBlue(), 1);
    connect(m_view, &ozvView::mousePressed, this, &ozvMapDisplay::mapMousePressed);
    connect(m_view, &ozvView::mouseMoved, this, &ozvMapDisplay::mapMouseMoved);
    connect(m_view, &ozvView::mouseReleased, this, &ozvMapDisplay::mapMouseReleased);
    connect(m_view, &ozvView::finishMeasuring, this, &ozvMapDisplay::mapFinishMeasuring);
    connect(m_view, &ozvView::scaleChanged, this, qOverload<>(&ozvMapDisplay::mapScaleHasChanged));
    connect(m_view, &ozvView::dataOK, this, &ozvMapDisplay::sltDataOK);
    connect(m_view, &ozvView::paintEnd, this, &ozvMapDisplay::reportPointer);
    // The last intro frame was a fast one: the full frame follows.
    connect(m_introRotation, &ozvIntroRotation::stopped, m_view, qOverload<>(&QWidget::update));

    m_overviewMap = new ozvOverviewMapDisplay(this);
    m_overviewMap->setToolTip(tr("Übersichtskarte.", "MAP_DISPLAY"));
    connect(m_overviewMap, &ozvOverviewMapDisplay::sigDragRectChanged, this,
            &ozvMapDisplay::sltNavimapDragRectChanged);

    m_scaleBar = new ozvScaleDisplay(this);
    // A hot spot of -1, -1 centres each cursor. A cursor whose bitmap does not load is simply
    // absent, and showCursor then falls back to the arrow.
    loadCursor(kHandOpenCursor, QStringLiteral("HandOpen.bmp"), -1, -1);
    loadCursor(kHandClosedCursor, QStringLiteral("HandClosed.bmp"), -1, -1);
    loadCursor(kScrollUpCursor, QStringLiteral("ScrollUp.bmp"), -1, -1);
    loadCursor(kScrollRightCursor, QStringLiteral("ScrollRight.bmp"), -1, -1);
    loadCursor(kScrollDownCursor, QStringLiteral("ScrollDown.bmp"), -1, -1);
    loadCursor(kScrollLeftCursor, QStringLiteral("ScrollLeft.bmp"), -1, -1);
    loadCursor(kMarkerCursor, QStringLiteral("Marker.bmp"), -1, -1);

    // createTools must run before the history buttons are updated and the minimum width is
    // computed, since both use m_toolStrip.
    createTools();

    m_markerEdit = new ozvMarkerEdit(this);
    m_markerEdit->resize(200, 200);
    m_markerEdit->hide();
    connect(m_markerEdit, &ozvMarkerEdit::sigClosing, this, &ozvMapDisplay::sltMarkerEditClosing);
    connect(m_markerEdit, &ozvMarkerEdit::returnPressed, this,
            &ozvMapDisplay::sltMarkerEditReturnPressed);

    // The history starts from whatever m_currentState holds; nothing has recorded the camera yet.
    m_history.reset(m_currentState);
    updateHistoryButtons();
    // Narrower, the tool strip would run under the overview map (whose
    // minimum is its picture's width).
    setMinimumWidth(
        std::max(kMinimumWidth, m_toolStrip->requiredWidth() + m_overviewMap->minimumWidth()));
    // The move tool is the starting tool; selecting it also sets the hand cursor and the profile
    // button.
    selectMoveTool();
    m_introRotation->start();
}

ozvMapDisplay::~ozvMapDisplay() {
    // Markers of the current search data set are written when the page goes; with no set name
    // nothing is written.
    saveUserMarkers();
}

void ozvMapDisplay::loadCursor(int32_t id, const QString& fileName, int32_t hotX, int32_t hotY) {
    // Only cursors that loaded are kept; findCursor returns none for the rest.
    if (std::unique_ptr<ozvMapCursor> cursor = ozvMapCursor::load(id, fileName, hotX, hotY))
        m_cursors.push_back(std::move(cursor));
}

const ozvMapCursor* ozvMapDisplay::findCursor(int32_t id) const {
    const auto found = std::find_if(m_cursors.begin(), m_cursors.end(),
                                    [id](const auto& cursor) { return cursor->id() == id; });
    return found == m_cursors.end() ? nullptr : found->get();
}

ozvButton* ozvMapDisplay::addTool(int32_t id, const QString& normal, const QString& down,
                                  const QString& disabled, const QString& toolTip) {
    ozvButton* button = m_toolStrip->addButton(id, normal, down, disabled);
    button->setToolTip(toolTip);
    return button;
}

void ozvMapDisplay::createTools() {
    m_toolStrip = new ozvButtonStrip(this);
    addTool(kHistoryBackId, QStringLiteral("Hisrckf.bmp"), QStringLiteral("Hisrckd.bmp"),
            QStringLiteral("Hisrckx.bmp"), tr("Vorige Ansicht.", "MAP_DISPLAY"));
    addTool(kHistoryNextId, QStringLiteral("Hisvorf.bmp"), QStringLiteral("Hisvord.bmp"),
            QStringLiteral("Hisvorx.bmp"), tr("Nächste Ansicht.", "MAP_DISPLAY"));
    addTool(kCopyId, QStringLiteral("Copyf.bmp"), QStringLiteral("Copyd.bmp"),
            QStringLiteral("Copyx.bmp"), tr("Karte in Zwischenablage kopieren.", "MAP_DISPLAY"));
    addTool(kPrintId, QStringLiteral("Printf.bmp"), QStringLiteral("Printd.bmp"),
            QStringLiteral("Printx.bmp"), tr("Karte ausdrucken.", "MAP_DISPLAY"));
    addTool(kMoveId, QStringLiteral("Movef.bmp"), QStringLiteral("Moved.bmp"),
            QStringLiteral("Movex.bmp"),
            tr("Karte verschieben.\nZiehen verschiebt die Karte.\n"
               "Linksklick selektiert Objekt in der Karte.",
               "MAP_DISPLAY"));
    addTool(kZoomId, QStringLiteral("Zoomf.bmp"), QStringLiteral("Zoomd.bmp"),
            QStringLiteral("Zoomx.bmp"),
            tr("Kartenausschnitt vergrössern.\nZiehen definiert Zoomrechteck.\n"
               "Linksklick selektiert Objekt in der Karte.",
               "MAP_DISPLAY"));
    addTool(kMeasureId, QStringLiteral("Messenf.bmp"), QStringLiteral("Messend.bmp"),
            QStringLiteral("Messenx.bmp"), tr("Messen von Distanzen.", "MAP_DISPLAY"));
    addTool(kMarkerId, QStringLiteral("Markerf.bmp"), QStringLiteral("Markerd.bmp"),
            QStringLiteral("Markerx.bmp"),
            tr("Marker in Karte platzieren.\nLinksklick in die Karte platziert Marker.\n"
               "Abschluss mit 'Return'-Taste.\nAbbruch mit 'Esc'-Taste.",
               "MAP_DISPLAY"));
    addTool(kControlsId, QStringLiteral("Scrollf.bmp"), QStringLiteral("Scrollfd.bmp"),
            QStringLiteral("Scrollf.bmp"), tr("Kontrollelemente ein/ausblenden.", "MAP_DISPLAY"));
    connect(m_toolStrip, &ozvButtonStrip::ButtonWasPressed, this,
            &ozvMapDisplay::eventButtonPressed);

    m_zoomCtrl = new ozvMapZoomCtrl(this);
    connect(m_zoomCtrl, &ozvMapZoomCtrl::sigZoomChanged, this, &ozvMapDisplay::sltZoomCtrlChanged);

    // Shown with an elevation raster.
    m_profileButton = new ozvButton(kProfileId, this);
    m_profileButton->setPixmaps(QStringLiteral("Profilu.bmp"), QStringLiteral("Profild.bmp"),
                                QStringLiteral("Profilu.bmp"));
    m_profileButton->setToolTip(tr("Höhenprofilmessung.", "MAP_DISPLAY"));
    m_profileButton->setUp();
    m_profileButton->hide();
    connect(m_profileButton, &ozvButton::WasPressed, this, &ozvMapDisplay::eventButtonPressed);
}

// The layout runs from the edges. With w = 800 and a 200-wide overview map, the tool strip is 600
// wide at x 0 and the overview sits at x 600. The view fills the space between the strip and the
// scale bar, and the profile button sits 8 pixels from the right and 40 above the bottom.
void ozvMapDisplay::resizeEvent(QResizeEvent*) {
    const int32_t w = width();
    const int32_t h = height();
    const int32_t overviewWidth = m_overviewMap->width();
    m_toolStrip->setGeometry(0, 0, std::max(0, w - overviewWidth), kViewTop);
    m_zoomCtrl->move(0, 64);
    // Sizes clamp at 0, so a window smaller than its fixed parts gives empty widgets rather than
    // negative sizes.
    m_view->setGeometry(0, kViewTop, w, std::max(0, h - kScaleBarHeight - kViewTop));
    m_profileButton->move(w - m_profileButton->width() - 8, h - m_profileButton->height() - 40);
    m_overviewMap->move(w - overviewWidth, 0);
    m_scaleBar->setGeometry(0, h - kScaleBarHeight, w, kScaleBarHeight);
    updateProfileButton();
}

// ---------------------------------------------------------------- views

bool ozvMapDisplay::setView(ozvViewDef* view) {
    // The markers of the view being left are saved under its set name before applyMarkerSettings
    // replaces m_searchDataName.
    saveUserMarkers();
    // The markers are about to be replaced: an open editor must not keep one.
    closeMarkerEditor();
    m_overviewMap->setView(view);
    m_currentView = view;
    m_view->setDatabase(view ? &view->database() : nullptr);
    // changeDrawFlags takes the flags to set, then the flags to clear (see setLightingEnabled).
    // Sphere shading is switched on for every view.
    m_view->changeDrawFlags(gdrDrawFlag::SphereShading, 0);
    m_view->cancelMeasuring();
    applyMarkerSettings(view);
    // A new history, starting where the camera was last recorded.
    m_history.reset(m_currentState);
    updateHistoryButtons();
    applyLighting();
    // The legend's marker box shows the user's choice, whatever it showed
    // when this view was left; a view without that box hides the markers.
    ozvLegendNode* markers =
        view ? view->legend().root().findChild(QStringLiteral("user_marker")) : nullptr;
    if (markers)
        markers->setEnabled(m_markersVisible);
    // Markers show only when the view has the user_marker item and the user has them on; the
    // user's choice in m_markersVisible is not changed here.
    m_view->setMarkersVisible(markers && m_markersVisible);
    m_view->repaintAll();
    updatePositionInfo();
    selectMoveTool();
    return true;
}

void ozvMapDisplay::applyLighting() {
    if (!m_currentView)
        return;
    const ozvLightingChoices& lighting = m_currentView->lighting;
    // Relief lighting applies to shadeable views only: the others paint
    // their heights in flat colours (the political view's sea).
    setLightingEnabled(lighting.on && m_currentView->isShadeable());
    // Contrast, height and direction are each applied only when their index lies inside their
    // table; otherwise the database keeps its previous value.
    if (const double* contrast = choiceAt(lighting.contrasts, lighting.contrastIndex))
        setContrast(*contrast);
    if (const double* height = choiceAt(lighting.heights, lighting.heightIndex))
        setLightAngle(*height);
    if (const double* direction = choiceAt(lighting.directions, lighting.directionIndex))
        setLightDirection(*direction);
}

void ozvMapDisplay::setLightingEnabled(bool on) {
    if (on)
        m_view->changeDrawFlags(gdrDrawFlag::ReliefShading, 0);
    else
        m_view->changeDrawFlags(0, gdrDrawFlag::ReliefShading);
    m_view->invalidate();
}

void ozvMapDisplay::setContrast(double value) {
    if (gdrDatabase* database = m_view->database())
        database->setHeightAmp(value);
    m_view->invalidate();
}

void ozvMapDisplay::setLightAngle(double degrees) {
    // Only the elevation changes: the current direction is read back and passed on unchanged. For
    // example, 45 degrees becomes about 0.785 radians.
    if (gdrDatabase* database = m_view->database()) {
        double direction = 0;
        double elevation = 0;
        database->lightAngles(direction, elevation);
        database->setLightAngles(direction, degrees * kDegree);
    }
    m_view->invalidate();
}

void ozvMapDisplay::setLightDirection(double degrees) {
    if (gdrDatabase* database = m_view->database()) {
        double direction = 0;
        double elevation = 0;
        database->lightAngles(direction, elevation);
        // Only the direction changes; the elevation read back is kept.
        database->setLightAngles(degrees * kDegree, elevation);
    }
    m_view->invalidate();
}

void ozvMapDisplay::setLegendFeature(const QString& groupName, const QString&,
                                     const QString& conditionText, bool on) {
    // The marker group is handled by the page itself. The choice is remembered in
    // m_markersVisible, so setView can apply it to the next view.
    if (groupName == QStringLiteral("marker")) {
        m_markersVisible = on;
        m_view->setMarkersVisible(on);
        m_view->repaint();
        return;
    }
    gdrDatabase* database = m_view->database();
    if (!database)
        return;
    gdrLayerGroup* group = database->findGroup(gdrString(groupName).text());
    if (!group)
        return;
    // An empty condition text gives -1; otherwise its integer value is clamped into int32 range,
    // so 5000000000 becomes 2147483647.
    const int64_t condition = conditionText.isEmpty() ? -1 : gdrString(conditionText).toInteger();
    database->setGroupVisible(
        group,
        int32_t(std::clamp<int64_t>(condition, std::numeric_limits<int32_t>::min(),
                                    std::numeric_limits<int32_t>::max())),
        on);
    // Frames without a visible layer leave no relief behind, so a group
    // that shows again needs its relief drawn anew.
    m_view->invalidate();
    m_view->repaint();
}

bool ozvMapDisplay::hasElevationRaster() const {
    return m_view->hasElevationRaster();
}

// ---------------------------------------------------------------- camera

// The camera's own centre: the pixel centreGeo reads lies half a pixel off
// it, which made every step through the history drift by a pixel.
void ozvMapDisplay::cameraCentre(double& latitude, double& longitude) const {
    const gdrRenderer& renderer = m_view->renderer();
    latitude = renderer.centreLatitude();
    // The renderer's longitude runs π ahead of the one used elsewhere: a renderer value of π is
    // longitude 0.
    longitude = renderer.centreLongitude() - std::numbers::pi;
}

void ozvMapDisplay::updatePositionInfo() {
    double latitude = 0;
    double longitude = 0;
    cameraCentre(latitude, longitude);
    double vertical = 0;
    double horizontal = 0;
    m_view->visibleAngles(vertical, horizontal);
    // The overview map gets the camera centre and the visible angles, horizontal first, so its
    // viewport frame follows the main view.
    m_overviewMap->setViewportCentre(latitude, longitude);
    m_overviewMap->setViewportExtent(horizontal, vertical);
    m_overviewMap->update();

    // At zoom 1 or below the control reads 0 whatever the scale; above that, the scale is turned
    // into a percentage.
    m_zoomCtrl->setValue(m_view->zoom() <= 1 ? 0 : percentForScale(m_view->scale()));

    int32_t horizontalMetres = 0;
    int32_t verticalMetres = 0;
    int32_t globeWidth = 0;
    int32_t globeHeight = 0;
    // The scale bar changes only when both pairs are known; it takes the shorter visible distance
    // and the smaller globe size.
    if (m_view->visibleDistances(horizontalMetres, verticalMetres) &&
        m_view->visibleGlobeSize(globeWidth, globeHeight))
        m_scaleBar->setScale(std::min(horizontalMetres, verticalMetres),
                             std::min(globeWidth, globeHeight));
    updateProfileButton();
}

void ozvMapDisplay::mapScaleHasChanged() {
    updatePositionInfo();
    Q_EMIT mapScaleHasChanged(m_view->scale());
}

int32_t ozvMapDisplay::percentForScale(double scale) const {
    const gdrDatabase* database = m_view->database();
    if (!database)
        return 0;
    const double smallest = database->absMinScale();
    const double range = m_view->scaleForZoom(1.0) - smallest;
    // The scale is mapped linearly from the database's smallest scale (100 percent) to the scale
    // at zoom 1 (0 percent). Say the smallest is 1000 and the zoom-1 scale is 11000: scale 3500
    // gives a share of 0.25, and 100 - 25 = 75 percent.
    const double share = (scale - smallest) / range;
    // A zero or negative range, or a NaN or infinite share, gives 0. The check can follow the
    // division because a double division yields inf or NaN instead of trapping.
    if (!(range > 0) || !std::isfinite(share))
        return 0;
    return 100 - int32_t(std::trunc(std::clamp(share, 0.0, 1.0) * 100));
}

double ozvMapDisplay::scaleForPercent(int32_t percent) const {
    const gdrDatabase* database = m_view->database();
    const double smallest = database ? database->absMinScale() : 0;
    const double range = m_view->scaleForZoom(1.0) - smallest;
    // The inverse of percentForScale. With the numbers above, 75 percent gives 1000 + (1000000 -
    // 750000) × 0.01 = 3500. Without a database the smallest scale is taken as 0.
    return smallest + (range * 100 - range * percent) * 0.01;
}

void ozvMapDisplay::appendCurrentHistory() {
    // The current scale and camera centre become the newest entry; m_currentState keeps them for
    // the next history reset.
    m_currentState.scale = m_view->scale();
    cameraCentre(m_currentState.latitude, m_currentState.longitude);
    m_history.append(m_currentState);
    updateHistoryButtons();
}

void ozvMapDisplay::finishNavigation() {
    m_view->repaint();
    appendCurrentHistory();
}

void ozvMapDisplay::updateHistoryButtons() {
    if (m_history.canGoForward())
        m_toolStrip->enableButton(kHistoryNextId);
    else
        m_toolStrip->disableButton(kHistoryNextId);
    if (m_history.canGoBack())
        m_toolStrip->enableButton(kHistoryBackId);
    else
        m_toolStrip->disableButton(kHistoryBackId);
}

void ozvMapDisplay::stepHistory(bool forward) {
    const int32_t id = forward ? kHistoryNextId : kHistoryBackId;
    // The button shows down for the length of the step, and goes up again even when there was no
    // step to take.
    m_toolStrip->setButtonDown(id);
    if (forward ? m_history.goForward() : m_history.goBack()) {
        // Only a step that happened moves the camera. The state is restored through
        // setScaleAndCentre, without appending to the history.
        m_currentState = m_history.current();
        m_view->setScaleAndCentre(m_currentState.scale, m_currentState.latitude,
                                  m_currentState.longitude);
        m_view->repaint();
        updatePositionInfo();
        updateHistoryButtons();
    }
    m_toolStrip->setButtonUp(id);
}

void ozvMapDisplay::sltZoomTo(double longitude, double latitude, double zoom) {
    // The arguments arrive in degrees. A zoom of 0 or more is passed as the scale to
    // setScaleAndCentre; a negative one is negated and passed to setZoomAndCentre, so -2 gives
    // zoom 2.
    longitude *= kDegree;
    latitude *= kDegree;
    if (zoom >= 0)
        m_view->setScaleAndCentre(zoom, latitude, longitude);
    else
        m_view->setZoomAndCentre(-zoom, latitude, longitude);
    finishNavigation();
    // The crosshair is placed after the repaint and history entry, at the target point in radians.
    m_view->showCrosshair(latitude, longitude);
}

void ozvMapDisplay::sltNavimapDragRectChanged() {
    // Drags on the overview map are ignored until the view's data is ready.
    if (!m_view->isDataReady())
        return;
    const ozvDragTarget target = m_overviewMap->dragTarget();
    // With centreOnly set, only the centre moves and the scale is kept; otherwise the visible
    // extent is fitted too.
    if (target.centreOnly)
        m_view->setScaleAndCentre(kUnchanged, target.latitude, target.longitude);
    else
        m_view->setExtentAndCentre(target.latitude, target.longitude, target.verticalExtent,
                                   target.horizontalExtent);
    finishNavigation();
}

void ozvMapDisplay::sltZoomCtrlChanged(int percent) {
    // Percentages of 0 or less reset the zoom instead of using scaleForPercent(0), which would
    // equal the zoom-1 scale.
    if (percent > 0)
        m_view->setScaleAndCentre(scaleForPercent(percent), kUnchanged, kUnchanged);
    else
        m_view->resetZoom();
    finishNavigation();
}

void ozvMapDisplay::showOverview() {
    m_view->resetZoom();
    finishNavigation();
}

void ozvMapDisplay::showNorthPole() {
    m_view->setScaleAndCentre(kUnchanged, std::numbers::pi / 2, 0.0);
    finishNavigation();
}

void ozvMapDisplay::showSouthPole() {
    m_view->setScaleAndCentre(kUnchanged, -std::numbers::pi / 2, 0.0);
    finishNavigation();
}

// ---------------------------------------------------------------- intro rotation

void ozvMapDisplay::sltIntroRotationTimeOut() {
    // Ticks before a view and database are set do nothing, but the rotation keeps running.
    if (!m_currentView || !m_view->database())
        return;
    // Each tick passes kStepDegrees, -1.3, as the second rotation argument. At kInterval 20 ms
    // that is 50 ticks, or -65, per second.
    m_view->rotateBy(0.0, ozvIntroRotation::kStepDegrees);
    updatePositionInfo();
}

void ozvMapDisplay::stopIntroRotation() {
    m_introRotation->stop();
}

bool ozvMapDisplay::isIntroRotationRunning() const {
    return m_introRotation->isRunning();
}

// ---------------------------------------------------------------- tools

void ozvMapDisplay::eventButtonPressed(ozvButton* button) {
    if (!button)
        return;
    m_toolCursor = 0;
    // While a path is measured only the measure button acts, while a label
    // is typed only the marker button.
    if (m_view->isMeasuring() && button->id() != kMeasureId)
        return;
    if (m_editingMarker && button->id() != kMarkerId)
        return;
    switch (button->id()) {
    case kHistoryNextId:
        stepHistory(true);
        break;
    case kHistoryBackId:
        stepHistory(false);
        break;
    case kMoveId:
        selectMoveTool();
        break;
    case kZoomId:
        selectZoomTool();
        break;
    case kControlsId:
        toggleControls(button);
        break;
    case kCopyId:
        // Copy and print keep no state: their button is down only while the action runs.
        runMomentary(kCopyId, [this] { m_view->copyDisplayToClipboard(); });
        break;
    case kPrintId:
        runMomentary(kPrintId, [this] { printMap(); });
        break;
    case kMeasureId:
        selectMeasureTool();
        break;
    case kProfileId:
        toggleProfile(button);
        break;
    case kMarkerId:
        selectMarkerTool(button);
        break;
    default:
        break;
    }
}

void ozvMapDisplay::selectMoveTool() {
    m_view->repaintAll();
    // 1e308 equals ozvInfoDisplay::kNoDistance, the value that stands for nothing measured.
    Q_EMIT mapDidMeasure(1e308);
    m_toolStrip->setButtonDown(kMoveId);
    // Afterwards exactly one of the four tool buttons, move, is down.
    for (const int32_t id : {kZoomId, kMeasureId, kMarkerId})
        m_toolStrip->setButtonUp(id);
    showCursor(kHandOpenCursor);
    updateProfileButton();
}

void ozvMapDisplay::selectZoomTool() {
    m_view->repaintAll();
    Q_EMIT mapDidMeasure(1e308);
    m_toolStrip->setButtonDown(kZoomId);
    for (const int32_t id : {kMoveId, kMeasureId, kMarkerId})
        m_toolStrip->setButtonUp(id);
    showCursor(0);
    updateProfileButton();
}

// Down means the side panel is hidden.
void ozvMapDisplay::toggleControls(ozvButton* button) {
    if (button->isDown()) {
        Q_EMIT sigShowControlDisplay(true);
        button->setUp();
    } else {
        Q_EMIT sigShowControlDisplay(false);
        button->setDown();
    }
}

void ozvMapDisplay::showCursor(int32_t id) {
    // An id below kHandOpenCursor, or one whose cursor did not load, shows the arrow and is stored
    // as 0.
    const ozvMapCursor* cursor = id >= kHandOpenCursor ? findCursor(id) : nullptr;
    m_toolCursor = cursor ? id : 0;
    if (cursor)
        m_view->setCursor(cursor->cursor());
    else
        m_view->setCursor(Qt::ArrowCursor);
}

void ozvMapDisplay::updateProfileButton() {
    m_profileButton->setVisible(m_view->hasElevationRaster());
}

// ---------------------------------------------------------------- mouse

void ozvMapDisplay::mapMousePressed(QMouseEvent* event) {
    // A press at a view edge starts auto-scroll with any mouse button, ahead of whatever tool is
    // active.
    const int32_t flags = m_view->edgeFlags();
    if (flags > 0) {
        m_view->startAutoScroll(flags);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (m_toolStrip->isButtonDown(kZoomId))
        m_view->beginRubberBand();
    else if (m_toolStrip->isButtonDown(kMoveId))
        m_view->beginPan();
    else if (m_toolStrip->isButtonDown(kMarkerId))
        openMarkerEditor(event->globalPosition().toPoint());
}

void ozvMapDisplay::mapMouseMoved(QMouseEvent*) {
    int32_t x = 0;
    int32_t y = 0;
    m_view->lastMousePos(x, y);
    reportPositionAt(QPoint(x, y));

    const int32_t flags = m_view->edgeFlags();
    if (flags <= 0) {
        // Away from the edges the tool's cursor comes back, replacing any edge-scroll cursor set
        // earlier.
        showCursor(m_toolCursor);
        return;
    }
    // Without the edge's cursor the view keeps the one it has.
    if (const ozvMapCursor* cursor = findCursor(edgeCursorId(flags)))
        m_view->setCursor(cursor->cursor());
}

void ozvMapDisplay::reportPositionAt(const QPoint& point) {
    double latitude = kNoPosition;
    double longitude = kNoPosition;
    // A point outside the view's rectangle or off the globe reports NaN for both angles and no
    // height.
    if (!m_view->rect().contains(point) ||
        !m_view->screenToGeo(point.x(), point.y(), latitude, longitude)) {
        Q_EMIT mapUpdateInfoDisplay(kNoPosition, kNoPosition, ozvView::kNoHeight);
        return;
    }
    Q_EMIT mapUpdateInfoDisplay(latitude, longitude, m_view->elevationAt(point.x(), point.y()));
}

// A frame may have moved the map under a pointer that stands still: what
// the read-out showed is no longer under it.
void ozvMapDisplay::reportPointer() {
    // QCursor::pos is in screen coordinates; mapFromGlobal brings it into the view, where a point
    // outside is reported as no position.
    reportPositionAt(m_view->mapFromGlobal(QCursor::pos()));
}

void ozvMapDisplay::mapMouseReleased(QMouseEvent* event) {
    // A release that ends an edge auto-scroll finishes the pan and records the new camera,
    // whatever tool is active.
    if (m_view->isAutoScrollRunning()) {
        m_view->endPan(true);
        m_view->repaint();
        updatePositionInfo();
        appendCurrentHistory();
        return;
    }
    if (m_toolStrip->isButtonDown(kZoomId)) {
        // With the zoom tool, any button other than the left zooms out around the release point to
        // 0.4 of the current zoom, so zoom 5 becomes 2.
        if (event->button() != Qt::LeftButton) {
            zoomOutAround(event->position().toPoint());
            return;
        }
        QRect band;
        m_view->endRubberBand(band);
        // A band too small to count as a drag is a click, which picks objects instead of zooming.
        if (!m_view->isClickRect(band)) {
            // When zoomToRect refuses the band, there is neither a repaint nor a history entry.
            if (m_view->zoomToRect(band))
                finishNavigation();
        } else if (m_popupJustShown) {
            m_popupJustShown = false; // this click closed the popup
        } else {
            // Raised before the popup runs, so that a choice made in it
            // lowers it again.
            m_popupJustShown = true;
            const int32_t p = m_view->pickBox();
            // The click's rectangle grows by the pick box on every side: a 1-pixel band with p = 3
            // becomes 7 × 7.
            if (!runPickPopup(band.adjusted(-p, -p, p, p)))
                m_popupJustShown = false;
        }
        return;
    }
    if (m_toolStrip->isButtonDown(kMeasureId)) {
        measureAt(event->position().toPoint());
        return;
    }
    if (m_toolStrip->isButtonDown(kMoveId)) {
        // A pan for which endPan returns true records the new camera; any other left release is a
        // click and opens the pick popup.
        if (m_view->isPanning() && m_view->endPan(true)) {
            updatePositionInfo();
            appendCurrentHistory();
        } else if (event->button() == Qt::LeftButton) {
            QRect pick;
            m_view->normalizePickRect(pick);
            runPickPopup(pick);
        }
    }
}

bool ozvMapDisplay::runPickPopup(const QRect& rect) {
    gdrHitEntry entry;
    // No hits, or no first entry, means no popup; the caller then lowers m_popupJustShown again.
    if (m_view->hitTest(rect) <= 0 || !m_view->firstHit(entry))
        return false;
    const ozvFieldNames& names = ozvFieldNames::current();
    const QByteArray idField = gdrCodec::fromUnicode(names.id);
    const QByteArray nameField = gdrCodec::fromUnicode(names.dispName);
    QMenu popup(this);
    do {
        const gdrLayerGroup* group = ozvView::hitGroup(entry);
        // Hits without a layer or group, without a positive number, or with an empty name stay out
        // of the menu. A continue in a do-while still runs nextHit in the condition.
        if (!entry.layer || !group)
            continue;
        const int32_t id = objectNumber(ozvView::hitFieldText(entry, idField.constData()));
        if (id <= 0)
            continue;
        const QString name =
            gdrCodec::toUnicode(ozvView::hitFieldText(entry, nameField.constData()));
        if (name.isEmpty())
            continue;
        QAction* item = popup.addAction(name);
        // Each action captures its object number; choosing it emits sigIDSelected through
        // menuMapSelection.
        connect(item, &QAction::triggered, this, [this, id] { menuMapSelection(id); });
        item->setIcon(groupIcon(group->name().toQString()));
    } while (m_view->nextHit(entry));
    if (popup.isEmpty())
        return false;
    popup.exec(QCursor::pos());
    return true;
}

void ozvMapDisplay::menuMapSelection(int id) {
    Q_EMIT sigIDSelected(id);
    // A choice lowers the flag raised before the popup, so the next click in the map opens a popup
    // rather than being taken as the click that closed this one.
    m_popupJustShown = false;
}

// Off the globe the centre stays.
void ozvMapDisplay::zoomOutAround(const QPoint& point) {
    double latitude = kUnchanged;
    double longitude = kUnchanged;
    m_view->screenToGeo(point.x(), point.y(), latitude, longitude);
    // The zoom becomes 0.4 of its value, so zoom 2.5 becomes 1.
    m_view->setZoomAndCentre(m_view->zoom() * kZoomOutFactor, latitude, longitude);
    finishNavigation();
}

// ---------------------------------------------------------------- missing data

// The view reports from inside a frame: the modal box opens from the event
// loop, never inside a paint, and only once until it is answered. A retry
// that fails again reports anew, so the box comes back until the data is
// there or the user gives up.
void ozvMapDisplay::sltDataOK(bool ok) {
    if (ok || m_dataBoxPending)
        return;
    m_dataBoxPending = true;
    // A queued call runs after the current paint has returned.
    QMetaObject::invokeMethod(this, &ozvMapDisplay::showMissingDataBox, Qt::QueuedConnection);
}

void ozvMapDisplay::showMissingDataBox() {
    // The values follow the order of the buttons passed to show: 0 for the first, 1 for the
    // second. Any other result does neither.
    enum { kRetry, kAbort };
    int32_t choice = -1;
    {
        // The arrow is held only while the box is open; the block ends it before the retry's wait
        // cursor.
        const ScopedCursor arrow(Qt::ArrowCursor);
        choice = m_boxes->show(
            this, ozvMessageBoxes::Icon::Critical, tr("Atlasdaten nicht gefunden!", "MAP_DISPLAY"),
            tr("Bitte legen Sie die QUILLMAR zentravis 2006 DVD ein.", "MEDIA_MESSAGEBOXTEXT"),
            {tr("OK", "MAP_DISPLAY"), tr("Abbruch", "MAP_DISPLAY")});
    }
    if (choice == kRetry) {
        const ScopedCursor wait(Qt::WaitCursor);
        m_view->invalidate();
        // Retry discards the view's frames and repaints everything under a wait cursor.
        m_view->repaintAll();
    } else if (choice == kAbort) {
        // Abort ends the application's event loop with exit code 0.
        QCoreApplication::exit(0);
    }
    m_dataBoxPending = false;
}

// ---------------------------------------------------------------- measuring

template <typename Action> void ozvMapDisplay::runMomentary(int32_t id, Action action) {
    m_toolStrip->setButtonDown(id);
    action();
    m_toolStrip->setButtonUp(id);
}

void ozvMapDisplay::selectMeasureTool() {
    if (m_toolStrip->isButtonDown(kMarkerId))
        m_toolStrip->setButtonUp(kMarkerId);
    // Unlike the move and zoom tools, measuring hides the profile button rather than setting it
    // from the raster.
    m_profileButton->hide();
    m_toolStrip->setButtonUp(kZoomId);
    m_toolStrip->setButtonUp(kMoveId);
    m_toolStrip->setButtonDown(kMeasureId);
    showCursor(0);
}

// Down: the horizontal line through the centre is measured and shown; up
// again: it goes.
void ozvMapDisplay::toggleProfile(ozvButton* button) {
    if (button->isDown()) {
        m_view->cancelMeasuring();
        m_view->invalidate();
        m_view->repaint();
        button->setUp();
    } else {
        button->setDown();
        m_view->measureHorizontalLine(-1);
    }
}

// The first release starts the path, every further one adds its point; the
// release after a double click adds its point once more and ends the path.
void ozvMapDisplay::measureAt(const QPoint& point) {
    if (!m_view->isMeasuring()) {
        m_view->startMeasuring();
        m_profileButton->hide();
        return;
    }
    m_view->addMeasurePoint(point);
    if (m_view->isMeasureFinished())
        m_view->stopMeasuring();
    // After every added point the distance so far is reported, including once the path has ended.
    Q_EMIT mapDidMeasure(m_view->measuredDistance());
}

void ozvMapDisplay::mapFinishMeasuring() {
    // Emitted only while the path is still open; the distance reported is the one stopMeasuring
    // returns.
    if (m_view->isMeasuring())
        Q_EMIT mapDidMeasure(m_view->stopMeasuring());
}

// ---------------------------------------------------------------- printing

QRect ozvMapDisplay::printRectangle(int32_t pageWidthMm, int32_t pageHeightMm) {
    // Corners are in millimetres from the paper's corner. On a 210 × 297 page the map runs from
    // (10, 0) to (199, 286).
    return QRect(QPoint(10, 0), QPoint(pageWidthMm - 11, pageHeightMm - 11));
}

void ozvMapDisplay::setPrintSetup(ozvPrintSetup* setup) {
    // A null setup reverts to the page's own dialog setup.
    m_printSetup = setup ? setup : m_ownPrintSetup.get();
}

QPrinter& ozvMapDisplay::printer() {
    // The printer is made on first use and then kept, so its settings carry over between prints.
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
    return *m_printer;
}

void ozvMapDisplay::printMap() {
    QPrinter& device = printer();
    // Only an accepted setup prints; if painter.begin fails, the drawing is skipped without a
    // message.
    if (m_printSetup->exec(device, this)) {
        device.setFullPage(true); // millimetres from the paper's corner
        QPainter painter;
        if (painter.begin(&device)) {
            const QRect page = printRectangle(device.widthMM(), device.heightMM());
            m_view->print(painter, page.left(), page.top(), page.right(), page.bottom(), device);
            painter.end();
        }
    }
    // Printed or cancelled, the view is redrawn afterwards and the profile button set up.
    m_view->invalidate();
    m_view->repaint();
    m_profileButton->setUp();
    repaint();
}

// ---------------------------------------------------------------- user markers

QString ozvMapDisplay::markerFilePath() const {
    // The home path is followed directly by the file name, which holds the search data set: set
    // abc gives <home>usermarker_abc.mrk.
    return QStringLiteral("%1usermarker_%2.mrk").arg(ozvAppDirs::home(), m_searchDataName);
}

void ozvMapDisplay::saveUserMarkers() {
    // Neither failure is reported to the user.
    if (m_searchDataName.isEmpty())
        return;
    const QString path = markerFilePath();
    // What could not be read is kept beside, once: a later damaged file
    // never replaces the first backup.
    if (m_markerFileDamaged &&
        !gdrFileSetCommit::linkBackup(path, path + QStringLiteral(".bak"), false))
        return;
    // The damaged flag drops, and the file is written, only once the backup exists.
    m_markerFileDamaged = false;
    m_view->saveMarkers(gdrCodec::fromUnicode(path).constData());
}

void ozvMapDisplay::loadUserMarkers() {
    if (!m_currentView)
        return;
    m_searchDataName = m_currentView->searchDataSet();
    const QString path = markerFilePath();
    m_view->loadMarkers(gdrCodec::fromUnicode(path).constData());
    // The file counts as damaged only when it exists and did not load whole; a missing file is
    // just an empty marker list.
    m_markerFileDamaged = !m_view->markersLoadedWhole() && QFileInfo::exists(path);
    // Lists of markers found before point at the markers just deleted.
    Q_EMIT sigMarkerListChanged();
}

void ozvMapDisplay::applyMarkerSettings(ozvViewDef* view) {
    if (!view || view->searchDataSet().isEmpty()) {
        // Such a view saves no markers when it is left.
        m_searchDataName.clear();
        m_view->setMarkersVisible(false);
        return;
    }
    m_view->setMarkersVisible(true);
    // Markers are switched on before loading; setView may switch them off again from the legend
    // box.
    loadUserMarkers();
}

void ozvMapDisplay::selectMarkerTool(ozvButton* button) {
    if (m_toolStrip->isButtonDown(kMeasureId))
        m_toolStrip->setButtonUp(kMeasureId);
    // Pressing the marker button while it is down leaves the marker tool and returns to the move
    // tool, as if the move button had been pressed.
    if (button->isDown()) {
        m_toolStrip->setButtonUp(kMarkerId);
        eventButtonPressed(m_toolStrip->button(kMoveId));
        return;
    }
    for (const int32_t id : {kZoomId, kMoveId})
        m_toolStrip->setButtonUp(id);
    m_toolStrip->setButtonDown(kMarkerId);
    showCursor(kMarkerCursor);
    updateProfileButton();
}

void ozvMapDisplay::openMarkerEditor(const QPoint& globalPosition) {
    m_markerEdit->setGlobalPosition(globalPosition);
    // The editor is a child of the page, so the global point is mapped into page coordinates to
    // place it.
    m_markerEdit->move(mapFromGlobal(globalPosition));
    m_markerEdit->clear();
    m_markerEdit->show();
    m_markerEdit->raise();
    m_markerEdit->setFocus();
    m_editingMarker = true;
    // With no edited marker, Return makes a new marker instead of renaming one.
    m_editedMarker = nullptr;
}

// A hidden editor that kept the focus would take the keys typed next and
// make markers of them: it gives the focus up and forgets its text.
void ozvMapDisplay::closeMarkerEditor() {
    m_markerEdit->clearFocus();
    m_markerEdit->hide();
    m_markerEdit->clear();
    m_editingMarker = false;
    m_editedMarker = nullptr;
}

void ozvMapDisplay::sltMarkerEditClosing(QString&) {}

void ozvMapDisplay::sltMarkerEditReturnPressed() {
    if (!m_editingMarker)
        return;
    const QString text = m_markerEdit->toPlainText().trimmed();
    // Text of 0 or 1 characters after trimming makes no marker and renames nothing; the editor
    // closes either way.
    if (text.size() > 1) {
        if (m_editedMarker) {
            // Renaming converts the text into the data's encoding; the marker stays where it is.
            m_editedMarker->label = gdrString(gdrCodec::fromUnicode(text).constData());
        } else {
            // The new marker goes at the view point under the position where the editor was
            // opened.
            const QPoint at = m_view->mapFromGlobal(m_markerEdit->globalPosition());
            m_view->addMarker(text, QStringLiteral("user"), at.x(), at.y());
        }
        Q_EMIT sigMarkerListChanged();
    }
    closeMarkerEditor();
    m_view->invalidate();
    m_view->repaintAll();
    updateProfileButton();
    update();
}

void ozvMapDisplay::sltSearchMarker(QString& key, ozvMarkerFindList& list) {
    list.clear();
    // fold is applied to both sides; an empty key lists every marker.
    const QString foldedKey = ozvMarkerFindList::fold(key);
    for (int32_t i = 0; i < m_view->markerCount(); ++i) {
        gdrMarker* marker = m_view->markerAt(i);
        // The label is cut to the key's length before it is folded, so the
        // key "gross" does not find "Großglockner".
        const QString prefix = gdrCodec::toUnicode(marker->label.text()).left(key.size());
        if (key.isEmpty() || ozvMarkerFindList::fold(prefix.trimmed()) == foldedKey)
            list.append(marker);
    }
    list.sort();
}

void ozvMapDisplay::sltMarkerSelected(gdrMarker* marker) {
    if (!marker)
        return;
    // While a marker is being edited, selecting another one moves the editor to it.
    if (m_editedMarker) {
        sltMarkerEditSelected(marker);
        return;
    }
    m_view->selectMarker(marker);
    m_view->repaint();
}

void ozvMapDisplay::sltMarkerEditSelected(gdrMarker* marker) {
    // A marker that is no longer in the view's list is never touched.
    if (!marker || !m_view->hasMarker(marker))
        return;
    if (m_editedMarker)
        m_markerEdit->hide();
    m_view->selectMarker(marker);
    m_view->repaint();
    int32_t x = 0;
    int32_t y = 0;
    int32_t depth = 0;
    // geoToScreen takes longitude before latitude; the depth it returns is not used.
    m_view->geoToScreen(marker->longitude, marker->latitude, x, y, depth);
    m_markerEdit->move(x, y + m_markerEdit->height() / 2);
    m_markerEdit->setPlainText(gdrCodec::toUnicode(marker->label.text()));
    m_markerEdit->show();
    m_markerEdit->raise();
    m_markerEdit->setFocus();
    m_editingMarker = true;
    m_editedMarker = marker;
}

void ozvMapDisplay::sltMarkerDelete(gdrMarker* marker) {
    // Only markers of the view's list are asked about.
    if (!m_view->hasMarker(marker))
        return;
    const int32_t answer =
        m_boxes->show(this, ozvMessageBoxes::Icon::Question, tr("Marker löschen", "MAP_DISPLAY"),
                      tr("Soll dieser Marker gelöscht werden?", "MAP_DISPLAY"),
                      {tr("Ja", "MAP_DISPLAY"), tr("Nein", "MAP_DISPLAY")});
    // Any answer other than 0, the first button, keeps the marker.
    if (answer != 0)
        return;
    // The editor must not go on renaming a deleted marker.
    if (marker == m_editedMarker)
        closeMarkerEditor();
    m_view->removeMarker(marker);
    m_view->repaint();
}
