#include "render/gdrVisibleQuads.h"

#include "map/gdrPyramid.h"
#include "map/gdrRasterLayer.h"
#include "map/gdrStage.h"
#include "map/gdrTile.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kWorldUnit = 1.0 / 16777216.0; // 2^-24

// The sides of the view a projected point lies beyond, one bit each.
enum Outside : uint8_t { kBehind = 1, kLeft = 2, kRight = 4, kAbove = 8, kBelow = 16 };

// trunc through int32 where the value fits: the same number, but for the
// sign of a zero, which the comparisons below do not see.
double truncated(double x) {
    return std::fabs(x) < 2147483648.0 ? double(int32_t(x)) : std::trunc(x);
}

uint8_t outsideBits(const gdrGlobeVertex& corner, const gdrVisibleQuads::Window& window) {
    const double sx = truncated(truncated(corner.px) + window.centreX);
    const double sy = truncated(window.centreY - truncated(corner.py));
    return uint8_t((truncated(corner.depth) < 0 ? kBehind : 0) | (sx < 0 ? kLeft : 0) |
                   (sx > window.width ? kRight : 0) | (sy < 0 ? kAbove : 0) |
                   (sy > window.height ? kBelow : 0));
}

} // namespace

void gdrVisibleQuads::clear() {
    m_assigned = false;
    m_stage = nullptr;
    std::fill(std::begin(m_rasters), std::end(m_rasters), nullptr);
    m_visible.clear();
    m_splitQuads.clear();
    m_splitVertices.clear();
}

void gdrVisibleQuads::assign(gdrGlobeMesh& mesh, gdrStage* stage,
                             const gdrRasterLayer* const (&rasters)[gdrGlobeQuad::kRasterSlots]) {
    m_assigned = true;
    m_stage = stage;
    std::copy(std::begin(rasters), std::end(rasters), std::begin(m_rasters));
    gdrGlobeQuad* const end = mesh.quads() + mesh.quadCount();
    for (gdrGlobeQuad* quad = mesh.quads(); quad != end; ++quad) {
        const gdrGlobeVertex& first = *quad->corners[gdrGlobeQuad::kTopLeft];
        quad->cell = stage ? stage->cellOf(first.worldX, first.worldY) : -1;
        quad->tile = stage ? stage->cellTile(quad->cell) : nullptr;
        assignTexture(*quad);
    }
}

// u = (corner x - tile left) x W x 2^-24 with the difference taken unsigned,
// likewise v: sample c of the grid covers c x 2^24 / W <= x < (c + 1) x
// 2^24 / W whichever tile draws it, so a corner that two tiles share shows
// the same place from both (u = tile width at the far edge, where the next
// tile's first sample begins). A corner outside 0 .. tile width, 0 .. tile
// height (another tile's, or a raster without samples) leaves the slot
// untextured.
void gdrVisibleQuads::assignTexture(gdrGlobeQuad& quad) const {
    for (int32_t slot = 0; slot < gdrGlobeQuad::kRasterSlots; ++slot) {
        const gdrRasterLayer* raster = m_rasters[slot];
        bool inside = raster && quad.tile && raster->tileWidth() > 0 && raster->tileHeight() > 0;
        const double fu = raster ? raster->width() * kWorldUnit : 0;
        const double fv = raster ? raster->height() * kWorldUnit : 0;
        for (int32_t c = 0; c < gdrGlobeQuad::kCorners; ++c) {
            if (!inside)
                break;
            const gdrGlobeVertex& corner = *quad.corners[c];
            const double u = double(corner.worldX - quad.tile->x0()) * fu;
            const double v = double(corner.worldY - quad.tile->y0()) * fv;
            inside = u <= raster->tileWidth() && v <= raster->tileHeight();
            quad.texture[slot][c] = gdrTexturePoint{u, v};
        }
        quad.textured[slot] = inside;
    }
}

// Dropped when all four corners are behind the globe, or all lie on the same
// outer side of the view.
bool gdrVisibleQuads::isVisible(const gdrGlobeQuad& quad, const Window& window) const {
    uint8_t shared = 0xFF;
    for (const gdrGlobeVertex* corner : quad.corners)
        shared &= outsideBits(*corner, window);
    return shared == 0;
}

bool gdrVisibleQuads::spansTiles(const gdrGlobeQuad& quad) const {
    const gdrGlobeVertex& first = *quad.corners[gdrGlobeQuad::kTopLeft];
    const gdrGlobeVertex& last = *quad.corners[gdrGlobeQuad::kBottomRight];
    if (!m_stage || last.worldX <= first.worldX || last.worldY <= first.worldY)
        return false;
    return m_stage->cellOf(first.worldX, first.worldY) !=
           m_stage->cellOf(last.worldX - 1, last.worldY - 1);
}

bool gdrVisibleQuads::addQuad(gdrGlobeQuad* quad, gdrPyramid& pyramid, bool rasterData) {
    m_visible.push_back(quad);
    // A tile an earlier quad of this pass loaded is not read again.
    return !quad->tile || quad->tile->isLoaded() || pyramid.loadTile(quad->tile, rasterData);
}

