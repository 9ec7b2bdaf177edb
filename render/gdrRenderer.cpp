/*
 * Drives the globe view. It keeps the camera (centre latitude, and internal longitude in 0 .. 2
 * pi, both in radians), the zoom and the map scale in step. It projects a mesh of the sphere
 * around the view centre and turns it into frames. A frame resets the data flag and recomputes the
 * scale, which may select a new stage and drop the hit and pass lists that point into its tiles.
 * It then collects the leading raster layers, assigns and culls mesh quads, builds draw lists,
 * rasterizes the relief into a render target, and paints vectors, labels and markers through the
 * pass lists. m_viewChanged and m_scaleChanged decide whether the relief is drawn anew, and
 * finishFrame lowers them; sample rows rasterized without raster data wait in m_deferredSamples
 * until a query reaches them.
 */
#include "render/gdrRenderer.h"

#include "core/gdrCodec.h"
#include "map/gdrClipPolygon.h"
#include "map/gdrDatabase.h"
#include "map/gdrDrawPara.h"
#include "map/gdrLayer.h"
#include "map/gdrRasterLayer.h"
#include "map/gdrShapeObject.h"
#include "map/gdrStage.h"
#include "render/gdrLabelLayout.h"
#include "render/gdrPainterClip.h"
#include "render/gdrReliefRasterizer.h"

#include <QColor>
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QRect>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kDegree = std::numbers::pi / 180;
// World x runs 0 .. 2^24 over 2 pi of longitude, and world y runs 0 .. 2^24 over pi of latitude.
// worldToGeo divides by the same constants.
constexpr double kWorldPerLongitude = 8388608.0 / std::numbers::pi; // 2^23 / pi
constexpr double kWorldPerLatitude = 16777216.0 / std::numbers::pi; // 2^24 / pi

// Where the chord from a point in front of the globe to one behind it meets
// the limb's plane (depth 0); the projection is linear along the chord.
gdrScreenPoint limbPoint(const gdrScreenPoint& front, const gdrScreenPoint& behind) {
    // front.depth is above 0 and behind.depth is 0 or below, so the denominator is positive. For
    // example, depths 30 and -10 give t = 30 / 40 = 0.75.
    const double t = double(front.depth) / (double(front.depth) - double(behind.depth));
    return {gdrTruncToInt32(front.x + t * (double(behind.x) - front.x)),
            gdrTruncToInt32(front.y + t * (double(behind.y) - front.y)), 0};
}

// Once into 0 .. 2 pi: subtract when above, then add when below.
double wrapLongitude(double longitude) {
    // Only one correction is made, so values beyond 4 pi or below -2 pi stay out of range. For
    // example, -1 becomes 5.283.
    if (longitude > kTwoPi)
        longitude -= kTwoPi;
    if (longitude < 0)
        longitude += kTwoPi;
    return longitude;
}

// Into low .. high; NaN gives low.
double clampTo(double value, double low, double high) {
    // The negated comparison also catches NaN, which fails every comparison.
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}

// asin and acos take arguments that rounding pushed past 1.
double unitClamped(double value) {
    return clampTo(value, -1.0, 1.0);
}

// Whole pixels of a geometry extent.
int32_t pixelExtent(double extent) {
    // Negative and NaN extents give 0, and huge ones stop at INT32_MAX before truncation.
    return gdrTruncToInt32(clampTo(extent, 0.0, 2147483647.0));
}

int16_t saturatedInt16(int32_t value) {
    return int16_t(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX));
}

