/*
 * A QWidget that shows the globe drawn by its gdrRenderer and turns mouse input into panning,
 * auto-scroll, rubber bands, picking and measuring. drawFrame draws each frame into a back buffer
 * image. paintEvent shows that buffer and then paints the overlays (rubber band, crosshair,
 * measuring line) on the widget itself, so present() can move an overlay by repainting without
 * drawing a new frame. While a measurement is shown, the ozvMeasurePath's segments are drawn over
 * the map and its height profile fills a panel taken from the bottom of the frame. Printing pushes
 * a page geometry onto the renderer, renders offscreen and pops it again. Longitudes crossing this
 * class's interface run -pi .. pi and are shifted by pi to and from the renderer's internal 0 .. 2
 * pi.
 */
#include "render/ozvView.h"

#include "core/gdrCodec.h"
#include "map/gdrDatabase.h"
#include "map/gdrLayer.h"
#include "map/gdrShapeObject.h"
#include "render/gdrClipboardImage.h"
#include "render/gdrPainterClip.h"

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
// Radians per degree; setAutoScrollVector multiplies the integer steps by it.
constexpr double kDegree = std::numbers::pi / 180;
const QColor kRubberBandColour(170, 170, 170);
const QColor kCrosshairColour(255, 100, 255);

// A reported physical size is believed only when the resolution it implies
// lies in this range (Xvfb and virtual machines report 0 or made-up sizes).
constexpr double kMinPlausibleDpi = 36;
constexpr double kMaxPlausibleDpi = 1200;
// Used by physicalCentimetres when the device reports no logical resolution.
constexpr double kDefaultDpi = 96;

// print multiplies page millimetres by logical dpi times this to get device pixels: 210 mm at 600
// dpi gives about 4960 pixels.
constexpr double kInchesPerMillimetre = 0.03937079;
// The largest printed extent in pixels: A3 at 1200 dpi (19843) would need
// gigabytes of targets and label mask; A4 at 1200 dpi (14031) fits.
constexpr int64_t kMaxPrintPixels = 16384;

// Sets a flag for the length of a scope.
class ScopedFlag {
public:
    // Holds a reference, so the flag must outlive the guard. The destructor writes false rather
    // than restoring the old value, so callers test the flag first and return while it is set.
    explicit ScopedFlag(bool& flag) : m_flag(flag) { m_flag = true; }
    ~ScopedFlag() { m_flag = false; }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    bool& m_flag;
};

// The corners are inclusive: two equal points give a 1 x 1 rectangle, so a press that has not
// moved measures width 1 in isClickRect.
QRect normalizedRect(const QPoint& a, const QPoint& b) {
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

// Radians, poles included; a NaN fails both comparisons and counts as invalid.
bool isValidLatitude(double latitude) {
    return latitude >= -kPi / 2 && latitude <= kPi / 2;
}

// Accepts -pi .. pi by testing the shifted internal value against 0 .. 2 pi; a NaN fails.
bool isValidLongitude(double longitude) {
    return longitude + kPi >= 0 && longitude + kPi <= 2 * kPi;
}

// Truncates toward zero before the conversion, so -2.7 gives -2.
int32_t truncToInt(double value) {
    return gdrTruncToInt32(std::trunc(value));
}

} // namespace

// Mouse tracking delivers moves without a pressed button, which trackMeasureLine needs to follow
// the pointer while measuring.
ozvView::ozvView(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    // Every paint covers the whole widget with the back buffer.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Each tick calls sltAutoScrollTimeOut; the timer runs only between startAutoScroll and
    // stopAutoScroll.
    m_autoScrollTimer.setInterval(kAutoScrollInterval);
    connect(&m_autoScrollTimer, &QTimer::timeout, this, &ozvView::sltAutoScrollTimeOut);
    // heightAt looks for peaks within this widget's pick box.
    m_renderer.setPickBox(m_pickBox);
}

ozvView::~ozvView() = default;

// ---------------------------------------------------------------- drawing

int32_t ozvView::renderFrame(int32_t flags, const QRect& rect) {
    // kNotDrawn means nothing new reached the back buffer, so nothing is presented.
    const int32_t result = drawFrame(flags, rect);
    if (result != kNotDrawn)
        present();
    return result;
}

// Draws into the back buffer only; the caller presents it.
int32_t ozvView::drawFrame(int32_t flags, const QRect& rect) {
    gdrDatabase* database = m_renderer.database();
    // A frame already under way is not begun again. A hidden view, or one without a database and
    // loaded string pool, draws nothing.
    if (m_frameUnderWay || !database || !database->isStringPoolLoaded() || !isVisible())
        return kNotDrawn;
    // The guard clears m_frameUnderWay on every return below.
    const ScopedFlag underWay(m_frameUnderWay);
    // The size comes from the renderer's geometry, which updateViewGeometry keeps at the widget's
    // size; if they differ, paintEvent fills the widget with the background before it shows the
    // buffer.
    const QSize size(viewWidth(), viewHeight());
    if (size.isEmpty())
        return kNotDrawn;
    // The buffer is reallocated only when its size changes; otherwise its pixels persist from
    // frame to frame, which lets a full frame leave it untouched when no redraw is needed.
    if (m_backBuffer.size() != size)
        m_backBuffer = QImage(size, QImage::Format_RGB32);
    if (m_backBuffer.isNull())
        return kNotDrawn;
    // Only the size of rect is used; the frame always starts at the origin.
    QRect frame(0, 0, rect.width(), rect.height());
    // With a panel of P rows in a 600-row frame, the panel takes rows 600 - P .. 599 and the map
    // ends at row 599 - P.
    const QRect profileRect = takeProfilePanel(frame);
    int32_t result = 0;
    {
        QPainter painter(&m_backBuffer);
        Q_EMIT paintBegin(this);
        // While panning or auto-scrolling, or for a fast frame, only the relief is drawn, every
        // time. A full frame is rendered only when the renderer needs a redraw; otherwise result
        // stays 0 and the old buffer stays as it was.
        if (!isMoving() && !(flags & kFastFrame)) {
            if (m_renderer.needsRedraw())
                result = m_renderer.render(painter, frame);
        } else {
            result = m_renderer.renderRelief(painter);
        }
        Q_EMIT paintEnd(this);
        // The measurement is drawn after paintEnd, over whatever the renderer drew or left in the
        // buffer.
        drawMeasurement(painter, flags, profileRect);
    }
    // Any nonzero renderer result goes to the missing-data report.
    if (result != 0)
        reportMissingData();
    return result;
}

