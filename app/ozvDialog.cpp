/*
 * Implements the common dialog frame. The constructor sets the window flags and creates the close
 * button, whose press hides the dialog. paintEvent fills the two grey bars. resizeEvent re-centres
 * the close button in the bottom bar. hideEvent reports the hide only when the window is really
 * invisible.
 */
#include "app/ozvDialog.h"

#include "app/ozvButton.h"

#include <QHideEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

QFont ozvDialog::dialogFont(int pointSize) {
    return QFont(u"Arial"_s, pointSize, QFont::DemiBold);
}

ozvDialog::ozvDialog(int32_t commandId, QWidget* parent, const QString& objectName, bool modal)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_commandId(commandId), m_closeButton(new ozvButton(kCloseButtonId, this)) {
    setObjectName(objectName);
    setModal(modal);
    m_closeButton->setPixmaps(u"dlgclosed.bmp"_s, u"dlgclosed.bmp"_s, u"dlgcloseu.bmp"_s);
    // The close button is set up at once, unlike buttons from createRadioButton.
    m_closeButton->setUp();
    connect(m_closeButton, &ozvButton::WasPressed, this, &ozvDialog::sltBTNClicked);
}

ozvButton* ozvDialog::createRadioButton(int32_t id) {
    auto* radio = new ozvButton(id, this);
    radio->setPixmaps(u"dialogs/radio_r.bmp"_s, u"dialogs/radio_p.bmp"_s, u"dialogs/radio_d.bmp"_s);
    return radio;
}

void ozvDialog::sltBTNClicked(ozvButton*) {
    hide();
}

void ozvDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Each bar is kCaptionBarHeight (28) high, at the top and at the bottom edge.
    painter.fillRect(QRect(0, 0, width(), kCaptionBarHeight), barGrey());
    painter.fillRect(QRect(0, height() - kCaptionBarHeight, width(), kCaptionBarHeight), barGrey());
}

void ozvDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const int32_t buttonWidth = m_closeButton->width();
    const int32_t buttonHeight = m_closeButton->height();
    // Centres the button both ways in the bottom bar. With height 200 and a 20-high button, y =
    // 200 − 20 − 4 = 176, inside the bar from 172 to 200.
    m_closeButton->move((width() - buttonWidth) / 2,
                        height() - buttonHeight - (kCaptionBarHeight - buttonHeight) / 2);
}

void ozvDialog::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // A minimised window is still shown as far as the menu is concerned.
    if (!isVisible())
        Q_EMIT wasHidden(this);
}
