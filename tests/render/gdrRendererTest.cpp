/*
 * Tests gdrRenderer, which places an orthographic globe in a view geometry and converts between
 * screen pixels, geographic angles, a 2^24-wide world grid and planet-fixed sphere points. It also
 * derives heights and elevation profiles from the samples of its screen target. The RendererTest
 * fixture opens a relief into a gdrDatabase, then hands the database and a 400 x 300 view, 40 cm
 * wide, to the renderer; that order is needed before scale, projection or height queries give
 * answers. The local helpers compute the expected values independently: a wrapped longitude, an
 * inverse orthographic projection and a haversine great-circle distance.
 */
#include "reliefFixture.h"
#include "viewGeometry.h"

#include "map/gdrDatabase.h"
#include "map/gdrRasterLayer.h"
#include "render/gdrRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// Maps any longitude into [0, 2 pi). fmod keeps the sign of its input, so negative results are
// shifted up once: -0.5 becomes 2 pi - 0.5.
double wrapped(double longitude) {
    longitude = std::fmod(longitude, 2 * kPi);
    return longitude < 0 ? longitude + 2 * kPi : longitude;
}

// Gives the shorter way round the circle, so 0.1 and 2 pi - 0.1 are 0.2 apart, not about 6.08.
double angleBetween(double a, double b) {
    const double d = std::fabs(wrapped(a) - wrapped(b));
    return std::min(d, 2 * kPi - d);
}

struct Geo {
    double latitude;
    double longitude; // internal
};

// The inverse orthographic projection of a view pixel (globe radius r,
// centre (cx, cy), camera (latC, lonC)).
Geo inverseOrthographic(double x, double y, double r, double cx, double cy, double latC,
                        double lonC) {
    const double px = x - cx;
    // Screen y grows downward, so it is flipped to make north positive.
    const double py = cy - y;
    const double rho = std::hypot(px, py);
    // The centre pixel would divide by rho = 0, so it maps straight to the camera position.
    if (rho == 0)
        return {latC, lonC};
    // c is the angle from the view centre; it is only defined for rho <= r, and callers test that
    // first.
    const double c = std::asin(rho / r);
    return {std::asin(std::cos(c) * std::sin(latC) + py * std::sin(c) * std::cos(latC) / rho),
            wrapped(lonC + std::atan2(px * std::sin(c), rho * std::cos(c) * std::cos(latC) -
                                                            py * std::sin(c) * std::sin(latC)))};
}

double greatCircle(const Geo& a, const Geo& b, double radius) {
    const double s = std::sin((b.latitude - a.latitude) / 2);
    const double t = std::sin((b.longitude - a.longitude) / 2);
    // The haversine term h lies in [0, 1]. The distance is 2 R asin(sqrt h).
    const double h = s * s + std::cos(a.latitude) * std::cos(b.latitude) * t * t;
    return 2 * radius * std::asin(std::sqrt(h));
}

class RendererTest : public testing::Test {
protected:
    // The relief must be in the database before the renderer gets it, and the geometry comes last
    // so that the scale can be computed.
    void open(const ReliefOptions& options = {}) {
        ASSERT_TRUE(relief.open(options, database));
        renderer.setDatabase(&database);
        renderer.setGeometry(viewGeometry(400, 300, 40));
    }
    // The scale at zoom 1 of the 400 x 300 view 40 cm wide: the planet's
    // radius in cm over the globe's, 150 pixels of 0.1 cm.
    double scaleAtZoom1() const { return database.planetRadius() * 100 / 15; }

    ReliefFixture relief;
    gdrDatabase database;
    gdrRenderer renderer;
};

} // namespace

// ---------------------------------------------------------------- camera

TEST_F(RendererTest, StartsOnLongitudeAndLatitudeZero) {
    // The test expects an initial internal longitude of pi, which geoToWorld maps to the grid's
    // middle column.
    EXPECT_EQ(renderer.centreLatitude(), 0);
    EXPECT_EQ(renderer.centreLongitude(), kPi);
    EXPECT_EQ(renderer.zoom(), 1.0);
    EXPECT_EQ(renderer.scale(), gdrRenderer::kNoScale);
    EXPECT_EQ(renderer.drawFlags(), 0x08);
    EXPECT_TRUE(renderer.fastFramesUnshaded());
    EXPECT_TRUE(renderer.layersOn());
    EXPECT_EQ(renderer.mesh().cols(), 129);
    // Without a database, setScale fails.
    EXPECT_FALSE(renderer.setScale(500000)); // no database
}

