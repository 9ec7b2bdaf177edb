#pragma once

#include "core/gdrMemBlock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

class gdrTile;
struct gdrScreenPoint;

// One grid point of the globe mesh.
struct gdrGlobeVertex {
    double u;          // e / (cols - 1), the longitude fraction
    double v;          // i / (rows - 1), the latitude fraction from the north pole
    double X, Y, Z;    // the point on the unit sphere
    double px, py;     // projected position relative to the projection centre, y upwards
    double depth;      // projected depth in pixels, positive towards the viewer
    double brightness; // depth / radius: 1 at the view centre, 0 on the limb
    uint32_t worldX;   // trunc(u x 2^24)
    uint32_t worldY;   // trunc(v x 2^24)
};

// A texture position inside a quad's tile, in samples of one raster layer:
// the tile's sample (c, r) covers c <= u < c + 1, r <= v < r + 1. Kept
// unrounded, so that a corner shows the samples at its own place.
struct gdrTexturePoint {
    double u;
    double v;
};

// One mesh cell as the relief rasterizer draws it. The tile and the texture
// coordinates are filled per frame by the renderer's tile assignment; each
// raster layer has its own coordinates, since the layers' sample grids differ.
struct gdrGlobeQuad {
    static constexpr int32_t kCorners = 4;
    // Corner order.
    static constexpr int32_t kTopLeft = 0;
    static constexpr int32_t kTopRight = 1;
    static constexpr int32_t kBottomRight = 2;
    static constexpr int32_t kBottomLeft = 3;
    // Raster slots of the texture coordinates.
    static constexpr int32_t kElevation = 0;
    static constexpr int32_t kPalette = 1;
    static constexpr int32_t kRasterSlots = 2;

    gdrGlobeVertex* corners[kCorners];
    // The current stage's tile under the first corner and its grid cell (the
    // argument of gdrRasterLayer::tileSamples); none and -1 without a stage.
    gdrTile* tile;
    int32_t cell;
    // Per raster slot: textured[slot] is true when that layer exists and all
    // four corners lie in 0 .. tileWidth, 0 .. tileHeight of the layer's
    // tile (up to its far edges, where the next tile's samples begin), so
    // every position interpolated between them (and the neighbours the
    // bilinear and shaded fillers read) stays in the tile's samples with
    // their border.
    gdrTexturePoint texture[kRasterSlots][kCorners];
    bool textured[kRasterSlots];
};

// Conversions of the projection's doubles to int32 that cannot overflow: NaN
// gives 0, values beyond the int32 range its nearest end.
inline int32_t gdrTruncToInt32(double value) {
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return int32_t(value);
}

// The projected position of a world-grid point: pixels relative to the
// projection centre (y upwards) and depth (negative behind the globe).
struct gdrProjectedPoint {
    int32_t x = 0;
    int32_t y = 0;
    int32_t depth = 0;
};

// The globe as a grid of cols x rows vertices on the unit sphere, one per
// evenly spaced point of the 2^24 world grid, with the (cols - 1) x (rows - 1)
// quads between them. transform turns and projects every vertex once per
// frame; any other point is projected by bilinear interpolation inside its
// cell.
class gdrGlobeMesh {
public:
    static constexpr uint32_t kWorldSize = 1u << 24;

    gdrGlobeMesh() = default;
    gdrGlobeMesh(const gdrGlobeMesh&) = delete;
    gdrGlobeMesh& operator=(const gdrGlobeMesh&) = delete;

