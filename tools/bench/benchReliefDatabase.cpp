/*
 * Generates a synthetic relief database for a benchmark. reliefAt sums four octaves of value
 * noise, which wraps in longitude, into continents and adds ridged mountains on land.
 * elevationRegion samples that into bordered tiles of little-endian int16 heights. write stores
 * each stage's tiles in the MapFixture under quadtree tile numbers, writes the height-colour
 * scheme built from kStops to "hcm/relief", and writes the database description last. Stage k
 * holds 2^k x 2^k tiles, so each stage doubles the grid on both axes.
 */
#include "benchReliefDatabase.h"

#include <QDir>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace {

// Hash of a lattice point, 0 .. 1.
double lattice(int32_t x, int32_t y, int32_t seed) {
    // Each coordinate and the seed are multiplied by their own constant with 32-bit wraparound,
    // then xor-shifted; dividing by 2^32-1 maps the result into [0, 1].
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return double(h ^ (h >> 16)) / 4294967295.0;
}

// Smooth value noise over a lattice of period cells around the globe, so the
// relief joins at longitude 180.
double valueNoise(double x, double y, int32_t period, int32_t seed) {
    const double fx = x * period;
    const double fy = y * period;
    const auto x0 = int32_t(std::floor(fx));
    const auto y0 = int32_t(std::floor(fy));
    const double tx = fx - x0;
    const double ty = fy - y0;
    // The smoothstep weight 3t²-2t³ has zero slope at the lattice points, so neighbouring cells
    // meet without creases.
    const double sx = tx * tx * (3 - 2 * tx);
    const double sy = ty * ty * (3 - 2 * ty);
    const auto at = [&](int32_t ix, int32_t iy) {
        // Only x wraps; the double modulo keeps negative indices in range, e.g. ix = -1 with
        // period 6 gives ((-1 % 6) + 6) % 6 = 5.
        return lattice(((ix % period) + period) % period, iy, seed);
    };
    const double top = at(x0, y0) + sx * (at(x0 + 1, y0) - at(x0, y0));
    const double bottom = at(x0, y0 + 1) + sx * (at(x0 + 1, y0 + 1) - at(x0, y0 + 1));
    return top + sy * (bottom - top);
}

// Metres at a position of the globe (x longitude fraction, y latitude
// fraction from the north pole): continents, then ridged mountains rising
// with the land.
int16_t reliefAt(double x, double y) {
    double land = 0;
    double amplitude = 1;
    // Periods 6, 12, 24 and 48 with halving amplitudes keep land within ±0.9375, so height starts
    // within ±8437.5 m.
    for (int32_t octave = 0; octave < 4; ++octave) {
        land += amplitude * (valueNoise(x, y, 6 << octave, octave) - 0.5);
        amplitude *= 0.5;
    }
    double height = land * 9000;
    if (height > 0) {
        // ridge is 1 where the noise is 0.5 and 0 at its extremes; scaling ridge² by min(height,
        // 2500) lets mountains grow with the land, adding up to 2500 m plus ±200 m of fine
        // roughness.
        const double ridge = 1 - std::fabs(2 * valueNoise(x, y, 96, 7) - 1);
        height += ridge * ridge * std::min(height, 2500.0) + 400 * (valueNoise(x, y, 384, 9) - 0.5);
    }
    // The clamp keeps every sample well inside int16 range.
    return int16_t(std::clamp(height, -10000.0, 8800.0));
}

// The tile region of an elevation grid of columns x rows samples: the tile's
// samples with one border sample before and two after on both axes, the
// grid wrapped around in longitude and clamped at the poles.
QByteArray elevationRegion(int columns, int rows, int tileColumn, int tileRow) {
    const int w = BenchReliefDatabase::kTileWidth;
    const int h = BenchReliefDatabase::kTileHeight;
    // The region holds (w + 3) x (h + 3) samples of 2 bytes each: 1027 x 515 x 2 bytes.
    QByteArray bytes(qsizetype(w + 3) * (h + 3) * 2, Qt::Uninitialized);
    char* out = bytes.data();
    for (int r = -1; r < h + 2; ++r) {
        // Rows map to y = row / (rows - 1), so row 0 is the north pole and the last row the south
        // pole.
        const int row = std::clamp(tileRow * h + r, 0, rows - 1);
        for (int c = -1; c < w + 2; ++c) {
            // For example, tile column 0 with c = -1 on a 2048-column grid reads column 2047.
            const int column = ((tileColumn * w + c) % columns + columns) % columns;
            qToLittleEndian<int16_t>(reliefAt(double(column) / columns, double(row) / (rows - 1)),
                                     out);
            out += 2;
        }
    }
    return bytes;
}

