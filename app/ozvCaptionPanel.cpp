#include "app/ozvCaptionPanel.h"

#include "app/ozvColors.h"

#include <QPainter>

ozvCaptionPanel::ozvCaptionPanel(const QString& caption, QWidget* parent)
    : QWidget(parent), m_caption(caption) {
    setBaseSize(200, 1000);
}

void ozvCaptionPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QFont font(QStringLiteral("Arial"), 9, QFont::Bold);
    font.setStyleHint(QFont::SansSerif, QFont::PreferMatch);
    painter.setFont(font);
    // Filled without an outline, so the pane covers exactly its rectangle.
    painter.setPen(Qt::NoPen);
    painter.setBrush(ozvColors::darkBlue());
    const int w = width();
    const int h = height() - 2;
    painter.drawRoundedRect(QRect(0, 2, w, h), kCornerRadius, kCornerRadius);
    // The left half square again: the pane joins the window's left edge.
    painter.drawRect(QRect(0, 2, w / 2, h));
    painter.setPen(Qt::white);
    painter.drawText(10, 20, m_caption);
}
