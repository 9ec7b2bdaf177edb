/*
 * Draws the view's overview image into the fixed map area, optionally shades its night side for
 * the current UTC time, and outlines either the part of the globe the map shows in green or a
 * rectangle the user drags in red. Callers set centre and extent in radians; visibleRect turns
 * them into map-area pixels and splits a view across the date line into two rectangles. Press,
 * move and release build m_viewportRect in widget pixels and emit sigDragRectChanged on release,
 * after which dragTarget turns that rectangle back into radians. While the shadow is on, a timer
 * repaints so the shading follows the clock.
 */
#include "app/ozvOverviewMapDisplay.h"

#include "app/ozvInterfaceImage.h"
#include "app/ozvViewList.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// Truncates towards zero like a C cast, but a value far off the map (or NaN)
// cannot overflow the integer.
int truncToPixel(double value) {
    // 2^24 lies far outside any map-area pixel yet well inside int; e.g. 1e30 gives 16777216,
    // minus infinity -16777216 and NaN 0.
    constexpr double kLimit = 1 << 24;
    if (!(value > -kLimit))
        return value < 0 ? -int(kLimit) : 0; // NaN fails every comparison
    return int(std::min(value, kLimit));
}

// Draws the outline of an inclusive rectangle over exactly its pixels.
void drawOutline(QPainter& painter, const QRect& rect) {
    // With a one-pixel pen drawRect(x, y, w, h) covers x..x+w, so passing right - left as the
    // width keeps the right and bottom edges of the inclusive rectangle.
    painter.drawRect(rect.left(), rect.top(), rect.right() - rect.left(),
                     rect.bottom() - rect.top());
}

} // namespace

QRgb blendColor(QRgb pixel, QRgb shadow, double t) {
    // NaN fails both comparisons and so counts as no shadow.
    t = t >= 1 ? 1 : (t > 0 ? t : 0);
    // Mixed in whole channel units: going through 1/255 and back lost one
    // unit on some channels, so weight 0 did not keep the pixel.
    const auto mix = [t](int shadowChannel, int pixelChannel) {
        // Truncates; e.g. t = 0.5, shadow red 100 and pixel red 201 give int(150.5) = 150.
        return int(t * shadowChannel + (1 - t) * pixelChannel);
    };
    return qRgb(mix(qRed(shadow), qRed(pixel)), mix(qGreen(shadow), qGreen(pixel)),
                mix(qBlue(shadow), qBlue(pixel)));
}

ozvOverviewMapDisplay::ozvOverviewMapDisplay(QWidget* parent)
    : QWidget(parent), m_viewportRect(kMapArea) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_background = ozvInterfaceImage(QStringLiteral("NaviMapBK.bmp"));
    if (!m_background.isNull()) {
        setFixedSize(m_background.size());
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    m_nightShadowTimer.setInterval(kNightShadowInterval);
    connect(&m_nightShadowTimer, &QTimer::timeout, this,
            &ozvOverviewMapDisplay::sltNightShadowTimeOut);
}

bool ozvOverviewMapDisplay::setView(const ozvViewDef* view) {
    // Stopped first, so a view that fails leaves no timer repainting an old shadow.
    m_nightShadowTimer.stop();
    if (!view)
        return false;
    QImage overview = ozvInterfaceImage(view->overviewImage());
    if (overview.isNull())
        return false;
    m_overview = std::move(overview);
    m_nightShadowEnabled = view->nightShadow.enabled;
    m_nightShadowTransparency = view->nightShadow.transparency;
    m_nightShadowColor = view->nightShadow.color;
    if (m_nightShadowEnabled)
        m_nightShadowTimer.start();
    repaint();
    return true;
}

void ozvOverviewMapDisplay::setViewportCentre(double latitude, double longitude) {
    m_centreLatitude = latitude;
    m_centreLongitude = longitude;
}

void ozvOverviewMapDisplay::setViewportExtent(double horizontalExtent, double verticalExtent) {
    m_horizontalExtent = horizontalExtent;
    m_verticalExtent = verticalExtent;
}

double ozvOverviewMapDisplay::rectLeft() const {
    return double(m_viewportRect.left() - kMapArea.left()) / kMapArea.width();
}

double ozvOverviewMapDisplay::rectTop() const {
    return double(m_viewportRect.top() - kMapArea.top()) / kMapArea.height();
}

double ozvOverviewMapDisplay::rectWidth() const {
    return double(m_viewportRect.width()) / kMapArea.width();
}

double ozvOverviewMapDisplay::rectHeight() const {
    return double(m_viewportRect.height()) / kMapArea.height();
}