// The toolkit's wait cursor for the length of a frame, where there is a GUI.
class WaitCursor {
public:
    // Shown only when the application object is a QGuiApplication. The destructor restores only
    // what was set here, which keeps the override stack balanced.
    WaitCursor() : m_shown(qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (m_shown)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~WaitCursor() {
        if (m_shown)
            QGuiApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool m_shown;
};

} // namespace

gdrRenderer::gdrRenderer() {
    // The mesh is kMeshSize x kMeshSize for the renderer's whole life; projectMesh only transforms
    // it.
    m_mesh.resize(kMeshSize, kMeshSize);
}

gdrRenderer::~gdrRenderer() = default;

bool gdrRenderer::setDatabase(gdrDatabase* database) {
    // The database may be null; each method that needs it checks first. Raising both flags and
    // marking the database changed makes the next frame draw relief and vectors anew.
    m_database = database;
    // Layers, tiles and quads of the previous database must not be reached.
    m_paletteLayer = nullptr;
    m_elevationLayer = nullptr;
    m_quads.clear();
    m_passes.reset();
    m_hits.clear();
    m_deferredSamples.clear();
    raiseChangeFlags();
    if (m_database)
        m_database->setChanged(true);
    return true;
}

// ---------------------------------------------------------------- camera and scale

bool gdrRenderer::setCentre(double latitude, double internalLongitude) {
    // Latitude is taken as given here, whereas rotate clamps it to the poles.
    m_centreLongitude = wrapLongitude(internalLongitude);
    m_centreLatitude = latitude;
    m_viewChanged = true;
    return true;
}

void gdrRenderer::rotate(double dLatitudeDegrees, double dLongitudeDegrees) {
    // Degrees become radians. Latitude stops at a pole instead of passing over it: 80 + 20 degrees
    // gives 90.
    m_centreLatitude = clampTo(m_centreLatitude + dLatitudeDegrees * kDegree, -kPi / 2, kPi / 2);
    m_centreLongitude = wrapLongitude(m_centreLongitude + dLongitudeDegrees * kDegree);
    m_viewChanged = true;
}

bool gdrRenderer::centreOnScreenPoint(int32_t x, int32_t y) {
    double latitude = 0;
    double longitude = 0;
    // A point off the globe's disc leaves the camera unchanged.
    if (!screenToGeo(x, y, latitude, longitude))
        return false;
    m_centreLatitude = latitude;
    m_centreLongitude = longitude;
    m_viewChanged = true;
    return true;
}

// Solves for the camera centre that shows the given point at screen (x, y). dx fixes the sine of
// the point's longitude offset from the centre meridian, which gives two candidate offsets. dy
// then fixes the centre latitude for each offset, and the candidate nearest the current centre
// wins.
bool gdrRenderer::placePointAt(double latitude, double internalLongitude, double x, double y) {
    const double r = globeRadius();
    if (!(r > 0))
        return false;
    const double dx = x - std::trunc(m_geometry.centreX);
    const double dy = std::trunc(m_geometry.centreY) - y;
    const double cosLatitude = std::cos(latitude);
    // The point's latitude circle has screen radius r cos(lat), so no camera can put it farther
    // than that from the centre column.
    if (!(std::fabs(dx) <= r * cosLatitude))
        return false;
    // The point's longitude from the centre meridian: in front of or
    // behind the centre's pole.
    const double nearSide = cosLatitude > 0 ? std::asin(unitClamped(dx / (r * cosLatitude))) : 0.0;
    bool found = false;
    double bestLatitude = 0;
    double bestLongitude = 0;
    double bestDistance = 0;
    // Both offsets have the same sine. For example, nearSide 0.3 also gives pi - 0.3 = 2.84, the
    // mirror across the meridian's far half.
    for (const double offset : {nearSide, kPi - nearSide}) {
        // dy / r = sin(lat) cos(c) - cos(lat) cos(offset) sin(c) = R sin(a - c),
        // with the point in front of the globe (cos(a - c) > 0).
        const double s = std::sin(latitude);
        const double c = cosLatitude * std::cos(offset);
        const double amplitude = std::hypot(s, c);
        // asin needs |dy| / (r x amplitude) <= 1; otherwise this offset cannot reach the row.
        if (!(amplitude > 0) || !(std::fabs(dy) <= r * amplitude))
            continue;
        const double centreLatitude =
            std::atan2(s, c) - std::asin(unitClamped(dy / (r * amplitude)));
        // A centre beyond a pole is no valid camera.
        if (!(std::fabs(centreLatitude) <= kPi / 2))
            continue;
        const double centreLongitude = wrapLongitude(internalLongitude - offset);
        // remainder wraps the longitude difference into -pi .. pi, so 0.1 and 6.2 count as 0.183
        // apart rather than 6.1.
        const double distance =
            std::fabs(centreLatitude - m_centreLatitude) +
            std::fabs(std::remainder(centreLongitude - m_centreLongitude, 2 * kPi));
        if (!found || distance < bestDistance) {
            found = true;
            bestLatitude = centreLatitude;
            bestLongitude = centreLongitude;
            bestDistance = distance;
        }
    }
    if (!found)
        return false;
    m_centreLatitude = bestLatitude;
    m_centreLongitude = bestLongitude;
    m_viewChanged = true;
    return true;
}

double gdrRenderer::maxZoom() const {
    // Caps zoom so that zoom x base radius never exceeds kMaxProjectedRadius. A base radius under
    // one pixel leaves the cap at kMaxProjectedRadius itself.
    return m_baseRadius >= 1 ? kMaxProjectedRadius / m_baseRadius : kMaxProjectedRadius;
}

// The true scale at the view's centre: the planet's radius over the globe's
// radius on the device (zoom x globe radius pixels, in centimetres through
// the device's resolution). 0 without a usable geometry.
double gdrRenderer::scaleAtZoomOne() const {
    // Needs m_database; both callers check it first. For example, radius 400 pixels, widthCm 40
    // and width 1600 give 10 cm. A planet radius of 6371000 then gives 637100000 / 10 = 63710000.
    const double radiusPixels = std::min(m_geometry.centreX, m_geometry.centreY);
    if (!(m_geometry.width > 0) || !(radiusPixels > 0))
        return 0;
    const double radiusCm = radiusPixels * m_geometry.widthCm / m_geometry.width;
    const double scale = m_database->planetRadius() * 100 / radiusCm;
    return std::isfinite(scale) && scale > 0 ? scale : 0;
}

// The scale at zoom 1 over the zoom, never below AbsMinScale (the zoom then
// follows it).
double gdrRenderer::scaleForZoom(double& zoom) const {
    // For example, full 1e8 at zoom 1000 gives 1e5. With absMinScale 2e5 the scale becomes 2e5 and
    // the zoom falls back to 500.
    const double full = m_database ? scaleAtZoomOne() : 0;
    if (!(full > 0))
        return kNoScale;
    if (!(zoom > 0))
        zoom = 1.0;
    zoom = std::min(zoom, maxZoom());
    double scale = full / zoom;
    const double minScale = m_database->absMinScale();
    if (scale < minScale) {
        if (minScale > 0)
            zoom = full / minScale;
        scale = minScale;
    }
    return scale;
}

double gdrRenderer::zoomForScale(double scale) const {
    const double full = m_database ? scaleAtZoomOne() : 0;
    // Zoom 1 is the answer whenever no scale can be computed.
    if (!(full > 0) || scale == kNoScale || !(scale > 0))
        return 1.0;
    return full / scale;
}

bool gdrRenderer::setZoom(double zoom) {
    // Zooms below 1, including NaN, become 1. Without a database the scale is unknown (kNoScale).
    if (!(zoom >= 1.0))
        zoom = 1.0;
    zoom = std::min(zoom, maxZoom());
    m_scale = m_database ? scaleForZoom(zoom) : kNoScale;
    m_zoom = zoom;
    m_scaleChanged = true;
    return true;
}

bool gdrRenderer::setScale(double scale) {
    if (!m_database)
        return false;
    const double minScale = m_database->absMinScale();
    // For example, full 1e8 and scale 2e8 give zoom 0.5. That is clamped to zoom 1, and the scale
    // follows to 1e8.
    m_scale = scale >= minScale ? scale : minScale;
    m_zoom = zoomForScale(m_scale);
    if (m_zoom < 1.0 || m_zoom > maxZoom()) {
        // Zoom and scale always go together: the scale follows the bounded zoom.
        double zoom = clampTo(m_zoom, 1.0, maxZoom());
        m_scale = scaleForZoom(zoom);
        m_zoom = zoom;
    }
    m_scaleChanged = true;
    return true;
}

void gdrRenderer::recomputeScale() {
    m_baseRadius = std::min(m_geometry.centreX, m_geometry.centreY);
    // Any change of view, scale or data can change the scale at zoom one, so the scale is
    // recomputed from the current zoom.
    if (m_database && (m_viewChanged || m_scaleChanged || m_database->isChanged()))
        m_scale = scaleForZoom(m_zoom);
    // Only a scale change selects a stage. Hits and pass items point into the outgoing tiles, so
    // they are dropped first.
    if (m_database && m_scaleChanged) {
        // Choosing the stage releases its tiles and draw lists.
        dropFrameObjects();
        m_database->selectForScale(m_scale);
    }
}

double gdrRenderer::targetGlobeRadius(const gdrRenderTarget& target) const {
    // Integer halves, as for the screen centre: a target 801 wide gives 400.
    return m_zoom * std::min(target.width() / 2, target.height() / 2);
}

bool gdrRenderer::invalidate() {
    raiseChangeFlags();
    return true;
}

bool gdrRenderer::needsRedraw() const {
    return m_scaleChanged || m_viewChanged || (m_database && m_database->isChanged());
}

void gdrRenderer::raiseChangeFlags() {
    m_scaleChanged = true;
    m_viewChanged = true;
}

// ---------------------------------------------------------------- geometry

int32_t gdrRenderer::viewWidth() const {
    return pixelExtent(m_geometry.width);
}

int32_t gdrRenderer::viewHeight() const {
    return pixelExtent(m_geometry.height);
}

void gdrRenderer::resizeTarget() {
    // The raster layers are looked up again by the next frame's collectActiveLayers.
    m_paletteLayer = nullptr;
    m_elevationLayer = nullptr;
    // While a geometry is pushed, the screen target keeps its size and the pushed geometry's own
    // centre is used.
    if (!m_geometryPushed) {
        const int32_t width = viewWidth();
        const int32_t height = viewHeight();
        // Pending sample rows name rows of the target that is about to be replaced.
        m_deferredSamples.clear();
        if (m_screenTarget.create(width, height))
            clearToBackground(m_screenTarget);
        // Integer halves: a view 801 wide has its centre at 400.
        m_geometry.centreX = width / 2;
        m_geometry.centreY = height / 2;
    }
    m_baseRadius = std::min(m_geometry.centreX, m_geometry.centreY);
    m_labelMask.create(viewWidth(), viewHeight());
}

gdrViewGeometry gdrRenderer::setGeometry(const gdrViewGeometry& geometry) {
    const gdrViewGeometry previous = m_geometry;
    m_geometry = geometry;
    resizeTarget();
    // A new physical width changes the scale at zoom one. The zoom is therefore recomputed from
    // the kept scale, and setZoom bounds it and derives the scale back.
    if (!m_geometryPushed)
        m_zoom = zoomForScale(m_scale); // the scale survives a new physical width
    setZoom(m_zoom);
    raiseChangeFlags();
    return previous;
}

bool gdrRenderer::pushGeometry(const gdrViewGeometry& geometry) {
    // Only one level is saved: a second push would overwrite the screen geometry.
    if (m_geometryPushed)
        return false; // the saved screen geometry would be lost
    m_savedZoom = m_zoom;
    m_savedGeometry = m_geometry;
    m_geometryPushed = true;
    m_geometry = geometry;
    resizeTarget();
    setZoom(m_zoom);
    raiseChangeFlags();
    return true;
}

bool gdrRenderer::popGeometry() {
    if (!m_geometryPushed)
        return false;
    m_geometryPushed = false;
    m_geometry = m_savedGeometry;
    resizeTarget();
    // Restores the zoom saved by pushGeometry; setZoom recomputes the scale in the restored
    // geometry.
    setZoom(m_savedZoom);
    raiseChangeFlags();
    return true;
}

// ---------------------------------------------------------------- flags

bool gdrRenderer::setDrawFlags(int32_t set, int32_t clear) {
    // Clear wins over set for bits in both. For example, flags 0101 with set 0010 and clear 0100
    // give 0011.
    m_drawFlags = (m_drawFlags | set) & ~clear;
    raiseChangeFlags();
    return true;
}

void gdrRenderer::clearToBackground(gdrRenderTarget& target) const {
    // Clearing the screen target wipes the rows that pending samples would fill.
    if (&target == &m_screenTarget)
        m_deferredSamples.clear();
    target.clearToColor(m_geometry.background);
}

bool gdrRenderer::reliefReadsSamples(uint8_t flags) const {
    // A palette layer always needs tile data. An elevation layer needs it unless the rasterizer
    // reports one colour at this zoom and card.
    if (m_paletteLayer)
        return true;
    return m_elevationLayer && m_database &&
           !gdrReliefRasterizer::isOneColour(flags, m_zoom, m_database->currentCard());
}

// ---------------------------------------------------------------- projection

bool gdrRenderer::toScreen(const gdrProjectedPoint& projected, int32_t& x, int32_t& y,
                           int32_t& depth) const {
    // Projected y points up and screen y points down, so y is mirrored about the centre.
    x = gdrTruncToInt32(projected.x + m_geometry.centreX);
    y = gdrTruncToInt32(m_geometry.centreY - projected.y);
    depth = projected.depth;
    return true;
}

bool gdrRenderer::isOnScreen(int32_t x, int32_t y, int32_t depth) const {
    // Depth 0, on the limb, still counts as in front.
    return depth >= 0 && x >= 0 && x < m_geometry.width && y >= 0 && y < m_geometry.height;
}

bool gdrRenderer::isWorldRectVisible(uint32_t x1, uint32_t x2, uint32_t y1, uint32_t y2) const {
    // A rectangle is rejected only when all four projected corners lie past the same edge. A
    // rectangle collapsed to a vertical line (x1 == x2) skips the left/right test, and one
    // collapsed to a horizontal line skips the above/below test.
    const uint32_t corners[4][2] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    bool left = true;
    bool right = true;
    bool above = true;
    bool below = true;
    for (const auto& corner : corners) {
        gdrProjectedPoint point;
        m_mesh.project(corner[0], corner[1], point);
        const double sx = std::trunc(point.x + m_geometry.centreX);
        const double sy = std::trunc(m_geometry.centreY - point.y);
        left = left && sx < 0;
        right = right && sx > m_geometry.width;
        above = above && sy < 0;
        below = below && sy > m_geometry.height;
    }
    if (x1 != x2 && (left || right))
        return false;
    return !(y1 != y2 && (above || below));
}

void gdrRenderer::geoToWorld(double internalLongitude, double latitude, uint32_t& x, uint32_t& y) {
    // Inputs are clamped first. The north pole gives y 0, the equator gives 2^23 = 8388608, and
    // longitude 2 pi gives x 2^24.
    x = uint32_t(clampTo(internalLongitude, 0, kTwoPi) * kWorldPerLongitude);
    y = uint32_t((kPi / 2 - clampTo(latitude, -kPi / 2, kPi / 2)) * kWorldPerLatitude);
}

void gdrRenderer::worldToGeo(uint32_t x, uint32_t y, double& internalLongitude, double& latitude) {
    // The inverse of geoToWorld, without clamping.
    internalLongitude = x * kPi / 8388608.0;
    latitude = kPi / 2 - y * kPi / 16777216.0;
}

// A turn by a about the x axis, then by b about the y axis. Temporaries are needed because x, y
// and z are both read and written.
bool gdrRenderer::rotateVector(double a, double b, double& x, double& y, double& z) {
    const double h = y * std::sin(a) + z * std::cos(a);
    const double turnedX = h * std::sin(b) + x * std::cos(b);
    const double turnedY = y * std::cos(a) - z * std::sin(a);
    const double turnedZ = h * std::cos(b) - x * std::sin(b);
    x = turnedX;
    y = turnedY;
    z = turnedZ;
    return true;
}

// ---------------------------------------------------------------- screen queries

bool gdrRenderer::screenToGeo(double x, double y, double& latitude,
                              double& internalLongitude) const {
    // Orthographic inverse: z is the height above the screen plane of the sphere of radius r at
    // (dx, dy). A pixel off the disc fails.
    const double r = globeRadius();
    if (!(r > 0))
        return false;
    const double dx = x - std::trunc(m_geometry.centreX);
    const double dy = std::trunc(m_geometry.centreY) - y;
    const double e = r * r - dx * dx - dy * dy;
    if (!(e >= 0))
        return false;
    const double z = std::sqrt(e);
    const double a = -m_centreLatitude;
    // Turning the view by -centre latitude about the x axis; h is r x sin(latitude). At the centre
    // pixel (dx = dy = 0, z = r), h = r sin(centre latitude), so latitude equals the centre's.
    const double h = dy * std::cos(a) - z * std::sin(a);
    double longitude = 0; // on a pole
    // Within the polar rows, q is the sine of the longitude offset and the sign of k picks the
    // front or back half. The centre pixel gives q 0 and k > 0, hence the centre longitude.
    if (std::fabs(h) < r) {
        const double q = unitClamped(dx / std::sqrt(r * r - h * h));
        const double k = z * std::cos(a) + dy * std::sin(a);
        longitude = wrapLongitude((k > 0 ? std::asin(q) : kPi - std::asin(q)) + m_centreLongitude);
    }
    latitude = std::asin(unitClamped(h / r));
    internalLongitude = longitude;
    return true;
}

bool gdrRenderer::screenToSphere(double x, double y, gdrSpherePoint& point) const {
    // The pixel on the sphere of radius r is rescaled to the planet's radius, then turned by the
    // centre latitude and longitude into planet axes. The centre pixel gives planetRadius x (cos L
    // sin O, sin L, cos L cos O), truncated to int32.
    const double r = globeRadius();
    if (!m_database || !(r > 0))
        return false;
    const double dx = x - std::trunc(m_geometry.centreX);
    const double dy = std::trunc(m_geometry.centreY) - y;
    const double m = r * r - dx * dx - dy * dy;
    if (!(m >= 0))
        return false;
    const double z = std::sqrt(m);
    // Equals r x r up to rounding inside the disc; the test guards the division below.
    const double o = dx * dx + dy * dy + z * z;
    if (!(o > 0))
        return false;
    const double k = m_database->planetRadius() / std::sqrt(o);
    const double viewX = k * dx;
    const double viewY = k * dy;
    const double viewZ = k * z;
    const double sL = std::sin(m_centreLatitude);
    const double cL = std::cos(m_centreLatitude);
    const double sO = std::sin(m_centreLongitude);
    const double cO = std::cos(m_centreLongitude);
    const double w = viewZ * cL - viewY * sL;
    point.x = gdrTruncToInt32(w * sO + viewX * cO);
    point.y = gdrTruncToInt32(viewY * cL + viewZ * sL);
    point.z = gdrTruncToInt32(w * cO - viewX * sO);
    return true;
}

// The angle between the two directions times the planet's radius. The angle
// is taken as atan2(|a x b|, a . b): the same angle as acos of the normalised
// dot product, without its loss of precision near 0 and pi (a point is 0 from
// itself, antipodes half the circumference). A zero vector stays zero and
// is a quarter circle from anything.
double gdrRenderer::distance(const gdrSpherePoint& a, const gdrSpherePoint& b) const {
    if (!m_database)
        return 0;
    const double ax = a.x, ay = a.y, az = a.z;
    const double bx = b.x, by = b.y, bz = b.z;
    const double cx = ay * bz - az * by;
    const double cy = az * bx - ax * bz;
    const double cz = ax * by - ay * bx;
    const double angle =
        std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), ax * bx + ay * by + az * bz);
    const bool zero = (ax == 0 && ay == 0 && az == 0) || (bx == 0 && by == 0 && bz == 0);
    // The angle over 2 pi times the circumference: orthogonal directions give a quarter
    // circumference, the same as a zero vector.
    return m_database->circumference() * (zero ? kPi / 2 : angle) / kTwoPi;
}