TEST_F(RendererTest, CentreAndRotationWrapTheLongitudeOnce) {
    // The longitude is wrapped by at most one turn of 2 pi, and the latitude is not clamped at
    // all.
    renderer.setCentre(0.3, 7.0);
    EXPECT_DOUBLE_EQ(renderer.centreLongitude(), 7.0 - 2 * kPi);
    renderer.setCentre(2.5, -0.5); // the latitude is stored as given
    EXPECT_EQ(renderer.centreLatitude(), 2.5);
    EXPECT_DOUBLE_EQ(renderer.centreLongitude(), -0.5 + 2 * kPi);
    EXPECT_TRUE(renderer.isViewChanged());

    renderer.setCentre(0, 0.05);
    // rotate clamps the latitude at the poles and shifts the longitude by the second argument in
    // degrees: -10 degrees here, wrapped into [0, 2 pi).
    renderer.rotate(100, -10);
    EXPECT_EQ(renderer.centreLatitude(), kPi / 2);
    EXPECT_DOUBLE_EQ(renderer.centreLongitude(), 0.05 - 10 * kPi / 180 + 2 * kPi);
    renderer.rotate(-300, 0);
    EXPECT_EQ(renderer.centreLatitude(), -kPi / 2);
}

TEST_F(RendererTest, ZoomAndScaleHonourAbsMinScale) {
    open();
    const double full = scaleAtZoom1();
    // Zoom below 1 is raised to 1, which is the whole globe at scale full.
    EXPECT_TRUE(renderer.setZoom(0.5));
    EXPECT_EQ(renderer.zoom(), 1.0);
    EXPECT_DOUBLE_EQ(renderer.scale(), full);
    EXPECT_TRUE(renderer.isScaleChanged());

    // A zoom whose scale would be 300000 is reduced to the zoom of 400000.
    renderer.setZoom(full / 300000);
    // A scale smaller than the relief's absMinScale (400000 in this relief) is raised to it, and
    // the zoom is recomputed as full / 400000.
    EXPECT_EQ(renderer.scale(), 400000);
    EXPECT_DOUBLE_EQ(renderer.zoom(), full / 400000);

    EXPECT_TRUE(renderer.setScale(1e308));
    EXPECT_EQ(renderer.zoom(), 1.0);
    EXPECT_TRUE(renderer.setScale(100));
    EXPECT_EQ(renderer.scale(), 400000);
    EXPECT_DOUBLE_EQ(renderer.zoom(), full / 400000);
    renderer.setScale(2000000);
    EXPECT_EQ(renderer.scale(), 2000000);
    EXPECT_DOUBLE_EQ(renderer.zoom(), full / 2000000);
    // Beyond the whole globe the zoom stays 1 and the scale follows it.
    renderer.setScale(full * 10);
    EXPECT_EQ(renderer.zoom(), 1.0);
    EXPECT_DOUBLE_EQ(renderer.scale(), full);

    double zoom = -3;
    // scaleForZoom clamps its zoom argument in place: -3 becomes 1 and yields full.
    EXPECT_DOUBLE_EQ(renderer.scaleForZoom(zoom), full);
    EXPECT_EQ(zoom, 1.0);
    // zoom and scale are inversely related: scale full / 8 gives zoom 8.
    EXPECT_DOUBLE_EQ(renderer.zoomForScale(full / 8), 8.0);
}

TEST_F(RendererTest, NoPhysicalWidthMeansNoScale) {
    open();
    // A physical width of 0 cm gives no scale. Zoom stays usable, and scale-based calls fall back
    // to zoom 1.
    renderer.setGeometry(viewGeometry(400, 300, 0));
    double zoom = 4;
    // Without a scale, the zoom argument is left as it was.
    EXPECT_EQ(renderer.scaleForZoom(zoom), gdrRenderer::kNoScale);
    EXPECT_EQ(zoom, 4);
    EXPECT_EQ(renderer.zoomForScale(500000), 1.0);
    EXPECT_EQ(renderer.zoomForScale(0), 1.0);
    EXPECT_TRUE(renderer.setScale(500000));
    EXPECT_EQ(renderer.zoom(), 1.0);
}

TEST_F(RendererTest, ZoomIsCappedSoProjectedCoordinatesStayInRange) {
    ReliefOptions options;
    // With a tiny absMinScale, only maxZoom limits the zoom.
    options.absMinScale = 1e-6;
    open(options);
    // maxZoom is the zoom at which the 150-pixel zoom-1 radius reaches kMaxProjectedRadius.
    EXPECT_DOUBLE_EQ(renderer.maxZoom(), gdrRenderer::kMaxProjectedRadius / 150);
    renderer.setZoom(1e15);
    EXPECT_EQ(renderer.zoom(), renderer.maxZoom());
    EXPECT_LE(renderer.globeRadius(), gdrRenderer::kMaxProjectedRadius);
    double zoom = renderer.zoom();
    EXPECT_DOUBLE_EQ(renderer.scale(), renderer.scaleForZoom(zoom));
    renderer.setScale(1e-3);
    EXPECT_EQ(renderer.zoom(), renderer.maxZoom());
    // A scale finer than the cap allows maps back to maxZoom, and the reported scale is full /
    // maxZoom.
    EXPECT_DOUBLE_EQ(renderer.scale(), scaleAtZoom1() / renderer.maxZoom());
}

// ---------------------------------------------------------------- geometry

