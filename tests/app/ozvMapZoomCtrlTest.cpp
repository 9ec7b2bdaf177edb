/*
 * Tests the zoom control: a panel of a slider, a number field and two step buttons, laid out on
 * bitmaps that are written to a temporary GUI folder before the control is built. Each case drives
 * the control through one input path and watches `sigZoomChanged`. `setValue` only shows a value,
 * clamped to 0..100, and reports nothing. The buttons, the field's Return and the slider's release
 * each report the new value once, and the field refuses values out of range.
 */
#include "mapWidgetGuiDir.h"

#include "app/ozvButton.h"
#include "app/ozvMapZoomCtrl.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Every test gets a fresh control on the same fixed bitmaps, so the geometry checks can use the
// bitmap sizes, such as the 172 by 36 background.
class ZoomCtrlTest : public testing::Test {
protected:
    // The bitmaps are written before the control is made, because it reads them as it builds
    // itself. The children are found here by type or object name. gtest's ASSERT macros cannot be
    // used in a constructor, so the null checks wait for SetUp.
    ZoomCtrlTest() {
        m_gui.write(QStringLiteral("Zoomfeld.bmp"), mapWidgetGuiDir::filled(172, 36, 0xffc8d4e8));
        m_gui.write(QStringLiteral("ZoomSliderBk.bmp"),
                    mapWidgetGuiDir::filled(106, 18, 0xff08215a));
        for (const char* name :
             {"DecZoom_p.bmp", "DecZoom_d.bmp", "IncZoom_p.bmp", "IncZoom_d.bmp"})
            m_gui.write(QString::fromLatin1(name), mapWidgetGuiDir::filled(11, 14, 0xff506070));
        m_ctrl = std::make_unique<ozvMapZoomCtrl>();
        m_ctrl->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_ctrl.get()));
        m_field = m_ctrl->findChild<QLineEdit*>();
        m_slider = m_ctrl->findChild<QSlider*>();
        m_dec = m_ctrl->findChild<ozvButton*>(QStringLiteral("btnDecZoomPercents"));
        m_inc = m_ctrl->findChild<ozvButton*>(QStringLiteral("btnIncZoomPercents"));
    }

    // Stops a test before its body when a child was not found, so the bodies may use the four
    // pointers without checking them.
    void SetUp() override {
        ASSERT_NE(m_field, nullptr);
        ASSERT_NE(m_slider, nullptr);
        ASSERT_NE(m_dec, nullptr);
        ASSERT_NE(m_inc, nullptr);
    }

    // Asks the slider's own style where it draws the handle, so a drag can start on the handle
    // whatever style is active. The option copies the slider's current range, position and steps;
    // without them the style would place the handle for a default slider.
    QRect sliderHandle() const {
        QStyleOptionSlider option;
        option.initFrom(m_slider);
        option.orientation = m_slider->orientation();
        option.minimum = m_slider->minimum();
        option.maximum = m_slider->maximum();
        option.sliderPosition = m_slider->sliderPosition();
        option.sliderValue = m_slider->value();
        option.singleStep = m_slider->singleStep();
        option.pageStep = m_slider->pageStep();
        return m_slider->style()->subControlRect(QStyle::CC_Slider, &option,
                                                 QStyle::SC_SliderHandle, m_slider);
    }

    mapWidgetGuiDir m_gui;
    // Declared after `m_gui`, so the control is destroyed before the GUI folder it was built from.
    std::unique_ptr<ozvMapZoomCtrl> m_ctrl;
    QLineEdit* m_field = nullptr;
    QSlider* m_slider = nullptr;
    ozvButton* m_dec = nullptr;
    ozvButton* m_inc = nullptr;
};

TEST_F(ZoomCtrlTest, IsLaidOutOnItsBackground) {
    EXPECT_EQ(m_ctrl->size(), QSize(172, 36));
    EXPECT_EQ(m_ctrl->minimumSize(), m_ctrl->maximumSize());
    // The slider starts at x 11, just right of the 11 pixel wide minus button placed at x 0.
    EXPECT_EQ(m_slider->geometry(), QRect(11, 14, 94, 18));
    EXPECT_EQ(m_field->geometry(), QRect(120, 16, 40, 14));
    EXPECT_EQ(m_dec->geometry(), QRect(0, 18, 11, 14));
    EXPECT_EQ(m_inc->geometry(), QRect(106, 18, 11, 14));
    // The buttons carry fixed ids.
    EXPECT_EQ(m_dec->id(), 1012);
    EXPECT_EQ(m_inc->id(), 1013);
    EXPECT_TRUE(m_field->text().isEmpty());
    EXPECT_EQ(m_slider->value(), 0);
    // With tracking off the slider sets its value only on release; the drag test depends on this
    // to get a single report.
    EXPECT_FALSE(m_slider->hasTracking());
}