bool gdrRenderer::visibleAngularExtent(double& vertical, double& horizontal) const {
    // The angle subtended by the visible chord. For example, a diameter of 2000 and a view 1000
    // high give 2 asin(0.5) = pi/3, while a view larger than the globe gives pi.
    const double diameter = 2 * m_zoom * m_baseRadius;
    if (!(diameter > 0))
        return false;
    vertical = 2 * std::asin(unitClamped(std::min(diameter, m_geometry.height) / diameter));
    horizontal = 2 * std::asin(unitClamped(std::min(diameter, m_geometry.width) / diameter));
    return true;
}

// The sample of the last relief under a view pixel; none outside the view or
// the sample buffer.
const int16_t* gdrRenderer::screenSample(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= m_geometry.width || y >= m_geometry.height)
        return nullptr;
    return storedSample(x, y);
}

const int16_t* gdrRenderer::storedSample(int32_t x, int32_t y) const {
    // A pending row is rasterized before it is read, so the returned sample matches the drawn
    // relief.
    drawDeferredRow(y);
    return m_screenTarget.sampleAt(x, y);
}

// The tiles of the relief's quads in that row are read with their raster
// data now; those of a stage no longer current are not read again, and the
// samples stay unknown.
void gdrRenderer::drawDeferredRow(int32_t y) const {
    // Rows never deferred, or already drawn, return at once.
    if (!m_deferredSamples.isRowPending(y))
        return;
    const gdrRasterLayer* layer = m_deferredSamples.layer();
    gdrStage* stage = layer->stage();
    // The pending rows name tiles of the stage they were recorded with. Once another stage is
    // current, all pending rows are dropped.
    if (!m_database || !stage || m_database->pyramid().currentStage() != stage) {
        m_deferredSamples.clear();
        return;
    }
    gdrReliefRasterizer::drawDeferredRow(
        m_deferredSamples, m_screenTarget, y,
        [&](int32_t cell) -> const uint8_t* {
            // Null for a cell whose tile is missing or whose raster data cannot be loaded.
            gdrTile* tile = stage->cellTile(cell);
            return tile && stage->loadRasterData(tile) ? layer->tileSamples(cell) : nullptr;
        },
        m_database->currentCard());
}

