/*
 * Builds the globe as a grid of unit-sphere vertices with the quads between them, turns and
 * projects every vertex in transform, and projects any world-grid point by interpolating inside
 * the cell it falls in. resize sizes the blocks and calls build, which leaves px, py and depth at
 * zero until transform fills them; projectPacked and maxSphereDepth read what the last transform
 * stored. projectPacked sends each point through a CellProjector, which keeps one cell's corner
 * differences and reloads them only when a point leaves that cell. Where AVX2 is present, the same
 * double arithmetic runs four lanes at a time.
 */
#include "render/gdrGlobeMesh.h"

#include "map/gdrLayerRenderer.h"

#include <QtEndian>

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
// 2^24 world units span the grid's full width and height; build stores each vertex's world
// coordinate as trunc(fraction x 2^24), so the last column and row get exactly 2^24.
constexpr double kWorldScale = 16777216.0; // 2^24

// gdrTruncToInt32 written as clamps, as truncSaturatedFour does it in four
// lanes: the same value for every input.
inline int32_t truncSaturated(double value) {
    // NaN fails value == value and becomes 0; the two clamps then keep int32_t(value) in range,
    // e.g. 3e9 gives 2147483647 and -3e9 gives -2147483648.
    value = value == value ? value : 0.0;
    value = value < 2147483647.0 ? value : 2147483647.0;
    value = value > -2147483648.0 ? value : -2147483648.0;
    return int32_t(value);
}

// Projects points to view pixels as gdrGlobeMesh::project and the renderer's
// screen conversion do, keeping the corner differences of the cell the last
// point fell in, per projected field (px, py, depth): the top-left corner,
// the top edge's difference, the bottom-left corner and the bottom edge's.
class CellProjector {
public:
    static constexpr int32_t kFields = 3;

    // The spans are the last column and row indices, so a world coordinate of 2^24 lands exactly
    // on the last vertex; projectPacked builds a projector only after it has checked that the mesh
    // has vertices.
    CellProjector(const gdrGlobeMesh& mesh, double centreX, double centreY)
        : m_mesh(mesh), m_columnSpan(double(mesh.cols() - 1)), m_rowSpan(double(mesh.rows() - 1)),
          m_centreX(centreX), m_centreY(centreY) {}

    // The grid position of a stored world coordinate (beyond 2^24 counts as 2^24).
    static double gridPosition(double span, uint32_t world) {
        constexpr double kWorldUnit = 1.0 / 16777216.0;
        // Same order of operations as gdrGlobeMesh::project, (span x world) x unit, so both round
        // alike; e.g. span 4 and world 2^23 give 2.0.
        return span * std::min(world, gdrGlobeMesh::kWorldSize) * kWorldUnit;
    }

    void project(const uint8_t* xy, gdrScreenPoint& out) {
        const double fx = gridPosition(m_columnSpan, qFromLittleEndian<uint32_t>(xy));
        const double fy = gridPosition(m_rowSpan, qFromLittleEndian<uint32_t>(xy + 4));
        // fx is never negative, so truncation is the floor; a point at 2^24 gives the last index,
        // where enterCell drops the missing neighbours and ax is 0.
        const auto gx = int32_t(fx);
        const auto gy = int32_t(fy);
        // m_cellX and m_cellY start at -1, which no cell index matches, so the first point always
        // loads its corners.
        if (gx != m_cellX || gy != m_cellY)
            enterCell(gx, gy);
        const double ax = fx - gx;
        const double ay = fy - gy;
        // Interpolates along the top and bottom edges by ax, then between them by ay; m_topStep
        // holds b - a, so this is the same arithmetic as project's blend.
        const auto blend = [&](int32_t f) {
            const double top = m_top[f] + ax * m_topStep[f];
            const double bottom = m_bottom[f] + ax * m_bottomStep[f];
            return truncSaturated(top + ay * (bottom - top));
        };
        const int32_t x = blend(0);
        const int32_t y = blend(1);
        // x and y are truncated to int32 before the centre is applied, as project's output
        // followed by the screen conversion would be; y is subtracted because py points upwards.
        out = {truncSaturated(x + m_centreX), truncSaturated(m_centreY - y), blend(2)};
    }

