#pragma once

#include "core/gdrColor.h"
#include "map/gdrLayerRenderer.h"
#include "map/gdrPolygonClipper.h"
#include "render/gdrGlobeMesh.h"
#include "render/gdrHitList.h"
#include "render/gdrLabelMask.h"
#include "render/gdrLabelMetrics.h"
#include "render/gdrMarker.h"
#include "render/gdrReliefRasterizer.h"
#include "render/gdrRenderTarget.h"
#include "render/gdrVectorPasses.h"
#include "render/gdrVisibleQuads.h"

#include <QFont>

#include <cstdint>
#include <vector>

class QPainter;
class QRect;
class gdrDatabase;
class gdrHeightLayer;
class gdrPaletteLayer;
class gdrRenderer;
class gdrShapePart;

// The surface the renderer draws into; copied by value.
struct gdrViewGeometry {
    double width = 0;   // pixels
    double height = 0;  // pixels
    double centreX = 0; // globe centre, pixels
    double centreY = 0;
    double widthCm = 0; // physical size of the view
    double heightCm = 0;
    gdrBgra background = {255, 255, 255, 255};
    double dpiRatio = 1.0; // device resolution relative to the screen
    uint8_t depth = 32;    // carried, not used for drawing
    uint8_t printing = 0;  // carried, not used for drawing
};

// The draw-flags byte of a frame.
namespace gdrDrawFlag {
// Part of the initial value; no drawing step reads it.
inline constexpr uint8_t kInitial = 0x08;
// Shade the elevation raster with the database's relief light.
inline constexpr uint8_t ReliefShading = 0x10;
// Sample the elevation raster bilinearly; every frame sets it from the scale.
inline constexpr uint8_t Interpolate = 0x20;
// Multiply raster colours by the sphere brightness while the zoom is at most 2.
inline constexpr uint8_t SphereShading = 0x40;
// Suppress relief shading (fast frames).
inline constexpr uint8_t NoShading = 0x80;
} // namespace gdrDrawFlag

// What every raster filler and layer draw operation receives; built on the
// stack for one frame.
struct gdrDrawContext {
    QPainter* painter = nullptr;
    uint8_t flags = 0;
    gdrRenderTarget* target = nullptr;
    gdrRenderer* renderer = nullptr;
};

// A point on the planet in whole metres, in a frame fixed to the planet.
struct gdrSpherePoint {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
};

// One sample of a height profile.
struct gdrProfileSample {
    int32_t segment = 0;
    int16_t rawSample = 0; // the elevation sample under the point (kNoSample: none)
    int16_t height = 0;    // metres, truncated (0 where there is no sample)
    double length = 0;     // metres of the segment the sample belongs to
};

// One measured segment: screen pixels and the points on the sphere.
struct gdrMeasureSegment {
    int32_t startX = 0;
    int32_t startY = 0;
    int32_t endX = 0;
    int32_t endY = 0;
    gdrSpherePoint start;
    gdrSpherePoint end;
};

// The map engine's camera and drawing engine: camera, scale and view
// geometry, the globe mesh, the render targets and the frames that fill them
// from the borrowed database, and the queries from screen pixels to the globe.
// Angles are radians; longitudes are internal (longitude + pi, 0 .. 2 pi).
// The vector layers reach it as their gdrLayerRenderer: they project their
// objects through it, place labels in its label mask and queue their drawing
// into its pass lists.
class gdrRenderer : public gdrLayerRenderer {
public:
    static constexpr int32_t RenderFailed = -1968;
    static constexpr int32_t kNoHeight = 2147483647;
    static constexpr double kNoScale = 1e308;
    static constexpr int32_t kMeshSize = 129;
    // The largest projected globe radius in pixels: projected coordinates,
    // edge steps and spans stay far inside int32 (zoom is capped to it).
    static constexpr double kMaxProjectedRadius = 67108864.0; // 2^26

    gdrRenderer();
    gdrRenderer(const gdrRenderer&) = delete;
    gdrRenderer& operator=(const gdrRenderer&) = delete;
    ~gdrRenderer() override;

