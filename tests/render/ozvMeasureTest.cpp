#include "shownViewFixture.h"

#include "core/gdrStringPool.h"
#include "map/gdrDatabase.h"
#include "map/gdrHeightColorCard.h"
#include "render/gdrClipboardImage.h"
#include "render/ozvView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <vector>

namespace {

const QRgb kStart = qRgb(200, 0, 0);
const QRgb kIntermediate = qRgb(200, 200, 0);
const QRgb kEnd = qRgb(0, 200, 0);
const QRgb kSeaLevel = qRgb(200, 200, 200);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);

// ---------------------------------------------------------------- the panel

// A panel painted on an image of its own size.
QImage paintProfile(const ozvMeasurePath& path, const QSize& size, const ozvProfileRange& range,
                    const gdrHeightColorCard* card, double dpiRatio) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(kWhite);
    QPainter painter(&image);
    path.drawProfile(painter, image.rect(), range, card, dpiRatio);
    return image;
}

// n samples, the first `first` of segment 0 and the rest of segment 1, all
// of one height and raw sample.
ozvMeasurePath twoSegmentPath(int n, int first, int16_t height) {
    ozvMeasurePath path;
    path.setSampleCount(n);
    for (int k = 0; k < n; ++k)
        path.profile()[size_t(k)] = gdrProfileSample{k < first ? 0 : 1, height, height, 0};
    return path;
}

TEST(MeasurePathProfile, TwoSegmentsGetSeparatorsAtTheirFirstColumns) {
    // 1 km and 3 km: 50 and 150 of the 200 samples, one column per sample.
    const ozvMeasurePath path = twoSegmentPath(200, 50, 0);
    const QImage panel = paintProfile(path, QSize(200, 64), {0, 0, -1e308}, nullptr, 1.0);
    const int row = 24; // between the labels and sea level
    EXPECT_EQ(panel.pixel(50, row), kIntermediate);
    EXPECT_EQ(panel.pixel(51, row), kBlack);
    EXPECT_EQ(panel.pixel(49, row), kBlack);
    EXPECT_EQ(panel.pixel(120, row), kBlack);
    // Column 0's separator lies under the start bar.
    EXPECT_EQ(panel.pixel(0, row), kStart);
    EXPECT_EQ(panel.pixel(1, row), kStart);
    EXPECT_EQ(panel.pixel(2, row), kBlack);
    EXPECT_EQ(panel.pixel(197, row), kEnd);
    EXPECT_EQ(panel.pixel(196, row), kBlack);
    // Sea level in the middle row.
    EXPECT_EQ(panel.pixel(120, 32), kSeaLevel);
    EXPECT_EQ(panel.pixel(120, 33), kBlack);
}

TEST(MeasurePathProfile, AFlatProfileDrawsNoColumnsAndLabelsZero) {
    const ozvMeasurePath path = twoSegmentPath(200, 200, 0);
    const ozvProfileRange flat{0, 0, -1e308};
    EXPECT_EQ(ozvMeasurePath::maximumLabel(flat), QStringLiteral("max: 0 m"));
    EXPECT_EQ(ozvMeasurePath::minimumLabel(flat), QStringLiteral("min: 0 m"));
    const QImage panel = paintProfile(path, QSize(200, 64), flat, nullptr, 1.0);
    for (int y = 20; y < 45; ++y) {
        if (y != 32) {
            EXPECT_EQ(panel.pixel(100, y), kBlack) << y;
        }
    }

    // Nothing sampled at all (the range still at its start values) is
    // drawn as a flat profile, not scaled by 1e308.
    const ozvProfileRange none{1e308, -1e308, -1e308};
    const QImage empty = paintProfile(path, QSize(200, 64), none, nullptr, 1.0);
    EXPECT_EQ(empty, panel);
}

TEST(MeasurePathProfile, APeakAboveTheSamplesShowsInTheLabelOnly) {
    const ozvProfileRange range{0, 100, 250};
    EXPECT_EQ(ozvMeasurePath::maximumLabel(range), QStringLiteral("max: 250 m"));
    EXPECT_EQ(ozvMeasurePath::maximumLabel({-20, 300, 250}), QStringLiteral("max: 300 m"));
    EXPECT_EQ(ozvMeasurePath::minimumLabel({-20.7, 300, 250}), QStringLiteral("min: -20 m"));

    // The tallest column reaches the panel's top: it is scaled by the
    // samples, not by the peak.
    ozvMeasurePath path = twoSegmentPath(200, 200, 100);
    path.setBackground(kWhite);
    const QImage panel = paintProfile(path, QSize(200, 64), range, nullptr, 1.0);
    EXPECT_EQ(panel.pixel(150, 0), kBlack); // without a card the columns are black
    EXPECT_EQ(panel.pixel(150, 31), kBlack);
    EXPECT_EQ(panel.pixel(150, 34), kWhite); // below sea level
}