int tileNumber(int stage, int column, int row) {
    if (stage == 0)
        return 0;
    // The row and column bits are interleaved, coarsest first. For stage 2, column 3, row 1: stage
    // 1 gives 1, then 4 x 1 + 1 + 2 = 7.
    return 4 * tileNumber(stage - 1, column / 2, row / 2) + (column & 1) + 2 * (row & 1);
}

struct ColourStop {
    int height;
    int red, green, blue;
};

// Deep sea to snow.
constexpr std::array<ColourStop, 8> kStops = {{
    {-11000, 8, 16, 64},
    {-4000, 24, 64, 140},
    {-1, 110, 170, 220},
    {0, 70, 130, 60},
    {600, 150, 170, 90},
    {2000, 150, 110, 60},
    {4000, 140, 130, 125},
    {8850, 250, 250, 250},
}};

QByteArray colourBlock(const char* name, const ColourStop& stop) {
    return QByteArray(name) + "\n{\nR=" + QByteArray::number(stop.red) +
           "\nG=" + QByteArray::number(stop.green) + "\nB=" + QByteArray::number(stop.blue) +
           "\nA=255\n}\n";
}

QByteArray colourScheme() {
    QByteArray ranges;
    for (size_t i = 0; i + 1 < kStops.size(); ++i) {
        // The sea range ends at -1, the land starts at 0.
        const int end = kStops[i + 1].height == 0 ? -1 : kStops[i + 1].height;
        ranges += QByteArray::number(qulonglong(i)) +
                  "\n{\nStartIndex=" + QByteArray::number(kStops[i].height) +
                  "\nEndIndex=" + QByteArray::number(end) + "\n" +
                  colourBlock("StartColor", kStops[i]) + colourBlock("EndColor", kStops[i + 1]) +
                  "}\n";
    }
    // The HeightMapper maps every int16 index to the same height, so the colour ranges apply
    // directly to metres.
    return "HeightColorMapper\n{\nNumCards=1\n0\n{\nActiveBelowScale=max\nColorMapper\n{\n"
           "NumRanges=" +
           QByteArray::number(qulonglong(kStops.size() - 1)) + "\n" + ranges +
           "}\nHeightMapper\n{\nNumRanges=1\n0\n{\nStartIndex=-32768\nEndIndex=32767\n"
           "StartHeight=-32768\nEndHeight=32767\n}\n}\n}\n}\n";
}

} // namespace

bool BenchReliefDatabase::write(bool packed) {
    if (!m_map.isValid())
        return false;
    // Each stage covers scales from its minScale up to its maxScale, so coarser stages serve
    // larger scale numbers.
    const double minScales[kStages] = {60e6, 15e6, 0};
    const QByteArray maxScales[kStages] = {"max", "60000000", "15000000"};
    m_map.setStageCount(kStages);
    m_map.setPacked(packed);
    QByteArray layers;
    for (int stage = 0; stage < kStages; ++stage) {
        // dim is the number of tiles on each axis.
        const int dim = 1 << stage;
        const int columns = kTileWidth * dim;
        const int rows = kTileHeight * dim;
        m_map.setStageRange(stage, minScales[stage], maxScales[stage]);
        for (int ty = 0; ty < dim; ++ty) {
            for (int tx = 0; tx < dim; ++tx)
                m_map.putRegion(stage, tileNumber(stage, tx, ty), 0,
                                elevationRegion(columns, rows, tx, ty));
        }
        layers += MapFixture::layerBlock("relief" + QByteArray::number(stage), 8, stage, 0,
                                         "W=" + QByteArray::number(columns) +
                                             "\nH=" + QByteArray::number(rows) + "\n");
    }
    const QByteArray body = MapFixture::headerBlock("relief.rti", "HCMFilename=relief\n") +
                            "ScaleZones\n{\n0\n{\nName=Relief\nVisible=1\nDrawObjects\n{\n" +
                            layers + "}\n}\n}\n";
    if (!QDir(m_map.dir()).mkpath(QStringLiteral("hcm")) ||
        !m_map.writeFile(QStringLiteral("hcm/relief"), colourScheme()))
        return false;
    // An empty path from writeDatabase counts as failure.
    return !m_map.writeDatabase(QStringLiteral("relief"), body).isEmpty();
}