    double columnSpan() const { return m_columnSpan; }
    double rowSpan() const { return m_rowSpan; }
    double centreX() const { return m_centreX; }
    double centreY() const { return m_centreY; }
    int32_t cellX() const { return m_cellX; }
    int32_t cellY() const { return m_cellY; }
    double top(int32_t f) const { return m_top[f]; }
    double topStep(int32_t f) const { return m_topStep[f]; }
    double bottom(int32_t f) const { return m_bottom[f]; }
    double bottomStep(int32_t f) const { return m_bottomStep[f]; }

    // Called by project on a cell change and by projectFourAtATime after a gather, so later points
    // can reuse the cell; gx and gy must lie within 0 .. cols - 1 and 0 .. rows - 1.
    void enterCell(int32_t gx, int32_t gy) {
        m_cellX = gx;
        m_cellY = gy;
        // As project: no neighbour past the last column or row.
        const int32_t cols = m_mesh.cols();
        const bool right = gx + 1 < cols;
        const bool below = gy + 1 < m_mesh.rows();
        const gdrGlobeVertex& a = *m_mesh.vertexAt(gx, gy);
        // Without a right or lower neighbour the corner repeats a, so its step is 0 and the weight
        // on the missing side has no effect.
        const gdrGlobeVertex& b = right ? (&a)[1] : a;
        const gdrGlobeVertex& c = below ? (&a)[cols] : a;
        const gdrGlobeVertex& d = right && below ? (&a)[cols + 1] : a;
        // Member pointers let one loop fill the three fields in the order px, py, depth that the
        // blend indices 0, 1, 2 and FourCorners assume.
        const double gdrGlobeVertex::*const fields[kFields] = {
            &gdrGlobeVertex::px, &gdrGlobeVertex::py, &gdrGlobeVertex::depth};
        for (int32_t f = 0; f < kFields; ++f) {
            m_top[f] = a.*fields[f];
            m_topStep[f] = b.*fields[f] - a.*fields[f];
            m_bottom[f] = c.*fields[f];
            m_bottomStep[f] = d.*fields[f] - c.*fields[f];
        }
    }

private:
    const gdrGlobeMesh& m_mesh;
    const double m_columnSpan;
    const double m_rowSpan;
    const double m_centreX;
    const double m_centreY;
    // -1 marks that no cell has been loaded yet.
    int32_t m_cellX = -1;
    int32_t m_cellY = -1;
    double m_top[kFields] = {};
    double m_topStep[kFields] = {};
    double m_bottom[kFields] = {};
    double m_bottomStep[kFields] = {};
};

// --- four points at a time --------------------------------------------------
// Where the processor has AVX2, four points are projected together: the same
// double operations lane by lane, so every point is the one the scalar code
// gives. The corners come from the projector's cell when all four lie in it,
// else each lane gathers its own cell's corners.

[[gnu::target("avx2")]] inline __m128i truncSaturatedFour(__m256d value) {
    // _CMP_ORD_Q is all ones except in NaN lanes, so the and turns NaN into 0.0 as truncSaturated
    // does; with NaN gone the min and max clamp each lane.
    value = _mm256_and_pd(value, _mm256_cmp_pd(value, value, _CMP_ORD_Q));
    value = _mm256_min_pd(value, _mm256_set1_pd(2147483647.0));
    value = _mm256_max_pd(value, _mm256_set1_pd(-2147483648.0));
    // After the clamps every lane is within int32, so the truncating conversion never meets an
    // out-of-range value.
    return _mm256_cvttpd_epi32(value);
}

// Per projected field, four lanes of CellProjector's corner values.
struct FourCorners {
    __m256d top[CellProjector::kFields];
    __m256d topStep[CellProjector::kFields];
    __m256d bottom[CellProjector::kFields];
    __m256d bottomStep[CellProjector::kFields];
};