TEST(MeasurePathProfile, ColumnsRunFromTheBaseColourToTheSampleColour) {
    // Samples 0 .. 255 blue 0 .. 255, -999 .. -744 red 0 .. 255.
    gdrHeightColorCard card;
    card.colorRamp(gdrHeightColorCard::kSampleOffset, gdrHeightColorCard::kSampleOffset + 255,
                   gdrBgra{0, 0, 0, 255}, gdrBgra{255, 0, 0, 255});
    card.colorRamp(gdrHeightColorCard::kSampleOffset - 999, gdrHeightColorCard::kSampleOffset - 744,
                   gdrBgra{0, 0, 0, 255}, gdrBgra{0, 0, 255, 255});
    ozvMeasurePath path;
    path.setBackground(kWhite);
    path.setSampleCount(200);
    for (int k = 0; k < 200; ++k)
        path.profile()[size_t(k)] =
            k < 150 ? gdrProfileSample{0, 200, 200, 0} : gdrProfileSample{0, -800, -200, 0};
    // 64 rows: sea level at row 32, f = 32 / 200.
    const QImage panel = paintProfile(path, QSize(200, 64), {-200, 200, -1e308}, &card, 1.0);
    // Above sea level: from sample 0 at sea level up to the sample's 200 at
    // the top, each row a 2 x 2 square overdrawn by the next one up.
    EXPECT_EQ(panel.pixel(120, 0), qRgb(0, 0, 200));
    EXPECT_EQ(panel.pixel(120, 1), qRgb(0, 0, 200));
    EXPECT_NEAR(qBlue(panel.pixel(120, 16)), 17 * 200 / 32, 1);
    EXPECT_EQ(panel.pixel(120, 33), qRgb(0, 0, 0));
    EXPECT_EQ(panel.pixel(120, 34), kWhite);
    // Below sea level: from -999 towards the sample's own -800.
    EXPECT_NEAR(qRed(panel.pixel(180, 33)), 6, 1); // -999 + 199 / 32
    // Row 63 holds the square of j = -30 (drawn after j = -31's).
    EXPECT_NEAR(qRed(panel.pixel(180, 63)), 186, 1); // -999 + 199 x 30 / 32
    EXPECT_EQ(panel.pixel(180, 30), kWhite);
}

// A card like the topographic view's: a sample is its height in metres,
// except that dry land below sea level and the land around it up to 1000 m
// have samples of their own, 7000 .. 8999 for -999 .. 1000 m, coloured as
// the land of their heights and, below sea level, as low land. Without the
// run of its own (oneRun) the card is the ordinary heights and colours alone.
const QRgb kSea = qRgb(40, 90, 200);
const QRgb kLowland = qRgb(60, 160, 60);
const QRgb kHills = qRgb(220, 210, 120);
const QRgb kMountains = qRgb(150, 100, 60);
const QRgb kSnow = qRgb(250, 250, 250);
const QRgb kDryBelowSea = qRgb(30, 120, 50);
const QRgb kLeader = qRgb(255, 0, 255);

void makeDepressionCard(gdrHeightColorCard& card, bool oneRun) {
    const auto band = [&](int first, int last, QRgb colour) {
        const gdrBgra bgra{uint8_t(qBlue(colour)), uint8_t(qGreen(colour)), uint8_t(qRed(colour)),
                           255};
        card.colorRamp(first + gdrHeightColorCard::kSampleOffset,
                       last + gdrHeightColorCard::kSampleOffset, bgra, bgra);
    };
    card.heightRamp(0, gdrHeightColorCard::kEntryCount - 1, -32768, 32767);
    band(-32768, -1, kSea);
    band(0, 499, kLowland);
    band(500, 999, kHills);
    band(1000, 1999, kMountains);
    band(2000, 32767, kSnow);
    if (oneRun)
        return;
    card.heightRamp(7000 + gdrHeightColorCard::kSampleOffset,
                    8999 + gdrHeightColorCard::kSampleOffset, -999, 1000);
    band(7000, 7998, kDryBelowSea);
    band(7999, 8498, kLowland);
    band(8499, 8998, kHills);
    band(8999, 8999, kMountains);
}

