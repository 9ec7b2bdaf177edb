/*
 * Tests the application style by installing it over a temporary base directory whose gui folder
 * holds bitmaps of one colour each, then grabbing widgets as images and checking palette roles and
 * the colours of chosen pixels. Because each bitmap has its own colour, a pixel's colour shows
 * which bitmap the style drew there. The fixture writes the bitmaps before the style is created.
 * It saves the previous style's name and highlight colour, so that TearDown and the highlight test
 * can put the old style back and compare against it.
 */
#include "appTestSupport.h"

#include "app/ozvAppDirs.h"
#include "app/ozvAppStyle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScrollBar>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Colours the style is expected to paint; the remaining constants are only written into the
// bitmaps below, so they mark where each bitmap lands.
const QColor kDarkBlue(8, 33, 90);
const QColor kLightBlue(182, 198, 223);
const QColor kYellow(252, 227, 126);
const QColor kBrown(63, 57, 32);
const QColor kUpArrow(0, 255, 0);
const QColor kUpArrowDisabled(0, 100, 0);
const QColor kDownArrow(0, 0, 255);
const QColor kDownArrowDisabled(0, 0, 100);
const QColor kThumb(255, 255, 0);
const QColor kHandle(255, 0, 255);

// The style installed as the application's, over an interface directory with
// bitmaps of one colour each; the previous style comes back afterwards.
class AppStyleTest : public testing::Test {
protected:
    // Assertions here abort the test before the style is touched; the gui directory must exist
    // before the images are written into it.
    void SetUp() override {
        ASSERT_TRUE(base.isValid());
        ASSERT_TRUE(QDir(base.path()).mkpath(u"gui"_s));
        ozvAppDirs::setBase(base.path());
        const struct {
            const char* name;
            QSize size;
            QColor colour;
        } images[] = {
            {"Scrupf.bmp", {16, 16}, kUpArrow},
            {"Scrupd.bmp", {16, 16}, kUpArrowDisabled},
            {"Scrdownf.bmp", {16, 16}, kDownArrow},
            {"Scrdownd.bmp", {16, 16}, kDownArrowDisabled},
            {"ScrollBarThumb.png", {12, 16}, kThumb},
            {"Zoomregl.png", {11, 18}, kHandle},
        };
        for (const auto& image : images)
            ASSERT_TRUE(writeSolidImage(base.filePath(u"gui/"_s + QLatin1String(image.name)),
                                        image.size, image.colour));
        // Only the name is kept: the new style is handed to QApplication, and restoring by name
        // has the style factory create the old style afresh.
        previousStyle = QApplication::style()->name();
        previousHighlight = QApplication::palette().color(QPalette::Highlight);
        QApplication::setStyle(new ozvAppStyle);
    }
    void TearDown() override { QApplication::setStyle(previousStyle); }

    // Rendering the widget offscreen and converting it to a QImage gives per-pixel colours without
    // showing a window.
    static QImage grabbed(QWidget& widget) { return widget.grab().toImage(); }

    QTemporaryDir base;
    QString previousStyle;
    QColor previousHighlight;
};

// The light blue highlight must hold in all three colour groups, and it must go away with the
// style instead of staying in the application palette.
TEST_F(AppStyleTest, HighlightIsLightBlueUntilTheStyleGoes) {
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        EXPECT_EQ(QApplication::palette().color(group, QPalette::Highlight), kLightBlue);
    QApplication::setStyle(previousStyle);
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), previousHighlight);
}

// Pixel (2,2) lies inside the box's yellow background, clear of its icon and text; the button face
// is sampled 4 pixels in from the left at mid-height, away from its label.
TEST_F(AppStyleTest, MessageBoxesAreYellowWithBrownTextAndDarkBlueButtons) {
    QMessageBox box(QMessageBox::Critical, u"Titel"_s, u"Text"_s, QMessageBox::Ok);
    box.resize(300, 150);
    const QImage image = grabbed(box);
    EXPECT_EQ(image.pixelColor(2, 2), kYellow);
    EXPECT_EQ(box.palette().color(QPalette::WindowText), kBrown);

    QAbstractButton* ok = box.button(QMessageBox::Ok);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->palette().color(QPalette::ButtonText), Qt::white);
    const QImage face = grabbed(*ok);
    EXPECT_EQ(face.pixelColor(4, face.height() / 2), kDarkBlue) << "push buttons stay dark blue";
}

