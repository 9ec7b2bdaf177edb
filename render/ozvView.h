#pragma once

#include "render/gdrRenderer.h"
#include "render/ozvMeasurePath.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <cstdint>

class QMouseEvent;
class QPaintDevice;
class QPainter;
class gdrDatabase;
class gdrField;
class gdrLayer;
class gdrLayerGroup;

// The map engine's widget: embeds the renderer, draws its frames into a back
// buffer of the widget's size and presents that buffer in its paint event,
// with the zoom rubber band and the crosshair of a located place drawn over
// it. It performs the low-level mouse interaction (rubber band, drag panning,
// auto-scroll at the border) and decides nothing about tools: the map page
// receives the mouse signals and calls the operations below.
//
// Angles are radians; longitudes passed in or out are in -pi .. pi (the
// renderer's internal longitude is longitude + pi). Pixels are widget pixels,
// y downwards; rectangles have inclusive corners (QRect's own convention).
//
// Frames are drawn synchronously inside the call that asks for one and shown
// at once. A paint event of the toolkit draws a full frame when something
// changed (the first paint draws the first frame); the paint events the
// widget asks for to show a frame or an overlay only present the buffer (an
// update() still pending then is served by that presentation: ask for a
// full frame with repaint() or repaintAll()).
class ozvView : public QWidget {
    Q_OBJECT

public:
    // "Unchanged" in the latitude, longitude and scale (or zoom) arguments of
    // the set-view operations.
    static constexpr double kUnchanged = -1963;
    // renderFrame's flag for a fast frame (relief of the current stage only).
    static constexpr int32_t kFastFrame = 4;
    // renderFrame's result when nothing was drawn (no database or string
    // pool, hidden, or a frame already under way).
    static constexpr int32_t kNotDrawn = -1;
    static constexpr int32_t kNoHeight = gdrRenderer::kNoHeight;
    static constexpr int32_t kAutoScrollInterval = 20; // ms

    // Edge flags of the border zones.
    static constexpr int32_t kEdgeTop = 1;
    static constexpr int32_t kEdgeLeft = 2;
    static constexpr int32_t kEdgeRight = 4;
    static constexpr int32_t kEdgeBottom = 8;

    explicit ozvView(QWidget* parent = nullptr);
    ~ozvView() override;

    // --- drawing ---
    // Draws one frame into the back buffer and presents it: a full frame
    // (only when the renderer or the database says something changed)
    // unless panning, auto-scrolling or flags holds kFastFrame. Only rect's
    // extent matters. Returns the renderer's result (0 or
    // gdrRenderer::RenderFailed) or kNotDrawn. A failed frame is reported by
    // dataOK(false), delivered through the event loop.
    int32_t renderFrame(int32_t flags, const QRect& rect);
    // Invalidates the renderer and draws a full frame; 1.
    int32_t repaintAll();
    void invalidate();
    // The renderer's geometry from the widget's size and screen; false (and
    // nothing changed) for an empty widget. Emits scaleChanged.
    bool updateViewGeometry();
    // Physical size of the geometry's width and height in pixels, resolution
    // relative to this widget and colour depth of a device. The physical
    // size falls back to the logical resolution when the device reports none
    // or an implausible one.
    void deviceGeometry(const QPaintDevice& device, gdrViewGeometry& geometry) const;
    // Centimetres of an extent of pixels reported as millimetres, or from
    // the logical dots per inch where millimetres are missing or implausible
    // (96 when that is missing too).
    static double physicalCentimetres(int32_t pixels, int32_t millimetres, int32_t logicalDpi);
    // argb: 0xAARRGGBB.
    void setBackgroundColor(uint32_t argb);
    void changeDrawFlags(int32_t set, int32_t clear);
    int32_t drawFlags() const;
    void setLayersEnabled(bool enabled);
    void setFastFramesUnshaded(bool unshaded);
    // A database is attached and its data-OK flag holds.
    bool isDataReady() const;
    bool hasElevationRaster() const;
    bool hasPaletteRaster() const;
    int32_t viewWidth() const;
    int32_t viewHeight() const;
    int32_t viewWidthMetres() const;
    int32_t viewHeightMetres() const;
    int32_t lastRenderResult() const;
    // Moves the widget to rect's corner and fixes its size to rect's.
    void setViewRect(const QRect& rect);
    const gdrRenderer& renderer() const { return m_renderer; }
    // The last frame as drawn, without overlays.
    const QImage& backBuffer() const { return m_backBuffer; }

