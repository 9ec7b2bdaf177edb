#pragma once

#include "app/ozvSolarPosition.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRgb>
#include <QTimer>
#include <QWidget>

class ozvViewDef;

// The pixel mixed with the shadow colour: weight t for the shadow, 1 - t for
// the pixel; opaque. A weight outside 0..1 is taken as its nearer end.
QRgb blendColor(QRgb pixel, QRgb shadow, double t);

// Where a drag on the overview map asks the map to go: the centre in radians
// and, unless only the centre moves, the angular extent to show.
struct ozvDragTarget {
    double latitude = 0;
    double longitude = 0;
    double verticalExtent = 0;
    double horizontalExtent = 0;
    bool centreOnly = true;
};

// The small world map of the map page: the view's overview image in plate
// carree, the part of the globe the map shows as a green rectangle, a
// rectangle the user drags, and optionally the night side of the earth.
class ozvOverviewMapDisplay : public QWidget {
    Q_OBJECT

public:
    explicit ozvOverviewMapDisplay(QWidget* parent = nullptr);

    // Takes the view's overview image and night-shadow settings and repaints.
    // False when there is no view or its image does not load: the previous
    // picture stays, but the night-shadow timer stops in any case.
    bool setView(const ozvViewDef* view);

    // Radians; the caller repaints.
    void setViewportCentre(double latitude, double longitude);
    void setViewportExtent(double horizontalExtent, double verticalExtent);

    // The dragged rectangle as fractions of the map area.
    double rectLeft() const;
    double rectTop() const;
    double rectWidth() const;
    double rectHeight() const;

    // The dragged rectangle as a place on the globe. The horizontal extent
    // is at most half the globe: a rectangle wider than the globe can show
    // means the whole globe.
    ozvDragTarget dragTarget() const;

    // Shrinks the rectangle into the bounds and widens one that is less
    // than two pixels wide or high to two pixels.
    static void clampRect(const QRect& bounds, QRect& rect);

    // The destination becomes the source with the night side blended with
    // the shadow colour for the clock's current time.
    bool drawNightShadow(const QImage& source, QImage& destination, double transparency) const;

    void setClock(ozvUtcClock clock);

    static constexpr int kNightShadowInterval = 2000; // ms
    // Where the overview image is drawn, in widget pixels.
    static constexpr QRect kMapArea{16, 3, 224, 112};

Q_SIGNALS:
    void sigDragRectChanged();

public Q_SLOTS:
    void sltNightShadowTimeOut();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The visible part of the globe in map-area pixels; a view across the
    // date line also gives the part at the other edge in wrapped (else an
    // empty rectangle).
    QRect visibleRect(QRect& wrapped) const;

    QImage m_background;
    QImage m_overview;
    bool m_pressed = false;
    QPoint m_pressPoint;
    QRect m_viewportRect;
    double m_centreLongitude = 0.5;
    double m_centreLatitude = 0.5;
    double m_horizontalExtent = 1.0;
    double m_verticalExtent = 1.0;
    bool m_dragShown = false;
    bool m_nightShadowEnabled = false;
    double m_nightShadowTransparency = 0;
    QRgb m_nightShadowColor = 0xff646464;
    QTimer m_nightShadowTimer{this};
    ozvUtcClock m_clock;
};
