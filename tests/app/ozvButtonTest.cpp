/*
 * Exercises ozvButton and ozvButtonStrip against a temporary interface directory whose images are
 * each filled with one colour, so the colour sampled at a widget's centre tells which of the
 * normal, down or disabled images is shown. ButtonTest's SetUp points ozvAppDirs at the temporary
 * base before writing the images, and the buttons then name their images by file name only.
 * ButtonStripTest builds on that fixture, adds three buttons and shows the strip, so that QTest
 * mouse events travel through its window as a user's would. The tests cover sizing from the normal
 * image, the image chosen for each mix of down and disabled flags, layout, click reporting, lookup
 * by id and the strip's painted background.
 */
#include "appTestSupport.h"

#include "app/ozvAppDirs.h"
#include "app/ozvButton.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Each image gets one of these colours, and sampled pixels are compared for exact equality, so
// each colour stands for exactly one image.
const QColor kNormal(10, 200, 10);
const QColor kDown(200, 10, 10);
const QColor kDisabled(90, 90, 90);

// An interface directory with button images of one colour each: "n<w>.bmp",
// "d<w>.bmp" and "x<w>.bmp" for the widths the test asks for (height 20).
class ButtonTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(base.isValid());
        ASSERT_TRUE(QDir(base.path()).mkpath(u"gui"_s));
        // Set before any image is written or loaded; the tests pass bare names such as "n40.bmp",
        // which reach the files written below only through this base.
        ozvAppDirs::setBase(base.path());
        // Widths 30, 40 and 60 cover the single buttons, the strip's two 40-pixel buttons and its
        // 60-pixel one; every image is 20 high.
        for (int width : {30, 40, 60}) {
            const QString w = QString::number(width);
            ASSERT_TRUE(writeSolidImage(gui(u"n"_s + w + u".bmp"_s), {width, 20}, kNormal));
            // Down images are written as PNG and the others as BMP, and every test names them with
            // these extensions.
            ASSERT_TRUE(writeSolidImage(gui(u"d"_s + w + u".png"_s), {width, 20}, kDown));
            ASSERT_TRUE(writeSolidImage(gui(u"x"_s + w + u".bmp"_s), {width, 20}, kDisabled));
        }
    }
    QString gui(const QString& name) const { return base.filePath(u"gui/"_s + name); }

    // Renders the widget and samples its centre; for a 40 x 20 button that is (20, 10), well
    // inside the solid image.
    static QColor shown(QWidget& widget) {
        return widget.grab().toImage().pixelColor(widget.width() / 2, widget.height() / 2);
    }

    // Checked with isValid at the start of SetUp because creating the directory can fail; it is
    // removed with its contents when the fixture ends.
    QTemporaryDir base;
};