// The point of the quad at a world position, interpolated bilinearly between
// its corners like any projected map point.
gdrGlobeVertex* gdrVisibleQuads::splitVertex(const gdrGlobeQuad& quad, uint32_t worldX,
                                             uint32_t worldY) {
    const gdrGlobeVertex& a = *quad.corners[gdrGlobeQuad::kTopLeft];
    const gdrGlobeVertex& b = *quad.corners[gdrGlobeQuad::kTopRight];
    const gdrGlobeVertex& d = *quad.corners[gdrGlobeQuad::kBottomRight];
    const gdrGlobeVertex& c = *quad.corners[gdrGlobeQuad::kBottomLeft];
    const double ax = double(worldX - a.worldX) / double(d.worldX - a.worldX);
    const double ay = double(worldY - a.worldY) / double(d.worldY - a.worldY);
    const auto blend = [&](double gdrGlobeVertex::*field) {
        const double top = a.*field + ax * (b.*field - a.*field);
        const double bottom = c.*field + ax * (d.*field - c.*field);
        return top + ay * (bottom - top);
    };
    gdrGlobeVertex& vertex = m_splitVertices.emplace_back();
    vertex.u = blend(&gdrGlobeVertex::u);
    vertex.v = blend(&gdrGlobeVertex::v);
    vertex.X = blend(&gdrGlobeVertex::X);
    vertex.Y = blend(&gdrGlobeVertex::Y);
    vertex.Z = blend(&gdrGlobeVertex::Z);
    vertex.px = blend(&gdrGlobeVertex::px);
    vertex.py = blend(&gdrGlobeVertex::py);
    vertex.depth = blend(&gdrGlobeVertex::depth);
    vertex.brightness = blend(&gdrGlobeVertex::brightness);
    vertex.worldX = worldX;
    vertex.worldY = worldY;
    return &vertex;
}

// One sub-quad per tile the quad covers, each culled and loaded on its own.
bool gdrVisibleQuads::addSplit(const gdrGlobeQuad& quad, gdrPyramid& pyramid, const Window& window,
                               bool rasterData) {
    const gdrGlobeVertex& first = *quad.corners[gdrGlobeQuad::kTopLeft];
    const gdrGlobeVertex& last = *quad.corners[gdrGlobeQuad::kBottomRight];
    const int32_t dim = m_stage->dim();
    const int32_t firstCell = m_stage->cellOf(first.worldX, first.worldY);
    const int32_t lastCell = m_stage->cellOf(last.worldX - 1, last.worldY - 1);
    for (int32_t row = firstCell / dim; row <= lastCell / dim; ++row) {
        for (int32_t column = firstCell % dim; column <= lastCell % dim; ++column) {
            gdrTile* tile = m_stage->cellTile(column + dim * row);
            if (!tile)
                continue;
            const uint32_t x0 = std::max(first.worldX, tile->x0());
            const uint32_t x1 = std::min(last.worldX, tile->x1());
            const uint32_t y0 = std::max(first.worldY, tile->y0());
            const uint32_t y1 = std::min(last.worldY, tile->y1());
            if (x1 <= x0 || y1 <= y0)
                continue;
            gdrGlobeQuad& part = m_splitQuads.emplace_back();
            part.corners[gdrGlobeQuad::kTopLeft] = splitVertex(quad, x0, y0);
            part.corners[gdrGlobeQuad::kTopRight] = splitVertex(quad, x1, y0);
            part.corners[gdrGlobeQuad::kBottomRight] = splitVertex(quad, x1, y1);
            part.corners[gdrGlobeQuad::kBottomLeft] = splitVertex(quad, x0, y1);
            part.tile = tile;
            part.cell = column + dim * row;
            assignTexture(part);
            if (isVisible(part, window) && !addQuad(&part, pyramid, rasterData))
                return false;
        }
    }
    return true;
}

bool gdrVisibleQuads::cull(const gdrGlobeMesh& mesh, gdrPyramid& pyramid, const Window& window,
                           bool rasterData) {
    pyramid.unloadTiles();
    m_visible.clear();
    m_splitQuads.clear();
    m_splitVertices.clear();
    if (!m_assigned)
        return true;
    m_visible.reserve(size_t(mesh.quadCount()));
    // Each mesh vertex is a corner of up to four quads: its sides are found
    // once. The quad at (column, row) has the vertices (column, row) and
    // (column + 1, row + 1) as opposite corners, so invisible quads are
    // passed over without being read.
    const gdrGlobeVertex* const vertices = mesh.vertices();
    m_outside.resize(size_t(mesh.vertexCount()));
    for (int32_t i = 0; i < mesh.vertexCount(); ++i)
        m_outside[size_t(i)] = outsideBits(vertices[i], window);
    const int32_t cols = mesh.cols();
    for (int32_t row = 0; row < mesh.quadRows(); ++row) {
        const uint8_t* above = m_outside.data() + size_t(row) * size_t(cols);
        const uint8_t* below = above + cols;
        for (int32_t column = 0; column < mesh.quadCols(); ++column) {
            if ((above[column] & above[column + 1] & below[column + 1] & below[column]) != 0)
                continue;
            gdrGlobeQuad* quad = mesh.quadAt(column, row);
            const bool ok = spansTiles(*quad) ? addSplit(*quad, pyramid, window, rasterData)
                                              : addQuad(quad, pyramid, rasterData);
            if (!ok)
                return false;
        }
    }
    return true;
}
