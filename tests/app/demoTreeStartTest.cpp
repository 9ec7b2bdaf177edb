// Start-up of the atlas on the demo tree (ATLAS_DEMO_TREE; scripts/test
// builds the reduced one) to its first frame: the relief of the real world,
// land in the land colours and sea in the sea colours.
#include "appTestSupport.h"
#include "demoTree.h"
#include "hostPeer.h"

#include "app/AppMainWidget.h"
#include "app/ozvAtlasMain.h"
#include "app/ozvMapDisplay.h"
#include "core/gdrCodec.h"
#include "render/ozvView.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

constexpr double kDegree = std::numbers::pi / 180;

// Regions without islands, lakes or coasts at the relief's resolution.
struct Region {
    const char* name;
    bool sea;
    double south, north, west, east; // degrees
};
constexpr Region kRegions[] = {
    {"North Atlantic", true, 20, 30, -60, -40},
    {"South Atlantic", true, -30, -10, -25, -10},
    {"Indian Ocean", true, -35, -15, 65, 95},
    {"North Pacific", true, 25, 40, -150, -130},
    {"South Pacific", true, -50, -35, -140, -100},
    {"Sahara", false, 18, 28, 0, 25},
    {"Congo basin", false, -3, 3, 18, 25},
    {"Amazon basin", false, -8, -2, -70, -55},
    {"Brazilian highlands", false, -18, -10, -50, -42},
    {"Eastern Europe", false, 48, 55, 20, 35},
    {"Siberia", false, 55, 65, 90, 110},
    {"Deccan", false, 15, 22, 74, 82},
    {"Great Plains", false, 35, 45, -105, -95},
    {"Australia", false, -26, -20, 120, 135},
};

const Region* regionAt(double latitude, double longitude) {
    for (const Region& region : kRegions)
        if (latitude >= region.south && latitude <= region.north && longitude >= region.west &&
            longitude <= region.east)
            return &region;
    return nullptr;
}

// The colours of the physical scheme, whatever the light does to them: the
// sea blue, the land green to brown.
bool looksLikeSea(QRgb pixel) {
    return qBlue(pixel) > 1.3 * qRed(pixel) && qBlue(pixel) > qGreen(pixel);
}
bool looksLikeLand(QRgb pixel) {
    return std::max(qRed(pixel), qGreen(pixel)) > 1.1 * qBlue(pixel);
}

// Angle between two positions in degrees.
double angleBetween(double lat1, double lon1, double lat2, double lon2) {
    const double cosine =
        std::sin(lat1 * kDegree) * std::sin(lat2 * kDegree) +
        std::cos(lat1 * kDegree) * std::cos(lat2 * kDegree) * std::cos((lon1 - lon2) * kDegree);
    return std::acos(std::clamp(cosine, -1.0, 1.0)) / kDegree;
}

struct Tally {
    int sea = 0;
    int seaRight = 0;
    int land = 0;
    int landRight = 0;
};

// The view's pixels over the known regions, away from the globe's rim where
// the sphere's shade darkens every colour.
Tally classify(ozvView& view) {
    Tally tally;
    const QImage image = view.grab().toImage();
    double centreLatitude = 0;
    double centreLongitude = 0;
    if (!view.centreGeo(centreLatitude, centreLongitude))
        return tally;
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            double latitude = 0;
            double longitude = 0;
            if (!view.screenToGeo(x, y, latitude, longitude))
                continue;
            latitude /= kDegree;
            longitude /= kDegree;
            if (angleBetween(latitude, longitude, centreLatitude / kDegree,
                             centreLongitude / kDegree) > 60)
                continue;
            const Region* region = regionAt(latitude, longitude);
            if (!region)
                continue;
            const QRgb pixel = image.pixel(x, y);
            if (region->sea) {
                ++tally.sea;
                tally.seaRight += looksLikeSea(pixel);
            } else {
                ++tally.land;
                tally.landRight += looksLikeLand(pixel);
            }
        }
    }
    return tally;
}

// The atlas started from the demo tree's "bin" with scripted boxes, the
// test's drive roots and the host's port.
class DemoTreeStartTest : public testing::Test {
protected:
    void SetUp() override { DEMO_TREE_OR_SKIP(); }
    void TearDown() override {
        gdrCodec::reset();
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }

    ozvAtlasStartOptions options(quint16 hostPort) {
        ozvAtlasStartOptions result;
        result.executableDirectory = demoTree::path(u"bin"_s);
        result.boxes = &boxes;
        result.driveRoots = &drives;
        result.hostStarter = std::make_unique<NoHostStarter>();
        result.serverPort = 0;
        result.clientPort = hostPort;
        return result;
    }

    ScriptedMessageBoxes boxes;
    FixedDriveRoots drives;
};

} // namespace

TEST_F(DemoTreeStartTest, FirstFrameShowsLandAndSeaInTheirColours) {
    QTemporaryDir shots;
    ASSERT_TRUE(shots.isValid());
    const QString shot = shots.filePath(u"first.png"_s);
    HostPeer host;

    ozvAtlasStartOptions startOptions = options(host.port());
    startOptions.screenshotFile = shot;
    startOptions.clock.start();
    // Once the first frame is saved, the view is read as it stands.
    Tally tally;
    QTimer poll;
    startOptions.whenShown = [&](AppMainWidget& window) {
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!QFile::exists(shot))
                return;
            poll.stop();
            tally = classify(*window.mapPage()->view());
            QCoreApplication::exit(0);
        });
        poll.start(10);
    };

    testing::internal::CaptureStdout();
    const int code = runAtlasWithSafetyTimer(std::move(startOptions));
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ(code, 0) << printed;
    EXPECT_TRUE(boxes.shown.empty()) << boxes.captions().join(u", "_s).toStdString();
    EXPECT_GE(tally.sea, 100);
    EXPECT_GE(tally.land, 100);
    EXPECT_GE(tally.seaRight, tally.sea * 95 / 100) << tally.seaRight << " of " << tally.sea;
    // Place names, symbols and borders cover some of the land.
    EXPECT_GE(tally.landRight, tally.land * 90 / 100) << tally.landRight << " of " << tally.land;
}

// The demo tree carries the catalogue: started without its host, the atlas
// says so in German.
TEST_F(DemoTreeStartTest, WithoutItsHostTheAtlasSaysSoInGerman) {
    DEMO_FILE_OR_SKIP(demoTree::path(u"Zedad_Aze.qm"_s));
    quint16 hostPort = 0;
    {
        HostPeer gone; // a port where nobody listens any more
        hostPort = gone.port();
    }
    EXPECT_EQ(runAtlasWithSafetyTimer(options(hostPort)), 0);
    expectGermanBoxOfAStartWithoutHost(boxes);
}
