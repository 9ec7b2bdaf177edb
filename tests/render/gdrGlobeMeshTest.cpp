#include "render/gdrGlobeMesh.h"

#include "map/gdrLayerRenderer.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

// The orthographic view of a sphere of radius r from above (latC, lonC):
// position (east +x, north +y) and the cosine of the angular distance from the
// view centre. Longitudes are internal (longitude + pi).
struct Ortho {
    double x;
    double y;
    double cosDistance;
};

Ortho orthographic(double r, double lat, double lon, double latC, double lonC) {
    const double dl = lon - lonC;
    return {r * std::cos(lat) * std::sin(dl),
            r * (std::sin(lat) * std::cos(latC) - std::cos(lat) * std::sin(latC) * std::cos(dl)),
            std::sin(lat) * std::sin(latC) + std::cos(lat) * std::cos(latC) * std::cos(dl)};
}

class GlobeMeshTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mesh.resize(129, 129)); }
    gdrGlobeMesh mesh;
};

} // namespace

TEST_F(GlobeMeshTest, VerticesLieOnTheSphereFromTheNorthPole) {
    EXPECT_EQ(mesh.cols(), 129);
    EXPECT_EQ(mesh.quadCols(), 128);
    EXPECT_EQ(mesh.quadCount(), 128 * 128);
    EXPECT_DOUBLE_EQ(mesh.vertexAt(0, 0)->Y, 1.0);
    EXPECT_DOUBLE_EQ(mesh.vertexAt(128, 128)->Y, -1.0);
    const gdrGlobeVertex& equator = *mesh.vertexAt(64, 64);
    EXPECT_EQ(equator.u, 0.5);
    EXPECT_NEAR(equator.X, 0, 1e-15);
    EXPECT_DOUBLE_EQ(equator.Z, -1.0);

    for (int i = 0; i < 129; ++i) {
        for (int e = 0; e < 129; ++e) {
            const gdrGlobeVertex& v = *mesh.vertexAt(e, i);
            const double lambda = 2 * kPi * e / 128;
            const double phi = kPi / 2 - kPi * i / 128;
            ASSERT_NEAR(v.X, std::sin(lambda) * std::cos(phi), 1e-12) << e << "," << i;
            ASSERT_NEAR(v.Y, std::sin(phi), 1e-12);
            ASSERT_NEAR(v.Z, std::cos(lambda) * std::cos(phi), 1e-12);
            ASSERT_EQ(v.worldX, uint32_t(e) * 131072u);
            ASSERT_EQ(v.worldY, uint32_t(i) * 131072u);
        }
    }
    const gdrGlobeQuad& quad = *mesh.quadAt(5, 7);
    EXPECT_EQ(quad.corners[gdrGlobeQuad::kTopLeft], mesh.vertexAt(5, 7));
    EXPECT_EQ(quad.corners[gdrGlobeQuad::kTopRight], mesh.vertexAt(6, 7));
    EXPECT_EQ(quad.corners[gdrGlobeQuad::kBottomRight], mesh.vertexAt(6, 8));
    EXPECT_EQ(quad.corners[gdrGlobeQuad::kBottomLeft], mesh.vertexAt(5, 8));
    EXPECT_EQ(quad.tile, nullptr);
    EXPECT_EQ(quad.cell, -1);
    EXPECT_FALSE(quad.textured[gdrGlobeQuad::kElevation]);
}

TEST_F(GlobeMeshTest, RefusedSizesLeaveNoHalfMesh) {
    EXPECT_FALSE(mesh.resize(1, 129));
    EXPECT_FALSE(mesh.resize(129, 0));
    EXPECT_EQ(mesh.cols(), 129); // unchanged
    EXPECT_FALSE(mesh.resize(100000, 100000));
    EXPECT_EQ(mesh.vertexCount(), 0);
    EXPECT_EQ(mesh.quadCount(), 0);
    EXPECT_TRUE(mesh.transform(100, 0, 0, 0, 0));
    gdrProjectedPoint point{1, 2, 3};
    EXPECT_TRUE(mesh.project(1u << 23, 1u << 23, point));
    EXPECT_EQ(point.x, 0);
    EXPECT_EQ(point.depth, 0);
}