    // --- navigation ---
    // The set-view operations switch the crosshair off. Centre arguments
    // outside -pi/2 .. pi/2 and -pi .. pi (kUnchanged among them) keep the
    // centre; a scale of 0 or less keeps the scale; the scale never goes
    // below the database's smallest (the zoom follows). They emit
    // scaleChanged on success (false without database) and draw nothing.
    bool setScaleAndCentre(double scale, double latitude, double longitude);
    bool setZoomAndCentre(double zoom, double latitude, double longitude);
    // Zoom so that the larger of two angular extents fills the view.
    bool setExtentAndCentre(double latitude, double longitude, double extentA, double extentB);
    // Zoom 1; emits scaleChanged.
    void resetZoom();
    // Centres on rect's centre and zooms so that rect fills the view; false
    // when that centre is off the globe.
    bool zoomToRect(const QRect& rect);
    // Degrees; draws a fast frame. True.
    bool rotateBy(double dLatitudeDegrees, double dLongitudeDegrees);
    // Borrows the database (none detaches) and stops auto-scroll.
    bool setDatabase(gdrDatabase* database);
    gdrDatabase* database() const;
    double zoom() const;
    double scale() const;
    double scaleForZoom(double zoom) const;
    double zoomForScale(double scale) const;
    // False, outputs unchanged, off the globe.
    bool screenToGeo(int32_t x, int32_t y, double& latitude, double& longitude) const;
    bool centreGeo(double& latitude, double& longitude) const;
    // Through the mesh of the last frame; depth < 0 on the far side.
    void geoToScreen(double internalLongitude, double latitude, int32_t& x, int32_t& y,
                     int32_t& depth) const;
    void visibleAngles(double& vertical, double& horizontal) const;
    // Pixels of the globe within the view.
    bool visibleGlobeSize(int32_t& width, int32_t& height) const;
    // Metres across the visible globe through the centre; false when a
    // point is off the sphere.
    bool visibleDistances(int32_t& horizontal, int32_t& vertical) const;
    bool isOffGlobe(int32_t x, int32_t y) const;
    double distance(const gdrSpherePoint& a, const gdrSpherePoint& b) const;
    // The elevation of a peak within half the pick box of the pixel, else
    // the metres under it of the last relief; kNoHeight off the globe or
    // where neither is found.
    int32_t elevationAt(int32_t x, int32_t y) const;

    // --- input and interaction ---
    void lastMousePos(int32_t& x, int32_t& y) const;
    bool isButtonDown() const { return m_buttonDown; }
    QPoint pressPos() const { return m_pressPos; }
    // Normalised rectangle from the last release point to its press point.
    QRect releaseRect() const { return m_releaseRect; }
    // Both inclusive extents at most the click threshold.
    bool isClickRect(const QRect& rect) const;
    bool isDragRect(const QPoint& a, const QPoint& b) const;
    // A click-sized rect becomes the pick-box square around the pointer.
    bool normalizePickRect(QRect& rect) const;

    // Rubber band: false unless a button is held.
    bool beginRubberBand();
    // rect := the last band when one was shown; true.
    bool endRubberBand(QRect& rect);
    bool isRubberBandActive() const { return m_rubberBandActive; }
    QRect rubberRect() const { return m_rubberRect; }

    // Drag panning (ends auto-scroll): false unless a button is held.
    bool beginPan();
    // Ends panning and auto-scroll. False (nothing drawn) when the pointer
    // stayed within the click threshold of the press; else true, with a full
    // frame when redraw is set.
    bool endPan(bool redraw);
    bool isPanning() const { return m_panning; }
    // Panning or auto-scrolling.
    bool isMoving() const;

    // Auto-scroll: edge flags of the last mouse position against the scroll
    // border, of any point against any border.
    int32_t edgeFlags() const;
    int32_t edgeFlagsAt(int32_t x, int32_t y, int32_t border) const;
    // Turns the camera towards the flagged edges every 20 ms until endPan,
    // beginPan, a new database, hiding the widget, or a tick that finds no
    // button held (neither by this widget's press and release nor by the
    // application's mouse state); such a tick draws the full frame.
    bool startAutoScroll(int32_t flags);
    void setAutoScrollVector(int32_t flags);
    // One tick: turn and draw a fast frame. True.
    bool autoScrollStep();
    int32_t autoScrollFlags() const { return m_scrollFlags; }
    bool isAutoScrollRunning() const { return m_autoScrollRunning; }
    // Degrees per tick.
    double autoScrollLongitudeStep() const { return m_scrollLon; }