// Shows the back buffer and the overlays now, without drawing a frame.
void ozvView::present() {
    // Inside paintEvent a repaint would only hit that method's own guard; the paint under way
    // draws the overlays anyway.
    if (m_inPaintEvent)
        return;
    // The flag makes paintEvent skip drawFrame. repaint paints at once, so the flag can be cleared
    // right after it.
    m_presentOnly = true;
    repaint();
    m_presentOnly = false;
}

// The page answers with a modal box: it must never open inside a frame or
// a paint event, so the report goes through the event loop, once.
void ozvView::reportMissingData() {
    // Several failing frames before the event loop runs yield a single dataOK(false).
    if (m_missingDataQueued)
        return;
    m_missingDataQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The flag is cleared before the emit, so a failing frame drawn while the box is open
            // can queue the next report.
            m_missingDataQueued = false;
            Q_EMIT dataOK(false);
        },
        Qt::QueuedConnection);
}

void ozvView::paintEvent(QPaintEvent*) {
    if (m_inPaintEvent)
        return;
    const ScopedFlag inPaint(m_inPaintEvent);
    // A paint asked for by the window system draws a frame first; present() sets m_presentOnly to
    // show the buffer as it stands.
    if (!m_presentOnly)
        drawFrame(0, rect());
    QPainter painter(this);
    // A missing buffer, or one of another size, leaves part of the widget uncovered, so the
    // geometry's background fills it first.
    if (m_backBuffer.isNull() || m_backBuffer.size() != size()) {
        const gdrBgra& background = m_renderer.geometry().background;
        painter.fillRect(rect(), QColor(background.red, background.green, background.blue));
    }
    if (!m_backBuffer.isNull())
        painter.drawImage(0, 0, m_backBuffer);
    // Overlays live on the widget, not in the buffer, so moving one needs only a present.
    drawOverlays(painter);
}

void ozvView::drawOverlays(QPainter& painter) const {
    if (m_rubberBandActive)
        drawRubberBand(painter);
    if (m_crosshairShown)
        drawCrosshair(painter);
    if (m_measuring && m_measureLineShown)
        drawMeasureLine(painter);
}