// A successful setPixmaps fixes the widget to the normal image's size, with minimum, maximum and
// current size all 40 x 20. A failing one returns false but keeps the images loaded before the
// failure.
TEST_F(ButtonTest, SetPixmapsTakesTheNormalImageSizeOrStopsAtTheFirstFailure) {
    ozvButton button(7);
    ASSERT_TRUE(button.setPixmaps(u"n40.bmp"_s, u"d40.png"_s, u"x40.bmp"_s));
    EXPECT_EQ(button.size(), QSize(40, 20));
    EXPECT_EQ(button.minimumSize(), QSize(40, 20));
    EXPECT_EQ(button.maximumSize(), QSize(40, 20));
    EXPECT_EQ(button.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(button.id(), 7);

    ozvButton broken(8);
    EXPECT_FALSE(broken.setPixmaps(u"n30.bmp"_s, u"d30.png"_s, u"fehlt.bmp"_s));
    // Sized by hand so that the centre sample falls inside the 30 x 20 images that did load.
    broken.resize(30, 20);
    broken.setDown();
    EXPECT_EQ(shown(broken), kDown) << "the images loaded before the failure stay";
    broken.setUp();
    EXPECT_EQ(shown(broken), kNormal);
}

// The steps run in order on one button, so each row depends on the state left by the rows above.
// While disabled, the disabled image is always shown, yet setUp and setDown still change the down
// flag; enable then shows whichever of the normal or down image that flag selects.
TEST_F(ButtonTest, ImagesFollowTheDownAndDisabledFlags) {
    const struct {
        const char* step;
        // Pointer to a member function with no arguments, called below as
        // (button.*step.operation)().
        void (ozvButton::*operation)();
        QColor image;
        bool down;
    } steps[] = {
        {"up", &ozvButton::setUp, kNormal, false},
        {"down", &ozvButton::setDown, kDown, true},
        {"disable", &ozvButton::disable, kDisabled, true},
        {"up while disabled", &ozvButton::setUp, kDisabled, false},
        {"down while disabled", &ozvButton::setDown, kDisabled, true},
        {"enable", &ozvButton::enable, kDown, true},
        {"up", &ozvButton::setUp, kNormal, false},
        {"disable", &ozvButton::disable, kDisabled, false},
        {"enable", &ozvButton::enable, kNormal, false},
    };
    ozvButton button(1);
    ASSERT_TRUE(button.setPixmaps(u"n40.bmp"_s, u"d40.png"_s, u"x40.bmp"_s));
    for (const auto& step : steps) {
        (button.*step.operation)();
        EXPECT_EQ(shown(button), step.image) << step.step;
        EXPECT_EQ(button.isDown(), step.down) << step.step;
    }
}

// A strip of buttons 40, 40 and 60 pixels wide, shown on the offscreen
// screen so that mouse events go through its window.
class ButtonStripTest : public ButtonTest {
protected:
    // The strip is shown and waited for only after the three buttons are added, so the mouse
    // events in the tests reach a window that is mapped.
    void SetUp() override {
        ButtonTest::SetUp();
        strip.resize(300, 80);
        first = strip.addButton(1000, u"n40.bmp"_s, u"d40.png"_s, u"x40.bmp"_s);
        second = strip.addButton(1001, u"n40.bmp"_s, u"d40.png"_s, u"x40.bmp"_s);
        third = strip.addButton(1002, u"n60.bmp"_s, u"d60.png"_s, u"x60.bmp"_s);
        strip.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    }
    QWindow* window() { return strip.windowHandle(); }
    // geometry() is relative to the parent, so this centre matches window coordinates as long as
    // the buttons sit directly on the strip.
    QPoint centreOf(const QWidget* button) const { return button->geometry().center(); }

    ozvButtonStrip strip;
    ozvButton* first = nullptr;
    ozvButton* second = nullptr;
    ozvButton* third = nullptr;
};

// The first button starts at (8, 26), and each next one starts 2 pixels after the previous right
// edge: 8 + 40 + 2 = 50, then 50 + 40 + 2 = 92.
TEST_F(ButtonStripTest, PlacesButtonsFromLeftToRightWithTwoPixelsBetween) {
    EXPECT_EQ(first->geometry(), QRect(8, 26, 40, 20));
    EXPECT_EQ(second->pos(), QPoint(50, 26));
    EXPECT_EQ(third->pos(), QPoint(92, 26));
    EXPECT_EQ(shown(*third), kNormal) << "added buttons are set up";
}

// A press alone emits nothing and does not change the image. The release emits WasPressed on the
// button and ButtonWasPressed on the strip, carrying the button pointer.
TEST_F(ButtonStripTest, AClickThroughTheWindowReportsTheButton) {
    QSignalSpy buttonSpy(second, &ozvButton::WasPressed);
    QSignalSpy stripSpy(&strip, &ozvButtonStrip::ButtonWasPressed);

    QTest::mousePress(window(), Qt::LeftButton, {}, centreOf(second));
    EXPECT_EQ(stripSpy.count(), 0) << "a press alone does nothing";
    EXPECT_EQ(shown(*second), kNormal) << "the button does not change its image by itself";
    // (250, 70) lies right of every button, since the third ends at 92 + 60 = 152, and below them,
    // since they end at 26 + 20 = 46.
    QTest::mouseRelease(window(), Qt::LeftButton, {}, QPoint(250, 70));
    ASSERT_EQ(stripSpy.count(), 1) << "the release counts wherever the pointer is";
    EXPECT_EQ(stripSpy.at(0).at(0).value<ozvButton*>(), second);
    EXPECT_EQ(buttonSpy.count(), 1);

    strip.disableButton(1001);
    QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf(second));
    EXPECT_EQ(stripSpy.count(), 1) << "a disabled button reports nothing";
    strip.enableButton(1001);
    QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf(second));
    EXPECT_EQ(stripSpy.count(), 2);
}

// A second button with id 1000 is added. Lookups and state changes by that id reach only the
// button added first, while unknown ids give nullptr or false and change nothing.
TEST_F(ButtonStripTest, OperationsByIdActOnTheFirstButtonWithIt) {
    ozvButton* twin = strip.addButton(1000, u"n30.bmp"_s, u"d30.png"_s, u"x30.bmp"_s);
    EXPECT_EQ(strip.button(1000), first);
    EXPECT_EQ(strip.button(4711), nullptr);
    strip.setButtonDown(1000);
    EXPECT_TRUE(strip.isButtonDown(1000));
    EXPECT_TRUE(first->isDown());
    EXPECT_FALSE(twin->isDown());
    EXPECT_EQ(shown(*first), kDown);
    strip.setButtonUp(1000);
    EXPECT_FALSE(strip.isButtonDown(1000));
    EXPECT_FALSE(strip.isButtonDown(4711));
    strip.setButtonDown(4711); // no button: nothing happens
    strip.disableButton(4711);
    EXPECT_EQ(shown(*first), kNormal);
}

// The strip's rendering is probed at fixed points: dark blue above the panel and in the corner the
// rounded left end leaves free, the light panel colour in its middle and at x 4, and white at y
// 60.
TEST_F(ButtonStripTest, PaintsALightBluePanelOnDarkBlueWhiteBelow) {
    const QImage image = strip.grab().toImage();
    const struct {
        QPoint at;
        QColor colour;
        const char* where;
    } probes[] = {
        {{150, 5}, QColor(8, 33, 90), "above the panel"},
        {{1, 13}, QColor(8, 33, 90), "outside the rounded left end"},
        {{250, 20}, QColor(182, 198, 223), "panel"},
        {{4, 50}, QColor(182, 198, 223), "left end"},
        {{250, 60}, Qt::white, "below y 52"},
    };
    for (const auto& probe : probes)
        EXPECT_EQ(image.pixelColor(probe.at), probe.colour) << probe.where;
}

} // namespace