    // Borrows the database (none detaches); raises both change flags and
    // the database's changed flag.
    bool setDatabase(gdrDatabase* database);
    gdrDatabase* database() const { return m_database; }

    // --- camera and scale ---
    // Longitude wrapped once into 0 .. 2 pi, latitude stored as given.
    bool setCentre(double latitude, double internalLongitude);
    // Degrees; latitude clamped to the poles, longitude wrapped once.
    void rotate(double dLatitudeDegrees, double dLongitudeDegrees);
    // False, centre kept, off the globe.
    bool centreOnScreenPoint(int32_t x, int32_t y);
    // Turns the camera, zoom kept, so that the globe point (radians,
    // internal longitude) lies under the view pixel; of the camera positions
    // that do it, the one nearest the current. False, centre kept, when none
    // does (the pixel is off the globe or the point cannot get there).
    bool placePointAt(double latitude, double internalLongitude, double x, double y);
    // At least 1, at most maxZoom(), and never beyond the zoom of AbsMinScale.
    bool setZoom(double zoom);
    // False without database; at least AbsMinScale, the zoom recomputed.
    bool setScale(double scale);
    // The scale of a zoom (correcting the zoom): the true scale at the
    // view's centre, planet radius over the globe's radius on the device;
    // kNoScale without database or physical view size.
    double scaleForZoom(double& zoom) const;
    // The zoom of a scale; 1 without database, physical size or scale.
    double zoomForScale(double scale) const;
    // The largest zoom for the current geometry (kMaxProjectedRadius).
    double maxZoom() const;
    // The first step of every frame: radius, scale, card and stage.
    void recomputeScale();
    // zoom x min(centreX, centreY).
    double globeRadius() const { return m_zoom * m_baseRadius; }
    // zoom x min(target width / 2, target height / 2), integer halves.
    double targetGlobeRadius(const gdrRenderTarget& target) const;
    bool invalidate();
    bool needsRedraw() const;
    double zoom() const { return m_zoom; }
    double scale() const { return m_scale; }
    double centreLatitude() const { return m_centreLatitude; }
    double centreLongitude() const { return m_centreLongitude; }

    // --- geometry ---
    // Recreates the screen target at the view size (unless a printer
    // geometry is pushed) and centres the globe.
    void resizeTarget();
    // Installs a geometry keeping the scale; returns the previous one.
    gdrViewGeometry setGeometry(const gdrViewGeometry& geometry);
    // Installs a printer geometry keeping the zoom; false while one is pushed.
    bool pushGeometry(const gdrViewGeometry& geometry);
    // Returns to the screen geometry; false without a pushed one.
    bool popGeometry();
    const gdrViewGeometry& geometry() const { return m_geometry; }
    bool isGeometryPushed() const { return m_geometryPushed; }

    // --- flags ---
    bool setDrawFlags(int32_t set, int32_t clear);
    int32_t drawFlags() const { return m_drawFlags; }
    void setLayersOn(bool on) { m_layersOn = on; }
    bool layersOn() const { return m_layersOn; }
    void setFastFramesUnshaded(bool unshaded) { m_fastFramesUnshaded = unshaded; }
    bool fastFramesUnshaded() const { return m_fastFramesUnshaded; }
    bool isScaleChanged() const { return m_scaleChanged; }
    bool isViewChanged() const { return m_viewChanged; }
    bool isReliefTargetReady() const { return m_reliefTargetReady; }
    int32_t frameResult() const { return m_frameResult; }
    // The raster layers found by the last layer collection.
    bool hasPaletteRaster() const { return m_paletteLayer != nullptr; }
    bool hasElevationRaster() const { return m_elevationLayer != nullptr; }
    gdrPaletteLayer* paletteLayer() const { return m_paletteLayer; }
    gdrHeightLayer* elevationLayer() const { return m_elevationLayer; }
    // Every pixel := background, every sample reset.
    void clearToBackground(gdrRenderTarget& target) const;
    // Whether the relief of a frame with these flags reads its tiles' raster
    // samples: not when the elevation raster comes out in one colour
    // (gdrReliefRasterizer::isOneColour) and no palette raster is drawn.
    // Such a relief is drawn without them, and the samples the height
    // queries read are drawn from the tiles when a query reads their row.
    bool reliefReadsSamples(uint8_t flags) const;

