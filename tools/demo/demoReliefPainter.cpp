/*
 * Colours relief through a height scheme and shades it by slope. shade turns a height and its two
 * slopes into a colour; worldMap averages grid samples into pixels and takes central-difference
 * slopes on that mean image; globe projects the grid orthographically onto a disc, samples heights
 * bilinearly, then adds sphere lighting, rim haze and an antialiased glow.
 */
#include "tools/demo/demoReliefPainter.h"

#include "tools/demo/demoDepressionLand.h"
#include "tools/demo/demoReliefGrid.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

// Light from the north-west, 40 degrees above the horizon (map
// coordinates: x east, y south, z up).
struct Light {
    double x, y, z;
};
// A unit vector: sin 40 degrees is 0.6428, and cos 40 degrees (0.766) split evenly between west
// and north gives 0.5417 each.
constexpr Light kSun{-0.5417, -0.5417, 0.6428};

QColor scaled(const QColor& color, double factor) {
    // Above 1 the colour goes towards white, below towards black.
    auto channel = [factor](int c) {
        // Channel 100 at factor 1.3 gives 100 + 155 * 0.3 = 146.5, rounded to 147; at factor 0.5
        // it gives 50.
        const double v = factor <= 1 ? c * factor : c + (255 - c) * (factor - 1);
        return std::clamp(int(std::lround(v)), 0, 255);
    };
    return QColor(channel(color.red()), channel(color.green()), channel(color.blue()));
}

} // namespace

QColor demoReliefPainter::shade(double metres, bool landBelowSea, double slopeEast,
                                double slopeSouth) const {
    // Slopes as height per unit distance; the sea floor is shaded more softly.
    // Land below sea level has the colour of the land at sea level.
    const bool sea = metres < 0 && !landBelowSea;
    const double strength = sea ? 0.45 : 1.0;
    // The surface normal is (-slopeEast, -slopeSouth, 1), normalised by length below.
    const double nx = -slopeEast * strength;
    const double ny = -slopeSouth * strength;
    const double length = std::sqrt(nx * nx + ny * ny + 1);
    // Divided by the sun's height so that flat ground gives lit = 1 and factor 1, leaving the
    // scheme colour unchanged; slopes facing the sun exceed 1.
    const double lit = (nx * kSun.x + ny * kSun.y + kSun.z) / length / kSun.z;
    // Light and shadow are softened by 0.9 and kept between 0.35 and 1.3 times the colour.
    const double factor = std::clamp(1 + (lit - 1) * 0.9, 0.35, 1.3);
    return scaled(m_scheme.colorAt(landBelowSea ? 0 : int(std::lround(metres))), factor);
}

QImage demoReliefPainter::worldMap(QSize size) const {
    const int w = size.width();
    const int h = size.height();
    std::vector<double> mean(size_t(w) * size_t(h), 0.0);
    // Pixels whose samples are mostly land below sea level.
    std::vector<uint8_t> belowSea(mean.size(), 0);
    for (int y = 0; y < h; ++y) {
        // Each pixel averages the grid block it covers, at least one sample each way: a 1350-wide
        // grid at w = 500 gives pixel 0 columns 0 and 1, and pixel 1 columns 2 to 4.
        const int y0 = y * m_grid.height() / h;
        const int y1 = std::max(y0 + 1, (y + 1) * m_grid.height() / h);
        for (int x = 0; x < w; ++x) {
            const int x0 = x * m_grid.width() / w;
            const int x1 = std::max(x0 + 1, (x + 1) * m_grid.width() / w);
            double sum = 0;
            int landBelowSea = 0;
            for (int gy = y0; gy < y1; ++gy)
                for (int gx = x0; gx < x1; ++gx) {
                    sum += m_grid.metresAt(gx, gy);
                    landBelowSea += demoDepressionLand::isBelowSea(m_grid.at(gx, gy));
                }
            const int samples = (y1 - y0) * (x1 - x0);
            mean[size_t(y) * size_t(w) + size_t(x)] = sum / samples;
            // A pixel is land below sea when more than half its samples are.
            belowSea[size_t(y) * size_t(w) + size_t(x)] = 2 * landBelowSea > samples;
        }
    }
    auto at = [&](int x, int y) {
        // Only called with offsets of one, so adding w keeps x non-negative.
        x = (x + w) % w; // east and west wrap
        y = std::clamp(y, 0, h - 1);
        return mean[size_t(y) * size_t(w) + size_t(x)];
    };
    // One pixel spans hundreds of kilometres: exaggerate so that mountain
    // ranges still show.
    const double unit = 40075000.0 / w / 60.0;
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        // The cosine of the row's centre latitude shrinks the east-west pixel distance towards the
        // poles; the floor of 0.2 keeps polar rows from inflating the slope.
        const double narrowing = std::max(0.2, std::cos((90.0 - (y + 0.5) * 180.0 / h) * kDegree));
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Central differences span two pixels, hence the factor 2.
            const double east = (at(x + 1, y) - at(x - 1, y)) / (2 * unit * narrowing);
            // Positive where the ground rises southward, as shade expects.
            const double south = (at(x, y + 1) - at(x, y - 1)) / (2 * unit);
            line[x] =
                shade(at(x, y), belowSea[size_t(y) * size_t(w) + size_t(x)], east, south).rgb();
        }
    }
    return image;
}