void ozvView::drawRubberBand(QPainter& painter) const {
    // The square cap and miter join keep the corners of the outline filled.
    painter.setPen(
        QPen(kRubberBandColour, m_rubberBandWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    // The outline runs through the band's corner pixels.
    painter.drawRect(QRect(m_rubberRect.topLeft(), m_rubberRect.size() - QSize(1, 1)));
}

// Right after the view was centred on the place, so the far side is not
// tested.
void ozvView::drawCrosshair(QPainter& painter) const {
    // showCrosshair stores whatever it is given; coordinates out of range draw nothing.
    if (!isValidLatitude(m_crosshairLatitude) || !isValidLongitude(m_crosshairLongitude))
        return;
    int32_t x = 0;
    int32_t y = 0;
    int32_t depth = 0;
    // geoToScreen takes the renderer's internal longitude, hence the shift by pi; depth goes
    // unused.
    geoToScreen(m_crosshairLongitude + kPi, m_crosshairLatitude, x, y, depth);
    painter.setPen(QPen(kCrosshairColour, 1));
    // The lines cross the whole widget, the profile panel included.
    painter.drawLine(0, y, width(), y);
    painter.drawLine(x, 0, x, height());
}

// Returns 1 whether or not a frame was drawn.
int32_t ozvView::repaintAll() {
    m_renderer.invalidate();
    renderFrame(0, rect());
    return 1;
}

// Marks the renderer for a full redraw and hides the measurement, but draws nothing itself.
void ozvView::invalidate() {
    m_renderer.invalidate();
    m_measurementShown = false;
}

void ozvView::resizeEvent(QResizeEvent*) {
    // Only the geometry changes here; the frame is drawn by the next paint.
    updateViewGeometry();
}

void ozvView::hideEvent(QHideEvent* event) {
    // drawFrame refuses while the view is hidden, so the timer is stopped rather than left
    // ticking.
    stopAutoScroll();
    QWidget::hideEvent(event);
}

bool ozvView::updateViewGeometry() {
    // A zero-sized widget keeps the old geometry and emits nothing.
    if (width() <= 0 || height() <= 0)
        return false;
    gdrViewGeometry geometry = m_renderer.geometry();
    geometry.width = width();
    geometry.height = height();
    // Whole pixels: an 801-wide view centres at 400.
    geometry.centreX = width() / 2;
    geometry.centreY = height() / 2;
    // 0 marks a screen geometry; printGeometry sets 1.
    geometry.printing = 0;
    // The widget is both the device and the reference, so dpiRatio is 1 whenever its logical dpi
    // is positive.
    deviceGeometry(*this, geometry);
    m_renderer.setGeometry(geometry);
    // The segments hold screen positions, which no longer fit after the geometry changes.
    m_measurementShown = false;
    Q_EMIT scaleChanged();
    return true;
}

// Believes the reported millimetres when the dpi they imply is plausible, and otherwise works from
// the logical dpi. 1920 pixels over 508 mm imply 96 dpi and give 50.8 cm; over 0 mm they fall back
// to 1920 / 96 x 2.54, also 50.8 cm.
double ozvView::physicalCentimetres(int32_t pixels, int32_t millimetres, int32_t logicalDpi) {
    if (millimetres > 0) {
        const double dpi = pixels * 25.4 / millimetres;
        if (dpi >= kMinPlausibleDpi && dpi <= kMaxPlausibleDpi)
            return millimetres * 0.1;
    }
    const double dpi = logicalDpi > 0 ? logicalDpi : kDefaultDpi;
    return pixels / dpi * 2.54;
}

// The physical size of the geometry's pixels on the device: a printed map
// takes only part of the page.
void ozvView::deviceGeometry(const QPaintDevice& device, gdrViewGeometry& geometry) const {
    // Centimetres per device pixel times the geometry's span: a map 1000 pixels wide on a device
    // 2000 pixels and 200 mm wide measures 10 cm.
    const auto extent = [](int32_t pixels, int32_t millimetres, int32_t dpi, double span) {
        return pixels > 0 ? physicalCentimetres(pixels, millimetres, dpi) / pixels * span : 0.0;
    };
    geometry.widthCm =
        extent(device.width(), device.widthMM(), device.logicalDpiX(), geometry.width);
    geometry.heightCm =
        extent(device.height(), device.heightMM(), device.logicalDpiY(), geometry.height);
    // The device's logical dpi over the widget's: a 600 dpi printer against a 96 dpi screen gives
    // 6.25, which scales the measure path's pens, dots, separators and bars.
    const int32_t ownDpi = logicalDpiX();
    geometry.dpiRatio = ownDpi > 0 ? double(device.logicalDpiX()) / ownDpi : 1.0;
    // Clamped so that it fits the byte field.
    geometry.depth = uint8_t(std::clamp(device.depth(), 0, 255));
}

void ozvView::setBackgroundColor(uint32_t argb) {
    gdrViewGeometry geometry = m_renderer.geometry();
    // The ARGB word is split lowest byte first, so blue, green, red and alpha fill the gdrBgra's
    // fields in the order they are declared.
    geometry.background =
        gdrBgra{uint8_t(argb), uint8_t(argb >> 8), uint8_t(argb >> 16), uint8_t(argb >> 24)};
    m_renderer.setGeometry(geometry);
    m_renderer.invalidate();
    m_measurementShown = false;
}

void ozvView::changeDrawFlags(int32_t set, int32_t clear) {
    m_renderer.setDrawFlags(set, clear);
}

int32_t ozvView::drawFlags() const {
    return m_renderer.drawFlags();
}

void ozvView::setLayersEnabled(bool enabled) {
    m_renderer.setLayersOn(enabled);
}

// Invalidates so that the next frame shows the change.
void ozvView::setFastFramesUnshaded(bool unshaded) {
    m_renderer.setFastFramesUnshaded(unshaded);
    m_renderer.invalidate();
}

bool ozvView::isDataReady() const {
    const gdrDatabase* database = m_renderer.database();
    return database && database->isDataOk();
}

bool ozvView::hasElevationRaster() const {
    return m_renderer.hasElevationRaster();
}

bool ozvView::hasPaletteRaster() const {
    return m_renderer.hasPaletteRaster();
}

// Read from the renderer's geometry, which updateViewGeometry keeps at the widget's size.
int32_t ozvView::viewWidth() const {
    return truncToInt(m_renderer.geometry().width);
}

int32_t ozvView::viewHeight() const {
    return truncToInt(m_renderer.geometry().height);
}

// Centimetres times 0.01 gives metres, truncated: a view 50.8 cm wide gives 0.
int32_t ozvView::viewWidthMetres() const {
    return truncToInt(m_renderer.geometry().widthCm * 0.01);
}

int32_t ozvView::viewHeightMetres() const {
    return truncToInt(m_renderer.geometry().heightCm * 0.01);
}

int32_t ozvView::lastRenderResult() const {
    return m_renderer.frameResult();
}

// A fixed size keeps layouts from resizing the view; resizeEvent brings the geometry along.
void ozvView::setViewRect(const QRect& rect) {
    move(rect.topLeft());
    setFixedSize(rect.size());
}

// ---------------------------------------------------------------- navigation

// Centre arguments out of range (the unchanged sentinel among them) keep
// the centre.
bool ozvView::applyCentre(double latitude, double longitude) {
    // true means nothing failed: only setCentre can refuse.
    if (latitude == kUnchanged && longitude == kUnchanged)
        return true;
    if (!isValidLatitude(latitude) || !isValidLongitude(longitude))
        return true;
    // Longitudes of -pi .. pi become the renderer's 0 .. 2 pi.
    return m_renderer.setCentre(latitude, longitude + kPi);
}

bool ozvView::setScaleAndCentre(double scale, double latitude, double longitude) {
    // The crosshair and the measurement are hidden first, even when the centre is then refused.
    m_crosshairShown = false;
    m_measurementShown = false;
    if (!applyCentre(latitude, longitude))
        return false;
    // A scale of zero or below is ignored, as the sentinel is; if setScale fails, a centre already
    // applied stays.
    if (scale != kUnchanged && scale > 0 && !m_renderer.setScale(scale))
        return false;
    Q_EMIT scaleChanged();
    return true;
}

bool ozvView::setZoomAndCentre(double zoom, double latitude, double longitude) {
    m_crosshairShown = false;
    m_measurementShown = false;
    if (!applyCentre(latitude, longitude))
        return false;
    if (zoom != kUnchanged)
        m_renderer.setZoom(zoom);
    Q_EMIT scaleChanged();
    return true;
}

bool ozvView::setExtentAndCentre(double latitude, double longitude, double extentA,
                                 double extentB) {
    // The larger extent sets the zoom as 1 / sin(half of it): an extent of pi gives zoom 1, pi / 3
    // gives zoom 2.
    const double zoom = 1 / std::sin(std::max(extentA, extentB) * 0.5);
    return setZoomAndCentre(zoom, latitude, longitude);
}

void ozvView::resetZoom() {
    m_crosshairShown = false;
    m_measurementShown = false;
    m_renderer.setZoom(1.0);
    Q_EMIT scaleChanged();
}

bool ozvView::zoomToRect(const QRect& rect) {
    m_rubberRect = rect;
    // Integer halving of the inclusive edges: columns 10 .. 29 centre on 19.
    const QPoint centre((rect.left() + rect.right()) / 2, (rect.top() + rect.bottom()) / 2);
    // The factor by which this side must grow to fill the view, e.g. 800 over 200 gives 4; an
    // empty side yields 1e308 so that the other side decides.
    const double fx = rect.width() > 0 ? double(viewWidth()) / rect.width() : 1e308;
    const double fy = rect.height() > 0 ? double(viewHeight()) / rect.height() : 1e308;
    if (!m_renderer.centreOnScreenPoint(centre.x(), centre.y()))
        return false;
    // The smaller factor keeps the whole rectangle in view.
    m_renderer.setZoom(std::min(fx, fy) * m_renderer.zoom());
    m_measurementShown = false;
    Q_EMIT scaleChanged();
    return true;
}

bool ozvView::rotateBy(double dLatitudeDegrees, double dLongitudeDegrees) {
    m_renderer.rotate(dLatitudeDegrees, dLongitudeDegrees);
    m_measurementShown = false;
    // A fast frame draws only the relief, as during a drag.
    renderFrame(kFastFrame, rect());
    return true;
}

bool ozvView::setDatabase(gdrDatabase* database) {
    m_crosshairShown = false;
    m_measurementShown = false;
    stopAutoScroll();
    // The geometry is applied again after the database changes, whatever setDatabase answered.
    const bool result = m_renderer.setDatabase(database);
    updateViewGeometry();
    return result;
}

gdrDatabase* ozvView::database() const {
    return m_renderer.database();
}

double ozvView::zoom() const {
    return m_renderer.zoom();
}

double ozvView::scale() const {
    return scaleForZoom(m_renderer.zoom());
}

double ozvView::scaleForZoom(double zoom) const {
    return m_renderer.scaleForZoom(zoom);
}

double ozvView::zoomForScale(double scale) const {
    return m_renderer.zoomForScale(scale);
}

bool ozvView::screenToGeo(int32_t x, int32_t y, double& latitude, double& longitude) const {
    double internalLongitude = 0;
    if (!m_renderer.screenToGeo(x, y, latitude, internalLongitude))
        return false;
    // Shifts the renderer's longitude back into -pi .. pi.
    longitude = internalLongitude - kPi;
    return true;
}

bool ozvView::centreGeo(double& latitude, double& longitude) const {
    // The middle pixel, rounded down for even sizes: 800 x 600 gives 399, 299.
    return screenToGeo((width() - 1) / 2, (height() - 1) / 2, latitude, longitude);
}

void ozvView::geoToScreen(double internalLongitude, double latitude, int32_t& x, int32_t& y,
                          int32_t& depth) const {
    uint32_t worldX = 0;
    uint32_t worldY = 0;
    // Geographic position to world coordinates, through the mesh's projection, then to screen.
    gdrRenderer::geoToWorld(internalLongitude, latitude, worldX, worldY);
    gdrProjectedPoint projected;
    m_renderer.mesh().project(worldX, worldY, projected);
    m_renderer.toScreen(projected, x, y, depth);
}

void ozvView::visibleAngles(double& vertical, double& horizontal) const {
    m_renderer.visibleAngularExtent(vertical, horizontal);
}

bool ozvView::visibleGlobeSize(int32_t& width, int32_t& height) const {
    const gdrViewGeometry& geometry = m_renderer.geometry();
    const double radius = m_renderer.globeRadius();
    // The diameter clipped to the view: a globe radius of 500 in a view centred at 400 gives 800.
    width = truncToInt(2 * std::min(geometry.centreX, radius));
    height = truncToInt(2 * std::min(geometry.centreY, radius));
    return true;
}

bool ozvView::visibleDistances(int32_t& horizontal, int32_t& vertical) const {
    const gdrViewGeometry& geometry = m_renderer.geometry();
    const double r = m_renderer.globeRadius();
    const double cx = geometry.centreX;
    const double cy = geometry.centreY;
    // The ends are the outermost pixels inside both the globe and the view, one pixel in from the
    // rim: centre 400 and radius 300 give 101 .. 699.
    const double left = std::trunc(std::max(0.0, cx - r + 1));
    const double right = std::trunc(std::min(geometry.width - 1, r + cx - 1));
    const double top = std::trunc(std::max(0.0, cy - r + 1));
    const double bottom = std::trunc(std::min(geometry.height - 1, r + cy - 1));
    gdrSpherePoint a;
    gdrSpherePoint b;
    // false when an end misses the sphere; horizontal is already set if only the vertical pair
    // fails.
    if (!m_renderer.screenToSphere(left, cy, a) || !m_renderer.screenToSphere(right, cy, b))
        return false;
    horizontal = truncToInt(m_renderer.distance(a, b));
    if (!m_renderer.screenToSphere(cx, top, a) || !m_renderer.screenToSphere(cx, bottom, b))
        return false;
    vertical = truncToInt(m_renderer.distance(a, b));
    return true;
}

bool ozvView::isOffGlobe(int32_t x, int32_t y) const {
    const gdrViewGeometry& geometry = m_renderer.geometry();
    const double r = m_renderer.globeRadius();
    const double dx = x - geometry.centreX;
    const double dy = geometry.centreY - y;
    // Strictly outside the circle of globe radius around the centre, so the rim counts as on the
    // globe; the flipped y is squared and its sign does not matter.
    return r * r < dx * dx + dy * dy;
}

double ozvView::distance(const gdrSpherePoint& a, const gdrSpherePoint& b) const {
    return m_renderer.distance(a, b);
}

int32_t ozvView::elevationAt(int32_t x, int32_t y) const {
    if (isOffGlobe(x, y))
        return kNoHeight;
    // A pixel on the globe lies within its radius of the centre: no overflow.
    const int32_t half = m_pickBox / 2;
    // A peak within the pick box centred on the pixel wins over the terrain under it: m_pickBox 5
    // gives half 2 and a box from x - 2 to x + 2.
    const int32_t peak = m_renderer.peakElevationAt(x - half, y - half, x + half, y + half);
    return peak != kNoHeight ? peak : m_renderer.terrainHeightAt(x, y);
}

// ---------------------------------------------------------------- input

void ozvView::mousePressEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    // A press resets the pointer, press and last positions alike, so later moves are measured from
    // here.
    m_pointerPos = m_pressPos = m_lastPos = position;
    m_buttonDown = true;
    // An empty rectangle until the release sets it.
    m_releaseRect = QRect(0, 0, 0, 0);
    // The page hears of input only while data is ready; the view's own state changes regardless.
    if (isDataReady())
        Q_EMIT mousePressed(event);
}

void ozvView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    m_pointerPos = position;
    m_buttonDown = false;
    // The release rectangle spans press to release, corners included.
    m_releaseRect = normalizedRect(position, m_pressPos);
    // The page still reads the last move position while it handles this.
    if (isDataReady())
        Q_EMIT mouseReleased(event);
    m_lastPos = m_pressPos = position;
}