    // --- mesh and projection ---
    gdrGlobeMesh& mesh() { return m_mesh; }
    const gdrGlobeMesh& mesh() const { return m_mesh; }
    // The quads of the last culling pass.
    const std::vector<gdrGlobeQuad*>& visibleQuads() const { return m_quads.quads(); }
    // Its samples of a relief drawn in one colour are drawn when a height
    // query reads their row (reliefReadsSamples).
    const gdrRenderTarget& screenTarget() const { return m_screenTarget; }
    // Projected position to view pixels.
    bool toScreen(const gdrProjectedPoint& projected, int32_t& x, int32_t& y, int32_t& depth) const;
    bool isOnScreen(int32_t x, int32_t y, int32_t depth) const;
    bool isWorldRectVisible(uint32_t x1, uint32_t x2, uint32_t y1, uint32_t y2) const;
    // Longitude clamped to 0 .. 2 pi and latitude to the poles first, so the
    // grid position lies in 0 .. 2^24.
    static void geoToWorld(double internalLongitude, double latitude, uint32_t& x, uint32_t& y);
    static void worldToGeo(uint32_t x, uint32_t y, double& internalLongitude, double& latitude);
    // Turns (x, y, z) by a about the x axis, then by b about the y axis.
    static bool rotateVector(double a, double b, double& x, double& y, double& z);

    // --- the vector layers' view of the renderer ---
    gdrScreenPoint toScreen(uint32_t worldX, uint32_t worldY) const override;
    bool isOnScreen(const gdrScreenPoint& point) const override;
    // The parts whose world bounds are visible, their points in front as
    // screen vertices (not clamped), and the screen bounds with every
    // vertex clamped to the view. False without parts, or when every vertex
    // lies left, right, above or below the view (or none is in front). A
    // line's part becomes one contour per stretch in front of the globe,
    // each ending on the limb where the line passes behind it.
    bool projectAreaShape(const gdrShapeParts& shape, gdrClipPolygon& polygon) const override;
    bool projectLineShape(const gdrShapeParts& shape, gdrClipPolygon& polygon) const override;
    double dpiRatio() const override { return m_geometry.dpiRatio; }
    void queue(gdrPass pass, gdrLayer* layer, const gdrDrawPara* para, gdrDrawItem* item) override;
    void setLabelFont(const gdrDrawPara& para) override;
    // On the painter of the label pass (or the screen without one).
    void measureLabel(const char* text, int32_t& width, int32_t& height) const override;
    // Measured as measureLabel measures, laid out as the label pass paints.
    gdrLabelBox paintedLabelBox(const char* line1, const char* line2, int32_t lineHeight,
                                int32_t embossed) const override;
    bool isLabelAreaFree(int32_t x, int32_t baseline, int32_t w, int32_t h) const override;
    bool markLabelArea(int32_t x, int32_t baseline, int32_t w, int32_t h) override;
    bool isRotatedLabelAreaFree(int32_t x, int32_t baseline, const gdrLabelBox& box,
                                double angleDegrees) const override;
    bool markRotatedLabelArea(int32_t x, int32_t baseline, const gdrLabelBox& box,
                              double angleDegrees) override;
    void countUnplacedLabel() override;
    // -1 before the first label pass, else the labels of the last one that
    // found no place.
    int32_t unplacedLabelCount() const { return m_unplacedLabelCount; }
    const gdrLabelMask& labelMask() const { return m_labelMask; }
    const gdrVectorPasses& passLists() const { return m_passes; }