    // Sizes both blocks and builds the mesh. False, nothing changed, when
    // cols or rows is below 2; false with the mesh empty (all dimensions 0)
    // when a block cannot be had.
    bool resize(int32_t cols, int32_t rows);
    // Fills every vertex and links every quad (tiles none, no texture).
    void build();
    // Rotates and projects every vertex: an orthographic view of radius
    // pixels from above (latitude, -longitude) for longitude = -internal
    // longitude of the view centre.
    bool transform(double radius, double offsetX, double offsetY, double latitude,
                   double longitude);
    // The projected position of a world-grid point (coordinates beyond 2^24
    // count as 2^24), truncated to int32; all 0 on an empty mesh. Inline:
    // every vertex of every vector object of a frame comes through here.
    bool project(uint32_t worldX, uint32_t worldY, gdrProjectedPoint& out) const {
        out = gdrProjectedPoint{};
        if (vertexCount() == 0)
            return true;
        constexpr double kWorldUnit = 1.0 / 16777216.0;
        const double fx = double(m_cols - 1) * std::min(worldX, kWorldSize) * kWorldUnit;
        const double fy = double(m_rows - 1) * std::min(worldY, kWorldSize) * kWorldUnit;
        const auto gx = int32_t(fx);
        const auto gy = int32_t(fy);
        const double ax = fx - gx;
        const double ay = fy - gy;
        // Points on the last column or row have no neighbour there; their weight is 0.
        const bool right = gx + 1 < m_cols;
        const bool below = gy + 1 < m_rows;
        const gdrGlobeVertex& a = *vertexAt(gx, gy);
        const gdrGlobeVertex& b = right ? (&a)[1] : a;
        const gdrGlobeVertex& c = below ? (&a)[m_cols] : a;
        const gdrGlobeVertex& d = right && below ? (&a)[m_cols + 1] : a;
        const auto blend = [&](double gdrGlobeVertex::*field) {
            const double top = a.*field + ax * (b.*field - a.*field);
            const double bottom = c.*field + ax * (d.*field - c.*field);
            return gdrTruncToInt32(top + ay * (bottom - top));
        };
        out.x = blend(&gdrGlobeVertex::px);
        out.y = blend(&gdrGlobeVertex::py);
        out.depth = blend(&gdrGlobeVertex::depth);
        return true;
    }

    // Projects n world-grid points stored as little-endian uint32 pairs
    // x, y into view pixels, exactly as project and then x + centreX,
    // centreY - y (each truncated to int32) give them, with the depth. The
    // cell's corner differences are reused while the points stay in it, as
    // the vertices of a shape mostly do.
    void projectPacked(const uint8_t* xy, int32_t n, double centreX, double centreY,
                       gdrScreenPoint* out) const;
    // Whether projectPacked takes four points at a time where it can (on by
    // default where the processor has AVX2; the results are the same).
    static bool wideProjection() { return s_wideProjection; }
    static void setWideProjection(bool on);

    // The largest depth, in radii, that any point of the world-grid
    // rectangle has on the sphere seen as the last transform sees it (1 at
    // the view centre, 0 on the limb).
    double maxSphereDepth(uint32_t x1, uint32_t x2, uint32_t y1, uint32_t y2) const;

    int32_t cols() const { return m_cols; }
    int32_t rows() const { return m_rows; }
    int32_t quadCols() const { return m_quadCols; }
    int32_t quadRows() const { return m_quadRows; }
    int32_t vertexCount() const { return m_cols * m_rows; }
    int32_t quadCount() const { return m_quadCols * m_quadRows; }
    gdrGlobeVertex* vertexAt(int32_t column, int32_t row) const {
        return m_vertices.at(column + m_cols * row);
    }
    gdrGlobeQuad* quadAt(int32_t column, int32_t row) const {
        return m_quads.at(column + m_quadCols * row);
    }
    gdrGlobeVertex* vertices() const { return m_vertices.data(); }
    gdrGlobeQuad* quads() const { return m_quads.data(); }

private:
    static bool s_wideProjection;
    gdrMemBlock<gdrGlobeVertex> m_vertices;
    gdrMemBlock<gdrGlobeQuad> m_quads;
    int32_t m_cols = 0;
    int32_t m_rows = 0;
    int32_t m_quadCols = 0;
    int32_t m_quadRows = 0;
    // The view of the last transform: sine and cosine of its latitude and
    // the grid longitude (0 .. 2 pi) at its centre.
    double m_viewSinLatitude = 0;
    double m_viewCosLatitude = 1;
    double m_viewLongitude = 0;
};
