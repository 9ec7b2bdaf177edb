/*
 * Builds one demoResourceSet from a small relief grid per test suite and indexes its generated
 * images by relative path. Each test then looks images up by path and checks sizes, formats,
 * colour tables or pixels against the interface that uses them. The last test writes every file to
 * disk and reads each back to check it keeps its size. A path missing from the set reads as a null
 * QImage, which the tests check before comparing.
 */
#include "tools/demo/demoResourceSet.h"
#include "tools/demo/demoMapDescriptions.h"
#include "tools/demo/demoReliefGrid.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QHash>
#include <QTemporaryDir>

#include <cmath>

namespace {

// A small world: sea with one mountain, enough for the relief pictures.
demoReliefGrid smallWorld() {
    // The third argument fills every sample, here sea floor at -4000 m.
    demoReliefGrid grid(72, 36, -4000);
    for (int y = 10; y < 20; ++y)
        for (int x = 30; x < 45; ++x)
            grid.set(x, y, int16_t(3000 - 200 * (std::abs(x - 37) + std::abs(y - 15))));
    return grid;
}

class DemoResourceSetTest : public testing::Test {
protected:
    // Built once for all tests of the suite, since each test only reads the generated set.
    static void SetUpTestSuite() {
        relief = new demoReliefGrid(smallWorld());
        resources = new demoResourceSet(*relief);
        for (const demoResourceSet::File& file : resources->files())
            images.insert(file.path, file.image);
    }
    static void TearDownTestSuite() {
        // Deleted in reverse order of creation, and the hash cleared so no images outlive the
        // suite.
        delete resources;
        delete relief;
        images.clear();
    }
    // QHash::value gives a null QImage for an unknown path, which the tests catch with isNull.
    static QImage image(const char* path) { return images.value(QString::fromLatin1(path)); }

    static demoReliefGrid* relief;
    static demoResourceSet* resources;
    static QHash<QString, QImage> images;
};

demoReliefGrid* DemoResourceSetTest::relief = nullptr;
demoResourceSet* DemoResourceSetTest::resources = nullptr;
QHash<QString, QImage> DemoResourceSetTest::images;

} // namespace

TEST_F(DemoResourceSetTest, ButtonImagesOfOneButtonShareTheirSize) {
    // normal, down, disabled, as the interface loads them
    const char* buttons[][3] = {
        {"gui/Hisrckf.bmp", "gui/Hisrckd.bmp", "gui/Hisrckx.bmp"},
        {"gui/Hisvorf.bmp", "gui/Hisvord.bmp", "gui/Hisvorx.bmp"},
        {"gui/Copyf.bmp", "gui/Copyd.bmp", "gui/Copyx.bmp"},
        {"gui/Printf.bmp", "gui/Printd.bmp", "gui/Printx.bmp"},
        {"gui/Movef.bmp", "gui/Moved.bmp", "gui/Movex.bmp"},
        {"gui/Zoomf.bmp", "gui/Zoomd.bmp", "gui/Zoomx.bmp"},
        {"gui/Messenf.bmp", "gui/Messend.bmp", "gui/Messenx.bmp"},
        {"gui/Markerf.bmp", "gui/Markerd.bmp", "gui/Markerx.bmp"},
        {"gui/Scrollf.bmp", "gui/Scrollfd.bmp", "gui/Scrollf.bmp"},
        {"gui/Profilu.bmp", "gui/Profild.bmp", "gui/Profilu.bmp"},
        {"gui/GOF.bmp", "gui/GOU.bmp", "gui/GOX.bmp"},
        {"gui/SearchNamef.bmp", "gui/SearchNamed.bmp", "gui/SearchNamex.bmp"},
        {"gui/SearchThemef.bmp", "gui/SearchThemed.bmp", "gui/SearchThemex.bmp"},
        {"gui/SearchPriof.bmp", "gui/SearchPriod.bmp", "gui/SearchPriox.bmp"},
        {"gui/check_r.bmp", "gui/check_p.bmp", "gui/check_d.bmp"},
        {"gui/DecZoom_p.bmp", "gui/DecZoom_p.bmp", "gui/DecZoom_d.bmp"},
        {"gui/IncZoom_p.bmp", "gui/IncZoom_p.bmp", "gui/IncZoom_d.bmp"},
        {"gui/dlgclosed.bmp", "gui/dlgclosed.bmp", "gui/dlgcloseu.bmp"},
        {"gui/dialogs/radio_r.bmp", "gui/dialogs/radio_p.bmp", "gui/dialogs/radio_d.bmp"},
        {"gui/dialogs/check_r.bmp", "gui/dialogs/check_p.bmp", "gui/dialogs/check_r.bmp"},
        {"gui/dialogs/lightingsettings/DONordd.bmp", "gui/dialogs/lightingsettings/DONordf.bmp",
         "gui/dialogs/lightingsettings/DONordx.bmp"},
        {"gui/dialogs/lightingsettings/DOOstd.bmp", "gui/dialogs/lightingsettings/DOOstf.bmp",
         "gui/dialogs/lightingsettings/DOOstx.bmp"},
        {"gui/dialogs/lightingsettings/DOSuedd.bmp", "gui/dialogs/lightingsettings/DOSuedf.bmp",
         "gui/dialogs/lightingsettings/DOSuedx.bmp"},
        {"gui/dialogs/lightingsettings/DOWestd.bmp", "gui/dialogs/lightingsettings/DOWestf.bmp",
         "gui/dialogs/lightingsettings/DOWestx.bmp"},
    };
    for (const auto& button : buttons) {
        const QImage normal = image(button[0]);
        ASSERT_FALSE(normal.isNull()) << button[0];
        // The down and disabled images must exist and match the normal one's size, since one
        // button swaps between them in place.
        for (const char* other : {button[1], button[2]}) {
            ASSERT_FALSE(image(other).isNull()) << other;
            EXPECT_EQ(image(other).size(), normal.size()) << other;
        }
        // Normal and down must look different.
        if (qstrcmp(button[0], button[1]) != 0) {
            EXPECT_NE(normal, image(button[1])) << button[0];
        }
    }
}