// Across a valley below sea level between mountains and the sea: the columns
// of the valley's own samples show the colours of their heights, low land
// below sea level, and nothing of the mountains or the sea; the other
// columns draw as with a card of one run.
TEST(MeasurePathProfile, LandBelowSeaLevelAndItsRimShowTheColoursOfTheirHeights) {
    gdrHeightColorCard card;
    makeDepressionCard(card, false);
    gdrHeightColorCard oneRun;
    makeDepressionCard(oneRun, true);
    ASSERT_EQ(card.heightAt(8799), 800);

    const struct Block {
        const char* what;
        int16_t raw;
        int16_t height;
        std::vector<QRgb> allowed; // the colours of the heights the column spans
        QRgb top;                  // the colour at the column's end
        bool ownRun;
    } blocks[] = {
        {"flat", 0, 0, {}, 0, false},
        {"flat", 0, 0, {}, 0, false},
        {"mountain", 2500, 2500, {kLowland, kHills, kMountains, kSnow}, kSnow, false},
        {"rim at 800 m", 8799, 800, {kLowland, kHills}, kHills, true},
        {"rim at 300 m", 8299, 300, {kLowland}, kLowland, true},
        {"valley floor 300 m below sea level", 7699, -300, {kDryBelowSea}, kDryBelowSea, true},
        {"sea floor 200 m deep", -200, -200, {kSea}, kSea, false},
        {"hills at 800 m", 800, 800, {kLowland, kHills}, kHills, false},
    };
    // 25 samples a block, two columns a sample; a panel 200 rows high puts
    // sea level at row 100 and 2500 m at its top.
    constexpr int kBlockSamples = 25;
    ozvMeasurePath path;
    path.setSampleCount(int(std::size(blocks)) * kBlockSamples);
    for (int k = 0; k < path.sampleCount(); ++k) {
        const Block& block = blocks[k / kBlockSamples];
        path.profile()[size_t(k)] = gdrProfileSample{0, block.raw, block.height, 0};
    }
    const QSize size(2 * path.sampleCount(), 200);
    const ozvProfileRange range{-300, 2500, -1e308};
    const QImage panel = paintProfile(path, size, range, &card, 1.0);
    const QImage panelOfOneRun = paintProfile(path, size, range, &oneRun, 1.0);
    const int seaLevel = 100;

    for (size_t b = 2; b < std::size(blocks); ++b) {
        const Block& block = blocks[b];
        SCOPED_TRACE(block.what);
        // The block's columns but those its neighbours' squares, the
        // separators, the end bar and the extremes' leader lines reach.
        const int x0 = int(b) * 2 * kBlockSamples + 2;
        const int x1 = int(b + 1) * 2 * kBlockSamples - 4;
        bool topShown = false;
        int filled = 0;
        int wrong = 0;
        QString firstWrong;
        for (int x = x0; x <= x1; ++x) {
            for (int y = 0; y < panel.height(); ++y) {
                const QRgb colour = panel.pixel(x, y);
                if (y == seaLevel || colour == kBlack || colour == kLeader)
                    continue;
                ++filled;
                topShown = topShown || colour == block.top;
                if (std::find(block.allowed.begin(), block.allowed.end(), colour) ==
                        block.allowed.end() &&
                    wrong++ == 0)
                    firstWrong = QStringLiteral("column %1 row %2: %3")
                                     .arg(x)
                                     .arg(y)
                                     .arg(colour & 0xFFFFFF, 6, 16, QLatin1Char('0'));
            }
            if (!block.ownRun) {
                for (int y = 0; y < panel.height(); ++y)
                    ASSERT_EQ(panel.pixel(x, y), panelOfOneRun.pixel(x, y)) << x << ", " << y;
            }
        }
        EXPECT_EQ(wrong, 0) << "first at " << firstWrong.toStdString();
        EXPECT_TRUE(topShown);
        // A column of |h| x 100 / 2500 rows, and the square below sea level
        // at the foot of one above it.
        EXPECT_GE(filled, (x1 - x0 + 1) * (std::abs(block.height) * 100 / 2500));
    }
}

