#include "render/gdrGlobeMesh.h"

#include <algorithm>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kWorldScale = 16777216.0; // 2^24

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
    m_viewSinLatitude = sp;
    m_viewCosLatitude = cp;
    m_viewLongitude = std::remainder(-longitude, 2 * kPi);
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

double gdrGlobeMesh::maxSphereDepth(uint32_t x1, uint32_t x2, uint32_t y1, uint32_t y2) const {
    // depth = cos(lat) cos(viewLat) cos(lon - viewLon) + sin(lat) sin(viewLat): the
    // longitude nearest the view's first, then the best latitude for it.
    constexpr double kPerWorld = kPi / 8388608.0; // 2^-23 pi
    const double lon1 = std::min(x1, x2) * kPerWorld;
    const double lon2 = std::max(x1, x2) * kPerWorld;
    double nearest = std::max(std::cos(lon1 - m_viewLongitude), std::cos(lon2 - m_viewLongitude));
    for (const double centre :
         {m_viewLongitude - 2 * kPi, m_viewLongitude, m_viewLongitude + 2 * kPi})
        if (lon1 <= centre && centre <= lon2)
            nearest = 1;
    const double a = m_viewCosLatitude * nearest;
    const double b = m_viewSinLatitude;
    const double lat1 = kPi / 2 - std::max(y1, y2) * (kPerWorld / 2);
    const double lat2 = kPi / 2 - std::min(y1, y2) * (kPerWorld / 2);
    const double best = std::atan2(b, a);
    if (lat1 <= best && best <= lat2)
        return std::hypot(a, b);
    return std::max(a * std::cos(lat1) + b * std::sin(lat1),
                    a * std::cos(lat2) + b * std::sin(lat2));
}