TEST_F(DemoResourceSetTest, PicturesFitTheLayoutAroundThem) {
    const struct {
        const char* path;
        QSize size;
    } fixed[] = {
        {"gui/navimap_topo.bmp", {224, 112}}, // the overview map's area
        {"gui/NaviMapBK.bmp", {256, 118}},    // area at (16, 3) plus margins
        {"gui/SearchControl.bmp", {240, 68}}, // field at (6, 26), sort buttons at y 50
        {"gui/Zoomfeld.bmp", {172, 36}},      // number field at (120, 16)
        {"gui/ZoomSliderBk.bmp", {106, 18}},  // slider from x 11 to the plus button at 106
        {"gui/dialogs/lightingsettings/windrose.bmp", {64, 64}},
        {"gui/Splash.bmp", {480, 320}},
        {"gui/app.png", {64, 64}},
    };
    for (const auto& f : fixed)
        EXPECT_EQ(image(f.path).size(), f.size) << f.path;
    // The tool buttons stand on the strip's light band (y 26 to 52).
    EXPECT_LE(image("gui/Movef.bmp").height(), 26);
    // Nine strip buttons fit beside the overview map in the default window.
    EXPECT_LE(8 + 9 * (image("gui/Movef.bmp").width() + 2), 610 - 256);
    // The lighting dialog: the south button under the rose stays above the
    // bottom bar (462 - 28).
    EXPECT_LE(340 + image("gui/dialogs/lightingsettings/windrose.bmp").height() +
                  image("gui/dialogs/lightingsettings/DOSuedd.bmp").height(),
              462 - 28);
    // Scroll arrows as wide as the result list's scroll bar.
    EXPECT_EQ(image("gui/Scrupf.bmp").width(), 16);
    // These pictures have no fixed size to check, only that the set contains them.
    EXPECT_FALSE(image("gui/Zoomregl.png").isNull());
    EXPECT_FALSE(image("gui/ScrollBarThumb.png").isNull());
    EXPECT_FALSE(image("gui/ozvlegende.png").isNull());
}

TEST_F(DemoResourceSetTest, CursorsHaveMasksAndTheirHotSpotOnTheShape) {
    for (const char* name : {"HandOpen", "HandClosed", "ScrollUp", "ScrollRight", "ScrollDown",
                             "ScrollLeft", "Marker"}) {
        const QImage bitmap =
            images.value(QStringLiteral("gui/cursors/%1.bmp").arg(QLatin1String(name)));
        const QImage mask =
            images.value(QStringLiteral("gui/cursors/msk_%1.bmp").arg(QLatin1String(name)));
        ASSERT_EQ(bitmap.size(), QSize(32, 32)) << name;
        ASSERT_EQ(mask.size(), QSize(32, 32)) << name;
        EXPECT_EQ(bitmap.format(), QImage::Format_Mono) << name;
        EXPECT_EQ(mask.format(), QImage::Format_Mono) << name;
        int maskPixels = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                // Index 1 in the mask marks an opaque pixel.
                const bool opaque = mask.pixelIndex(x, y) == 1;
                maskPixels += opaque;
                if (bitmap.pixelIndex(x, y) == 1) { // black only where opaque
                    EXPECT_TRUE(opaque) << name << " " << x << "," << y;
                }
            }
        // More than 40 opaque pixels rules out an empty or near-empty mask.
        EXPECT_GT(maskPixels, 40) << name;
        // The default hot spot is the centre: it must lie on the shape.
        EXPECT_EQ(mask.pixelIndex(16, 16), 1) << name;
    }
}