TEST(MeasurePathDrawing, SizesFollowTheResolution) {
    struct Case {
        double dpiRatio;
        int dotRadius;
        int penWidth;
        int separator;
        int bar;
    };
    const Case cases[] = {{1.0, 4, 3, 1, 2}, {4.0, 16, 12, 4, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpiRatio);
        ozvMeasurePath path;
        path.appendSegment(gdrMeasureSegment{100, 100, 300, 100, {}, {}});
        EXPECT_EQ(ozvMeasurePath::pathPen(c.dpiRatio).width(), c.penWidth);
        QImage image(400, 200, QImage::Format_RGB32);
        image.fill(kWhite);
        {
            QPainter painter(&image);
            path.drawPath(painter, c.dpiRatio);
        }
        // Dots: start red, end green, each a disc of the radius with a black rim.
        EXPECT_EQ(image.pixel(100, 100), kStart);
        EXPECT_EQ(image.pixel(300, 100), kEnd);
        EXPECT_NE(image.pixel(100, 100 + c.dotRadius), kWhite);
        EXPECT_EQ(image.pixel(100, 100 + c.dotRadius + 2), kWhite);
        // The line between them.
        EXPECT_EQ(image.pixel(200, 100), kIntermediate);
        EXPECT_EQ(image.pixel(200, 100 + c.penWidth / 2 - (c.penWidth % 2 ? 0 : 1)), kIntermediate);
        EXPECT_EQ(image.pixel(200, 100 + c.penWidth / 2 + 1), kWhite);

        const ozvMeasurePath profile = twoSegmentPath(400, 100, 0);
        const QImage panel =
            paintProfile(profile, QSize(400, 256), {0, 0, -1e308}, nullptr, c.dpiRatio);
        const int row = 100;
        EXPECT_EQ(panel.pixel(c.bar - 1, row), kStart);
        EXPECT_EQ(panel.pixel(c.bar, row), kBlack);
        EXPECT_EQ(panel.pixel(397, row), kEnd);
        EXPECT_EQ(panel.pixel(396, row), kBlack);
        // Column 100 is the first of segment 1 (399 / 399 samples per column).
        EXPECT_EQ(panel.pixel(100 + c.separator - 1, row), kIntermediate);
        EXPECT_EQ(panel.pixel(100 + c.separator, row), kBlack);
    }
}

// ---------------------------------------------------------------- the view

// The shown relief view, with its elevation raster.
class MeasureTest : public ShownViewFixture {
protected:
    void SetUp() override {
        ShownViewFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(view->hasElevationRaster());
    }

    // Puts the last mouse position there, as a move of the pointer does.
    // Moves to a pointer's place already held are dropped: come from beside.
    void pointAt(QPoint at) {
        QTest::mouseMove(window.windowHandle(), at + QPoint(1, 1));
        QTest::mouseMove(window.windowHandle(), at);
    }
    bool startAt(QPoint at) {
        pointAt(at);
        return view->startMeasuring();
    }
    int framesDuring(const std::function<void()>& action) {
        QSignalSpy frames(view, &ozvView::paintEnd);
        action();
        return int(frames.count());
    }
};

TEST_F(MeasureTest, StartsOnlyOnTheGlobe) {
    EXPECT_FALSE(startAt(QPoint(5, 5))); // the globe is a disc of radius 150
    EXPECT_FALSE(view->isMeasuring());
    EXPECT_FALSE(view->isMeasurementShown());

    EXPECT_TRUE(startAt(QPoint(200, 150)));
    EXPECT_TRUE(view->isMeasuring());
    EXPECT_TRUE(view->isMeasurementShown());
    EXPECT_FALSE(view->isMeasureFinished());
    EXPECT_EQ(view->measuredDistance(), 0);
    EXPECT_FALSE(view->hasMeasureSegments());
}