TEST_F(GlobeMeshTest, TransformIsTheOrthographicView) {
    struct Camera {
        double latitude;
        double longitude; // internal
    };
    const Camera cameras[] = {{0, kPi}, {0.7, 1.2}, {-1.2, 5.9}, {kPi / 2, 0.3}, {-0.3, 0}};
    const double r = 250;
    for (const Camera& camera : cameras) {
        ASSERT_TRUE(mesh.transform(r, 0, 0, camera.latitude, -camera.longitude));
        for (int i = 0; i < 129; i += 3) {
            for (int e = 0; e < 129; e += 3) {
                const gdrGlobeVertex& v = *mesh.vertexAt(e, i);
                const Ortho o = orthographic(r, kPi / 2 - kPi * i / 128, 2 * kPi * e / 128,
                                             camera.latitude, camera.longitude);
                ASSERT_NEAR(v.px, o.x, 1e-9) << camera.latitude << " " << e << "," << i;
                ASSERT_NEAR(v.py, o.y, 1e-9);
                ASSERT_NEAR(v.depth, r * o.cosDistance, 1e-9);
                ASSERT_NEAR(v.brightness, o.cosDistance, 1e-12);
            }
        }
    }
    // The initial camera looks at longitude 0, latitude 0.
    mesh.transform(r, 0, 0, 0, -kPi);
    const gdrGlobeVertex& centre = *mesh.vertexAt(64, 64);
    EXPECT_NEAR(centre.px, 0, 1e-12);
    EXPECT_NEAR(centre.py, 0, 1e-12);
    EXPECT_DOUBLE_EQ(centre.depth, r);
    EXPECT_DOUBLE_EQ(centre.brightness, 1.0);
    // Offsets shift the projection.
    mesh.transform(r, 10, -20, 0, -kPi);
    EXPECT_NEAR(centre.px, 10, 1e-12);
    EXPECT_NEAR(centre.py, -20, 1e-12);
}

TEST_F(GlobeMeshTest, ProjectInterpolatesInsideTheCell) {
    const double r = 300;
    mesh.transform(r, 0, 0, 0.4, -2.0);
    gdrProjectedPoint point;
    mesh.project(1u << 23, 1u << 23, point);
    const gdrGlobeVertex& v = *mesh.vertexAt(64, 64);
    EXPECT_EQ(point.x, int32_t(v.px));
    EXPECT_EQ(point.y, int32_t(v.py));
    EXPECT_EQ(point.depth, int32_t(v.depth));

    // Halfway between two vertices of a row: their mean.
    mesh.project(64u * 131072u + 65536u, 64u * 131072u, point);
    const gdrGlobeVertex& w = *mesh.vertexAt(65, 64);
    EXPECT_EQ(point.x, int32_t(v.px + 0.5 * (w.px - v.px)));
    EXPECT_EQ(point.y, int32_t(v.py + 0.5 * (w.py - v.py)));

    // Beyond the grid counts as its last point, never outside the mesh.
    gdrProjectedPoint corner;
    mesh.project(1u << 24, 1u << 24, corner);
    mesh.project(UINT32_MAX, UINT32_MAX, point);
    EXPECT_EQ(point.x, corner.x);
    EXPECT_EQ(point.y, corner.y);
    EXPECT_EQ(point.depth, int32_t(mesh.vertexAt(128, 128)->depth));

    // Any point agrees with the sphere within the cell's bilinear error.
    for (double lat = -1.4; lat < 1.4; lat += 0.173) {
        for (double lon = 0.05; lon < 2 * kPi; lon += 0.311) {
            const auto wx = uint32_t(lon * 8388608.0 / kPi);
            const auto wy = uint32_t((kPi / 2 - lat) * 16777216.0 / kPi);
            mesh.project(wx, wy, point);
            const Ortho o = orthographic(r, lat, lon, 0.4, 2.0);
            ASSERT_NEAR(point.x, o.x, 1.2) << lat << " " << lon;
            ASSERT_NEAR(point.y, o.y, 1.2);
            ASSERT_NEAR(point.depth, r * o.cosDistance, 1.2);
        }
    }
}

TEST(GlobeMeshConversion, TruncationToInt32Saturates) {
    EXPECT_EQ(gdrTruncToInt32(12.9), 12);
    EXPECT_EQ(gdrTruncToInt32(-12.9), -12);
    EXPECT_EQ(gdrTruncToInt32(1e300), INT32_MAX);
    EXPECT_EQ(gdrTruncToInt32(-1e300), INT32_MIN);
    EXPECT_EQ(gdrTruncToInt32(std::nan("")), 0);
}