TEST_F(RendererTest, ResizingCentresTheGlobeAndRecreatesTheTarget) {
    open();
    // A fractional width is truncated to 401 pixels, and the centre is 401 / 2 = 200 and 301 / 2 =
    // 150.
    renderer.setGeometry(viewGeometry(401.7, 301, 40));
    EXPECT_EQ(renderer.screenTarget().width(), 401);
    EXPECT_EQ(renderer.screenTarget().height(), 301);
    EXPECT_EQ(renderer.geometry().centreX, 200);
    EXPECT_EQ(renderer.geometry().centreY, 150);
    // 150 pixels at zoom 1; the zoom follows the smaller pixels to keep the scale.
    EXPECT_DOUBLE_EQ(renderer.globeRadius(), 150 * renderer.zoom());
    // The new target starts white, and its last pixel (400, 300) exists.
    EXPECT_EQ(*renderer.screenTarget().pixelAt(400, 300), 0xFFFFFFFFu);
    EXPECT_FALSE(renderer.hasElevationRaster());

    // A size that cannot be made leaves no target, and nothing breaks.
    renderer.setGeometry(viewGeometry(1e12, -5, 40));
    // A size the target refuses leaves it empty, and setGeometry must not fail on it.
    EXPECT_TRUE(renderer.screenTarget().isEmpty());
}

TEST_F(RendererTest, GeometryChangesKeepScaleOrZoom) {
    open();
    renderer.setZoom(8);
    const double scale = renderer.scale();

    // A new screen geometry keeps the scale: twice the width in cm halves the zoom.
    renderer.setGeometry(viewGeometry(400, 300, 80));
    // Doubling the physical width from 40 to 80 cm doubles the size of each pixel, so keeping the
    // scale halves the zoom from 8 to 4.
    EXPECT_DOUBLE_EQ(renderer.scale(), scale);
    EXPECT_DOUBLE_EQ(renderer.zoom(), 4);

    // A printer geometry keeps the zoom: the scale follows the globe's
    // radius on paper, 390 pixels of 0.16 cm against 150 of 0.1 cm.
    gdrViewGeometry printer = viewGeometry(1000, 800, 160);
    // The printer centre (480, 390) makes its zoom-1 radius 390 pixels, as the expected radius 8 x
    // 390 shows.
    printer.centreX = 480;
    printer.centreY = 390;
    renderer.setGeometry(viewGeometry(400, 300, 40));
    renderer.setZoom(8);
    EXPECT_TRUE(renderer.pushGeometry(printer));
    EXPECT_TRUE(renderer.isGeometryPushed());
    EXPECT_EQ(renderer.zoom(), 8);
    // Worked numbers: the screen globe is 150 x 0.1 = 15 cm and the paper globe 390 x 0.16 = 62.4
    // cm. The same zoom on paper therefore divides the scale by 62.4 / 15.
    EXPECT_DOUBLE_EQ(renderer.scale(), scale * 15 / (390 * 0.16));
    EXPECT_EQ(renderer.geometry().centreX, 480); // the printer's centre
    EXPECT_EQ(renderer.globeRadius(), 8 * 390);
    EXPECT_EQ(renderer.screenTarget().width(), 400); // the screen target stays
    // Only one geometry can be pushed at a time; a second push fails.
    EXPECT_FALSE(renderer.pushGeometry(printer));

    // popGeometry restores the screen geometry and its scale. A second pop fails and changes
    // nothing.
    EXPECT_TRUE(renderer.popGeometry());
    EXPECT_FALSE(renderer.isGeometryPushed());
    EXPECT_EQ(renderer.geometry().width, 400);
    EXPECT_EQ(renderer.geometry().centreX, 200);
    EXPECT_EQ(renderer.zoom(), 8);
    EXPECT_DOUBLE_EQ(renderer.scale(), scale);
    EXPECT_FALSE(renderer.popGeometry());
    EXPECT_EQ(renderer.geometry().width, 400);
}

TEST_F(RendererTest, FlagsAndRedrawNeeds) {
    open();
    EXPECT_TRUE(renderer.needsRedraw());
    // The first argument sets bits and the second clears them. Clearing 0x08 and setting
    // ReliefShading | SphereShading gives 0x50, and clearing SphereShading afterwards leaves 0x10,
    // so SphereShading is 0x40 and ReliefShading 0x10.
    renderer.setDrawFlags(gdrDrawFlag::ReliefShading | gdrDrawFlag::SphereShading, 0x08);
    EXPECT_EQ(renderer.drawFlags(), 0x50);
    renderer.setDrawFlags(0, gdrDrawFlag::SphereShading);
    EXPECT_EQ(renderer.drawFlags(), 0x10);
    // A flag change marks scale, view and database as changed.
    EXPECT_TRUE(renderer.isScaleChanged());
    EXPECT_TRUE(renderer.isViewChanged());
    EXPECT_TRUE(database.isChanged());
    EXPECT_TRUE(renderer.invalidate());
}

// ---------------------------------------------------------------- projection

