/*
 * Paints each country of the topology's "countries" layer as one filled path in the colour its
 * colouring gives it, over a sea-coloured image, mapping longitude and latitude linearly onto
 * pixels.
 */
#include "tools/demo/demoPoliticalMap.h"

#include "tools/demo/demoCountryColoring.h"
#include "tools/demo/demoTopology.h"
#include "tools/demo/demoWorldConverter.h"

#include <QPainter>
#include <QPainterPath>

QImage demoPoliticalMap::worldMap(const demoTopology& topology, const demoCountryColoring& coloring,
                                  QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(demoCountryColoring::seaColor());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double xScale = size.width() / 360.0;
    const double yScale = size.height() / 180.0;
    const auto toPixel = [&](const demoLonLat& point) {
        // Plate carree: in a 720 x 360 image, (0, 0) lands at (360, 180) and (-180, 90) at the
        // top-left corner.
        return QPointF((point.lon + 180) * xScale, (90 - point.lat) * yScale);
    };
    // Borders a shade darker than the areas, so that small neighbours part.
    painter.setPen(QPen(QColor(120, 110, 100), 0.4));
    for (const demoTopoGeometry& country : topology.geometries(QStringLiteral("countries"))) {
        QPainterPath path;
        // All rings of a country share one path; with odd-even filling, a ring lying inside
        // another leaves a hole.
        path.setFillRule(Qt::OddEvenFill);
        for (const auto& polygon : country.polygons)
            for (const demoPath& ring : demoWorldConverter::polygonRings(topology, polygon)) {
                // Fewer than three points enclose no area.
                if (ring.size() < 3)
                    continue;
                path.moveTo(toPixel(ring.front()));
                for (size_t i = 1; i < ring.size(); ++i)
                    path.lineTo(toPixel(ring[i]));
                path.closeSubpath();
            }
        painter.setBrush(demoCountryColoring::color(coloring.colorOf(country.name)));
        painter.drawPath(path);
    }
    // Ends painting before the image is returned.
    painter.end();
    return image;
}
