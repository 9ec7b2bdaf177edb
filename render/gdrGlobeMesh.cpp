#include "render/gdrGlobeMesh.h"

#include <algorithm>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kWorldScale = 16777216.0; // 2^24
constexpr double kWorldUnit = 1.0 / 16777216.0;

} // namespace

bool gdrGlobeMesh::resize(int32_t cols, int32_t rows) {
    if (cols < 2 || rows < 2)
        return false;
    const int64_t vertices = int64_t(cols) * rows;
    const int64_t quads = int64_t(cols - 1) * (rows - 1);
    const bool fits = vertices <= INT32_MAX / int64_t(sizeof(gdrGlobeVertex));
    if (!fits || !m_vertices.allocElements(int32_t(vertices)) ||
        !m_quads.allocElements(int32_t(quads))) {
        m_vertices.clear();
        m_quads.clear();
        m_cols = m_rows = m_quadCols = m_quadRows = 0;
        return false;
    }
    m_cols = cols;
    m_rows = rows;
    m_quadCols = cols - 1;
    m_quadRows = rows - 1;
    build();
    return true;
}

void gdrGlobeMesh::build() {
    for (int32_t i = 0; i < m_rows; ++i) {
        const double v = double(i) / double(m_rows - 1);
        const double latitude = double(m_rows / 2 - i) * kPi / double(m_rows - 1);
        const double cosLatitude = std::cos(latitude);
        const double sinLatitude = std::sin(latitude);
        for (int32_t e = 0; e < m_cols; ++e) {
            const double u = double(e) / double(m_cols - 1);
            const double l = 2 * kPi * u + kPi / 2;
            gdrGlobeVertex& vertex = *vertexAt(e, i);
            vertex = gdrGlobeVertex{};
            vertex.u = u;
            vertex.v = v;
            vertex.X = -std::cos(l) * cosLatitude;
            vertex.Y = sinLatitude;
            vertex.Z = std::sin(l) * cosLatitude;
            vertex.worldX = uint32_t(u * kWorldScale);
            vertex.worldY = uint32_t(v * kWorldScale);
        }
    }
    for (int32_t i = 0; i < m_quadRows; ++i) {
        for (int32_t e = 0; e < m_quadCols; ++e) {
            gdrGlobeQuad& quad = *quadAt(e, i);
            quad = gdrGlobeQuad{};
            quad.corners[gdrGlobeQuad::kTopLeft] = vertexAt(e, i);
            quad.corners[gdrGlobeQuad::kTopRight] = vertexAt(e + 1, i);
            quad.corners[gdrGlobeQuad::kBottomRight] = vertexAt(e + 1, i + 1);
            quad.corners[gdrGlobeQuad::kBottomLeft] = vertexAt(e, i + 1);
            quad.tile = nullptr;
            quad.cell = -1;
        }
    }
}

bool gdrGlobeMesh::transform(double radius, double offsetX, double offsetY, double latitude,
                             double longitude) {
    const double sp = std::sin(latitude);
    const double cp = std::cos(latitude);
    const double sl = std::sin(longitude);
    const double cl = std::cos(longitude);
    gdrGlobeVertex* const end = m_vertices.data() + vertexCount();
    for (gdrGlobeVertex* vertex = m_vertices.data(); vertex != end; ++vertex) {
        const double d = (vertex->Z * cl - vertex->X * sl) * cp + vertex->Y * sp;
        vertex->px = radius * (vertex->X * cl + vertex->Z * sl) + offsetX;
        vertex->py =
            radius * (vertex->Y * cp + vertex->X * sl * sp - vertex->Z * cl * sp) + offsetY;
        vertex->depth = radius * d;
        vertex->brightness = d;
    }
    return true;
}

bool gdrGlobeMesh::project(uint32_t worldX, uint32_t worldY, gdrProjectedPoint& out) const {
    out = gdrProjectedPoint{};
    if (vertexCount() == 0)
        return true;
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
    const gdrGlobeVertex& b = right ? *vertexAt(gx + 1, gy) : a;
    const gdrGlobeVertex& c = below ? *vertexAt(gx, gy + 1) : a;
    const gdrGlobeVertex& d = right && below ? *vertexAt(gx + 1, gy + 1) : a;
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
