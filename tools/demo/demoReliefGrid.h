#pragma once

#include <QSize>
#include <QString>

#include <cstdint>
#include <vector>

class demoHeightTable;

// A world elevation grid in plate carree: W x H signed 16-bit samples, row 0
// at the north pole, column 0 at longitude -180, each sample covering 360/W
// by 180/H degrees. A sample is its height in metres but for the land of a
// depression, which has samples of its own (demoDepressionLand).
class demoReliefGrid {
public:
    // Relief tiles are square; a level L has 2^L rows and 2^(L+1) columns.
    static constexpr int kTileSize = 675;
    static constexpr int kMaxLevel = 5;

    demoReliefGrid() = default;
    demoReliefGrid(int width, int height, int16_t fill = 0);

    // The samples of a level (0 to kMaxLevel) across and down.
    static QSize levelSize(int level);

    // Decodes the grey JPEG tiles "<root>/<level>/<row>/<row>_<col>.jpg" (six
    // digit numbers) of one level through the table. land, when given, holds
    // one byte per sample, 0 where the sample lies at sea (as
    // demoShoreline::landMask): the tiles blur the coast, so a sample at sea
    // that they show as land is taken as sea floor just below sea level before
    // the filters, which then blend it with the sea floor around it. False
    // with a message when a tile is missing, unreadable or of another size or
    // the mask is of another size; the grid stays empty.
    bool loadTiles(const QString& root, int level, const demoHeightTable& table,
                   QString* error = nullptr, const std::vector<uint8_t>& land = {});

    // Writes the raw little-endian grid and its "inf" companion (the same path
    // with the extension "inf"): lines "W=%d" and "H=%d" ending in CR LF.
    bool saveRaw(const QString& rawPath, QString* error = nullptr) const;
    // Reads a raw grid by its "inf" companion; false (grid empty) when either
    // is missing, the sizes are implausible or the file length disagrees.
    bool loadRaw(const QString& rawPath, QString* error = nullptr);

    static QString infPath(const QString& rawPath);

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool isEmpty() const { return m_samples.empty(); }
    int16_t at(int x, int y) const { return m_samples[size_t(y) * size_t(m_width) + size_t(x)]; }
    void set(int x, int y, int16_t sample) {
        m_samples[size_t(y) * size_t(m_width) + size_t(x)] = sample;
    }
    // The height of the sample (x, y).
    int metresAt(int x, int y) const;
    // The sample under a position in degrees (longitude wraps, latitude clamps).
    int16_t sampleAt(double longitude, double latitude) const;
    // Bilinear height at a position in degrees.
    double heightAt(double longitude, double latitude) const;

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<int16_t> m_samples;
};