TEST_F(DemoResourceSetTest, ListIconsAndMapIcons) {
    for (const char* name : {"stadt1", "stadt2", "stadt3", "stadt4", "stadt5", "orte", "staaten",
                             "grenzen", "kuesten"})
        EXPECT_EQ(
            images.value(QStringLiteral("gui/list_icons/%1.bmp").arg(QLatin1String(name))).size(),
            QSize(16, 16))
            << name;
    // Map icons are 8-bit with the magenta key in their colour table.
    for (const char* name : {"user", "stadt1", "stadt5"}) {
        const QImage icon =
            images.value(QStringLiteral("atlas/icons/%1.bmp").arg(QLatin1String(name)));
        ASSERT_EQ(icon.format(), QImage::Format_Indexed8) << name;
        // On an indexed image the colour table must hold the exact magenta, not only a pixel near
        // it.
        EXPECT_TRUE(icon.colorTable().contains(qRgb(255, 0, 255))) << name;
    }
    // The marker's anchor is its bottom-left pixel: the flag pole stands there.
    const QImage user = image("atlas/icons/user.bmp");
    // pixel gives the colour-table colour at that index, so the anchor pixel must be drawn, not
    // keyed out.
    EXPECT_NE(user.pixel(0, user.height() - 1), qRgb(255, 0, 255));
}

// The legend shows each view's lakes in the colour the view fills them with,
// within a dark shore, and the rivers as a blue line.
TEST_F(DemoResourceSetTest, WaterSymbolsShowTheMapsColours) {
    const struct {
        const char* path;
        QColor water;
    } lakes[] = {{"gui/legende/seen_topo.png", demoMapDescriptions::topoLakeColor()},
                 {"gui/legende/seen_polit.png", demoMapDescriptions::politLakeColor()}};
    for (const auto& lake : lakes) {
        SCOPED_TRACE(lake.path);
        const QImage symbol = image(lake.path);
        ASSERT_EQ(symbol.size(), QSize(16, 16));
        // The centre must be exactly the view's fill colour, as demoMapDescriptions returns it.
        EXPECT_EQ(symbol.pixelColor(8, 8), lake.water) << "the water";
        int shore = 0;
        for (int x = 0; x < 16; ++x) {
            const QColor c = symbol.pixelColor(x, 8);
            // A shore pixel is more than half opaque and below half the water's lightness; the
            // centre row must cross at least two.
            shore += c.alpha() > 128 && c.lightness() < lake.water.lightness() / 2;
        }
        EXPECT_GE(shore, 2) << "a dark shore on both sides";
    }
    const QImage river = image("gui/legende/fluesse.png");
    ASSERT_EQ(river.size(), QSize(16, 16));
    int blue = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QColor c = river.pixelColor(x, y);
            // A river pixel is opaque and clearly blue: blue above red by more than 60 and above
            // green by more than 30.
            blue += c.alpha() > 128 && c.blue() > c.red() + 60 && c.blue() > c.green() + 30;
        }
    // Sixteen such pixels, at least a one-pixel line across the symbol.
    EXPECT_GE(blue, 16);
}

TEST_F(DemoResourceSetTest, WrittenFilesReadBackInTheirFormat) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString error;
    // Every file goes under its relative path in the temporary directory, subfolders included.
    ASSERT_TRUE(resources->writeAll(dir.path(), &error)) << error.toStdString();
    for (const demoResourceSet::File& file : resources->files()) {
        // QImage picks the reader from the file itself, so each file must decode in the format it
        // was written in.
        const QImage back(QDir(dir.path()).filePath(file.path));
        ASSERT_FALSE(back.isNull()) << file.path.toStdString();
        EXPECT_EQ(back.size(), file.image.size()) << file.path.toStdString();
    }
    // The marker cursor's mask is also checked by name on disk.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("gui/cursors/msk_Marker.bmp"))));
}