[[gnu::target("avx2")]] inline FourCorners cornersOfCell(const CellProjector& projector) {
    FourCorners corners;
    for (int32_t f = 0; f < CellProjector::kFields; ++f) {
        corners.top[f] = _mm256_set1_pd(projector.top(f));
        corners.topStep[f] = _mm256_set1_pd(projector.topStep(f));
        corners.bottom[f] = _mm256_set1_pd(projector.bottom(f));
        corners.bottomStep[f] = _mm256_set1_pd(projector.bottomStep(f));
    }
    return corners;
}

// field[index] for each lane (the masked form: GCC 12 warns falsely on the
// plain one's undefined source).
[[gnu::target("avx2")]] inline __m256d gatherFour(const double* field, __m128i index) {
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    // Scale 8 makes the indices count doubles, and the all-ones mask loads every lane, so the zero
    // source is never used.
    return _mm256_mask_i32gather_pd(_mm256_setzero_pd(), field, index, all, 8);
}

// The corners of each lane's cell (gx, gy), as enterCell takes them: no
// neighbour past the last column or row.
[[gnu::target("avx2")]] inline FourCorners gatheredCorners(const gdrGlobeMesh& mesh, __m128i gx,
                                                           __m128i gy) {
    static_assert(sizeof(gdrGlobeVertex) % sizeof(double) == 0);
    // Indices count doubles from the start of the vertex block; the fits check in resize keeps the
    // block's size in bytes within INT32_MAX, so these 32-bit indices cannot overflow.
    constexpr int32_t kStride = sizeof(gdrGlobeVertex) / sizeof(double);
    const int32_t cols = mesh.cols();
    // A lane is all ones where gx < cols - 1, matching enterCell's gx + 1 < cols; below does the
    // same for rows.
    const __m128i right = _mm_cmpgt_epi32(_mm_set1_epi32(cols - 1), gx);
    const __m128i below = _mm_cmpgt_epi32(_mm_set1_epi32(mesh.rows() - 1), gy);
    // The index of corner a's first double: (gx + gy x cols) x stride.
    const __m128i a = _mm_mullo_epi32(_mm_add_epi32(gx, _mm_mullo_epi32(gy, _mm_set1_epi32(cols))),
                                      _mm_set1_epi32(kStride));
    // Lanes without a neighbour add 0, so b, c and d fall back to a exactly as in enterCell.
    const __m128i b = _mm_add_epi32(a, _mm_and_si128(right, _mm_set1_epi32(kStride)));
    const __m128i down = _mm_and_si128(below, _mm_set1_epi32(kStride * cols));
    const __m128i c = _mm_add_epi32(a, down);
    const __m128i d = _mm_add_epi32(b, down);
    const auto* base = reinterpret_cast<const double*>(mesh.vertices());
    constexpr size_t kOffsets[CellProjector::kFields] = {offsetof(gdrGlobeVertex, px),
                                                         offsetof(gdrGlobeVertex, py),
                                                         offsetof(gdrGlobeVertex, depth)};
    FourCorners corners;
    for (int32_t f = 0; f < CellProjector::kFields; ++f) {
        const double* field = base + kOffsets[f] / sizeof(double);
        const __m256d atA = gatherFour(field, a);
        const __m256d atB = gatherFour(field, b);
        const __m256d atC = gatherFour(field, c);
        const __m256d atD = gatherFour(field, d);
        corners.top[f] = atA;
        corners.topStep[f] = _mm256_sub_pd(atB, atA);
        corners.bottom[f] = atC;
        corners.bottomStep[f] = _mm256_sub_pd(atD, atC);
    }
    return corners;
}

