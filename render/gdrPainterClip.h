#pragma once

#include <QPainter>
#include <QRect>

// For its lifetime the painter draws only inside the rectangle (within any
// clip it had); its former state, clip included, comes back at the end.
class gdrPainterClip {
public:
    gdrPainterClip(QPainter& painter, const QRect& rect) : m_painter(painter) {
        m_painter.save();
        m_painter.setClipRect(rect, Qt::IntersectClip);
    }
    ~gdrPainterClip() { m_painter.restore(); }
    gdrPainterClip(const gdrPainterClip&) = delete;
    gdrPainterClip& operator=(const gdrPainterClip&) = delete;

private:
    QPainter& m_painter;
};