// A double click is no second press; while measuring it ends the path at
// the release that follows.
void ozvView::mouseDoubleClickEvent(QMouseEvent*) {
    if (isDataReady() && m_measuring)
        m_measureFinished = true;
}

void ozvView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    m_pointerPos = position;
    // Each move serves one mode only: the rubber band, the measuring line, or a drag that has left
    // the click box, which pans or steers auto-scroll.
    if (m_rubberBandActive) {
        m_rubberRect = normalizedRect(m_pressPos, position);
        present();
    } else if (m_measuring) {
        trackMeasureLine(position);
    } else if (m_buttonDown && !isClickRect(normalizedRect(m_pressPos, position))) {
        m_measurementShown = false;
        if (m_panning)
            pan(position);
        else if (m_autoScrollRunning)
            trackAutoScroll(position);
    }
    // Updated last, because pan uses m_lastPos as the previous position.
    m_lastPos = position;
    if (isDataReady())
        Q_EMIT mouseMoved(event);
}

// The globe point grabbed at the press stays under the pointer. Where the
// camera cannot put it there (off the globe, beyond a pole) the globe turns
// by the pointer's way at the scale of its centre, and the point now under
// the pointer is grabbed instead.
void ozvView::pan(const QPoint& position) {
    // placePointAt moves the camera so that the grabbed point lands under the pointer; with no
    // anchor, or when that fails, the globe turns instead.
    if (!m_panAnchored ||
        !m_renderer.placePointAt(m_panLatitude, m_panLongitude, position.x(), position.y())) {
        const double radius = m_renderer.globeRadius();
        // One pixel at the centre of a globe of radius r covers 1 / r radian: r 573 gives about
        // 0.1 degree per pixel.
        const double degreesPerPixel = radius > 0 ? 180 / (kPi * radius) : 0.0;
        // Moving the pointer down turns latitude the positive way; moving it right turns longitude
        // the negative way.
        m_renderer.rotate((position.y() - m_lastPos.y()) * degreesPerPixel,
                          (m_lastPos.x() - position.x()) * degreesPerPixel);
        // The point now under the pointer is grabbed; off the globe the anchor stays unset and the
        // next move turns the globe again.
        m_panAnchored =
            m_renderer.screenToGeo(position.x(), position.y(), m_panLatitude, m_panLongitude);
    }
    m_renderer.invalidate();
    // Still only relief, since m_panning keeps isMoving true.
    renderFrame(0, rect());
}

