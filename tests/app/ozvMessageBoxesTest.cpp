/*
 * Tests ozvWidgetMessageBoxes::show by opening a real modal box and answering it from a zero-delay
 * timer, which fires only once the box's own event loop is running. answerBox returns the index
 * that show reports. The test checks the caption, the icon and the default button of that box, and
 * it checks the index returned for a click on each button and for Escape.
 */
#include "app/ozvMessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Shows a real box and lets the action answer it from inside its event loop.
int32_t answerBox(const std::function<void(QMessageBox&)>& action) {
    // The zero-delay timer can only fire once show is blocked in the modal loop, so
    // activeModalWidget is the box by then. Capturing action by reference is sound because
    // answerBox does not return before show does.
    QTimer::singleShot(0, [&action] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        action(*box);
    });
    ozvWidgetMessageBoxes boxes;
    return boxes.show(nullptr, ozvMessageBoxes::Icon::Critical, u"Atlasdaten nicht gefunden!"_s,
                      u"Bitte DVD einlegen."_s, {u"OK"_s, u"Abbruch"_s});
}

// Clicks every button whose text equals label exactly. A label with no matching button clicks
// nothing.
void clickButton(QMessageBox& box, const QString& label) {
    for (QAbstractButton* button : box.buttons()) {
        if (button->text() == label)
            button->click();
    }
}

TEST(MessageBoxes, ReturnTheIndexOfTheButtonChosen) {
    QString caption;
    QString defaultLabel;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    EXPECT_EQ(answerBox([&](QMessageBox& box) {
                  caption = box.windowTitle();
                  icon = box.icon();
                  defaultLabel = box.defaultButton() ? box.defaultButton()->text() : QString();
                  clickButton(box, u"Abbruch"_s);
              }),
              1);
    EXPECT_EQ(caption, u"Atlasdaten nicht gefunden!"_s);
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(defaultLabel, u"OK"_s) << "the first button is the default";

    EXPECT_EQ(answerBox([](QMessageBox& box) { clickButton(box, u"OK"_s); }), 0);
    // Escape is sent as a key event to the box itself rather than by clicking a button.
    EXPECT_EQ(answerBox([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }), 1)
        << "escape chooses the last button";
}

} // namespace
