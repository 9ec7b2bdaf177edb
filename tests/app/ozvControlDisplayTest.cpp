/*
 * Tests ozvInfoDisplay, a panel of caption and value rows for scale, position, height and
 * distance, and ozvControlDisplay, which stacks a search display, a legend view and that info
 * panel. Text checks call the setters and read the value labels back through valueText. Layout and
 * colour checks show the widget and wait until it is exposed before reading geometry or grabbing
 * pixels. The formatting cases cover rounding, values beyond 32 bits, minutes and seconds, and the
 * markers shown for missing or unusable numbers. The control display is also checked for passing a
 * view and a scale on to its parts.
 */
#include "app/ozvControlDisplay.h"
#include "app/ozvInfoDisplay.h"
#include "app/ozvLegendView.h"
#include "app/ozvSearchDisplay.h"
#include "app/ozvViewList.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

// setPosition takes radians, so the degree values in the cases are multiplied by this.
constexpr double kDegree = std::numbers::pi / 180;

QString valueText(const ozvInfoDisplay& info, ozvInfoDisplay::Row row) {
    return info.value(row)->text();
}

TEST(ozvInfoDisplay, StartsWithCaptionsAndUnknownValues) {
    ozvInfoDisplay info;
    const QString captions[] = {u"Maßstab:"_s, u"Position:"_s, u"Höhe:"_s, u"Strecke:"_s};
    const QString values[] = {u"?"_s, u"?"_s, u"nicht verfügbar"_s, u" - "_s};
    for (int row = 0; row < ozvInfoDisplay::RowCount; ++row) {
        EXPECT_EQ(info.caption(ozvInfoDisplay::Row(row))->text(), captions[row]);
        EXPECT_EQ(valueText(info, ozvInfoDisplay::Row(row)), values[row]);
    }
    EXPECT_EQ(info.value(ozvInfoDisplay::Position)->font().family(), u"Arial"_s);
    EXPECT_EQ(info.value(ozvInfoDisplay::Position)->font().pointSize(), 9);
}

// Scales are rounded to the nearest whole number and shown as "1:n", even beyond 32 bits:
// 1234567.89 gives 1234568, and 1234567.2 gives 1234567. A value no integer can hold shows "?".
TEST(ozvInfoDisplay, ShowsScaleHeightAndDistance) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        double scale;
        QString text;
    } scales[] = {
        {"whole", 250000, u"1:250000"_s},
        {"a fraction rounds up", 1234567.89, u"1:1234568"_s},
        {"a fraction rounds down", 1234567.2, u"1:1234567"_s},
        {"a hair short of a round scale", 1999999.9999999998, u"1:2000000"_s},
        {"beyond 32 bits", 5e9, u"1:5000000000"_s},
        // No scale (1e308) and no number do not fit any integer.
        {"no scale", 1e308, u"?"_s},
        {"not a number", nan, u"?"_s},
    };
    ozvInfoDisplay info;
    for (const auto& c : scales) {
        SCOPED_TRACE(c.what);
        info.setScale(c.scale);
        EXPECT_EQ(valueText(info, ozvInfoDisplay::Scale), c.text);
    }

    // Heights are shown as "n m" with their sign, except 2147483647, which shows "nicht
    // verfügbar".
    const struct {
        int32_t height;
        QString text;
    } heights[] = {{0, u"0 m"_s},
                   {8848, u"8848 m"_s},
                   {-10994, u"-10994 m"_s},
                   {2147483647, u"nicht verfügbar"_s}};
    for (const auto& c : heights) {
        info.setHeight(c.height);
        EXPECT_EQ(valueText(info, ozvInfoDisplay::Height), c.text) << c.height;
    }

    // Distances are given in metres and shown in km with two decimals, so 1234.5 m shows as "1.23
    // km"; 1e308 shows " - ".
    const struct {
        double metres;
        QString text;
    } distances[] = {
        {1234.5, u"1.23 km"_s}, {0, u"0.00 km"_s}, {40075017, u"40075.02 km"_s}, {1e308, u" - "_s}};
    for (const auto& c : distances) {
        info.setDistance(c.metres);
        EXPECT_EQ(valueText(info, ozvInfoDisplay::Distance), c.text) << c.metres;
    }
}