int32_t gdrRenderer::terrainHeightAt(int32_t x, int32_t y) const {
    // Heights come only from an elevation layer; a pixel without relief gives kNoHeight.
    if (!m_database || !m_elevationLayer)
        return kNoHeight;
    const int16_t* sample = screenSample(x, y);
    if (!sample || *sample == gdrRenderTarget::kNoSample)
        return kNoHeight;
    return m_database->currentCard().heightAt(*sample);
}

int32_t gdrRenderer::heightAt(int32_t x, int32_t y, int16_t& rawSample) const {
    if (!m_database)
        return kNoHeight;
    // The pick square around the pixel, held to the int32 range.
    const int64_t half = m_pickBox / 2;
    const auto edge = [](int64_t v) {
        return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    const int32_t peak =
        peakElevationAt(edge(x - half), edge(y - half), edge(x + half), edge(y + half));
    // The peak found by the hit list takes precedence. rawSample is written only on the fallback
    // path below and is left untouched otherwise.
    if (peak != kNoHeight)
        return peak;
    const int16_t* sample = screenSample(x, y);
    if (!sample || *sample == gdrRenderTarget::kNoSample)
        return kNoHeight;
    rawSample = *sample;
    return m_database->currentCard().heightAt(*sample);
}

bool gdrRenderer::colorOfHeight(int32_t height, gdrBgra& colour) const {
    return m_database && m_database->currentCard().colorOfHeight(height, colour);
}

double gdrRenderer::sampleProfile(gdrProfileSample* samples, int32_t n,
                                  const gdrMeasureSegment* segments, int32_t m) {
    // Fills up to n profile records along m measured segments and returns their total length.
    if (!m_database || !samples || !segments || n < 2 || m <= 0)
        return 0;
    const auto lengthOf = [&](int32_t i) { return distance(segments[i].start, segments[i].end); };
    if (m_elevationLayer) {
        // Start values that any real height replaces; they stay at +/-1e308 when no point has
        // relief.
        m_profileMinHeight = 1e308;
        m_profileMaxHeight = -1e308;
        m_profilePeakMax = -1e308;
        const gdrStage* stage = m_elevationLayer->stage();
        // On stages of dim 16 or more, negative samples are raised to 0 before they become
        // heights.
        const bool fine = stage && stage->dim() >= 16;
        double total = 0;
        for (int32_t i = 0; i < m; ++i)
            total += lengthOf(i);
        if (!(total > 0))
            return 0;
        const gdrHeightColorCard& card = m_database->currentCard();
        int32_t k = 0;
        for (int32_t i = 0; i < m; ++i) {
            const gdrMeasureSegment& segment = segments[i];
            const double d = lengthOf(i);
            // Records are shared in proportion to length, rounded down. For example, n = 100 over
            // lengths 300 and 700 gives 30 and 70, and rounding can leave records after k
            // unwritten.
            const auto c = int32_t(std::min((1 / total) * n * d, double(n)));
            for (int32_t j = 0; j < c; ++j) {
                // j stops at c - 1, so a segment's end point is not sampled; the next segment's
                // start is.
                const auto x = gdrTruncToInt32(
                    segment.startX + double(j) * (double(segment.endX) - segment.startX) / c);
                const auto y = gdrTruncToInt32(
                    segment.startY + double(j) * (double(segment.endY) - segment.startY) / c);
                int16_t peakSample = 0;
                const int32_t peak = heightAt(x, y, peakSample);
                if (peak != kNoHeight)
                    m_profilePeakMax = std::max(m_profilePeakMax, double(peak));
                const int16_t* stored = storedSample(x, y);
                // A point outside the sample buffer reads as raw 0, not kNoSample, and so gets a
                // height.
                int16_t sample = stored ? *stored : 0;
                gdrProfileSample& record = samples[k];
                record.segment = i;
                record.length = d;
                if (sample == gdrRenderTarget::kNoSample) {
                    // No relief under the point: no height, and none in the range.
                    record.rawSample = sample;
                    record.height = 0;
                } else {
                    if (fine && sample < 0)
                        sample = 0;
                    const int32_t height = card.heightAt(sample);
                    m_profileMinHeight = std::min(m_profileMinHeight, double(height));
                    m_profileMaxHeight = std::max(m_profileMaxHeight, double(height));
                    record.rawSample = sample;
                    // Heights outside the int16 range are saturated, not wrapped.
                    record.height = saturatedInt16(height);
                }
                if (++k == n)
                    return total;
            }
        }
        return total;
    }
    if (m_paletteLayer) {
        // Spreads the n records over the m segments by index, with no heights. For example, m = 3
        // and n = 5 give step 0.5 and segments 0, 0, 1, 1, 2.
        const double step = double(m - 1) / double(n - 1);
        double total = 0;
        int32_t previous = -1;
        for (int32_t k = 0; k < n; ++k) {
            const auto i = std::min(int32_t(k * step), m - 1);
            if (i != previous || k == 0) {
                previous = i;
                // Each segment's length is added once, when it is first reached, so length holds
                // the running total, not the segment's own.
                total += lengthOf(i);
            }
            samples[k].rawSample = 0;
            samples[k].length = total;
        }
        return total;
    }
    return 0;
}

// ---------------------------------------------------------------- frame steps

int32_t gdrRenderer::collectActiveLayers() {
    // -1 when the data is not usable; otherwise the count of visible layers.
    if (!m_database || !m_database->isDataOk())
        return -1;
    const int32_t count = m_database->pyramid().collectVisibleLayers(m_scale);
    m_paletteLayer = nullptr;
    m_elevationLayer = nullptr;
    // Raster layers lead the draw order; only the first two are looked at.
    gdrLayer* layer = m_database->firstDrawLayer();
    for (int32_t i = 0; layer && i < 2; ++i, layer = m_database->nextDrawLayer()) {
        // Only these two data types are looked at; dynamic_cast leaves the pointer null if the
        // object is not of the expected class.
        if (layer->dataType() == gdrLayer::kPalette)
            m_paletteLayer = dynamic_cast<gdrPaletteLayer*>(layer);
        else if (layer->dataType() == gdrLayer::kElevation)
            m_elevationLayer = dynamic_cast<gdrHeightLayer*>(layer);
    }
    return count;
}

bool gdrRenderer::assignTiles() {
    // Slot order is elevation, then palette. Without a database the quads are assigned with no
    // stage.
    const gdrRasterLayer* const rasters[gdrGlobeQuad::kRasterSlots] = {m_elevationLayer,
                                                                       m_paletteLayer};
    m_quads.assign(m_mesh, m_database ? m_database->pyramid().currentStage() : nullptr, rasters);
    return true;
}

bool gdrRenderer::cullQuads() {
    return cullQuads(true);
}

bool gdrRenderer::cullQuads(bool rasterData) {
    // Hits and pass items point into tiles and draw lists, so they go before the cull.
    dropFrameObjects();
    if (!m_database)
        return false;
    const gdrVisibleQuads::Window window{m_geometry.width, m_geometry.height, m_geometry.centreX,
                                         m_geometry.centreY};
    return m_quads.cull(m_mesh, m_database->pyramid(), window, rasterData);
}

// A tile that cannot be read fails the frame, before or during the cull.
bool gdrRenderer::cullAndCheck(bool rasterData) {
    // Needs m_database; every caller checks it. Data is checked both before and after, because a
    // tile that fails during the cull clears the flag.
    return m_database->isDataOk() && cullQuads(rasterData) && m_database->isDataOk();
}

int32_t gdrRenderer::buildDrawLists() {
    if (!m_database || !m_database->isDataOk())
        return -1;
    return m_database->pyramid().buildDrawLists(this);
}

void gdrRenderer::interpolateAtScale(gdrDrawContext& context) const {
    // Interpolation is on only at scales at or below the database's interpolation scale, and off
    // otherwise.
    if (m_database && m_scale <= m_database->interpolScale())
        context.flags |= gdrDrawFlag::Interpolate;
    else
        context.flags &= uint8_t(~gdrDrawFlag::Interpolate);
}

bool gdrRenderer::rasterizeAtScale(gdrDrawContext& context) {
    interpolateAtScale(context);
    // New relief on the screen target makes any pending rows stale.
    if (context.target == &m_screenTarget)
        m_deferredSamples.clear();
    return gdrReliefRasterizer::rasterize(context);
}

// Clearing the target to the background and rasterizing in one pass: each
// row is cleared just before the relief reaches it, while it is in cache.
// Without raster data the screen target keeps the record of the samples
// left; an offscreen target's samples are never read.
bool gdrRenderer::clearAndRasterize(gdrDrawContext& context, bool rasterData) {
    interpolateAtScale(context);
    gdrDeferredSamples unread;
    gdrDeferredSamples* deferred = nullptr;
    // The screen target keeps pending rows only when tiles were not read, so later queries can
    // fill them. An offscreen target without raster data gets a local record that is discarded on
    // return. With raster data nothing is deferred.
    if (context.target == &m_screenTarget) {
        m_deferredSamples.clear();
        deferred = rasterData ? nullptr : &m_deferredSamples;
    } else if (!rasterData) {
        deferred = &unread;
    }
    return gdrReliefRasterizer::rasterize(context, &m_geometry.background, deferred);
}

void gdrRenderer::projectMesh(double radius) {
    // Radius held to 0 .. kMaxProjectedRadius. The longitude is negated so that the centre
    // meridian turns to face the viewer.
    m_mesh.transform(clampTo(radius, 0, kMaxProjectedRadius), 0, 0, m_centreLatitude,
                     -m_centreLongitude);
}

// The background over the whole view (samples reset), where no stage or no
// layer draws: the previous picture must not stay under a new camera.
void gdrRenderer::paintBackground(QPainter& painter) {
    clearToBackground(m_screenTarget);
    m_screenTarget.draw(painter, 0, 0, viewWidth(), viewHeight());
}

// A failed frame leaves the view marked changed, so that the next attempt
// draws the relief again.
void gdrRenderer::finishFrame() {
    // m_scaleChanged always falls; the next renderRelief clears its target again.
    m_viewChanged = m_frameResult != 0;
    m_scaleChanged = false;
    m_reliefTargetReady = false;
}

// ---------------------------------------------------------------- frames

int32_t gdrRenderer::render(QPainter& painter, const QRect& rect) {
    // Without a target or database, the requested rectangle gets the background colour and the
    // frame fails.
    if (m_screenTarget.isEmpty() || !m_database) {
        const gdrBgra& background = m_geometry.background;
        painter.fillRect(rect, QColor(background.red, background.green, background.blue));
        return m_frameResult = RenderFailed;
    }
    m_frameResult = 0;
    // Each frame tries its tiles afresh; a failed read during this frame clears the flag again.
    m_database->setDataOk(true);
    if (!m_database->dataFileExists())
        return m_frameResult = RenderFailed;
    const WaitCursor wait;
    recomputeScale();
    // With layers off nothing is painted, and the frame still counts as drawn.
    if (m_layersOn) {
        // Zero layers or unusable data (-1) paint only the background.
        if (collectActiveLayers() > 0)
            m_frameResult = drawFullFrame(painter);
        else
            paintBackground(painter);
    }
    finishFrame();
    return m_frameResult;
}

int32_t gdrRenderer::drawFullFrame(QPainter& painter) {
    // The order is needed: the mesh is projected before quads are assigned and culled, and the
    // pass lists are emptied before the draw lists are built into them.
    projectMesh(globeRadius());
    assignTiles();
    resetPassLists();
    // Only the low seven bits of the draw flags reach the context.
    gdrDrawContext context{&painter, uint8_t(m_drawFlags & 0x7F), &m_screenTarget, this};
    // A frame that keeps its relief reads no raster data.
    const bool newRelief = m_viewChanged || m_scaleChanged;
    // Tiles are read only when the relief is drawn anew and the rasterizer uses samples.
    const bool rasterData = newRelief && reliefReadsSamples(context.flags);
    if (!cullAndCheck(rasterData))
        return RenderFailed;
    buildDrawLists();
    if (newRelief) {
        if (!clearAndRasterize(context, rasterData))
            return RenderFailed;
        // Rasterizing cleared the target, so the vectors must be drawn again.
        m_database->setChanged(true); // a new relief always gets new vectors
    }
    // The relief goes onto the painter first, so vectors, labels and markers lie on top of it.
    m_screenTarget.draw(painter, 0, 0, viewWidth(), viewHeight());
    if (m_database->isChanged()) {
        drawVectors(context);
        m_database->setChanged(false);
    }
    // Markers are painted on every frame, whether or not vectors were.
    drawMarkerLabels(painter);
    drawHighlightedMarker(painter);
    return 0;
}

// A relief-only frame that leaves finishFrame to the next full frame. Data must already be usable
// on entry.
int32_t gdrRenderer::renderRelief(QPainter& painter) {
    m_frameResult = 0;
    if (m_screenTarget.isEmpty() || !m_database || !m_database->isDataOk())
        return m_frameResult = RenderFailed;
    // Raised so that the scale is recomputed here and the next full frame draws its relief anew.
    m_viewChanged = true;
    m_database->setDataOk(true);
    recomputeScale();
    gdrStage* stage = m_database->pyramid().currentStage();
    // Quads are assigned again on a new stage, so they never name another stage's tiles.
    if (!m_quads.isAssigned() || m_quads.assignedStage() != stage) {
        // A new stage (or none drawn yet): its raster layers and tiles are
        // found again, or the quads would name another stage's tiles.
        collectActiveLayers();
        assignTiles();
    }
    // The target is cleared once per run of relief frames, until finishFrame lowers
    // m_reliefTargetReady.
    if (!m_reliefTargetReady) {
        clearToBackground(m_screenTarget);
        m_reliefTargetReady = true;
    }
    // Without raster layers nothing is rasterized; the background is painted only when no stage
    // exists.
    if (!m_paletteLayer && !m_elevationLayer) {
        if (!stage)
            paintBackground(painter);
        return 0;
    }
    projectMesh(globeRadius());
    uint8_t flags = uint8_t(m_drawFlags);
    // m_fastFramesUnshaded chooses NoShading for these frames, overriding the draw flags either
    // way.
    if (m_fastFramesUnshaded)
        flags |= gdrDrawFlag::NoShading;
    else
        flags &= uint8_t(~gdrDrawFlag::NoShading);
    const bool rasterData = reliefReadsSamples(flags);
    if (!cullAndCheck(rasterData))
        return m_frameResult = RenderFailed;
    gdrDrawContext context{&painter, flags, &m_screenTarget, this};
    if (!clearAndRasterize(context, rasterData))
        return m_frameResult = RenderFailed;
    m_screenTarget.draw(painter, 0, 0, viewWidth(), viewHeight());
    return 0;
}

bool gdrRenderer::renderOffscreen(QPainter& painter, int32_t x1, int32_t y1, int32_t x2,
                                  int32_t y2) {
    // The corners are inclusive: x1 = 0 and x2 = 99 give 100 columns. The arithmetic is 64-bit so
    // the difference cannot overflow.
    const int64_t width = int64_t(x2) - x1 + 1;
    const int64_t height = int64_t(y2) - y1 + 1;
    if (!m_database || width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX)
        return false;
    const WaitCursor wait;
    if (!m_offscreenTarget.create(int32_t(width), int32_t(height)))
        return false;
    bool ok = true;
    m_database->setDataOk(true); // every frame tries its tiles afresh
    // Base radius from the installed (printer) geometry, before the scale is recomputed.
    m_baseRadius = std::min(m_geometry.centreX, m_geometry.centreY);
    recomputeScale();
    if (collectActiveLayers() > 0) {
        const int32_t w = m_offscreenTarget.width();
        const int32_t h = m_offscreenTarget.height();
        // The page around the printed rectangle stays clear of areas, symbols,
        // labels and markers that reach past it.
        const gdrPainterClip clip(painter, QRect(0, 0, w, h));
        assignTiles();
        // Relief is projected to the target's size. For example, a 2000 x 1000 target at zoom 2
        // gives radius 1000.
        projectMesh(std::min(w / 2, h / 2) * m_zoom);
        const uint8_t flags = uint8_t(m_drawFlags & 0x7F);
        const bool rasterData = reliefReadsSamples(flags);
        ok = cullAndCheck(rasterData);
        if (ok) {
            gdrDrawContext context{&painter, flags, &m_offscreenTarget, this};
            ok = clearAndRasterize(context, rasterData);
            m_offscreenTarget.draw(painter, 0, 0, w, h);
        }
        // Layers project their vectors in the installed (printer) geometry.
        projectMesh(globeRadius());
        resetPassLists();
        // Draw lists are built only if the tiles read; vectors, labels and markers are drawn
        // either way.
        if (m_database->isDataOk())
            buildDrawLists();
        gdrDrawContext context{&painter, uint8_t(m_drawFlags & 0x7F), &m_offscreenTarget, this};
        drawVectors(context);
        drawMarkerLabels(painter);
        drawHighlightedMarker(painter);
    }
    // The offscreen buffers are held only for the length of one call.
    m_offscreenTarget.release();
    // Reports only the cull and the rasterization, not the vector drawing.
    return ok;
}

// Prepares a frame without painting. It projects, assigns and culls with raster data, and builds
// draw lists. On a view or scale change it clears the screen target and marks the database
// changed, so the next render draws vectors.
int32_t gdrRenderer::update() {
    if (m_screenTarget.isEmpty() || !m_database)
        return m_frameResult = RenderFailed;
    m_frameResult = 0;
    m_database->setDataOk(true);
    if (!m_database->dataFileExists())
        return m_frameResult = RenderFailed;
    recomputeScale();
    if (m_layersOn) {
        if (collectActiveLayers() <= 0) {
            m_frameResult = RenderFailed;
        } else {
            projectMesh(globeRadius());
            assignTiles();
            resetPassLists();
            if (!cullAndCheck(true)) {
                m_frameResult = RenderFailed;
            } else {
                buildDrawLists();
                if (m_viewChanged || m_scaleChanged) {
                    clearToBackground(m_screenTarget);
                    m_database->setChanged(true);
                }
            }
        }
    }
    finishFrame();
    return m_frameResult;
}

// ---------------------------------------------------------------- vector layers

gdrScreenPoint gdrRenderer::toScreen(uint32_t worldX, uint32_t worldY) const {
    // World point through the mesh, then into view pixels about the centre.
    gdrProjectedPoint projected;
    m_mesh.project(worldX, worldY, projected);
    gdrScreenPoint point;
    toScreen(projected, point.x, point.y, point.depth);
    return point;
}

bool gdrRenderer::isOnScreen(const gdrScreenPoint& point) const {
    return isOnScreen(point.x, point.y, point.depth);
}

bool gdrRenderer::projectShape(const gdrShapeParts& shape, gdrClipPolygon& polygon,
                               bool breakAtLimb) const {
    // Builds the screen contours of a shape's visible parts into the polygon. Only vertices in
    // front (depth above 0) are kept. It returns false when nothing is added, or when every added
    // vertex lies past one edge of the view.
    if (shape.partCount() <= 0)
        return false;
    // Whole pixels compare with the view's size as with its whole part.
    const int32_t width = gdrTruncToInt32(std::floor(m_geometry.width));
    const int32_t height = gdrTruncToInt32(std::floor(m_geometry.height));
    const int32_t lastColumn = gdrTruncToInt32(std::trunc(m_geometry.width - 1));
    const int32_t lastRow = gdrTruncToInt32(std::trunc(m_geometry.height - 1));
    int64_t added = 0;
    int64_t left = 0;
    int64_t right = 0;
    int64_t above = 0;
    int64_t below = 0;
    int32_t minX = INT32_MAX;
    int32_t minY = INT32_MAX;
    int32_t maxX = INT32_MIN;
    int32_t maxY = INT32_MIN;
    // The contours go into the polygon together, at the end.
    m_contour.clear();
    m_contourEnds.clear();
    const auto close = [&] {
        const auto end = int32_t(m_contour.size());
        // m_contourEnds holds exclusive end indices into m_contour. A contour is recorded only if
        // points were added since the last end, so empty contours never appear.
        if (end > (m_contourEnds.empty() ? 0 : m_contourEnds.back()))
            m_contourEnds.push_back(end);
    };
    const auto add = [&](const gdrScreenPoint& point) {
        m_contour.push_back({double(point.x), double(point.y)});
        ++added;
        // The bounds take every vertex held to the view.
        int32_t sx = point.x;
        int32_t sy = point.y;
        // A vertex left of 0 or right of width counts toward that side; it enters the bounds at 0
        // or at the last column.
        if (sx < 0) {
            ++left;
            sx = 0;
        } else if (sx > width) {
            ++right;
            sx = lastColumn;
        }
        if (sy < 0) {
            ++above;
            sy = 0;
        } else if (sy > height) {
            ++below;
            sy = lastRow;
        }
        minX = std::min(minX, sx);
        maxX = std::max(maxX, sx);
        minY = std::min(minY, sy);
        maxY = std::max(maxY, sy);
    };
    shape.forEachPart([&](const gdrShapePart& part) {
        // Parts without vertices, wholly behind the globe or wholly off the view add nothing.
        if (part.vertexCount() <= 0 || !isWorldRectInFront(part) ||
            !isWorldRectVisible(part.minX(), part.maxX(), part.minY(), part.maxY()))
            return true;
        const gdrScreenPoint* points = projectVertices(part);
        for (int32_t i = 0; i < part.vertexCount(); ++i) {
            const gdrScreenPoint& point = points[i];
            // A line that passes behind the globe ends on the limb and starts
            // again where it comes back; an area keeps one contour, so that
            // its fill follows the rim.
            const bool crossesLimb =
                breakAtLimb && i > 0 && (point.depth > 0) != (points[i - 1].depth > 0);
            if (crossesLimb)
                add(limbPoint(point.depth > 0 ? point : points[i - 1],
                              point.depth > 0 ? points[i - 1] : point));
            // Depths +, +, -, -, + on a line add p0 and p1. At p2 they add the limb point and
            // close. At p4 they open a new contour with the limb point, then p4.
            if (point.depth > 0)
                add(point);
            else if (crossesLimb)
                close();
        }
        close();
        return true;
    });
    // Also true when no vertex was added, since all counts are 0.
    if (added == left || added == right || added == above || added == below)
        return false;
    polygon.setContours(m_contour, m_contourEnds);
    gdrRect bounds;
    // Bounds come from the held extremes, so they lie inside the view.
    bounds.setCorners(minX, minY, maxX, maxY);
    polygon.setBounds(bounds);
    return true;
}

bool gdrRenderer::isWorldRectInFront(const gdrShapePart& part) const {
    // The mesh's cells bend a little inside the sphere: its depths differ
    // from the sphere's by far less than this margin (in radii).
    constexpr double kMeshMargin = 0.002;
    // Parts just behind the limb by less than the margin are still kept.
    return m_mesh.maxSphereDepth(part.minX(), part.maxX(), part.minY(), part.maxY()) > -kMeshMargin;
}

const gdrScreenPoint* gdrRenderer::projectVertices(const gdrShapePart& part) const {
    const int32_t n = part.vertexCount();
    // The buffer only grows and is reused, so the returned pointer holds only until the next call.
    if (m_projected.size() < size_t(n))
        m_projected.resize(size_t(n));
    m_mesh.projectPacked(part.vertexBytes(), n, m_geometry.centreX, m_geometry.centreY,
                         m_projected.data());
    return m_projected.data();
}

bool gdrRenderer::projectAreaShape(const gdrShapeParts& shape, gdrClipPolygon& polygon) const {
    return projectShape(shape, polygon, false);
}

bool gdrRenderer::projectLineShape(const gdrShapeParts& shape, gdrClipPolygon& polygon) const {
    return projectShape(shape, polygon, true);
}

void gdrRenderer::queue(gdrPass pass, gdrLayer* layer, const gdrDrawPara* para, gdrDrawItem* item) {
    // Stores pointers into the draw lists; dropFrameObjects and resetPassLists empty the lists
    // before those go.
    m_passes.add(pass, {para, item, layer});
}

void gdrRenderer::setLabelFont(const gdrDrawPara& para) {
    // A fresh font keeps no settings from the previous para; the next measure selects the metrics
    // again.
    m_labelFont = QFont();
    para.applyLabelFont(m_labelFont);
    if (m_labelPainter)
        m_labelPainter->setFont(m_labelFont);
    m_labelMetricsStale = true;
}

const gdrLabelMetrics::Measure& gdrRenderer::labelMeasure(const char* text) const {
    // Metrics are selected lazily, on the label painter's device while labels are placed and with
    // no device otherwise.
    if (m_labelMetricsStale) {
        m_labelMetrics.select(m_labelFont, m_labelPainter ? m_labelPainter->device() : nullptr);
        m_labelMetricsStale = false;
    }
    return m_labelMetrics.measure(text);
}

void gdrRenderer::measureLabel(const char* text, int32_t& width, int32_t& height) const {
    const gdrLabelMetrics::Measure& measure = labelMeasure(text);
    width = measure.width;
    height = measure.height;
}

gdrLabelBox gdrRenderer::paintedLabelBox(const char* line1, const char* line2, int32_t lineHeight,
                                         int32_t embossed) const {
    // The first ink rectangle is copied before the second measure call, so it does not depend on
    // what that call returns by reference.
    const QRect ink1 = labelMeasure(line1).ink;
    return gdrLabelLayout::paintedBox(ink1, labelMeasure(line2).ink, lineHeight, embossed);
}

bool gdrRenderer::isLabelAreaFree(int32_t x, int32_t baseline, int32_t w, int32_t h) const {
    return m_labelMask.isFree(x, baseline, w, h);
}

bool gdrRenderer::markLabelArea(int32_t x, int32_t baseline, int32_t w, int32_t h) {
    return m_labelMask.mark(x, baseline, w, h);
}

bool gdrRenderer::isRotatedLabelAreaFree(int32_t x, int32_t baseline, const gdrLabelBox& box,
                                         double angleDegrees) const {
    return m_labelMask.isRotatedFree(x, baseline, box, angleDegrees);
}

bool gdrRenderer::markRotatedLabelArea(int32_t x, int32_t baseline, const gdrLabelBox& box,
                                       double angleDegrees) {
    return m_labelMask.markRotated(x, baseline, box, angleDegrees);
}

void gdrRenderer::countUnplacedLabel() {
    ++m_unplacedLabelCount;
}

// ---------------------------------------------------------------- passes and markers

// The hit entries and pass items point into the loaded tiles and draw
// lists: they go before a frame releases those.
void gdrRenderer::dropFrameObjects() {
    m_hits.clear();
    m_passes.reset();
}

int32_t gdrRenderer::resetPassLists() {
    m_passes.reset();
    return 0;
}

void gdrRenderer::labelLayers(gdrDrawContext& context) {
    // Each labelling pass starts with an empty mask and a zero count. Layers label by type, points
    // first, then polylines, then polygons, so point labels claim space first.
    m_labelMask.clear();
    m_unplacedLabelCount = 0;
    if (!m_database)
        return;
    m_labelPainter = context.painter;
    m_labelMetricsStale = true;
    for (const int32_t type : {gdrLayer::kPoints, gdrLayer::kPolylines, gdrLayer::kPolygons}) {
        for (gdrLayer* layer = m_database->firstDrawLayer(); layer;
             layer = m_database->nextDrawLayer()) {
            if (layer->dataType() == type)
                layer->drawLabels(this);
        }
    }
    // The painter is valid only during this pass; afterwards measures select metrics without a
    // device.
    m_labelPainter = nullptr;
    m_labelMetricsStale = true;
}

void gdrRenderer::drawLayers(gdrDrawContext& /*context*/) {
    if (!m_database)
        return;
    // Each layer draws through this renderer, for example by queuing items into the pass lists.
    for (gdrLayer* layer = m_database->firstDrawLayer(); layer; layer = m_database->nextDrawLayer())
        layer->draw(this);
}

bool gdrRenderer::drawPassLists(gdrDrawContext& context) {
    // Without a painter the queued items stay unpainted.
    if (context.painter)
        m_passes.drawAll(*context.painter, *this, viewWidth(), viewHeight());
    return true;
}

void gdrRenderer::drawVectors(gdrDrawContext& context) {
    // Labels are placed on a fresh mask before the layers queue their items; the pass lists then
    // paint everything queued.
    labelLayers(context);
    drawLayers(context);
    drawPassLists(context);
}

bool gdrRenderer::drawMarkerLabels(QPainter& painter) {
    if (!m_database)
        return false;
    m_markers.drawOrdinary(painter, *this, *m_database);
    return true;
}

bool gdrRenderer::drawHighlightedMarker(QPainter& painter) {
    return m_database && m_markers.drawHighlighted(painter, *this, *m_database);
}

void gdrRenderer::setMarkersVisible(bool visible) {
    // An unchanged visibility triggers no redraw.
    if (visible == m_markers.isVisible())
        return;
    m_markers.setVisible(visible);
    raiseChangeFlags();
}

// ---------------------------------------------------------------- hit tests

int32_t gdrRenderer::hitList(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // Earlier hits are dropped even when there is no database.
    m_hits.clear();
    if (!m_database)
        return -1;
    return m_hits.collect(*m_database, *this, x1, y1, x2, y2);
}

bool gdrRenderer::firstHit(gdrHitEntry& entry) {
    return m_hits.first(entry);
}

bool gdrRenderer::nextHit(gdrHitEntry& entry) {
    return m_hits.next(entry);
}

int32_t gdrRenderer::peakElevationAt(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    if (!m_database)
        return kNoHeight;
    return gdrHitList::peakElevationAt(*m_database, *this, x1, y1, x2, y2);
}