ozvDragTarget ozvOverviewMapDisplay::dragTarget() const {
    const double left = rectLeft();
    const double top = rectTop();
    const double width = rectWidth();
    const double height = rectHeight();
    ozvDragTarget target;
    // Only a press without a move leaves a 0 by 0 rectangle, since one built from two corners is
    // at least a pixel each way; then only the centre moves, to the press point.
    if (width == 0 && height == 0) {
        target.latitude = kPi / 2 - top * kPi;
        target.longitude = left * 2 * kPi - kPi;
        return target;
    }
    // E.g. left 0.25 and width 0.5 give longitude 0.5 * 2pi - pi = 0, and top 0 with height 1
    // gives latitude pi/2 - pi/2 = 0.
    target.latitude = kPi / 2 - (top + height / 2) * kPi;
    target.longitude = (left + width / 2) * 2 * kPi - kPi;
    target.verticalExtent = height * kPi;
    // The globe shows at most half its circumference: anything wider would
    // ask the view for the zoom of 1 / sin(extent / 2), which grows without
    // bound as the rectangle approaches the full width.
    target.horizontalExtent = std::min(width * 2 * kPi, kPi);
    target.centreOnly = false;
    return target;
}

void ozvOverviewMapDisplay::clampRect(const QRect& bounds, QRect& rect) {
    rect.setBottom(std::min(rect.bottom(), bounds.bottom()));
    rect.setTop(std::max(rect.top(), bounds.top()));
    rect.setLeft(std::max(rect.left(), bounds.left()));
    rect.setRight(std::min(rect.right(), bounds.right()));
    // E.g. left 10 and right 10 become left 9 and right 11; an inverted pair such as 20 and 5
    // becomes 4 and 21.
    if (rect.right() - rect.left() - 1 < 0) {
        const int oldLeft = rect.left();
        rect.setLeft(rect.right() - 1);
        rect.setRight(oldLeft + 1);
    }
    if (rect.bottom() - rect.top() - 1 < 0) {
        const int oldTop = rect.top();
        rect.setTop(rect.bottom() - 1);
        rect.setBottom(oldTop + 1);
    }
}

bool ozvOverviewMapDisplay::drawNightShadow(const QImage& source, QImage& destination,
                                            double transparency) const {
    // An injected clock, when set, replaces the system time, so the shading can be computed for a
    // fixed moment.
    const QDateTime now = m_clock ? m_clock().toUTC() : QDateTime::currentDateTimeUtc();
    const QDate date = now.date();
    const QTime time = now.time();
    const double hours =
        time.hour() + time.minute() * 0.016666666666666666 + time.msec() * 2.7777777777777776e-7;
    const double sunLongitude = solarLongitude(date.day(), date.month(), date.year(), hours);
    const double declination = solarDeclination(date.day(), date.month(), date.year(), hours);

    destination = source.convertToFormat(QImage::Format_RGB32);
    const int w = destination.width();
    const int h = destination.height();
    if (w == 0 || h == 0)
        return true;
    const int base = int(std::trunc(sunLongitude)) - 180;
    const double tanDeclination = std::tan(declination * kPi / 180);
    for (int i = 0; i < w; ++i) {
        const double across = w > 1 ? double(i) / (w - 1) : 0.0;
        const int hourAngle = base - int(std::trunc(across * -360));
        // The terminator latitude in degrees for this column's hourAngle, from
        // atan(-cos(hourAngle) / tan(declination)), with sun longitude and declination taken as
        // degrees.
        double terminator =
            std::atan2(-std::cos(hourAngle * kPi / 180) / tanDeclination, 1.0) * 57.29577951308232;
        if (std::isnan(terminator)) // sun on the equator and the hour angle at 90 degrees
            terminator = 0;
        const int latitude = int(std::trunc(terminator));
        // Latitude 90 maps to row 0 and -90 to row h - 1; e.g. h = 112 and latitude 0 give
        // trunc(90 * 111 / 180) = 55.
        const int row = std::min(
            std::abs(int(std::trunc((90 - latitude) * (h - 1) * 0.005555555555555556))), h - 1);
        // With the sun north of the equator the shaded span runs from the terminator row down to
        // the bottom, otherwise from the top down to that row.
        const int first = declination > 0 ? row : 0;
        const int last = declination > 0 ? h - 1 : row;
        for (int y = first; y <= last; ++y) {
            QRgb* pixel = reinterpret_cast<QRgb*>(destination.scanLine(y)) + i;
            *pixel = blendColor(*pixel, m_nightShadowColor, transparency);
        }
    }
    return true;
}

void ozvOverviewMapDisplay::setClock(ozvUtcClock clock) {
    m_clock = std::move(clock);
}

void ozvOverviewMapDisplay::sltNightShadowTimeOut() {
    repaint();
}