TEST_F(RendererTest, ScreenToGeoAndGeoToScreenFollowTheSphere) {
    open();
    struct Camera {
        double latitude;
        double longitude;
        double zoom;
    };
    // The cameras cover the equator, both hemispheres, a zoom of 3 and a latitude of 1.5 near the
    // pole.
    const Camera cameras[] = {{0, kPi, 1}, {0.6, 2.0, 1}, {-1.1, 5.5, 3}, {1.5, 0.4, 1.5}};
    for (const Camera& camera : cameras) {
        renderer.setCentre(camera.latitude, camera.longitude);
        renderer.setZoom(camera.zoom);
        renderer.recomputeScale();
        const double r = renderer.globeRadius();
        // The mesh is transformed to the current radius and camera before it projects world
        // points. This round trip depends on that.
        renderer.mesh().transform(r, 0, 0, camera.latitude, -camera.longitude);
        for (int y = 0; y < 300; y += 13) {
            for (int x = 0; x < 400; x += 17) {
                double latitude = -9;
                double longitude = -9;
                // The globe is the disc of radius r around the view centre (200, 150), and
                // screenToGeo must report exactly that disc.
                const bool onGlobe = std::hypot(x - 200.0, y - 150.0) <= r;
                ASSERT_EQ(renderer.screenToGeo(x, y, latitude, longitude), onGlobe)
                    << x << "," << y;
                if (!onGlobe) {
                    EXPECT_EQ(latitude, -9); // untouched
                    continue;
                }
                const Geo expected =
                    inverseOrthographic(x, y, r, 200, 150, camera.latitude, camera.longitude);
                ASSERT_NEAR(latitude, expected.latitude, 1e-9);
                // Near the poles, longitude changes quickly over a small distance, so it is only
                // compared below |latitude| 1.5.
                if (std::fabs(expected.latitude) < 1.5) {
                    ASSERT_NEAR(angleBetween(longitude, expected.longitude), 0, 1e-9);
                }
                ASSERT_GE(longitude, 0);
                ASSERT_LE(longitude, 2 * kPi);
                // Back to the screen through the world grid and the mesh;
                // away from the limb, where the mesh is steep.
                if (std::hypot(x - 200.0, y - 150.0) > 0.9 * r)
                    continue;
                // The round trip converts to the world grid, projects through the mesh and
                // converts to screen coordinates. It must land within 2 pixels, with a
                // non-negative depth counted as on screen.
                uint32_t wx = 0;
                uint32_t wy = 0;
                gdrRenderer::geoToWorld(longitude, latitude, wx, wy);
                gdrProjectedPoint projected;
                renderer.mesh().project(wx, wy, projected);
                int32_t sx = 0;
                int32_t sy = 0;
                int32_t depth = -1;
                renderer.toScreen(projected, sx, sy, depth);
                EXPECT_NEAR(sx, x, 2) << x << "," << y;
                EXPECT_NEAR(sy, y, 2) << x << "," << y;
                EXPECT_GE(depth, 0);
                EXPECT_TRUE(renderer.isOnScreen(sx, sy, depth));
            }
        }
    }
}

TEST_F(RendererTest, ScreenToGeoSpecialPixels) {
    double latitude = -9;
    double longitude = -9;
    // No globe yet: no radius, no answer.
    EXPECT_FALSE(renderer.screenToGeo(0, 0, latitude, longitude));
    open();
    renderer.setCentre(0.25, 1.0);
    // The centre pixel gives the camera position exactly.
    EXPECT_TRUE(renderer.screenToGeo(200, 150, latitude, longitude));
    EXPECT_DOUBLE_EQ(latitude, 0.25);
    EXPECT_DOUBLE_EQ(longitude, 1.0);
    // The north pole seen from the equator sits on the globe's top edge.
    renderer.setCentre(0, 2.0);
    EXPECT_TRUE(renderer.screenToGeo(200, 0, latitude, longitude));
    // At the pole the longitude is undefined, and the test expects it reported as 0.
    EXPECT_EQ(longitude, 0);
    EXPECT_DOUBLE_EQ(latitude, kPi / 2);
    latitude = longitude = -9;
    // (399, 299) is about 249 pixels from the centre, outside the 150-pixel disc, so the outputs
    // are left untouched.
    EXPECT_FALSE(renderer.screenToGeo(399, 299, latitude, longitude));
    EXPECT_EQ(latitude, -9);
    EXPECT_EQ(longitude, -9);

    // A pixel right of and above the centre moves the camera north and east. (0, 0) is 250 pixels
    // out, off the globe, so centring on it fails.
    EXPECT_TRUE(renderer.centreOnScreenPoint(250, 100));
    EXPECT_GT(renderer.centreLatitude(), 0);
    EXPECT_GT(renderer.centreLongitude(), 2.0);
    EXPECT_FALSE(renderer.centreOnScreenPoint(0, 0));
}