// Positions outside the widget keep their direction.
void ozvView::trackAutoScroll(const QPoint& position) {
    // Unlike edgeFlags there is no lower bound: x of -50 still flags left. Left wins over right
    // and top over bottom.
    const int32_t b = m_trackingBorder;
    int32_t flags = 0;
    if (position.x() < b)
        flags = kEdgeLeft;
    else if (position.x() >= viewWidth() - b)
        flags = kEdgeRight;
    if (position.y() < b)
        flags |= kEdgeTop;
    else if (position.y() >= viewHeight() - b)
        flags |= kEdgeBottom;
    // Only the vector changes; the running timer applies it on its next tick.
    setAutoScrollVector(flags);
}

void ozvView::lastMousePos(int32_t& x, int32_t& y) const {
    x = m_lastPos.x();
    y = m_lastPos.y();
}

bool ozvView::isClickRect(const QRect& rect) const {
    // Width and height are inclusive, so a threshold of 3 allows 2 pixels of travel on each axis.
    return rect.width() <= m_clickThreshold && rect.height() <= m_clickThreshold;
}

bool ozvView::isDragRect(const QPoint& a, const QPoint& b) const {
    return !isClickRect(normalizedRect(a, b));
}

bool ozvView::normalizePickRect(QRect& rect) const {
    // A click-sized rectangle becomes the pick box around the pointer's current position; the
    // answer is always true.
    if (isClickRect(rect))
        rect = QRect(m_pointerPos.x() - m_pickBox / 2, m_pointerPos.y() - m_pickBox / 2, m_pickBox,
                     m_pickBox);
    return true;
}

bool ozvView::beginRubberBand() {
    if (!m_buttonDown)
        return false;
    // The band starts as the press pixel and grows with each move.
    m_rubberRect = QRect(m_pressPos, m_pressPos);
    m_rubberBandActive = true;
    m_crosshairShown = false;
    present();
    return true;
}

bool ozvView::endRubberBand(QRect& rect) {
    // rect is left as it was when no band is active; the answer is true either way.
    if (m_rubberBandActive) {
        rect = m_rubberRect;
        m_rubberBandActive = false;
        present();
    }
    m_measurementShown = false;
    return true;
}

// An auto-scroll timer left running would keep turning the globe under the
// drag.
bool ozvView::beginPan() {
    if (!m_buttonDown)
        return false;
    stopAutoScroll();
    m_crosshairShown = false;
    m_panning = true;
    // Grabs the globe point under the press; off the globe, pan turns the globe instead.
    m_panAnchored =
        m_renderer.screenToGeo(m_pressPos.x(), m_pressPos.y(), m_panLatitude, m_panLongitude);
    return true;
}

bool ozvView::endPan(bool redraw) {
    stopAutoScroll();
    // A drag that stayed inside the click box counts as a click: false and no redraw.
    if (isClickRect(normalizedRect(m_pressPos, m_pointerPos))) {
        m_panning = false;
        return false;
    }
    m_panning = false;
    // A full redraw replaces the relief frames drawn while panning.
    m_renderer.invalidate();
    if (redraw)
        renderFrame(0, rect());
    return true;
}

bool ozvView::isMoving() const {
    return m_panning || m_autoScrollRunning;
}

// ---------------------------------------------------------------- auto-scroll

// Left wins over right and top over bottom where the zones overlap.
int32_t ozvView::edgeFlags() const {
    // Only positions inside the view count, within m_scrollBorder; a pointer outside gives no
    // flags, unlike trackAutoScroll.
    const int32_t b = m_scrollBorder;
    const int32_t w = viewWidth();
    const int32_t h = viewHeight();
    const int32_t x = m_lastPos.x();
    const int32_t y = m_lastPos.y();
    int32_t flags = 0;
    if (x >= 0 && x < b)
        flags = kEdgeLeft;
    else if (x < w && x >= w - b)
        flags = kEdgeRight;
    if (y >= 0 && y < b)
        flags |= kEdgeTop;
    else if (y < h && y >= h - b)
        flags |= kEdgeBottom;
    return flags;
}