QImage demoReliefPainter::globe(int diameter, double centreLon, double centreLat) const {
    const double radius = diameter / 2.0 - 2; // room for the atmosphere
    const double c = diameter / 2.0;
    const double sinLat0 = std::sin(centreLat * kDegree);
    const double cosLat0 = std::cos(centreLat * kDegree);
    // A sample's angular size sets the slope step.
    const double step = 360.0 / m_grid.width();
    // Six times a sample's width at the equator, so slopes come out at one sixth of their ground
    // value.
    const double unit = 40075000.0 / m_grid.width() * 6;
    // Sunlight on the sphere, from the upper left and in front.
    const double sx = -0.45, sy = 0.5, sz = 0.74;
    QImage image(diameter, diameter, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int j = 0; j < diameter; ++j) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(j));
        for (int i = 0; i < diameter; ++i) {
            // u and v are in disc radii with v pointing up; rho 1 is the globe's rim.
            const double u = (i + 0.5 - c) / radius;
            const double v = (c - j - 0.5) / radius;
            const double rho = std::sqrt(u * u + v * v);
            const double edge = (1 - rho) * radius; // pixels inside the rim
            // More than 2.5 pixels outside the rim stays transparent.
            if (edge < -2.5)
                continue;
            if (edge < -0.5) {
                // The atmosphere: a thin glow around the disc.
                const int alpha = int(150 * (1 - (-edge - 0.5) / 2.0));
                line[i] = qRgba(150, 190, 240, std::clamp(alpha, 0, 255));
                continue;
            }
            // Pixels in the antialiased band just outside the rim are mapped onto the rim itself.
            const double r = std::min(rho, 1.0);
            const double angle = std::asin(r);
            const double z = std::cos(angle);
            double lat = centreLat, lon = centreLon;
            if (r > 0) {
                // Inverse orthographic projection about the centre; the centre pixel (r = 0) keeps
                // the centre position, and longitudes beyond 180 are wrapped by the grid queries.
                lat = std::asin(z * sinLat0 + v / rho * std::sin(angle) * cosLat0) / kDegree;
                lon = centreLon + std::atan2(u / rho * std::sin(angle),
                                             z * cosLat0 - v / rho * std::sin(angle) * sinLat0) /
                                      kDegree;
            }
            const double metres = m_grid.heightAt(lon, lat);
            // step / cosLat spans about the same ground as one step of latitude; the floor of 0.1
            // caps the widening near the poles.
            const double cosLat = std::max(0.1, std::cos(lat * kDegree));
            const double east = (m_grid.heightAt(lon + step / cosLat, lat) -
                                 m_grid.heightAt(lon - step / cosLat, lat)) /
                                (2 * unit);
            const double south =
                (m_grid.heightAt(lon, lat - step) - m_grid.heightAt(lon, lat + step)) / (2 * unit);
            QColor color = shade(metres, demoDepressionLand::isBelowSea(m_grid.sampleAt(lon, lat)),
                                 east, south);
            // The sphere's normal at this pixel is (u, v, z); the side turned away falls to 0,
            // leaving the colour at 0.22 of its value.
            const double diffuse = std::max(0.0, u * sx + v * sy + z * sz);
            color = scaled(color, 0.22 + 0.9 * diffuse);
            // Haze towards the rim.
            const double haze = std::pow(1 - z, 2.2) * 0.75;
            color = QColor(int(color.red() * (1 - haze) + 150 * haze),
                           int(color.green() * (1 - haze) + 190 * haze),
                           int(color.blue() * (1 - haze) + 240 * haze));
            // Full alpha from half a pixel inside the rim; edge 0 gives 127.
            const int alpha = edge >= 0.5 ? 255 : int(255 * (edge + 0.5));
            line[i] = qRgba(color.red(), color.green(), color.blue(), std::clamp(alpha, 0, 255));
        }
    }
    // The pixels above were written unpremultiplied, so the image is converted at the end.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