TEST_F(RendererTest, SpherePointsAndSurfaceDistances) {
    gdrSpherePoint a;
    // Before a database is opened, there is no sphere point, and distance gives 0.
    EXPECT_FALSE(renderer.screenToSphere(200, 150, a));
    EXPECT_EQ(renderer.distance(a, a), 0); // no database
    open();
    const double planet = database.planetRadius();
    renderer.setCentre(0.5, 2.5);
    renderer.setZoom(2);
    ASSERT_TRUE(renderer.screenToSphere(200, 150, a));
    // Sphere points are planet-fixed: x = R cos(lat) sin(lon), y = R sin(lat), z = R cos(lat)
    // cos(lon), within 1 unit of rounding.
    EXPECT_NEAR(a.x, planet * std::cos(0.5) * std::sin(2.5), 1);
    EXPECT_NEAR(a.y, planet * std::sin(0.5), 1);
    EXPECT_NEAR(a.z, planet * std::cos(0.5) * std::cos(2.5), 1);
    EXPECT_EQ(renderer.distance(a, a), 0);
    gdrSpherePoint off{7, 7, 7};
    // A pixel off the globe leaves the point untouched.
    EXPECT_FALSE(renderer.screenToSphere(-300, -300, off));
    EXPECT_EQ(off.x, 7);

    // Between any two pixels: the great circle between their positions.
    const int pixels[][2] = {{120, 80}, {310, 200}, {200, 20}, {60, 150}, {220, 260}};
    for (const auto& p : pixels) {
        for (const auto& q : pixels) {
            gdrSpherePoint sp;
            gdrSpherePoint sq;
            Geo gp;
            Geo gq;
            ASSERT_TRUE(renderer.screenToSphere(p[0], p[1], sp));
            ASSERT_TRUE(renderer.screenToSphere(q[0], q[1], sq));
            ASSERT_TRUE(renderer.screenToGeo(p[0], p[1], gp.latitude, gp.longitude));
            ASSERT_TRUE(renderer.screenToGeo(q[0], q[1], gq.latitude, gq.longitude));
            // distance must agree with the haversine distance between the geographic positions of
            // the same pixels, within 2.
            EXPECT_NEAR(renderer.distance(sp, sq), greatCircle(gp, gq, planet), 2.0);
        }
    }
    // The frame is fixed to the planet: the same place seen from elsewhere.
    gdrSpherePoint before;
    Geo place;
    ASSERT_TRUE(renderer.screenToSphere(250, 120, before));
    ASSERT_TRUE(renderer.screenToGeo(250, 120, place.latitude, place.longitude));
    // The frame is fixed to the planet, so after the camera moves there, the same place, now at
    // the view centre, must give nearly the same sphere point.
    renderer.setCentre(place.latitude, place.longitude);
    gdrSpherePoint after;
    ASSERT_TRUE(renderer.screenToSphere(200, 150, after));
    EXPECT_LT(renderer.distance(before, after), 3);

    const gdrSpherePoint east{6375000, 0, 0};
    const gdrSpherePoint west{-6375000, 0, 0};
    // Opposite vectors are pi apart, which gives half a circumference.
    EXPECT_DOUBLE_EQ(renderer.distance(east, west), database.circumference() / 2);
    // A zero vector stays zero: a quarter circle to anything.
    EXPECT_DOUBLE_EQ(renderer.distance(gdrSpherePoint{}, east), database.circumference() / 4);
}

TEST_F(RendererTest, VisibleAngularExtent) {
    double vertical = -1;
    double horizontal = -1;
    // Without a globe radius, the call fails and leaves its outputs untouched.
    EXPECT_FALSE(renderer.visibleAngularExtent(vertical, horizontal)); // no globe radius
    EXPECT_EQ(vertical, -1);
    open();
    renderer.recomputeScale();
    EXPECT_TRUE(renderer.visibleAngularExtent(vertical, horizontal));
    // At zoom 1 the radius is 150, and the whole globe fits, so both extents are pi.
    EXPECT_DOUBLE_EQ(vertical, kPi);
    EXPECT_DOUBLE_EQ(horizontal, kPi);
    renderer.setZoom(4);
    EXPECT_TRUE(renderer.visibleAngularExtent(vertical, horizontal));
    // At zoom 4 the radius is 600, and each extent is 2 asin(half the view size / radius): 2
    // asin(150 / 600) vertically and 2 asin(200 / 600) horizontally.
    EXPECT_DOUBLE_EQ(vertical, 2 * std::asin(300.0 / 1200));
    EXPECT_DOUBLE_EQ(horizontal, 2 * std::asin(400.0 / 1200));
}