TEST_F(MeasureTest, PointsInsideTheMapAddSegmentsAndTheBottomRowNothing) {
    ASSERT_TRUE(startAt(QPoint(200, 150)));
    const int bottom = kHeight - ozvView::kProfilePanelHeight;
    ASSERT_EQ(view->mapBottom(), bottom);

    EXPECT_EQ(framesDuring([&] { view->addMeasurePoint(QPoint(250, 150)); }), 1);
    ASSERT_EQ(view->measurePath().segments().size(), 1u);
    const gdrMeasureSegment first = view->measurePath().segments()[0];
    EXPECT_EQ(first.startX, 200);
    EXPECT_EQ(first.endX, 250);
    const double one = view->distance(first.start, first.end);
    EXPECT_GT(one, 0);
    EXPECT_DOUBLE_EQ(view->measuredDistance(), one);

    // The map's bottom row: nothing, not even a frame.
    EXPECT_EQ(framesDuring([&] { view->addMeasurePoint(QPoint(200, bottom)); }), 0);
    // Below it, over the profile panel: only a frame.
    EXPECT_EQ(framesDuring([&] { view->addMeasurePoint(QPoint(200, bottom + 5)); }), 1);
    // Off the globe: nothing.
    EXPECT_EQ(framesDuring([&] { view->addMeasurePoint(QPoint(2, 2)); }), 0);
    EXPECT_EQ(view->measurePath().segments().size(), 1u);

    view->addMeasurePoint(QPoint(250, 100));
    ASSERT_EQ(view->measurePath().segments().size(), 2u);
    const gdrMeasureSegment second = view->measurePath().segments()[1];
    EXPECT_EQ(second.startY, 150); // from the last point
    EXPECT_NEAR(view->measuredDistance(), one + view->distance(second.start, second.end), 1e-6);

    // Stopping keeps the path, cancelling drops it.
    EXPECT_DOUBLE_EQ(view->stopMeasuring(), view->measuredDistance());
    EXPECT_FALSE(view->isMeasuring());
    EXPECT_FALSE(view->isMeasurementShown());
    EXPECT_TRUE(view->hasMeasureSegments());
    view->cancelMeasuring();
    EXPECT_FALSE(view->hasMeasureSegments());
    for (const gdrProfileSample& sample : view->measurePath().profile())
        EXPECT_EQ(sample.length, 0);
}

TEST_F(MeasureTest, ASegmentEndOffTheSphereAppendsNothing) {
    ASSERT_TRUE(startAt(QPoint(200, 150)));
    view->addMeasurePoint(QPoint(220, 150));
    const double distance = view->measuredDistance();
    EXPECT_EQ(view->addMeasureSegment(200, 150, 390, 10), -1.0);
    EXPECT_EQ(view->measurePath().segments().size(), 1u);
    EXPECT_EQ(view->measuredDistance(), distance);
}

TEST_F(MeasureTest, TheProfilePanelTakesTheBottomRows) {
    const QImage before = view->backBuffer();
    ASSERT_TRUE(startAt(QPoint(200, 150)));
    view->addMeasurePoint(QPoint(250, 120));
    const QImage& frame = view->backBuffer();
    // Below the globe, where the view's background was, the panel's black.
    EXPECT_NE(before.pixel(390, 295), kBlack);
    EXPECT_EQ(frame.pixel(390, 295), kBlack);
    EXPECT_EQ(frame.pixel(1, 265), kStart);
    EXPECT_EQ(frame.pixel(398, 265), kEnd);
    EXPECT_EQ(before.pixel(390, 230), frame.pixel(390, 230)); // the map above it
    // The path's dots.
    EXPECT_EQ(frame.pixel(200, 150), kStart);
    EXPECT_EQ(frame.pixel(250, 120), kEnd);

    // While the pointer moves the line follows it over the map, not over
    // the panel.
    pointAt(QPoint(300, 200));
    QImage shown = window.grab().toImage();
    EXPECT_EQ(shown.pixel(275, 160), kIntermediate); // half way from (250, 120)
    pointAt(QPoint(300, 260));
    shown = window.grab().toImage();
    EXPECT_EQ(shown.pixel(275, 160), kIntermediate);
    EXPECT_NE(shown.pixel(275, 190), kIntermediate);
}

TEST_F(MeasureTest, EveryViewChangeHidesTheMeasurementButKeepsIt) {
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"invalidate", [&] { view->invalidate(); }},
        {"rotate", [&] { view->rotateBy(1, 1); }},
        {"zoom", [&] { view->setZoomAndCentre(2, ozvView::kUnchanged, ozvView::kUnchanged); }},
        {"scale", [&] { view->setScaleAndCentre(0, ozvView::kUnchanged, ozvView::kUnchanged); }},
        {"reset", [&] { view->resetZoom(); }},
        {"geometry", [&] { view->updateViewGeometry(); }},
        {"background", [&] { view->setBackgroundColor(0xff000040); }},
        {"database", [&] { view->setDatabase(&database); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        view->resetZoom();
        view->repaintAll();
        EXPECT_GT(view->measureHorizontalLine(-1), 0);
        EXPECT_TRUE(view->isMeasurementShown());
        change();
        EXPECT_FALSE(view->isMeasurementShown());
        EXPECT_TRUE(view->hasMeasureSegments());
    }
}