    void setClickThreshold(int32_t pixels) { m_clickThreshold = pixels; }
    int32_t pickBox() const { return m_pickBox; }
    void setRubberBandWidth(int32_t width) { m_rubberBandWidth = width; }
    void setScrollBorder(int32_t pixels) { m_scrollBorder = pixels; }
    void setTrackingBorder(int32_t pixels) { m_trackingBorder = pixels; }
    void setAutoScrollStep(int32_t stepY, int32_t stepX);

    // --- picking ---
    // The renderer's hit list over the rectangle (inclusive corners): the
    // objects of the drawn vector layers under it, the most recently found
    // first; the number of entries, -1 without database.
    int32_t hitTest(const QRect& rect);
    // The first or next entry of the hit list; false when it is empty or at
    // its end.
    bool firstHit(gdrHitEntry& entry);
    bool nextHit(gdrHitEntry& entry);
    static gdrLayer* hitLayer(const gdrHitEntry& entry) { return entry.layer; }
    static gdrLayerGroup* hitGroup(const gdrHitEntry& entry);
    // The text of the entry's object in the field of that name (the label
    // field without a name); none without object or layer, for a field the
    // layer does not have and for a field that holds no text.
    static const char* hitFieldText(const gdrHitEntry& entry, const char* fieldName = nullptr);
    static const char* hitFieldTextOf(const gdrHitEntry& entry, const gdrField* field);
    // Labels of the last full frame that found no place (-1 before one).
    int32_t unplacedLabelCount() const { return m_renderer.unplacedLabelCount(); }

    // --- crosshair ---
    // Shows a crosshair through the place and repaints.
    void showCrosshair(double latitude, double longitude);
    bool isCrosshairShown() const { return m_crosshairShown; }

    // --- measuring and the height profile ---
    static constexpr int32_t kProfilePanelHeight = ozvMeasurePath::kPanelHeight;
    // Starts a path at the last mouse position; false (nothing changed) off
    // the globe. Draws a full frame.
    bool startMeasuring();
    // Extends the path to a point of the map area and draws; a point off the
    // globe does nothing, one on the map's bottom row nothing either, one
    // outside the map area only draws.
    void addMeasurePoint(const QPoint& point);
    // Ends the measurement (the segments and the profile stay); the distance.
    double stopMeasuring();
    // Discards the measurement.
    void cancelMeasuring();
    bool isMeasuring() const { return m_measuring; }
    bool isMeasureFinished() const { return m_measureFinished; }
    bool isMeasurementShown() const { return m_measurementShown; }
    double measuredDistance() const { return m_measuredDistance; }
    bool hasMeasureSegments() const { return m_measurePath.hasSegments(); }
    // Appends a segment and samples the profile anew: the path's length in
    // metres, or -1 (nothing appended) when an end is off the sphere.
    double addMeasureSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // Measures across the visible globe along a row (-1: the centre row)
    // and shows it until the view changes; the distance.
    double measureHorizontalLine(int32_t y = -1);
    bool setProfileSampleCount(int32_t n);
    void setProfileBackground(const QColor& colour) { m_measurePath.setBackground(colour); }
    QColor profileBackground() const { return m_measurePath.background(); }
    // While the measurement is shown.
    void drawMeasurePath(QPainter& painter) const;
    void drawHeightProfile(QPainter& painter, const QRect& rect) const;
    const ozvMeasurePath& measurePath() const { return m_measurePath; }
    // The first row below the map: the profile panel takes the rows below
    // it when the map has an elevation raster.
    int32_t mapBottom() const;