[[gnu::target("avx2")]] void projectFourAtATime(const gdrGlobeMesh& mesh, CellProjector& projector,
                                                const uint8_t* xy, int32_t n, gdrScreenPoint* out) {
    // Reorders the eight loaded uint32 x0 y0 x1 y1 ... into x0 .. x3 in the low half and y0 .. y3
    // in the high half.
    const __m256i xsThenYs = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m128i worldSize = _mm_set1_epi32(int32_t(gdrGlobeMesh::kWorldSize));
    const __m256d worldUnit = _mm256_set1_pd(1.0 / 16777216.0);
    const __m256d columnSpan = _mm256_set1_pd(projector.columnSpan());
    const __m256d rowSpan = _mm256_set1_pd(projector.rowSpan());
    const __m256d centreX = _mm256_set1_pd(projector.centreX());
    const __m256d centreY = _mm256_set1_pd(projector.centreY());
    int32_t i = 0;
    for (; i + 4 <= n; i += 4, xy += 32) {
        // Stored little-endian, as the processor holds them.
        const __m256i pairs = _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(xy)), xsThenYs);
        // The unsigned min clamps to 2^24 as gridPosition does; the result fits a signed int32, so
        // the signed conversion to double is exact.
        const __m128i wx = _mm_min_epu32(_mm256_castsi256_si128(pairs), worldSize);
        const __m128i wy = _mm_min_epu32(_mm256_extracti128_si256(pairs, 1), worldSize);
        // Multiplies in the same order as gridPosition, so each lane equals the scalar fx.
        const __m256d fx =
            _mm256_mul_pd(_mm256_mul_pd(columnSpan, _mm256_cvtepi32_pd(wx)), worldUnit);
        const __m256d fy = _mm256_mul_pd(_mm256_mul_pd(rowSpan, _mm256_cvtepi32_pd(wy)), worldUnit);
        const __m128i gx = _mm256_cvttpd_epi32(fx);
        const __m128i gy = _mm256_cvttpd_epi32(fy);
        // A lane is all ones when its cell is the one the projector holds.
        const __m128i inCell =
            _mm_and_si128(_mm_cmpeq_epi32(gx, _mm_set1_epi32(projector.cellX())),
                          _mm_cmpeq_epi32(gy, _mm_set1_epi32(projector.cellY())));
        FourCorners corners;
        // 0xFFFF means all four lanes' comparisons were true, so every point shares the cached
        // cell.
        if (_mm_movemask_epi8(inCell) == 0xFFFF) {
            corners = cornersOfCell(projector);
        } else {
            corners = gatheredCorners(mesh, gx, gy);
            // The next points most likely lie in the last one's cell.
            projector.enterCell(_mm_extract_epi32(gx, 3), _mm_extract_epi32(gy, 3));
        }
        // The fractions inside each lane's cell, as ax and ay are in project.
        const __m256d ax = _mm256_sub_pd(fx, _mm256_cvtepi32_pd(gx));
        const __m256d ay = _mm256_sub_pd(fy, _mm256_cvtepi32_pd(gy));
        __m128i fields[CellProjector::kFields];
        for (int32_t f = 0; f < CellProjector::kFields; ++f) {
            const __m256d top =
                _mm256_add_pd(corners.top[f], _mm256_mul_pd(ax, corners.topStep[f]));
            const __m256d bottom =
                _mm256_add_pd(corners.bottom[f], _mm256_mul_pd(ax, corners.bottomStep[f]));
            fields[f] = truncSaturatedFour(
                _mm256_add_pd(top, _mm256_mul_pd(ay, _mm256_sub_pd(bottom, top))));
        }
        alignas(16) int32_t x[4];
        alignas(16) int32_t y[4];
        alignas(16) int32_t depth[4];
        // The fields were truncated to int32 and are converted back before the centre is applied,
        // as the scalar path does.
        _mm_store_si128(reinterpret_cast<__m128i*>(x),
                        truncSaturatedFour(_mm256_add_pd(_mm256_cvtepi32_pd(fields[0]), centreX)));
        _mm_store_si128(reinterpret_cast<__m128i*>(y),
                        truncSaturatedFour(_mm256_sub_pd(centreY, _mm256_cvtepi32_pd(fields[1]))));
        // Depth takes no centre offset.
        _mm_store_si128(reinterpret_cast<__m128i*>(depth), fields[2]);
        for (int32_t k = 0; k < 4; ++k)
            out[i + k] = {x[k], y[k], depth[k]};
    }
    // The last n mod 4 points take the scalar path, which starts from the cell the last block left
    // in the projector.
    for (; i < n; ++i, xy += 8)
        projector.project(xy, out[i]);
}