TEST_F(MeasureTest, HorizontalLineRunsAcrossTheVisibleGlobe) {
    struct Case {
        double zoom;
        int x1;
        int x2;
    };
    // At zoom 1 the globe's radius is 150; from zoom 2 on it is wider than
    // the view, so the line runs from x 1 to 2 x 200 - 1.
    const Case cases[] = {{1.0, 51, 349}, {4.0, 1, 399}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        ASSERT_TRUE(view->setZoomAndCentre(c.zoom, 0.3, 0.2));
        view->repaintAll();
        const double distance = view->measureHorizontalLine(-1);
        EXPECT_FALSE(view->isMeasuring());
        EXPECT_TRUE(view->isMeasurementShown());
        ASSERT_EQ(view->measurePath().segments().size(), 1u);
        const gdrMeasureSegment& line = view->measurePath().segments()[0];
        EXPECT_EQ(line.startX, c.x1);
        EXPECT_EQ(line.endX, c.x2);
        EXPECT_EQ(line.startY, 150);
        EXPECT_EQ(line.endY, 150);
        EXPECT_DOUBLE_EQ(distance, view->distance(line.start, line.end));
        EXPECT_DOUBLE_EQ(view->measuredDistance(), distance);
        // 200 samples of one segment (rounding may leave out the last).
        for (int k = 0; k < 199; ++k)
            EXPECT_DOUBLE_EQ(view->measurePath().profile()[size_t(k)].length, distance) << k;
    }
    const double across = view->measureHorizontalLine(20);
    EXPECT_EQ(across, view->measuredDistance());
    EXPECT_EQ(view->measurePath().segments()[0].startY, 20);
}

TEST_F(MeasureTest, CopyPutsTheBackBufferOnTheClipboard) {
    gdrSystemClipboardImage clipboard;
    gdrClipboardImage::install(&clipboard);
    view->measureHorizontalLine(-1);
    view->copyDisplayToClipboard();
    const QImage copied = QGuiApplication::clipboard()->image();
    gdrClipboardImage::install(nullptr);
    ASSERT_FALSE(copied.isNull());
    EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), view->backBuffer());
    EXPECT_EQ(copied.pixel(390, 295), kBlack); // the profile panel as shown
}

// A path that ends on the map's bottom row: the copied image shows its last
// dot on the map, cut at the panel, whose rows hold none of the path.
TEST_F(MeasureTest, TheCopiedPathStaysOnTheMapAboveTheProfilePanel) {
    const int bottom = view->mapBottom();
    ASSERT_TRUE(startAt(QPoint(200, 150)));
    view->addMeasurePoint(QPoint(250, bottom - 1));
    gdrSystemClipboardImage clipboard;
    gdrClipboardImage::install(&clipboard);
    view->copyDisplayToClipboard();
    const QImage copied =
        QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    gdrClipboardImage::install(nullptr);
    ASSERT_EQ(copied.size(), QSize(kWidth, kHeight));
    EXPECT_EQ(copied.pixel(250, bottom - 1), kEnd);
    int path = 0;
    for (int y = bottom; y < kHeight; ++y)
        for (int x = 230; x <= 270; ++x)
            path += copied.pixel(x, y) == kEnd || copied.pixel(x, y) == kIntermediate;
    EXPECT_EQ(path, 0);
}

// ---------------------------------------------------------------- printing

// A page of the given size at twice the view's resolution.
QImage printerPage(const ozvView& view, int width, int height) {
    QImage page(width, height, QImage::Format_RGB32);
    const int dotsPerMetre = int(std::lround(view.logicalDpiX() * 2 / 0.0254));
    page.setDotsPerMeterX(dotsPerMetre);
    page.setDotsPerMeterY(dotsPerMetre);
    page.fill(qRgb(1, 2, 3));
    return page;
}