    // --- printing ---
    // Prints the map into the inclusive rectangle given in millimetres of
    // the device, and nothing outside it, with the height profile of a
    // measurement (which is used up) and the scale below; false, nothing
    // drawn, without database.
    bool print(QPainter& painter, int32_t left, int32_t top, int32_t right, int32_t bottom,
               const QPaintDevice& device);
    // --- user markers (the renderer's list; nothing is redrawn) ---
    // A marker at a widget pixel (kUnchanged: the view centre), texts in
    // the engine's code page; none when the pixel is off the globe.
    gdrMarker* addMarker(const QString& label, const QString& iconName, int32_t x, int32_t y);
    // Deletes a marker of the list (and its highlight); true.
    bool removeMarker(gdrMarker* marker);
    // Highlights the marker for the next full frame and centres on it; none
    // only clears the highlight. False without database or for a marker
    // that is not in the list. The caller repaints.
    bool selectMarker(gdrMarker* marker);
    gdrMarker* markerAt(int32_t index) const;
    int32_t markerCount() const;
    bool hasMarker(const gdrMarker* marker) const;
    void setMarkersVisible(bool visible);
    void setMarkerLabelStyle(const QColor& text, const QColor& background, int32_t flag);
    void setHighlightLabelStyle(const QColor& text, const QColor& background, int32_t flag);
    // The marker file: the number of markers loaded or saved, 3 when the
    // file cannot be read (no markers then), 2 when it cannot be written.
    int32_t loadMarkers(const char* path);
    int32_t saveMarkers(const char* path);
    // Whether the last loadMarkers read a whole marker file.
    bool markersLoadedWhole() const;

Q_SIGNALS:
    void paintBegin(QWidget* view);
    void paintEnd(QWidget* view);
    void scaleChanged();
    void mousePressed(QMouseEvent* event);
    void mouseReleased(QMouseEvent* event);
    void mouseMoved(QMouseEvent* event);
    // Emitted only with false, through the event loop after a failed frame
    // (never inside a frame or a paint event); failures before it is
    // delivered give one signal.
    void dataOK(bool ok);
    // Declared for the map page's wiring; the page ends a measurement on its
    // own, so it is never emitted.
    void finishMeasuring();

public Q_SLOTS:
    void sltAutoScrollTimeOut();
    // The back buffer, as shown, becomes the clipboard's image.
    void copyDisplayToClipboard();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int32_t drawFrame(int32_t flags, const QRect& rect);
    void present();
    void reportMissingData();
    void drawOverlays(QPainter& painter) const;
    void drawCrosshair(QPainter& painter) const;
    void drawRubberBand(QPainter& painter) const;
    bool applyCentre(double latitude, double longitude);
    void stopAutoScroll();
    void trackAutoScroll(const QPoint& position);
    void pan(const QPoint& position);
    // Measuring: the profile panel is taken from the bottom of frame while
    // the measurement is shown (empty otherwise); drawn after the frame.
    QRect takeProfilePanel(QRect& frame) const;
    void drawMeasurement(QPainter& painter, int32_t flags, const QRect& profileRect) const;
    void drawMeasureLine(QPainter& painter) const;
    void trackMeasureLine(const QPoint& position);
    gdrViewGeometry printGeometry(const QPaintDevice& device, int32_t width, int32_t height) const;
    void printProfile(QPainter& painter, const QRect& rect);
    void printScaleLines(QPainter& painter, int32_t bottom, double py, double mapScale);

    int32_t m_clickThreshold = 5;
    int32_t m_pickBox = 8;
    bool m_buttonDown = false;
    bool m_rubberBandActive = false;
    bool m_panning = false;
    bool m_autoScrollRunning = false;
    int32_t m_scrollBorder = 32;
    int32_t m_trackingBorder = 64;
    int32_t m_stepY = 200;
    int32_t m_stepX = 200;
    QPoint m_pressPos;
    QPoint m_lastPos;
    // The globe point grabbed by a drag pan, which stays under the pointer.
    bool m_panAnchored = false;
    double m_panLatitude = 0;
    double m_panLongitude = 0;
    QPoint m_pointerPos;
    QRect m_rubberRect;
    QRect m_releaseRect{0, 0, 0, 0};
    int32_t m_rubberBandWidth = 3;
    bool m_crosshairShown = false;
    double m_crosshairLatitude = 0;
    double m_crosshairLongitude = 0;
    double m_scrollLat = 0;
    double m_scrollLon = 0;
    int32_t m_scrollFlags = 0;
    // Paint events asked for by the widget itself only present the buffer.
    bool m_presentOnly = false;
    bool m_inPaintEvent = false;
    // A frame is being drawn into the back buffer (no second one may start).
    bool m_frameUnderWay = false;
    bool m_missingDataQueued = false;
    QImage m_backBuffer;
    gdrRenderer m_renderer;
    QTimer m_autoScrollTimer;

    // Measuring and the height profile.
    ozvMeasurePath m_measurePath;
    bool m_measuring = false;
    bool m_measurementShown = false;
    bool m_measureFinished = true;
    QPoint m_measureAnchor;
    double m_measuredDistance = 0;
    // The line from the anchor to the pointer while measuring.
    QPoint m_measureLineEnd;
    bool m_measureLineShown = false;
};