bool processorHasAvx2() {
    __builtin_cpu_init(); // this may run before the library's own start-up code
    return __builtin_cpu_supports("avx2");
}

} // namespace

bool gdrGlobeMesh::resize(int32_t cols, int32_t rows) {
    // Below 2 a dimension has no quads; returning here leaves the current mesh as it was.
    if (cols < 2 || rows < 2)
        return false;
    const int64_t vertices = int64_t(cols) * rows;
    const int64_t quads = int64_t(cols - 1) * (rows - 1);
    // Keeps the vertex block's size in bytes within int32, which gatheredCorners relies on for its
    // 32-bit indices.
    const bool fits = vertices <= INT32_MAX / int64_t(sizeof(gdrGlobeVertex));
    if (!fits || !m_vertices.allocElements(int32_t(vertices)) ||
        !m_quads.allocElements(int32_t(quads))) {
        // On any failure both blocks are emptied and all four dimensions zeroed, so vertexCount is
        // 0 and project and projectPacked take their empty-mesh paths.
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

// Vertices that are one point of the sphere get bitwise the same position,
// so that the quads around them meet on the same pixels: the last column
// lies on the first column's meridian, and a pole row's vertices all on the
// axis (cos(pi / 2) is not 0 in doubles).
void gdrGlobeMesh::build() {
    for (int32_t i = 0; i < m_rows; ++i) {
        // v runs from 0 on the first row to 1 on the last.
        const double v = double(i) / double(m_rows - 1);
        // With rows = 5 this gives pi/2, pi/4, 0, -pi/4 and -pi/2 from the first row to the last.
        const double latitude = double(m_rows / 2 - i) * kPi / double(m_rows - 1);
        const double cosLatitude = std::fabs(latitude) == kPi / 2 ? 0.0 : std::cos(latitude);
        const double sinLatitude = std::sin(latitude);
        for (int32_t e = 0; e < m_cols; ++e) {
            const double u = double(e) / double(m_cols - 1);
            // The last column reuses meridian 0, so its X, Y and Z are bitwise those of the first
            // column even though its u is 1.
            const int32_t meridian = e < m_cols - 1 ? e : 0;
            const double l = 2 * kPi * (double(meridian) / double(m_cols - 1)) + kPi / 2;
            gdrGlobeVertex& vertex = *vertexAt(e, i);
            vertex = gdrGlobeVertex{};
            vertex.u = u;
            vertex.v = v;
            vertex.X = -std::cos(l) * cosLatitude;
            vertex.Y = sinLatitude;
            vertex.Z = std::sin(l) * cosLatitude;
            // u and v lie in 0 .. 1, so worldX and worldY lie in 0 .. 2^24, with 2^24 on the last
            // column and row.
            vertex.worldX = uint32_t(u * kWorldScale);
            vertex.worldY = uint32_t(v * kWorldScale);
        }
    }
    for (int32_t i = 0; i < m_quadRows; ++i) {
        for (int32_t e = 0; e < m_quadCols; ++e) {
            gdrGlobeQuad& quad = *quadAt(e, i);
            // Value-initialising clears the texture coordinates and textured flags before the
            // corners are linked.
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
    // The view longitude is stored negated and reduced by std::remainder to -pi .. pi, the form
    // maxSphereDepth compares grid longitudes against.
    m_viewLongitude = std::remainder(-longitude, 2 * kPi);
    gdrGlobeVertex* const end = m_vertices.data() + vertexCount();
    for (gdrGlobeVertex* vertex = m_vertices.data(); vertex != end; ++vertex) {
        // d is the rotated unit-sphere component towards the viewer; depth scales it by radius
        // while brightness keeps it as is.
        const double d = (vertex->Z * cl - vertex->X * sl) * cp + vertex->Y * sp;
        vertex->px = radius * (vertex->X * cl + vertex->Z * sl) + offsetX;
        vertex->py =
            radius * (vertex->Y * cp + vertex->X * sl * sp - vertex->Z * cl * sp) + offsetY;
        vertex->depth = radius * d;
        vertex->brightness = d;
    }
    return true;
}

// Decided once during static initialisation; setWideProjection can turn the wide path on only
// where AVX2 is present.
bool gdrGlobeMesh::s_wideProjection = processorHasAvx2();

void gdrGlobeMesh::setWideProjection(bool on) {
    // Asking for it on a processor without AVX2 leaves it off, so projectFourAtATime never runs
    // there.
    s_wideProjection = on && processorHasAvx2();
}

void gdrGlobeMesh::projectPacked(const uint8_t* xy, int32_t n, double centreX, double centreY,
                                 gdrScreenPoint* out) const {
    // With no vertices every point lands on the centre with depth 0, which is project's all-zero
    // result after the centre offset.
    if (vertexCount() == 0) {
        for (int32_t i = 0; i < n; ++i)
            out[i] = {truncSaturated(centreX), truncSaturated(centreY), 0};
        return;
    }
    // One projector serves all n points, so the cell cache carries from point to point and, in the
    // wide path, from the four-point blocks to the tail.
    CellProjector projector(*this, centreX, centreY);
    if (s_wideProjection) {
        projectFourAtATime(*this, projector, xy, n, out);
        return;
    }
    for (int32_t i = 0; i < n; ++i, xy += 8)
        projector.project(xy, out[i]);
}

double gdrGlobeMesh::maxSphereDepth(uint32_t x1, uint32_t x2, uint32_t y1, uint32_t y2) const {
    // depth = cos(lat) cos(viewLat) cos(lon - viewLon) + sin(lat) sin(viewLat): the
    // longitude nearest the view's first, then the best latitude for it.
    constexpr double kPerWorld = kPi / 8388608.0; // 2^-23 pi
    // kPerWorld maps x in 0 .. 2^24 to longitude 0 .. 2 pi; the order of x1 and x2 does not
    // matter.
    const double lon1 = std::min(x1, x2) * kPerWorld;
    const double lon2 = std::max(x1, x2) * kPerWorld;
    // With no view longitude inside the range, cos only falls away from it on each side, so the
    // best longitude is one of the ends.
    double nearest = std::max(std::cos(lon1 - m_viewLongitude), std::cos(lon2 - m_viewLongitude));
    // The view longitude lies in -pi .. pi, so it and its shifts by 2 pi cover every place it can
    // fall within 0 .. 2 pi.
    for (const double centre :
         {m_viewLongitude - 2 * kPi, m_viewLongitude, m_viewLongitude + 2 * kPi})
        if (lon1 <= centre && centre <= lon2)
            nearest = 1;
    // cos(lat) is never negative on the grid's latitudes, so the longitude term can be maximised
    // on its own, leaving depth = a cos(lat) + b sin(lat).
    const double a = m_viewCosLatitude * nearest;
    const double b = m_viewSinLatitude;
    // y = 0 is the north pole (pi / 2) and 2^24 the south pole, so the larger y gives the lower
    // latitude lat1.
    const double lat1 = kPi / 2 - std::max(y1, y2) * (kPerWorld / 2);
    const double lat2 = kPi / 2 - std::min(y1, y2) * (kPerWorld / 2);
    // a cos(lat) + b sin(lat) equals hypot(a, b) cos(lat - best), largest at best; e.g. a = 0.6
    // and b = 0.8 give best ≈ 0.927 and a peak of 1.
    const double best = std::atan2(b, a);
    if (lat1 <= best && best <= lat2)
        return std::hypot(a, b);
    // With best outside the range the curve only falls from the end nearer to it, so the larger
    // end value is the maximum.
    return std::max(a * std::cos(lat1) + b * std::sin(lat1),
                    a * std::cos(lat2) + b * std::sin(lat2));
}