TEST(RendererWorldGrid, GeoToWorldClampsIntoTheGrid) {
    struct Case {
        double longitude;
        double latitude;
        uint32_t x;
        uint32_t y;
    };
    // The grid spans 2^24 units: x = longitude / (2 pi) x 2^24, and y runs from 0 at latitude pi /
    // 2 to 2^24 at -pi / 2. Out-of-range values are clamped to the edges, and NaN ends at x 0 and
    // y 2^24.
    const Case cases[] = {
        {-0.1, 0, 0, 8388608},
        {7.0, 0, 16777216, 8388608},
        {kPi, 0, 8388608, 8388608},
        {0, 2.0, 0, 0},
        {0, -2.0, 0, 16777216},
        {1e300, -1e300, 16777216, 16777216},
        {std::nan(""), std::nan(""), 0, 16777216},
    };
    for (const Case& c : cases) {
        uint32_t x = 1;
        uint32_t y = 1;
        gdrRenderer::geoToWorld(c.longitude, c.latitude, x, y);
        EXPECT_EQ(x, c.x) << c.longitude << "," << c.latitude;
        EXPECT_EQ(y, c.y) << c.longitude << "," << c.latitude;
    }
    double longitude = 0;
    double latitude = 0;
    // The inverse: y = 2^22 is a quarter of the way down from the north pole, which is latitude pi
    // / 4.
    gdrRenderer::worldToGeo(8388608, 4194304, longitude, latitude);
    EXPECT_DOUBLE_EQ(longitude, kPi);
    EXPECT_DOUBLE_EQ(latitude, kPi / 4);
}

TEST(RendererWorldGrid, RotateVectorTurnsAboutXThenY) {
    const double a = 0.7;
    const double b = -1.3;
    const double vectors[][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.3, -2, 5}};
    for (const auto& v : vectors) {
        // About x by a: y' = y cos a - z sin a, z' = y sin a + z cos a; then about y by b.
        const double y1 = v[1] * std::cos(a) - v[2] * std::sin(a);
        const double z1 = v[1] * std::sin(a) + v[2] * std::cos(a);
        const double x2 = v[0] * std::cos(b) + z1 * std::sin(b);
        const double z2 = -v[0] * std::sin(b) + z1 * std::cos(b);
        double x = v[0];
        double y = v[1];
        double z = v[2];
        // Rotating about x first and y second is checked against the hand-built matrices. The
        // other order would give different results for these vectors.
        EXPECT_TRUE(gdrRenderer::rotateVector(a, b, x, y, z));
        EXPECT_NEAR(x, x2, 1e-12);
        EXPECT_NEAR(y, y1, 1e-12);
        EXPECT_NEAR(z, z2, 1e-12);
    }
}

TEST_F(RendererTest, WorldRectanglesOffTheViewAreNotVisible) {
    open();
    // A radius of 600 over a half-width of 200 shows asin(200 / 600), about 19.5 degrees, on
    // either side of the centre.
    renderer.setZoom(4); // radius 600: the view shows about +-20 degrees
    renderer.recomputeScale();
    renderer.mesh().transform(renderer.globeRadius(), 0, 0, 0, -kPi);
    uint32_t x1;
    uint32_t x2;
    uint32_t y1;
    uint32_t y2;
    gdrRenderer::geoToWorld(kPi - 1.2, 0.1, x1, y1); // 69 degrees west
    gdrRenderer::geoToWorld(kPi - 1.0, -0.1, x2, y2);
    EXPECT_FALSE(renderer.isWorldRectVisible(x1, x2, y1, y2));
    // A zero-size rectangle is reported visible even where a real one around it is not.
    EXPECT_TRUE(renderer.isWorldRectVisible(x1, x1, y1, y1)); // degenerate
    gdrRenderer::geoToWorld(kPi - 0.1, 0.1, x1, y1);
    gdrRenderer::geoToWorld(kPi + 0.1, -0.1, x2, y2);
    // A rectangle of plus or minus 0.1 rad around the centre is visible; the ones 1.0 to 1.2 rad
    // away, west or north, are not.
    EXPECT_TRUE(renderer.isWorldRectVisible(x1, x2, y1, y2));
    gdrRenderer::geoToWorld(kPi - 0.1, 1.2, x1, y1); // far north
    gdrRenderer::geoToWorld(kPi + 0.1, 1.0, x2, y2);
    EXPECT_FALSE(renderer.isWorldRectVisible(x1, x2, y1, y2));
}

// ---------------------------------------------------------------- heights and profiles

class HeightQueryTest : public RendererTest {
protected:
    // The relief of the current stage found, and the screen target's samples
    // written directly: sample = x + 3 y.
    void prepare(const ReliefOptions& options = {}) {
        // Samples are written directly after collectActiveLayers, so these tests do not depend on
        // any rendering.
        open(options);
        renderer.recomputeScale();
        ASSERT_GT(renderer.collectActiveLayers(), 0);
        const gdrRenderTarget& target = renderer.screenTarget();
        // Worked numbers: pixel (10, 20) holds 10 + 3 x 20 = 70.
        for (int y = 0; y < target.height(); ++y)
            for (int x = 0; x < target.width(); ++x)
                *target.sampleAt(x, y) = int16_t(x + 3 * y);
    }
    int16_t& sample(int x, int y) { return *renderer.screenTarget().sampleAt(x, y); }
};

