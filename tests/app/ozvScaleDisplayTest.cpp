/*
 * Checks that ozvScaleDisplay turns a distance in metres and the pixels it spans into a rounded
 * kilometre value and a pixel length, and that bad input leaves the previous bar in place. A
 * screenshot then checks the ticks, segments and labels it draws.
 */
#include "app/ozvScaleDisplay.h"
#include "app/ozvColors.h"

#include <QTest>

#include <gtest/gtest.h>

#include <climits>

namespace {

struct ScaleCase {
    const char* what;
    int metres;
    int pixels;
    int value;  // km
    int length; // pixels
};

TEST(ozvScaleDisplay, RoundsTheDistanceDownToItsLeadingDigit) {
    // Traced from the first case: 12345 m truncates to 12 km, whose leading digit gives 10 km, and
    // 10 * 200 / 12 = 166.67 truncates to 166 pixels. INT_MAX metres is 2147483 km, which gives
    // 2000000 km and 2000000 * 1000 / 2147483 = 931 pixels.
    const ScaleCase cases[] = {
        {"two digits", 12345, 200, 10, 166}, // trunc(10 * 200 / 12)
        {"four digits", 3456000, 100, 3000, 86},
        {"seventy", 72999, 50, 70, 48},
        {"one digit", 7000, 70, 7, 70},
        {"one kilometre", 1000, 10, 1, 10},
        {"the largest distance", INT_MAX, 1000, 2000000, 931}, // no 32-bit overflow
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.what);
        ozvScaleDisplay bar;
        bar.setScale(c.metres, c.pixels);
        EXPECT_EQ(bar.barValue(), c.value);
        EXPECT_EQ(bar.barLength(), c.length);
    }
}

TEST(ozvScaleDisplay, KeepsTheBarForShortDistancesAndNoPixels) {
    const struct {
        int metres;
        int pixels;
    } kept[] = {{999, 100}, {0, 100}, {-5000, 100}, {5000, 0}, {5000, -30}};
    for (const auto& c : kept) {
        // Packs both inputs into one trace number, so {5000, -30} shows as 4999970.
        SCOPED_TRACE(c.metres * 1000 + c.pixels);
        ozvScaleDisplay bar;
        // A valid scale is set first, so the expected 10 and 166 show that the next call changed
        // nothing.
        bar.setScale(12345, 200);
        bar.setScale(c.metres, c.pixels);
        EXPECT_EQ(bar.barValue(), 10);
        EXPECT_EQ(bar.barLength(), 166);
    }
}

TEST(ozvScaleDisplay, DrawsFourAlternatingSegmentsCentredWithLabelsBetweenTheEnds) {
    ozvScaleDisplay bar;
    bar.resize(400, 32);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    // 166 / 4 = 41.5 truncates to 41 pixels between ticks. Centring 166 pixels in a width of 400
    // puts the first tick at 117.
    bar.setScale(12345, 200); // length 166, ticks 41 apart from x0 = 200 - 83
    const QImage shot = bar.grab().toImage();
    const int x0 = 117;
    const QRgb darkBlue = ozvColors::darkBlue().rgb();
    const QRgb background = ozvColors::lightBlue().rgb();
    for (int i = 0; i <= 4; ++i) {
        SCOPED_TRACE(i);
        const int tick = x0 + i * 41;
        EXPECT_EQ(shot.pixel(tick, 15), darkBlue); // tick below the segments
        EXPECT_EQ(shot.pixel(tick + 1, 15), background);
        if (i < 4) {
            // Segments start white at the first tick and then alternate. Adding 20 lands near the
            // middle of each 41-pixel segment.
            EXPECT_EQ(shot.pixel(tick + 20, 10), i % 2 == 0 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        }
    }
    EXPECT_EQ(shot.pixel(x0 - 1, 10), background);
    EXPECT_EQ(shot.pixel(x0 + 4 * 41 + 1, 10), background);

    // The first label starts at its tick, the last ends at its tick.
    int left = shot.width();
    int right = -1;
    // Rows from 17 down lie below the ticks, so every non-background pixel there belongs to a
    // label.
    for (int y = 17; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) != background) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_GE(left, x0);
    EXPECT_LE(left, x0 + 2);
    EXPECT_LE(right, x0 + 4 * 41);
    EXPECT_GE(right, x0 + 4 * 41 - 3);
}

} // namespace