QRect ozvOverviewMapDisplay::visibleRect(QRect& wrapped) const {
    // Computed in map-area pixels, whatever the size of the overview image,
    // so the rectangle always matches the picture drawn into the area.
    const int w = kMapArea.width();
    const int h = kMapArea.height();
    const double longitude = std::remainder(m_centreLongitude, 2 * kPi);
    const double a = (longitude + kPi) / (2 * kPi);
    const double b = m_horizontalExtent / (2 * kPi) * 0.5;
    // E.g. centre longitude 0 and extent pi/2 on a 224-wide area give a = 0.5, b = 0.125, left 84
    // and right 140.
    int left = truncToPixel((a - b) * w);
    int right = truncToPixel((a + b) * w);
    const double c = (kPi / 2 - m_centreLatitude) / kPi;
    const double v = m_verticalExtent / kPi;
    int top = truncToPixel((c - v * 0.5) * h);
    int bottom = truncToPixel((c + v * 0.5) * h);

    // Well over a pole the view sees every longitude.
    const int q = (bottom - top + 1) / 4;
    if (top < -q) {
        top = 0;
        left = 0;
        right = w;
    }
    if (bottom > h + q) {
        bottom = h;
        left = 0;
        right = w;
    }

    wrapped = QRect();
    // E.g. left -20 on a 224-wide area gives a wrapped part from 204 to the right edge and a
    // visible part starting at 0.
    if (left < 0) {
        wrapped = QRect(QPoint(left + w, top), QPoint(w, bottom));
        left = 0;
    }
    if (right > w) {
        wrapped = QRect(QPoint(0, top), QPoint(right - w, bottom));
        right = w;
    }
    const QRect bounds(0, 0, w, h);
    QRect visible(QPoint(left, top), QPoint(right, bottom));
    // The bounds' right and bottom edges are w - 1 and h - 1, so a right of w is pulled back by
    // one.
    clampRect(bounds, visible);
    if (!wrapped.isEmpty())
        clampRect(bounds, wrapped);
    return visible;
}

void ozvOverviewMapDisplay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_background.isNull())
        painter.fillRect(rect(), palette().window());
    else
        painter.drawImage(rect(), m_background);

    if (m_nightShadowEnabled && !m_overview.isNull()) {
        QImage shaded;
        // The shading is recomputed on every paint from the unshaded overview, so repeated timer
        // repaints never darken it further.
        drawNightShadow(m_overview, shaded, m_nightShadowTransparency);
        painter.drawImage(kMapArea, shaded);
    } else if (!m_overview.isNull()) {
        painter.drawImage(kMapArea, m_overview);
    }

    painter.setBrush(Qt::NoBrush);
    // While dragging, only the user's red rectangle is drawn; the green view outline comes back
    // after release.
    if (m_dragShown) {
        painter.setPen(QColor(255, 0, 0));
        if (!m_viewportRect.isEmpty())
            drawOutline(painter, m_viewportRect);
        return;
    }
    QRect wrapped;
    const QRect visible = visibleRect(wrapped);
    painter.setPen(QColor(0, 255, 0));
    if (!wrapped.isEmpty())
        drawOutline(painter, wrapped.translated(kMapArea.topLeft()));
    drawOutline(painter, visible.translated(kMapArea.topLeft()));
}

void ozvOverviewMapDisplay::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    // Ignoring passes the press on to the parent and leaves m_pressed false, so the release emits
    // nothing.
    if (!kMapArea.contains(point)) {
        event->ignore();
        return;
    }
    m_pressed = true;
    m_pressPoint = point;
    m_viewportRect = QRect(point, QSize(0, 0));
    m_dragShown = true;
}

void ozvOverviewMapDisplay::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressed)
        return;
    const QPoint point = event->position().toPoint();
    // The free corner stays inside the map area, and min/max keep the rectangle normalised
    // whichever way the drag goes.
    const QPoint clamped(std::clamp(point.x(), kMapArea.left(), kMapArea.right()),
                         std::clamp(point.y(), kMapArea.top(), kMapArea.bottom()));
    m_viewportRect = QRect(
        QPoint(std::min(m_pressPoint.x(), clamped.x()), std::min(m_pressPoint.y(), clamped.y())),
        QPoint(std::max(m_pressPoint.x(), clamped.x()), std::max(m_pressPoint.y(), clamped.y())));
    repaint();
}

void ozvOverviewMapDisplay::mouseReleaseEvent(QMouseEvent*) {
    // A release that ends no drag of ours (the press was outside the map)
    // must not move the map to a stale rectangle.
    const bool dragged = m_pressed;
    m_pressed = false;
    m_dragShown = false;
    update();
    if (dragged)
        Q_EMIT sigDragRectChanged();
}