TEST(ozvInfoDisplay, PositionIsLongitudeThenLatitudeInDegreesMinutesSeconds) {
    // Minutes and seconds are cut off, not rounded. For example, 52.5166 degrees gives 0.5166 * 60
    // = 30.996, shown as 30', and then 0.996 * 60 = 59.76, shown as 59''.
    const struct {
        double latitude; // degrees
        double longitude;
        QString text;
    } cases[] = {
        {48.5, 16.25, u"16 O 15' 0'', 48 N 30' 0''"_s},
        // West keeps the minus sign besides its letter; the equator is "S".
        {0, -12.5, u"-12 W 30' 0'', 0 S 0' 0''"_s},
        {-33.75, 0, u"0 O 0' 0'', -33 S 45' 0''"_s},
        // Just south of the equator the degrees lose their sign.
        {-0.25, 179.999, u"179 O 59' 56'', 0 S 15' 0''"_s},
        {90, -180, u"-180 W 0' 0'', 90 N 0' 0''"_s},
        {52.5166, 13.3833, u"13 O 22' 59'', 52 N 30' 59''"_s},
    };
    ozvInfoDisplay info;
    for (const auto& c : cases) {
        info.setPosition(c.latitude * kDegree, c.longitude * kDegree);
        EXPECT_EQ(valueText(info, ozvInfoDisplay::Position), c.text) << c.text.toStdString();
    }
    // Values that are no angle would not fit the degrees' integer.
    EXPECT_EQ(ozvInfoDisplay::positionText(std::numeric_limits<double>::infinity(), 0), u"?"_s);
    EXPECT_EQ(ozvInfoDisplay::positionText(0, 1e300), u"?"_s);
}

// setView resets only the distance to " - " and returns true for a view. With nullptr it returns
// false but still clears the distance.
TEST(ozvInfoDisplay, AViewClearsTheDistanceButKeepsScaleAndPosition) {
    ozvInfoDisplay info;
    info.setScale(50000);
    info.setPosition(0.5, 0.25);
    info.setHeight(120);
    info.setDistance(2500);
    const QString position = valueText(info, ozvInfoDisplay::Position);

    ozvViewDef view;
    EXPECT_TRUE(info.setView(&view));
    EXPECT_EQ(valueText(info, ozvInfoDisplay::Distance), u" - "_s);
    EXPECT_EQ(valueText(info, ozvInfoDisplay::Scale), u"1:50000"_s);
    EXPECT_EQ(valueText(info, ozvInfoDisplay::Position), position);
    EXPECT_EQ(valueText(info, ozvInfoDisplay::Height), u"120 m"_s);

    info.setDistance(2500);
    EXPECT_FALSE(info.setView(nullptr));
    EXPECT_EQ(valueText(info, ozvInfoDisplay::Distance), u" - "_s);
}

// The widget stays kHeight tall though it was resized to 300. Rows start at y 30 and are 15 pixels
// apart; captions are 80 wide from x 4, and values start at x 84.
TEST(ozvInfoDisplay, RowsSitAtTheirFixedPlaces) {
    ozvInfoDisplay info;
    info.resize(260, 300);
    info.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&info));
    EXPECT_EQ(info.height(), ozvInfoDisplay::kHeight) << "fixed height";
    const int rowY[] = {30, 45, 60, 75};
    for (int row = 0; row < ozvInfoDisplay::RowCount; ++row) {
        EXPECT_EQ(info.caption(ozvInfoDisplay::Row(row))->geometry(), QRect(4, rowY[row], 80, 15));
        EXPECT_EQ(info.value(ozvInfoDisplay::Row(row))->geometry(),
                  QRect(84, rowY[row], 260 - 80, 15));
    }
}