TEST_F(HeightQueryTest, HeightsComeFromTheSamplesOfTheLastRelief) {
    int16_t raw = -1;
    // Without a database, every height is kNoHeight.
    EXPECT_EQ(renderer.heightAt(0, 0, raw), gdrRenderer::kNoHeight); // no database
    prepare();
    ASSERT_TRUE(renderer.hasElevationRaster());
    EXPECT_EQ(renderer.terrainHeightAt(10, 20), 70);
    EXPECT_EQ(renderer.heightAt(10, 20, raw), 70);
    EXPECT_EQ(raw, 70);
    sample(11, 20) = -420;
    EXPECT_EQ(renderer.terrainHeightAt(11, 20), -420);

    // Unwritten samples, and pixels outside the view, have no height.
    sample(12, 20) = gdrRenderTarget::kNoSample;
    raw = 5;
    EXPECT_EQ(renderer.terrainHeightAt(12, 20), gdrRenderer::kNoHeight);
    EXPECT_EQ(renderer.heightAt(12, 20, raw), gdrRenderer::kNoHeight);
    // A miss leaves the raw output untouched.
    EXPECT_EQ(raw, 5);
    // Both coordinates are bounds-checked, including INT32_MAX, whose index would overflow.
    const int32_t outside[][2] = {{-1, 0}, {400, 0}, {0, 300}, {0, -1}, {INT32_MAX, INT32_MAX}};
    for (const auto& p : outside) {
        EXPECT_EQ(renderer.terrainHeightAt(p[0], p[1]), gdrRenderer::kNoHeight);
        EXPECT_EQ(renderer.heightAt(p[0], p[1], raw), gdrRenderer::kNoHeight);
    }

    gdrBgra colour;
    // The colour for a height is the entry that the current card chooses for it.
    EXPECT_TRUE(renderer.colorOfHeight(70, colour));
    const gdrHeightColorEntry& entry = database.currentCard().entryOf(70);
    EXPECT_EQ(colour.value(), entry.color.value());
}

TEST_F(HeightQueryTest, TerrainHeightNeedsTheElevationLayer) {
    ReliefOptions options;
    // With rasterMinScale at 1e12, no stage is active at this scale, and collectActiveLayers
    // reports -1.
    options.rasterMinScale = 1e12; // no stage at any scale
    options.rasterMaxScale = "2e12";
    open(options);
    renderer.recomputeScale();
    EXPECT_EQ(renderer.collectActiveLayers(), -1);
    *renderer.screenTarget().sampleAt(5, 5) = 300;
    int16_t raw = 0;
    EXPECT_EQ(renderer.terrainHeightAt(5, 5), gdrRenderer::kNoHeight);
    // terrainHeightAt needs the elevation layer, while heightAt still reads the raw sample.
    EXPECT_EQ(renderer.heightAt(5, 5, raw), 300);
}

TEST_F(HeightQueryTest, ProfileSamplesAlongTheSegments) {
    prepare();
    // Two segments along a row; the second three times as long on the sphere.
    const double planet = database.planetRadius();
    const auto onEquator = [&](double angle) {
        return gdrSpherePoint{int32_t(planet * std::sin(angle)), 0,
                              int32_t(planet * std::cos(angle))};
    };
    // Segments 0.1 and 0.3 rad long on a sphere of planet radius divide the 200 records by length,
    // about 50 and 150, rather than by pixel length.
    gdrMeasureSegment segments[2];
    segments[0] = {100, 40, 150, 40, onEquator(0), onEquator(0.1)};
    segments[1] = {150, 40, 300, 40, onEquator(0.1), onEquator(0.4)};
    sample(101, 40) = gdrRenderTarget::kNoSample;
    sample(102, 40) = -30000;
    std::vector<gdrProfileSample> records(200, gdrProfileSample{-1, -1, -1, -1});
    const double total = renderer.sampleProfile(records.data(), 200, segments, 2);
    // The total is the sum of the two arc lengths, 0.4 planet radii.
    EXPECT_NEAR(total, 0.4 * planet, 2);
    int first = 0;
    int second = 0;
    for (const gdrProfileSample& record : records) {
        first += record.segment == 0;
        second += record.segment == 1;
    }
    EXPECT_NEAR(first, 50, 1);
    EXPECT_NEAR(second, 150, 1);
    EXPECT_GE(first + second, 199); // rounding down may leave the last one out
    // Records walk each segment from its start: x = 100 + j / 50 x 50.
    EXPECT_EQ(records[0].rawSample, 100 + 3 * 40);
    EXPECT_EQ(records[0].height, 220);
    EXPECT_NEAR(records[0].length, 0.1 * planet, 2);
    // An unwritten sample keeps kNoSample as its raw value but counts as height 0.
    EXPECT_EQ(records[1].rawSample, gdrRenderTarget::kNoSample); // no relief there
    EXPECT_EQ(records[1].height, 0);
    // At the default coarse stage, negative samples are kept as they are.
    EXPECT_EQ(records[2].rawSample, -30000); // coarse stage: negative kept
    EXPECT_EQ(records[2].height, -30000);
    // The first record of segment 1 starts at x = 150: 150 + 3 x 40 = 270.
    EXPECT_EQ(records[first].rawSample, 150 + 120);
    EXPECT_NEAR(records[first].length, 0.3 * planet, 2);
    int highestRaw = INT16_MIN;
    for (const gdrProfileSample& record : records) {
        if (record.segment >= 0 && record.rawSample != gdrRenderTarget::kNoSample)
            highestRaw = std::max<int>(highestRaw, record.rawSample);
    }
    // The last record of the second segment is at about x = 298, giving 298 + 120 = 418.
    EXPECT_GE(highestRaw, 298 + 120);
    double lowest = 0;
    double highest = 0;
    // The height range covers the raw samples, from the written -30000 up to the highest sample
    // read.
    renderer.profileHeightRange(lowest, highest);
    EXPECT_EQ(lowest, -30000);
    EXPECT_EQ(highest, highestRaw);
    EXPECT_EQ(renderer.profilePeakMax(), highestRaw);
}