TEST_F(MeasureTest, PrintsTheMapTheProfileStripAndTheScale) {
    view->setZoomAndCentre(1.5, 0.3, 0.2);
    view->repaintAll();
    pointAt(QPoint(150, 150));
    ASSERT_TRUE(view->startMeasuring());
    view->addMeasurePoint(QPoint(250, 150));
    const double zoom = view->zoom();
    const double scale = view->scale();
    const gdrViewGeometry screen = view->renderer().geometry();

    QImage page = printerPage(*view, 1200, 1600);
    ASSERT_DOUBLE_EQ(page.logicalDpiX(), 2.0 * view->logicalDpiX());
    const double px = page.logicalDpiX() * 0.03937079;
    const double py = page.logicalDpiY() * 0.03937079;
    const int widthMm = page.widthMM();
    const int heightMm = page.heightMM();
    const int l = int(10 * px);
    const int r = int((widthMm - 11) * px);
    const int b = int((heightMm - 11) * py);
    const int strip = 128; // 64 x dpiRatio 2
    {
        QPainter painter(&page);
        EXPECT_TRUE(view->print(painter, 10, 0, widthMm - 11, heightMm - 11, page));
        EXPECT_TRUE(painter.transform().isIdentity());
    }
    // The strip: start and end bars at its ends, 4 pixels wide.
    const int stripRow = b - 2 * strip + 40;
    EXPECT_EQ(page.pixel(l + 2, stripRow), kStart);
    EXPECT_EQ(page.pixel(l + 3, stripRow), kStart);
    EXPECT_NE(page.pixel(l + 4, stripRow), kStart);
    EXPECT_EQ(page.pixel(l + (r - l + 1) - 2, stripRow), kEnd);
    // The map above it on white, nothing in the gap below it but the text.
    EXPECT_EQ(page.pixel(l + 2, 2), kWhite);
    EXPECT_NE(page.pixel(l + (r - l) / 2, (b - 2 * strip) / 2), kWhite);
    EXPECT_EQ(page.pixel(r - 10, b - strip / 2), qRgb(1, 2, 3));
    EXPECT_EQ(page.pixel(l - 1, (b - 2 * strip) / 2), qRgb(1, 2, 3)); // left of the rectangle
    // Neither map nor strip reaches past the rectangle.
    const QRect printed(QPoint(l, 0), QPoint(r, b));
    int outside = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            outside += !printed.contains(x, y) && page.pixel(x, y) != qRgb(1, 2, 3);
    EXPECT_EQ(outside, 0);
    // Some of the scale line's ink lies just above its baseline.
    const int baseline = int((heightMm - 11 - 10) * py);
    bool ink = false;
    for (int y = baseline - 8; y < baseline && !ink; ++y)
        for (int x = l; x < l + 200 && !ink; ++x)
            ink = qGray(page.pixel(x, y)) < 100;
    EXPECT_TRUE(ink);

    // The camera and the screen geometry are back, the measurement is used up.
    EXPECT_DOUBLE_EQ(view->zoom(), zoom);
    EXPECT_DOUBLE_EQ(view->scale(), scale);
    EXPECT_EQ(view->renderer().geometry().width, screen.width);
    EXPECT_EQ(view->renderer().geometry().height, screen.height);
    EXPECT_FALSE(view->renderer().isGeometryPushed());
    EXPECT_FALSE(view->hasMeasureSegments());
    EXPECT_FALSE(view->isMeasurementShown());
    EXPECT_EQ(view->measurePath().sampleCount(), ozvMeasurePath::kDefaultSampleCount);
}

TEST_F(MeasureTest, PrintingWithoutMeasurementFillsTheRectangleWithTheMap) {
    QImage page = printerPage(*view, 1200, 1600);
    const int widthMm = page.widthMM();
    const int heightMm = page.heightMM();
    {
        QPainter painter(&page);
        EXPECT_TRUE(view->print(painter, 10, 0, widthMm - 11, heightMm - 11, page));
    }
    const double py = page.logicalDpiY() * 0.03937079;
    const int b = int((heightMm - 11) * py);
    EXPECT_EQ(page.pixel(100, b - 2), kWhite); // the printed background reaches the bottom
    EXPECT_EQ(page.pixel(100, b + 2), qRgb(1, 2, 3));

    // An empty rectangle prints nothing.
    const QImage printed = page;
    {
        QPainter painter(&page);
        EXPECT_FALSE(view->print(painter, 50, 0, 40, 100, page));
    }
    EXPECT_EQ(page, printed);

    ozvView detached;
    QImage untouched = printerPage(detached, 200, 200);
    const QImage before = untouched;
    {
        QPainter painter(&untouched);
        EXPECT_FALSE(detached.print(painter, 10, 0, 40, 40, untouched));
    }
    EXPECT_EQ(untouched, before);
}

} // namespace