// Like trackAutoScroll's test but with the border given, and no lower bound on either axis.
int32_t ozvView::edgeFlagsAt(int32_t x, int32_t y, int32_t border) const {
    int32_t flags = 0;
    if (x < border)
        flags = kEdgeLeft;
    else if (x >= viewWidth() - border)
        flags = kEdgeRight;
    if (y < border)
        flags |= kEdgeTop;
    else if (y >= viewHeight() - border)
        flags |= kEdgeBottom;
    return flags;
}

// The steps are handed to rotate as degrees: one tick turns by
// step x pi/180 x 2 / zoom degrees per axis.
void ozvView::setAutoScrollVector(int32_t flags) {
    // The flags choose each axis's sign; an axis with no flag stays at 0.
    m_scrollLat = 0;
    m_scrollLon = 0;
    if (flags & kEdgeLeft)
        m_scrollLon = -m_stepX * kDegree;
    else if (flags & kEdgeRight)
        m_scrollLon = m_stepX * kDegree;
    if (flags & kEdgeTop)
        m_scrollLat = m_stepY * kDegree;
    else if (flags & kEdgeBottom)
        m_scrollLat = -m_stepY * kDegree;
    m_scrollFlags = flags;
    // Higher zoom turns more slowly: zoom 1 doubles the step, zoom 2 keeps it. Step 2 at zoom 4
    // gives 2 x kDegree x 0.5, about 0.0175.
    const double f = 1 / (m_renderer.zoom() * 0.5);
    m_scrollLat *= f;
    m_scrollLon *= f;
}

bool ozvView::startAutoScroll(int32_t flags) {
    // The vector uses the zoom as it is now; it changes only when setAutoScrollVector runs again.
    setAutoScrollVector(flags);
    m_autoScrollRunning = true;
    m_autoScrollTimer.start();
    m_crosshairShown = false;
    return true;
}

void ozvView::stopAutoScroll() {
    m_autoScrollTimer.stop();
    m_autoScrollRunning = false;
}

// A release that never reached the widget (a box opened over it, the
// pointer left the application) must not leave the globe turning.
void ozvView::sltAutoScrollTimeOut() {
    // QGuiApplication::mouseButtons reports the buttons held right now, which catches a release
    // that the widget missed.
    if (!m_buttonDown || QGuiApplication::mouseButtons() == Qt::NoButton) {
        stopAutoScroll();
        // The state is reset as a release would reset it, and a full frame replaces the relief.
        m_buttonDown = false;
        m_panning = false;
        m_renderer.invalidate();
        renderFrame(0, rect());
        return;
    }
    autoScrollStep();
}

bool ozvView::autoScrollStep() {
    // One tick: turn by the stored vector and draw a fast frame.
    m_renderer.rotate(m_scrollLat, m_scrollLon);
    m_measurementShown = false;
    renderFrame(kFastFrame, rect());
    return true;
}

void ozvView::setAutoScrollStep(int32_t stepY, int32_t stepX) {
    // The vertical step comes first in the arguments.
    m_stepY = stepY;
    m_stepX = stepX;
}

// ---------------------------------------------------------------- crosshair

void ozvView::showCrosshair(double latitude, double longitude) {
    // Radians, with the longitude in -pi .. pi as drawCrosshair tests it.
    m_crosshairLatitude = latitude;
    m_crosshairLongitude = longitude;
    m_crosshairShown = true;
    if (!m_inPaintEvent) // a paint under way draws the overlays last
        repaint();
}

// ---------------------------------------------------------------- picking

int32_t ozvView::hitTest(const QRect& rect) {
    // Inclusive corners are passed on; the renderer's answer is returned unchanged, and firstHit
    // and nextHit then walk the hits.
    return m_renderer.hitList(rect.left(), rect.top(), rect.right(), rect.bottom());
}

bool ozvView::firstHit(gdrHitEntry& entry) {
    return m_renderer.firstHit(entry);
}

bool ozvView::nextHit(gdrHitEntry& entry) {
    return m_renderer.nextHit(entry);
}

gdrLayerGroup* ozvView::hitGroup(const gdrHitEntry& entry) {
    return entry.layer ? entry.layer->group() : nullptr;
}

const char* ozvView::hitFieldText(const gdrHitEntry& entry, const char* fieldName) {
    if (!entry.layer)
        return nullptr;
    // A null or empty field name chooses the layer's label field.
    const gdrField* field =
        fieldName && *fieldName ? entry.layer->findField(fieldName) : entry.layer->labelField();
    return hitFieldTextOf(entry, field);
}

const char* ozvView::hitFieldTextOf(const gdrHitEntry& entry, const gdrField* field) {
    if (!entry.layer || !entry.record || !field)
        return nullptr;
    // Hits are objects of vector layers: only their text fields hold texts.
    if (entry.layer->isVector())
        return gdrShapeObject::text(*entry.layer, field, entry.record);
    return entry.layer->fieldValue(field, entry.record);
}

// ---------------------------------------------------------------- measuring

int32_t ozvView::mapBottom() const {
    // With an elevation raster the panel's rows are kept from the map even while no measurement is
    // shown; without one no profile exists and the map keeps every row.
    return hasElevationRaster() ? viewHeight() - kProfilePanelHeight : viewHeight();
}

QRect ozvView::takeProfilePanel(QRect& frame) const {
    if (!m_measurementShown || !hasElevationRaster())
        return {};
    // The top is taken relative to the frame's own top.
    const QRect panel(0, frame.bottom() - kProfilePanelHeight - frame.top() + 1, frame.width(),
                      kProfilePanelHeight);
    frame.setBottom(frame.bottom() - kProfilePanelHeight);
    return panel;
}

// The profile only in full frames; the path in every frame.
void ozvView::drawMeasurement(QPainter& painter, int32_t flags, const QRect& profileRect) const {
    // Without a panel the path is drawn alone and unclipped.
    if (profileRect.isEmpty()) {
        drawMeasurePath(painter);
        return;
    }
    if (!(flags & kFastFrame))
        drawHeightProfile(painter, profileRect);
    // A dot on the map's bottom rows stays off the panel.
    const gdrPainterClip clip(painter, QRect(0, 0, profileRect.width(), profileRect.top()));
    drawMeasurePath(painter);
}

void ozvView::drawMeasurePath(QPainter& painter) const {
    if (m_measurementShown)
        m_measurePath.drawPath(painter, m_renderer.geometry().dpiRatio);
}