TEST_F(HeightQueryTest, ProfileFailureCasesWriteNothing) {
    const gdrSpherePoint a{6375000, 0, 0};
    const gdrSpherePoint b{0, 0, 6375000};
    gdrMeasureSegment segment{10, 10, 20, 10, a, b};
    std::vector<gdrProfileSample> records(4, gdrProfileSample{-1, -1, -1, -1});
    // The failure cases are: no database, fewer than 2 records, no segments, a null segment list
    // and a zero-length segment. Each returns 0 and writes no record.
    EXPECT_EQ(renderer.sampleProfile(records.data(), 4, &segment, 1), 0); // no database
    prepare();
    EXPECT_EQ(renderer.sampleProfile(records.data(), 1, &segment, 1), 0);
    EXPECT_EQ(renderer.sampleProfile(records.data(), 0, &segment, 1), 0);
    EXPECT_EQ(renderer.sampleProfile(records.data(), 4, &segment, 0), 0);
    EXPECT_EQ(renderer.sampleProfile(records.data(), 4, nullptr, 1), 0);
    const gdrMeasureSegment empty{10, 10, 10, 10, a, a};
    EXPECT_EQ(renderer.sampleProfile(records.data(), 4, &empty, 1), 0);
    for (const gdrProfileSample& record : records)
        EXPECT_EQ(record.segment, -1);
}

TEST_F(HeightQueryTest, FineStagesTreatNegativeSamplesAsSeaLevel) {
    ReliefOptions options;
    // Stage 4 of 5 is a fine stage, where a negative sample is read as sea level.
    options.stageCount = 5;
    options.rasterStage = 4; // 16 tiles per side
    options.elevationWidth = 64;
    options.elevationHeight = 32;
    prepare(options);
    sample(10, 10) = -200;
    const gdrSpherePoint a{6375000, 0, 0};
    const gdrSpherePoint b{0, 0, 6375000};
    gdrMeasureSegment segment{10, 10, 30, 10, a, b};
    gdrProfileSample records[2];
    EXPECT_GT(renderer.sampleProfile(records, 2, &segment, 1), 0);
    EXPECT_EQ(records[0].rawSample, 0);
    EXPECT_EQ(records[0].height, 0);
    // With 2 records on a 20-pixel segment, record 1 sits at x = 10 + 20 / 2 = 20, not at the end:
    // 20 + 3 x 10 = 50.
    EXPECT_EQ(records[1].rawSample, 20 + 30);
}

TEST_F(HeightQueryTest, PaletteOnlyProfilesRunTheLengths) {
    ReliefOptions options;
    // Without elevation, only the palette layer is active. Records then carry only running
    // lengths, raw samples of 0, and the segment left as it was.
    options.withElevation = false;
    options.paletteWidth = 64;
    options.paletteHeight = 32;
    open(options);
    renderer.recomputeScale();
    ASSERT_EQ(renderer.collectActiveLayers(), 1);
    ASSERT_TRUE(renderer.hasPaletteRaster());
    ASSERT_FALSE(renderer.hasElevationRaster());
    const gdrSpherePoint p0{6375000, 0, 0};
    const gdrSpherePoint p1{0, 0, 6375000};
    const gdrSpherePoint p2{0, 6375000, 0};
    const gdrMeasureSegment segments[3] = {
        {0, 0, 1, 1, p0, p1}, {1, 1, 2, 2, p1, p2}, {2, 2, 3, 3, p2, p2}};
    const double quarter = database.circumference() / 4;
    gdrProfileSample records[5];
    for (gdrProfileSample& record : records)
        record = {-1, -1, -1, -1};
    // p0 to p1 and p1 to p2 are right angles and p2 to p2 is zero, so the total is two quarter
    // circumferences.
    EXPECT_DOUBLE_EQ(renderer.sampleProfile(records, 5, segments, 3), 2 * quarter);
    // Record k belongs to segment trunc(k x 2 / 4): 0, 0, 1, 1, 2.
    const double running[5] = {quarter, quarter, 2 * quarter, 2 * quarter, 2 * quarter};
    // The lengths are running totals: a quarter after segment 0, and two quarters after segment 1
    // and the zero-length segment 2.
    for (int k = 0; k < 5; ++k) {
        EXPECT_DOUBLE_EQ(records[k].length, running[k]) << k;
        EXPECT_EQ(records[k].rawSample, 0);
        EXPECT_EQ(records[k].segment, -1); // not written
    }
}
