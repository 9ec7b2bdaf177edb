/*
 * Runs a QMessageBox with caller-given button labels and maps the clicked button back to its
 * position in the list.
 */
#include "app/ozvMessageBoxes.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

namespace {

QMessageBox::Icon boxIcon(ozvMessageBoxes::Icon icon) {
    switch (icon) {
    case ozvMessageBoxes::Icon::Warning:
        return QMessageBox::Warning;
    case ozvMessageBoxes::Icon::Critical:
        return QMessageBox::Critical;
    case ozvMessageBoxes::Icon::Question:
        return QMessageBox::Question;
    case ozvMessageBoxes::Icon::Information:
        // Information and any other value fall through to the Information icon.
        break;
    }
    return QMessageBox::Information;
}

} // namespace

int32_t ozvWidgetMessageBoxes::show(QWidget* parent, Icon icon, const QString& caption,
                                    const QString& text, const QStringList& buttons) {
    QMessageBox box(boxIcon(icon), caption, text, QMessageBox::NoButton, parent);
    QList<QPushButton*> pushButtons;
    for (const QString& label : buttons)
        pushButtons.append(box.addButton(label, QMessageBox::AcceptRole));
    if (pushButtons.isEmpty())
        return -1;
    box.setDefaultButton(pushButtons.first());
    box.setEscapeButton(pushButtons.last());
    box.exec();
    const qsizetype chosen = pushButtons.indexOf(box.clickedButton());
    // A close without a known clicked button gives the last index; e.g. buttons {"Yes", "No"} give
    // 1.
    return int32_t(chosen >= 0 ? chosen : pushButtons.size() - 1);
}