void ozvView::drawHeightProfile(QPainter& painter, const QRect& rect) const {
    m_measurePath.drawProfile(painter, rect, m_renderer);
}

// Over the presented frame: the path and the line from its last point to
// the pointer.
void ozvView::drawMeasureLine(QPainter& painter) const {
    // The line starts at the last point added.
    drawMeasurePath(painter);
    painter.setPen(ozvMeasurePath::pathPen(m_renderer.geometry().dpiRatio));
    painter.drawLine(m_measureAnchor, m_measureLineEnd);
}

// Over the profile panel the line stays where it was.
void ozvView::trackMeasureLine(const QPoint& position) {
    // Rows from mapBottom down belong to the panel.
    if (position.y() >= mapBottom())
        return;
    m_measureLineEnd = position;
    m_measureLineShown = true;
    present();
}

bool ozvView::startMeasuring() {
    m_crosshairShown = false;
    // The path is cleared even when the start lies off the globe and false is returned.
    m_measurePath.clear();
    if (isOffGlobe(m_lastPos.x(), m_lastPos.y()))
        return false;
    // The path starts at the last pointer position.
    m_measureAnchor = m_lastPos;
    m_measureLineShown = false;
    m_measuring = true;
    m_measurementShown = true;
    m_measuredDistance = 0;
    m_measureFinished = false;
    // The next full frame draws the vectors anew, over any earlier path.
    if (gdrDatabase* database = m_renderer.database())
        database->setChanged(true);
    renderFrame(0, rect());
    return true;
}

void ozvView::addMeasurePoint(const QPoint& point) {
    // Points off the globe are ignored, and nothing happens unless measuring is under way.
    if (!m_measuring || isOffGlobe(point.x(), point.y()))
        return;
    const int32_t bottom = mapBottom();
    const bool acrossTheMap = point.x() >= 0 && point.x() <= viewWidth();
    // A point on the map adds a segment from the anchor and becomes the anchor. A point on the
    // panel's first row does nothing; any other point, e.g. deeper in the panel, only redraws.
    if (acrossTheMap && point.y() >= 0 && point.y() < bottom) {
        addMeasureSegment(m_measureAnchor.x(), m_measureAnchor.y(), point.x(), point.y());
        m_measureAnchor = point;
        m_measureLineShown = false;
    } else if (acrossTheMap && point.y() == bottom) {
        return;
    }
    renderFrame(0, rect());
}

double ozvView::addMeasureSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const double length = m_measurePath.addSegment(m_renderer, x1, y1, x2, y2);
    // An end off the sphere gives -1 and keeps the last length.
    if (length >= 0)
        m_measuredDistance = length;
    return length;
}

double ozvView::stopMeasuring() {
    // The path stays in m_measurePath, and print still uses it; only its display ends.
    m_measuring = false;
    m_measurementShown = false;
    m_measureLineShown = false;
    return m_measuredDistance;
}

void ozvView::cancelMeasuring() {
    m_measurePath.clear();
    m_measuring = false;
    m_measurementShown = false;
    m_measureLineShown = false;
}

// Measures across the visible globe on row y (-1 for the centre row), inset one pixel at each end:
// centre 400 and radius 300 give x 101 .. 699.
double ozvView::measureHorizontalLine(int32_t y) {
    const gdrViewGeometry& geometry = m_renderer.geometry();
    const int32_t half = truncToInt(std::min(geometry.centreX, m_renderer.globeRadius()));
    if (y == -1)
        y = truncToInt(geometry.centreY);
    const int32_t x1 = truncToInt(geometry.centreX - half + 1);
    const int32_t x2 = truncToInt(half + geometry.centreX - 1);
    m_measurePath.clear();
    m_measuring = true;
    m_measurementShown = true;
    m_measureLineShown = false;
    // This stores the -1 that addMeasureSegment returns when an end misses the sphere.
    m_measuredDistance = addMeasureSegment(x1, y, x2, y);
    // A path left in the back buffer by an earlier measurement goes.
    if (gdrDatabase* database = m_renderer.database())
        database->setChanged(true);
    renderFrame(0, rect());
    // Measuring ends after the one frame, while the path stays shown.
    m_measuring = false;
    return m_measuredDistance;
}

bool ozvView::setProfileSampleCount(int32_t n) {
    // n below 1 leaves no samples; the answer is always true.
    m_measurePath.setSampleCount(n);
    return true;
}

// ---------------------------------------------------------------- clipboard

void ozvView::copyDisplayToClipboard() {
    // The buffer as last drawn: the path and profile are in it, the overlays are not.
    if (gdrClipboardImage* clipboard = gdrClipboardImage::instance();
        clipboard && !m_backBuffer.isNull())
        clipboard->place(m_backBuffer);
}

// ---------------------------------------------------------------- printing

gdrViewGeometry ozvView::printGeometry(const QPaintDevice& device, int32_t width,
                                       int32_t height) const {
    // White background and printing flag 1; deviceGeometry then sets the physical size and
    // dpiRatio against the screen.
    gdrViewGeometry geometry;
    geometry.width = width;
    geometry.height = height;
    geometry.centreX = width * 0.5;
    geometry.centreY = height * 0.5;
    geometry.background = gdrBgra{255, 255, 255, 255};
    geometry.printing = 1;
    deviceGeometry(device, geometry);
    return geometry;
}

