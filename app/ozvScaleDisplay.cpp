/*
 * Draws a centred scale bar of four alternating white and black segments, with kilometre labels
 * under its five ticks. setScale works out a round kilometre value and the bar length that covers
 * it, then repaints. paintEvent draws from those two stored numbers alone.
 */
#include "app/ozvScaleDisplay.h"

#include "app/ozvColors.h"

#include <QPainter>

#include <cstdint>

namespace {

// 3456 gives 3000, 72 gives 70, 7 gives 7.
int64_t leadingDigitValue(int64_t value) {
    // Grows place to the largest power of ten not above value; truncating division then keeps only
    // the leading digit.
    int64_t place = 1;
    while (value / place >= 10)
        place *= 10;
    return value / place * place;
}

} // namespace

ozvScaleDisplay::ozvScaleDisplay(QWidget* parent) : QWidget(parent) {
    QPalette background = palette();
    background.setColor(QPalette::Window, ozvColors::lightBlue());
    setPalette(background);
    setAutoFillBackground(true);
}

void ozvScaleDisplay::setScale(int distanceMetres, int pixels) {
    if (distanceMetres > 999 && pixels > 0) {
        // For 72500 metres over 200 pixels: km is 72, value is 70, and the bar is 70 * 200 / 72 =
        // 194 pixels; 64-bit arithmetic keeps value * pixels from overflowing.
        const int64_t km = distanceMetres / 1000;
        const int64_t value = leadingDigitValue(km);
        // value <= km, so the bar never outgrows the pixels it was given.
        m_barValue = int(value);
        m_barLength = int(value * pixels / km);
    }
    repaint();
}

void ozvScaleDisplay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QFont font(QStringLiteral("Arial"), 8);
    font.setStyleHint(QFont::SansSerif, QFont::PreferMatch);
    painter.setFont(font);
    painter.setPen(ozvColors::darkBlue());
    const QFontMetrics metrics(font);

    const int g = height() / 4;
    const int top = 8;
    const int x0 = width() / 2 - m_barLength / 2;
    const int step = m_barLength / 4;
    for (int i = 0; i <= 4; ++i) {
        const int x = x0 + i * step;
        if (i < 4) {
            painter.setBrush(i % 2 == 0 ? Qt::white : Qt::black);
            // Outline over the pixels x .. next tick and top .. top + g / 2.
            painter.drawRect(x, top, step, g / 2);
        }
        painter.drawLine(x, top, x, g + top);

        // Quarter values are rounded to the nearest integer: a bar value of 70 gives 0, 18, 35, 53
        // and 70.
        QString label = QString::number(int(m_barValue * i * 0.25 + 0.5));
        if (i == 0)
            label += tr(" km", "MAP_DISPLAY");
        const QRect box = metrics.boundingRect(label);
        const int baseline = box.bottom() - box.top() + g + 5;
        // The first label starts at its tick and the others end at theirs.
        painter.drawText(i == 0 ? x : x - box.width(), baseline, label);
    }
}