// ensurePolished makes the style's polish run, so the palette read next is the one the style set;
// disabled line edits get grey 200 for both base and text.
TEST_F(AppStyleTest, LineEditsMenusAndMenuBarsGetTheirColours) {
    QLineEdit edit;
    edit.ensurePolished();
    const QPalette colors = edit.palette();
    EXPECT_EQ(colors.color(QPalette::Active, QPalette::Base), Qt::white);
    EXPECT_EQ(colors.color(QPalette::Active, QPalette::Text), kDarkBlue);
    EXPECT_EQ(colors.color(QPalette::Disabled, QPalette::Base), QColor(200, 200, 200));
    EXPECT_EQ(colors.color(QPalette::Disabled, QPalette::Text), QColor(200, 200, 200));

    QMenuBar bar;
    bar.resize(200, 25);
    // The point (150,12) lies to the right of any menu item, so it samples the bar's own
    // background.
    EXPECT_EQ(grabbed(bar).pixelColor(150, 12), kDarkBlue);

    QMenu menu;
    menu.addAction(u"Nordpol"_s);
    menu.ensurePolished();
    // The opacity comes back quantised to a byte, so it may differ from the constant by up to
    // 1/255.
    EXPECT_NEAR(menu.windowOpacity(), ozvAppStyle::kMenuOpacity, 1.0 / 255) << "stored as a byte";
    EXPECT_EQ(menu.style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, &menu), 0)
        << "popup menus have no frame";
    menu.resize(menu.sizeHint());
    const QImage image = grabbed(menu);
    // With a panel width of 0, pixel (0,0) is already menu background instead of a frame line.
    EXPECT_EQ(image.pixelColor(0, 0), kDarkBlue);
    EXPECT_EQ(image.pixelColor(image.width() - 2, image.height() / 2), kDarkBlue);
}

// The page step equals the whole range, so the thumb fills most of the groove. The option mirrors
// the bar by hand so that subControlRect returns the thumb rectangle the painting uses. Column 9
// runs through the arrows and the thumb image. Rows 2 and 197 fall inside the top and bottom
// arrows of the 200-pixel bar.
TEST_F(AppStyleTest, ScrollBarsAreDrawnFromBitmaps) {
    QScrollBar bar(Qt::Vertical);
    bar.setRange(0, 100);
    bar.setPageStep(100);
    bar.resize(20, 200);
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = Qt::Vertical;
    option.minimum = 0;
    option.maximum = 100;
    option.pageStep = 100;
    option.rect = bar.rect();
    const QRect thumb = bar.style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                    QStyle::SC_ScrollBarSlider, &bar);
    ASSERT_GT(thumb.height(), 24) << "room for the red strip around the thumb image";

    QImage image = grabbed(bar);
    EXPECT_EQ(image.pixelColor(0, thumb.center().y()), kDarkBlue);
    EXPECT_EQ(image.pixelColor(9, 2), kUpArrow);
    EXPECT_EQ(image.pixelColor(9, 197), kDownArrow);
    EXPECT_EQ(image.pixelColor(9, thumb.center().y()), kThumb);
    // On the thumb's top row, columns 7 to 9 are red and column 6 is background, which bounds the
    // strip's width.
    EXPECT_EQ(image.pixelColor(9, thumb.top()), QColor(154, 35, 35));
    EXPECT_EQ(image.pixelColor(7, thumb.top()), QColor(154, 35, 35));
    EXPECT_EQ(image.pixelColor(6, thumb.top()), kDarkBlue) << "the strip is 5 pixels wide";

    // Disabling the bar must switch both arrows to their disabled bitmaps.
    bar.setEnabled(false);
    image = grabbed(bar);
    EXPECT_EQ(image.pixelColor(9, 2), kUpArrowDisabled);
    EXPECT_EQ(image.pixelColor(9, 197), kDownArrowDisabled);
}

// The frame runs from row 3 to row 27 of the 30-pixel slider and reaches the last column, 219;
// rows 1 and 28 lie outside it. The first tick sits half a handle width in from the left, where
// the handle's centre is at the minimum.
TEST_F(AppStyleTest, SlidersShowAFrameTicksAndTheHandleBitmap) {
    QSlider slider(Qt::Horizontal);
    slider.setRange(0, 100);
    slider.setValue(50);
    slider.resize(220, 30);
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = Qt::Horizontal;
    option.minimum = 0;
    option.maximum = 100;
    option.sliderPosition = option.sliderValue = 50;
    option.rect = slider.rect();
    const QRect handle = slider.style()->subControlRect(QStyle::CC_Slider, &option,
                                                        QStyle::SC_SliderHandle, &slider);

    const QImage image = grabbed(slider);
    EXPECT_EQ(image.pixelColor(5, 1), kDarkBlue);
    EXPECT_EQ(image.pixelColor(5, 3), kLightBlue) << "top of the frame";
    EXPECT_EQ(image.pixelColor(5, 27), kLightBlue) << "bottom of the frame: height less 5";
    EXPECT_EQ(image.pixelColor(5, 28), kDarkBlue);
    EXPECT_EQ(image.pixelColor(219, 10), kLightBlue) << "right edge of the frame";
    const int firstTick = handle.width() / 2;
    EXPECT_EQ(image.pixelColor(firstTick, 14), kLightBlue);
    EXPECT_EQ(image.pixelColor(firstTick + 1, 15), kLightBlue);
    EXPECT_EQ(image.pixelColor(firstTick + 2, 14), kDarkBlue) << "ticks are 2 pixels wide";
    EXPECT_EQ(image.pixelColor(handle.center()), kHandle);
}

} // namespace