bool ozvView::print(QPainter& painter, int32_t left, int32_t top, int32_t right, int32_t bottom,
                    const QPaintDevice& device) {
    if (!m_renderer.database())
        return false;
    // Device pixels per page millimetre; the page edges are inclusive.
    const double px = device.logicalDpiX() * kInchesPerMillimetre;
    const double py = device.logicalDpiY() * kInchesPerMillimetre;
    const int32_t l = truncToInt(left * px);
    const int32_t t = truncToInt(top * py);
    const int32_t r = truncToInt(right * px);
    const int32_t b = truncToInt(bottom * py);
    // 64-bit, so that a huge page cannot overflow before the size check.
    const int64_t width = int64_t(r) - l + 1;
    const int64_t height = int64_t(b) - t + 1;
    // An empty or absurd page rectangle prints nothing.
    if (width < 1 || height < 1 || width > kMaxPrintPixels || height > kMaxPrintPixels)
        return false;
    gdrViewGeometry geometry = printGeometry(device, int32_t(width), int32_t(height));
    // Nothing of the printout reaches the page's margins; the painter comes
    // back untranslated.
    const gdrPainterClip clip(painter, QRect(l, t, int32_t(width), int32_t(height)));
    painter.translate(l, t);
    int32_t mapBottom = b;
    QRect profileRect;
    // The panel's height scaled by dpiRatio, e.g. by 6.25 at 600 dpi against 96.
    const int32_t strip = truncToInt(kProfilePanelHeight * geometry.dpiRatio);
    // Two strips come off the bottom of the map: the profile takes the upper one and the lowest
    // stays empty.
    if (m_measurePath.hasSegments() && b - 2 * int64_t(strip) >= t) {
        profileRect = QRect(QPoint(0, b - 2 * strip), QPoint(int32_t(width), b - strip));
        mapBottom = b - 2 * strip;
        // The map's geometry shrinks to the rows above the strips, and its physical size is worked
        // out again for the smaller map.
        geometry.height = mapBottom - t + 1;
        geometry.centreY = geometry.height * 0.5;
        deviceGeometry(device, geometry);
    }
    double printedScale = scale();
    // If the renderer refuses the page geometry, no map prints, but the scale lines still do, with
    // the screen's scale.
    if (m_renderer.pushGeometry(geometry)) {
        // The paper keeps the screen's zoom, so its scale is its own.
        printedScale = m_renderer.scale();
        m_renderer.renderOffscreen(painter, l, t, r, mapBottom);
        // profileRect stays null when there are no segments.
        if (!profileRect.isNull())
            printProfile(painter, profileRect);
        m_renderer.popGeometry();
    }
    printScaleLines(painter, bottom, py, printedScale);
    // The measurement is not shown on screen after printing.
    m_measurementShown = false;
    return true;
}

// Sampled afresh at one sample per printed column; the measurement is used
// up.
void ozvView::printProfile(QPainter& painter, const QRect& rect) {
    // The count is restored, but its samples come back zeroed, and the segments are gone.
    const int32_t remembered = m_measurePath.sampleCount();
    m_measurePath.setSampleCount(rect.width());
    m_measurePath.resample(m_renderer);
    drawHeightProfile(painter, rect);
    m_measurePath.setSampleCount(remembered);
    m_measurePath.clearSegments();
}

// The scale of the printed map, rounded to a whole number, and a statement
// line, below the map.
void ozvView::printScaleLines(QPainter& painter, int32_t bottom, double py, double mapScale) {
    painter.save();
    QFont font = painter.font();
    font.setPointSize(10);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::white);
    // Each line on a white box of its own, over whatever the map shows there.
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(Qt::white);
    // bottom is in page millimetres: the baseline sits 10 mm above it, converted with the vertical
    // factor.
    const int32_t baseline = truncToInt((double(bottom) - 10) * py);
    const QString scaleLine =
        tr("Maßstab 1:%1", "PRINTOUT_MAPSCALE").arg(QString::number(std::round(mapScale), 'f', 0));
    painter.drawText(0, baseline, scaleLine);
    // The second line goes one line height lower, measured at 10 points.
    const int32_t lineHeight =
        painter.boundingRect(QRect(), Qt::TextSingleLine, scaleLine).height();
    font.setPointSize(8);
    painter.setFont(font);
    painter.drawText(
        0, baseline + lineHeight,
        tr("Gedruckt mit dem QUILLMAR zentravis 2006 Weltatlas.", "PRINTOUT_STATEMENT"));
    painter.restore();
}

// ---------------------------------------------------------------- user markers

gdrMarker* ozvView::addMarker(const QString& label, const QString& iconName, int32_t x, int32_t y) {
    const gdrViewGeometry& geometry = m_renderer.geometry();
    // kUnchanged for either coordinate chooses the view's centre, truncated to a whole pixel.
    const double px = x == kUnchanged ? std::trunc(geometry.centreX) : x;
    const double py = y == kUnchanged ? std::trunc(geometry.centreY) : y;
    double latitude = 0;
    double internalLongitude = 0;
    if (!m_renderer.screenToGeo(px, py, latitude, internalLongitude))
        return nullptr;
    // Stored with the renderer's internal longitude; label and icon name are converted by
    // gdrCodec.
    return m_renderer.markers().add(latitude, internalLongitude,
                                    gdrString(gdrCodec::fromUnicode(label).constData()),
                                    gdrString(gdrCodec::fromUnicode(iconName).constData()));
}

bool ozvView::removeMarker(gdrMarker* marker) {
    // Returns true whatever remove did with the marker.
    m_renderer.markers().remove(marker);
    m_renderer.invalidate();
    m_measurementShown = false;
    return true;
}

bool ozvView::selectMarker(gdrMarker* marker) {
    // A null marker clears the highlight; a marker the list does not hold is refused.
    if (!m_renderer.database() || (marker && !hasMarker(marker)))
        return false;
    m_renderer.markers().setHighlighted(marker);
    if (marker) {
        // Marker positions are kept in internal longitude, so they reach setCentre unshifted.
        m_renderer.setCentre(marker->latitude, marker->longitude);
        m_measurementShown = false;
    }
    return true;
}

gdrMarker* ozvView::markerAt(int32_t index) const {
    return m_renderer.markers().at(index);
}

int32_t ozvView::markerCount() const {
    return m_renderer.markers().count();
}

bool ozvView::hasMarker(const gdrMarker* marker) const {
    return m_renderer.markers().contains(marker);
}

void ozvView::setMarkersVisible(bool visible) {
    m_renderer.setMarkersVisible(visible);
}

void ozvView::setMarkerLabelStyle(const QColor& text, const QColor& background, int32_t flag) {
    m_renderer.markers().setLabelStyle({text, background, flag});
}

void ozvView::setHighlightLabelStyle(const QColor& text, const QColor& background, int32_t flag) {
    m_renderer.markers().setHighlightStyle({text, background, flag});
}

int32_t ozvView::loadMarkers(const char* path) {
    return m_renderer.markers().load(path);
}

int32_t ozvView::saveMarkers(const char* path) {
    return m_renderer.markers().save(path);
}

bool ozvView::markersLoadedWhole() const {
    return m_renderer.markers().loadedWhole();
}