    // --- hit tests (inclusive screen rectangles) ---
    // The objects under the rectangle, the most recently found first; the
    // number of entries, -1 without database. The list lasts until the next
    // hit test, or until a frame releases the tiles its objects lie in.
    int32_t hitList(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    bool firstHit(gdrHitEntry& entry);
    bool nextHit(gdrHitEntry& entry);
    // The elevation of a peak under the rectangle, or kNoHeight.
    int32_t peakElevationAt(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    // The side of the square that heightAt searches for peaks (the view's
    // pick box, 8 pixels by default).
    void setPickBox(int32_t pixels) { m_pickBox = pixels; }
    int32_t pickBox() const { return m_pickBox; }

    // --- screen queries (view pixels, y downwards) ---
    // False, outputs unchanged, off the globe or without a globe radius.
    bool screenToGeo(double x, double y, double& latitude, double& internalLongitude) const;
    bool screenToSphere(double x, double y, gdrSpherePoint& point) const;
    // Metres along the surface; 0 without database.
    double distance(const gdrSpherePoint& a, const gdrSpherePoint& b) const;
    // False, outputs unchanged, without a globe radius.
    bool visibleAngularExtent(double& vertical, double& horizontal) const;
    // Metres under a pixel of the last relief, from the current card;
    // kNoHeight without database or elevation layer, outside the view or
    // the samples, or where no elevation was drawn.
    int32_t terrainHeightAt(int32_t x, int32_t y) const;
    // The elevation of a peak within half the pick box of the pixel (raw
    // unchanged); else as terrainHeightAt without needing the elevation
    // layer, raw receiving the sample (unchanged on kNoHeight).
    int32_t heightAt(int32_t x, int32_t y, int16_t& rawSample) const;
    bool colorOfHeight(int32_t height, gdrBgra& colour) const;
    // The total length in metres of the segments; fills up to n samples.
    // 0, nothing written, without database, for n < 2, without segments or
    // for a total length of 0.
    double sampleProfile(gdrProfileSample* samples, int32_t n, const gdrMeasureSegment* segments,
                         int32_t m);
    void profileHeightRange(double& lowest, double& highest) const {
        lowest = m_profileMinHeight;
        highest = m_profileMaxHeight;
    }
    double profilePeakMax() const { return m_profilePeakMax; }

    // --- frames (0 or RenderFailed) ---
    // The full frame; rect (the widget's) is painted with the background
    // when the frame cannot run.
    int32_t render(QPainter& painter, const QRect& rect);
    // The fast frame: the relief of the current stage only.
    int32_t renderRelief(QPainter& painter);
    // The printed frame into the inclusive rectangle (x1, y1)-(x2, y2), drawn
    // at the painter's origin and cut at the rectangle's edges, between
    // pushGeometry and popGeometry. False when the offscreen target cannot
    // be made or a tile cannot be read.
    bool renderOffscreen(QPainter& painter, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // The full frame's preparation without drawing.
    int32_t update();

    // --- frame steps ---
    // The number of layers the current stage draws at this scale; -1 without
    // database, data or stage. Finds the palette and elevation layers.
    int32_t collectActiveLayers();
    bool assignTiles();
    // False when a tile under a visible quad cannot be read.
    bool cullQuads();
    int32_t buildDrawLists();
    // Sets Interpolate in the context from the scale, then rasterizes.
    bool rasterizeAtScale(gdrDrawContext& context);
    // Empties the four pass lists; 0.
    int32_t resetPassLists();
    // Clears the label mask and the unplaced-label count, then the drawn
    // point, line and area layers place their labels, in that order.
    void labelLayers(gdrDrawContext& context);
    // Every drawn layer queues its drawing, in draw order.
    void drawLayers(gdrDrawContext& context);
    // Paints the area, line, symbol and label lists in that order; true.
    bool drawPassLists(gdrDrawContext& context);
    // The user markers but the highlighted one (while markers are shown),
    // and the highlighted one, which is then no longer highlighted. False
    // without database (and without a highlighted marker).
    bool drawMarkerLabels(QPainter& painter);
    bool drawHighlightedMarker(QPainter& painter);

    // --- user markers ---
    // The owning marker list with its highlight and label styles.
    gdrMarkerList& markers() { return m_markers; }
    const gdrMarkerList& markers() const { return m_markers; }
    // A change raises both change flags.
    void setMarkersVisible(bool visible);
    bool markersVisible() const { return m_markers.isVisible(); }

private:
    double scaleAtZoomOne() const;
    void raiseChangeFlags();
    void finishFrame();
    int32_t drawFullFrame(QPainter& painter);
    void projectMesh(double radius);
    void interpolateAtScale(gdrDrawContext& context) const;
    // Without raster data (the frame's tiles may hold none) the relief must
    // not read samples (reliefReadsSamples).
    bool clearAndRasterize(gdrDrawContext& context, bool rasterData);
    // Loads the visible quads' tiles, with their raster data or without.
    bool cullQuads(bool rasterData);
    bool cullAndCheck(bool rasterData);
    void paintBackground(QPainter& painter);
    // Labels, then the layers' queues, then the passes, into the painter.
    void drawVectors(gdrDrawContext& context);
    // Lines (breakAtLimb) are cut where they pass behind the globe.
    bool projectShape(const gdrShapeParts& shape, gdrClipPolygon& polygon, bool breakAtLimb) const;
    // False when the part's world bounds lie wholly behind the globe.
    bool isWorldRectInFront(const gdrShapePart& part) const;
    // The part's vertices in view pixels with their depths, in storage kept
    // from shape to shape.
    const gdrScreenPoint* projectVertices(const gdrShapePart& part) const;
    // A text measured in the label font on the painter of the label pass
    // (or the screen).
    const gdrLabelMetrics::Measure& labelMeasure(const char* text) const;
    void dropFrameObjects();
    int32_t viewWidth() const;
    int32_t viewHeight() const;
    const int16_t* screenSample(int32_t x, int32_t y) const;
    // The screen target's sample at a pixel, its row's deferred samples
    // drawn first; none outside the sample buffer.
    const int16_t* storedSample(int32_t x, int32_t y) const;
    // Draws the samples the last relief left in row y of the screen target.
    void drawDeferredRow(int32_t y) const;

    gdrViewGeometry m_savedGeometry;
    double m_savedZoom = 1.0;
    double m_profileMinHeight = 0;
    double m_profileMaxHeight = 0;
    double m_profilePeakMax = 0;
    gdrGlobeMesh m_mesh;
    gdrVisibleQuads m_quads;
    int32_t m_frameResult = 0;
    int32_t m_drawFlags = gdrDrawFlag::kInitial;
    gdrViewGeometry m_geometry;
    double m_centreLatitude = 0;
    double m_centreLongitude = 3.141592653589793;
    double m_baseRadius = 0; // min(centreX, centreY)
    double m_zoom = 1.0;
    double m_scale = kNoScale;
    bool m_fastFramesUnshaded = true;
    bool m_layersOn = true;
    bool m_scaleChanged = false;
    bool m_viewChanged = false;
    gdrDatabase* m_database = nullptr;
    gdrPaletteLayer* m_paletteLayer = nullptr;
    gdrHeightLayer* m_elevationLayer = nullptr;
    gdrRenderTarget m_screenTarget;
    // The samples of the screen target's relief not drawn yet.
    mutable gdrDeferredSamples m_deferredSamples;
    gdrRenderTarget m_offscreenTarget;
    bool m_geometryPushed = false;
    bool m_reliefTargetReady = false;
    gdrLabelMask m_labelMask;
    gdrVectorPasses m_passes;
    gdrHitList m_hits;
    int32_t m_unplacedLabelCount = -1;
    int32_t m_pickBox = 8;
    // While labels are placed: their font and the painter they are measured on.
    QFont m_labelFont;
    QPainter* m_labelPainter = nullptr;
    mutable gdrLabelMetrics m_labelMetrics;
    mutable bool m_labelMetricsStale = true;
    gdrMarkerList m_markers;
    mutable std::vector<gdrScreenPoint> m_projected;
    // The contours being collected by projectShape: their vertices one
    // after another and where each ends.
    mutable std::vector<gdrVertex> m_contour;
    mutable std::vector<int32_t> m_contourEnds;
};
