/*
 * Shows the splash bitmap as an about box, with the dialog fixed to the picture plus two caption
 * bars.
 */
#include "app/ozvDLGAbout.h"

#include "app/ozvInterfaceImage.h"

#include <QPainter>

using namespace Qt::StringLiterals;

ozvDLGAbout::ozvDLGAbout(QWidget* parent)
    : ozvDialog(kCommandId, parent, u"DLGAbout"_s, true),
      m_picture(QPixmap::fromImage(ozvInterfaceImage(u"Splash.bmp"_s))) {
    setWindowTitle(u"Version 1.50"_s);
    setMinimumSize(kMinimumSize);
    resize(kMinimumSize);
    fitToPicture();
}

void ozvDLGAbout::fitToPicture() {
    if (!m_picture.isNull())
        setFixedSize(m_picture.width(), m_picture.height() + 2 * kCaptionBarHeight);
}

// Applied again after every resize, so the picture's size wins over whatever the base class's
// handling set.
void ozvDLGAbout::resizeEvent(QResizeEvent* event) {
    ozvDialog::resizeEvent(event);
    fitToPicture();
}

void ozvDLGAbout::paintEvent(QPaintEvent* event) {
    ozvDialog::paintEvent(event);
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    // Drawn after the base paint, just below the top caption bar.
    painter.drawPixmap(0, kCaptionBarHeight, m_picture);
}