// The depth bound of a world rectangle against the sphere sampled densely
// inside it, and against the mesh's own interpolated depths, which vector
// objects are culled by: no point of a rectangle may lie further in front
// than the bound (the renderer allows 0.002 radii for the mesh's cells).
TEST_F(GlobeMeshTest, DepthBoundsOfWorldRectanglesHoldEveryPoint) {
    constexpr double kRadius = 1000;
    constexpr double kWorldPerRadian = 8388608.0 / kPi;
    struct Rect {
        double lon1, lon2, lat1, lat2; // internal longitudes, radians
    };
    const Rect rects[] = {
        {0.1, 0.4, -0.2, 0.3},      {2.9, 3.4, -0.1, 0.1},      {0.0, 2 * kPi, 1.2, kPi / 2},
        {5.9, 2 * kPi, -0.9, -0.5}, {1.5, 4.8, -kPi / 2, -1.4}, {3.0, 3.3, 1.1, 1.5},
        {0.0, 0.05, -0.05, 0.05},
    };
    const double views[][2] = {{0, kPi}, {0.6, 0.2}, {-1.2, 6.0}, {1.5, 3.0}, {-0.3, 4.4}};
    for (const auto& view : views) {
        mesh.transform(kRadius, 0, 0, view[0], -view[1]);
        for (const Rect& r : rects) {
            const auto x1 = uint32_t(r.lon1 * kWorldPerRadian);
            const auto x2 = uint32_t(std::min(r.lon2 * kWorldPerRadian, 16777215.0));
            const auto y1 = uint32_t((kPi / 2 - r.lat2) * 2 * kWorldPerRadian);
            const auto y2 =
                uint32_t(std::min((kPi / 2 - r.lat1) * 2 * kWorldPerRadian, 16777215.0));
            const double bound = mesh.maxSphereDepth(x1, x2, y1, y2);
            double sampled = -2;
            for (int i = 0; i <= 64; ++i) {
                for (int j = 0; j <= 64; ++j) {
                    const double lon = r.lon1 + (r.lon2 - r.lon1) * i / 64;
                    const double lat = r.lat1 + (r.lat2 - r.lat1) * j / 64;
                    sampled =
                        std::max(sampled, orthographic(1, lat, lon, view[0], view[1]).cosDistance);
                    gdrProjectedPoint p;
                    mesh.project(uint32_t(x1 + (double(x2) - x1) * i / 64),
                                 uint32_t(y1 + (double(y2) - y1) * j / 64), p);
                    // + 1: the projection truncates depths towards 0.
                    EXPECT_LE(p.depth, (bound + 0.002) * kRadius + 1)
                        << "view " << view[0] << " " << view[1] << ", rect " << r.lon1;
                }
            }
            EXPECT_GE(bound, sampled - 1e-6) << "view " << view[0] << " " << view[1];
            EXPECT_LE(bound, sampled + 0.01) << "view " << view[0] << " " << view[1];
        }
    }
}

// The packed projection of shape vertices against project and the screen
// conversion, in both the one-by-one and the four-at-a-time path: points on
// cell edges, the last row and column, past 2^24, runs within one cell and
// runs that leave it, under views whose pixels overflow int32 or are no
// numbers at all.
TEST_F(GlobeMeshTest, PackedProjectionIsProjectPointByPoint) {
    constexpr uint32_t kCell = 131072;
    std::vector<uint32_t> coordinates;
    for (uint32_t cell : {0u, 1u, 63u, 64u, 127u, 128u})
        for (uint32_t offset : {0u, 1u, kCell / 2, kCell - 1})
            coordinates.push_back(cell * kCell + offset);
    for (uint32_t beyond : {(1u << 24) - 1, 1u << 24, (1u << 24) + 1, 0x80000000u, UINT32_MAX})
        coordinates.push_back(beyond);
    std::vector<uint32_t> points; // x, y pairs
    for (uint32_t y : coordinates)
        for (uint32_t x : coordinates)
            points.insert(points.end(), {x, y});
    // Runs of points that stay in one cell for a while, then step on.
    for (uint32_t i = 0; i < 400; ++i)
        points.insert(points.end(), {40 * kCell + i * 997u, 70 * kCell + i * 331u});
    for (uint32_t i = 0; i < 99; ++i)
        points.insert(points.end(), {i * 37u * kCell / 10, (98 - i) * kCell / 3});
    std::vector<uint8_t> packed(points.size() * 4);
    for (size_t i = 0; i < points.size(); ++i)
        qToLittleEndian<uint32_t>(points[i], packed.data() + 4 * i);
    const auto n = int32_t(points.size() / 2);

    struct View {
        double radius, offsetX, offsetY, centreX, centreY;
    };
    const double nan = std::nan("");
    const View views[] = {{300, 0, 0, 512, 384},
                          {2.5e3, -40.5, 17.25, 960.5, 540},
                          {3e10, 0, 0, 512, 384},               // pixels beyond int32
                          {-3e10, 0, 0, 512, 384},              // the same, mirrored
                          {300, 0, 0, 2.147483e9, -2.147483e9}, // the screen shift overflows
                          {300, nan, nan, 512, 384}};
    const bool wide = gdrGlobeMesh::wideProjection();
    for (const View& view : views) {
        mesh.transform(view.radius, view.offsetX, view.offsetY, 0.7, -1.3);
        for (bool fourAtATime : {false, true}) {
            gdrGlobeMesh::setWideProjection(fourAtATime);
            std::vector<gdrScreenPoint> out(size_t(n), gdrScreenPoint{-7, -7, -7});
            mesh.projectPacked(packed.data(), n, view.centreX, view.centreY, out.data());
            for (int32_t i = 0; i < n; ++i) {
                gdrProjectedPoint p;
                mesh.project(points[2 * i], points[2 * i + 1], p);
                ASSERT_EQ(out[i].x, gdrTruncToInt32(p.x + view.centreX))
                    << i << " radius " << view.radius << " wide " << fourAtATime;
                ASSERT_EQ(out[i].y, gdrTruncToInt32(view.centreY - p.y)) << i;
                ASSERT_EQ(out[i].depth, p.depth) << i;
            }
        }
    }
    gdrGlobeMesh::setWideProjection(wide);
}