TEST_F(ZoomCtrlTest, SetValueShowsTheClampedValueWithoutReportingIt) {
    QSignalSpy changed(m_ctrl.get(), &ozvMapZoomCtrl::sigZoomChanged);
    // Pairs of the value asked for and the value shown: -5 is clamped to 0 and 250 to 100.
    const std::pair<int, int> cases[] = {{42, 42}, {-5, 0}, {250, 100}, {100, 100}};
    for (const auto& [value, shown] : cases) {
        SCOPED_TRACE(value);
        m_ctrl->setValue(value);
        EXPECT_EQ(m_field->text(), QString::number(shown));
        EXPECT_EQ(m_slider->value(), shown);
    }
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(ZoomCtrlTest, ButtonsStepByTwoWithinTheRangeAndReportEveryPress) {
    struct {
        int start;
        bool plus;
        int reported;
    } const cases[] = {
        {1, false, 0}, {99, true, 100}, {100, true, 100}, {50, false, 48}, {0, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        m_ctrl->setValue(c.start);
        // The spy is made after `setValue`, so it counts the press of this case only.
        QSignalSpy changed(m_ctrl.get(), &ozvMapZoomCtrl::sigZoomChanged);
        QTest::mouseClick(c.plus ? m_inc : m_dec, Qt::LeftButton);
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.at(0).at(0).toInt(), c.reported);
        EXPECT_EQ(m_slider->value(), c.reported);
        EXPECT_EQ(m_field->text(), QString::number(c.reported));
    }
}

// The text is typed into the focused field and then confirmed with Return, as a user would do it.
TEST_F(ZoomCtrlTest, TheNumberFieldReportsOnReturnAndRefusesValuesOutOfRange) {
    QSignalSpy changed(m_ctrl.get(), &ozvMapZoomCtrl::sigZoomChanged);
    m_field->setFocus();
    QTest::keyClicks(m_field, QStringLiteral("37"));
    QTest::keyClick(m_field, Qt::Key_Return);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 37);
    EXPECT_EQ(m_slider->value(), 37);

    m_field->clear();
    // 150 is above the range, so Return reports nothing and the slider keeps 37.
    QTest::keyClicks(m_field, QStringLiteral("150"));
    QTest::keyClick(m_field, Qt::Key_Return);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(m_slider->value(), 37);

    // A text without a number counts as 0.
    m_field->setText(QString());
    // The slot is called directly with an empty field, and it reports 0.
    m_ctrl->sltEditChanged();
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(1).at(0).toInt(), 0);
    EXPECT_EQ(m_slider->value(), 0);
}

TEST_F(ZoomCtrlTest, DraggingTheSliderUpdatesTheFieldAndReportsOnceOnRelease) {
    QSignalSpy changed(m_ctrl.get(), &ozvMapZoomCtrl::sigZoomChanged);
    // The press is on the handle's centre, and each following move is 10 pixels further right,
    // ending 40 pixels away.
    const QPoint start = sliderHandle().center();
    QTest::mousePress(m_slider, Qt::LeftButton, {}, start);
    QStringList shown;
    for (int dx = 10; dx <= 40; dx += 10) {
        QTest::mouseMove(m_slider, start + QPoint(dx, 0));
        shown << m_field->text();
    }
    EXPECT_EQ(changed.count(), 0);
    QTest::mouseRelease(m_slider, Qt::LeftButton, {}, start + QPoint(40, 0));
    ASSERT_EQ(changed.count(), 1);
    const int value = changed.at(0).at(0).toInt();
    EXPECT_GT(value, 0);
    EXPECT_EQ(m_slider->value(), value);
    EXPECT_EQ(m_field->text(), QString::number(value));
    EXPECT_EQ(shown.last(), QString::number(value));
    // `removeDuplicates` returns how many texts it removed, so 0 means that all four moves showed
    // different values.
    EXPECT_EQ(shown.removeDuplicates(), 0); // every move showed a new value
}

} // namespace