// Text is checked by counting pixels rather than by comparing whole images. The caption band from
// y 6 to 21 needs more than 20 pure white pixels. In the rows, more than 50 pixels must be light,
// and at least three quarters of the 60 x 236 area must be dark blue.
TEST(ozvInfoDisplay, LabelsAreWhiteOnDarkBlueUnderTheCaption) {
    ozvInfoDisplay info;
    info.resize(240, 100);
    info.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&info));
    const QImage shot = info.grab().toImage();
    const QRgb darkBlue = qRgb(8, 33, 90);
    // (0, 2) lies inside the pane, while (239, 2) falls in the rounded top-right corner.
    EXPECT_EQ(shot.pixel(0, 2), darkBlue);
    EXPECT_NE(shot.pixel(239, 2), darkBlue) << "rounded on the right";
    int white = 0;
    int blue = 0;
    // The caption above the rows, then the rows.
    for (int y = 6; y < 22; ++y) {
        for (int x = 10; x < 120; ++x)
            white += shot.pixel(x, y) == qRgb(255, 255, 255);
    }
    EXPECT_GT(white, 20);
    white = 0;
    for (int y = 30; y < 90; ++y) {
        for (int x = 4; x < 240; ++x) {
            const QRgb pixel = shot.pixel(x, y);
            white += qGray(pixel) > 200;
            blue += pixel == darkBlue;
        }
    }
    EXPECT_GT(white, 50) << "white texts";
    EXPECT_GT(blue, 60 * 236 * 3 / 4) << "on dark blue";
}

// ---------------------------------------------------------------- side panel

TEST(ozvControlDisplay, StacksTheLegendOverTheInformationBelowTheSearchPlace) {
    // The search display takes the top half and the info panel a fixed 100 pixels at the bottom,
    // with the legend between them. At 600 high that gives heights of 300, 200 and 100; at 701
    // high the search gets 350, the legend 250, and the info panel starts at y 601.
    ozvControlDisplay panel;
    EXPECT_EQ(panel.minimumWidth(), ozvControlDisplay::kMinimumWidth);
    panel.resize(240, 600);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_EQ(panel.legendView()->geometry(), QRect(0, 300, 240, 200));
    EXPECT_EQ(panel.infoDisplay()->geometry(), QRect(0, 500, 240, 100));
    EXPECT_EQ(panel.searchDisplay()->geometry(), QRect(0, 0, 240, 300));

    panel.resize(300, 701);
    // Delivers the resize so the layout has run before the geometries are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.legendView()->geometry(), QRect(0, 350, 300, 250));
    EXPECT_EQ(panel.infoDisplay()->geometry(), QRect(0, 601, 300, 100));
    EXPECT_EQ(panel.searchDisplay()->geometry(), QRect(0, 0, 300, 350));
}

// setView passes the view to the legend view and clears the info panel's distance; setScale
// reaches the info panel, where 75000.4 is rounded to 1:75000. setView(nullptr) returns false and
// leaves the legend with no view.
TEST(ozvControlDisplay, PassesViewAndScaleOn) {
    ozvControlDisplay panel;
    ozvViewDef view;
    panel.infoDisplay()->setDistance(1000);
    EXPECT_TRUE(panel.setView(&view));
    EXPECT_EQ(panel.legendView()->view(), &view);
    EXPECT_EQ(valueText(*panel.infoDisplay(), ozvInfoDisplay::Distance), u" - "_s);
    panel.setScale(75000.4);
    EXPECT_EQ(valueText(*panel.infoDisplay(), ozvInfoDisplay::Scale), u"1:75000"_s);
    EXPECT_FALSE(panel.setView(nullptr));
    EXPECT_EQ(panel.legendView()->view(), nullptr);
}

} // namespace
