#include "map/gdrRasterLayer.h"

#include "core/gdrDescFile.h"
#include "core/gdrFilePath.h"
#include "map/gdrDescKeys.h"
#include "map/gdrStage.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// ceil(size / d); 0 for an empty grid or a stage without tiles.
int32_t tileSpan(int32_t size, int32_t d) {
    if (size <= 0 || d <= 0)
        return 0;
    return int32_t((int64_t(size) + d - 1) / d);
}

// rows x columns samples of the given width in bytes, saturating (a tile of
// that size can never be at hand).
int64_t gridBytes(int64_t rows, int64_t columns, int64_t sampleBytes) {
    const int64_t samples = rows * columns; // both below 2^31 + 3: no overflow
    if (samples > std::numeric_limits<int64_t>::max() / sampleBytes)
        return std::numeric_limits<int64_t>::max();
    return samples * sampleBytes;
}

struct Channels {
    double blue, green, red;
};

Channels channelsOf(uint32_t argb) {
    return {double(argb & 0xFF), double((argb >> 8) & 0xFF), double((argb >> 16) & 0xFF)};
}

double blend(double a, double b, double f) {
    return a + (b - a) * f;
}

} // namespace

// --- raster base -------------------------------------------------------------

gdrRasterLayer::gdrRasterLayer() {
    setRecordCount(1);
}

gdrRasterLayer::~gdrRasterLayer() = default;

bool gdrRasterLayer::readDescription(gdrDescFile& desc) {
    if (!gdrLayer::readDescription(desc))
        return false;
    desc.readInt(u"W"_s, m_width);
    desc.readInt(u"H"_s, m_height);
    updateTileSize();
    return true;
}

bool gdrRasterLayer::writeDescription(gdrDescFile& desc) {
    if (!gdrLayer::writeDescription(desc))
        return false;
    desc.writeInt(u"W"_s, m_width);
    desc.writeInt(u"H"_s, m_height);
    return true;
}

void gdrRasterLayer::updateTileSize() {
    const int32_t d = stage() ? stage()->dim() : 0;
    m_tileWidth = tileSpan(m_width, d);
    m_tileHeight = tileSpan(m_height, d);
}

const uint8_t* gdrRasterLayer::tileSamples(int32_t cell) const {
    if (!stage() || m_tileWidth <= 0 || m_tileHeight <= 0)
        return nullptr;
    int32_t size = 0;
    const uint8_t* samples = stage()->layerDataAt(cell, this, &size);
    return samples && size >= tileDataSize() ? samples : nullptr;
}

bool gdrRasterLayer::locate(double x, double y, SampleSite& site) const {
    // Written so that NaN positions fail too.
    if (!(x >= 0 && y >= 0 && x <= m_width - 1.0 && y <= m_height - 1.0))
        return false;
    if (!stage() || m_tileWidth <= 0 || m_tileHeight <= 0)
        return false;
    const auto column = int32_t(x);
    const auto row = int32_t(y);
    const int32_t tx = column / m_tileWidth;
    const int32_t ty = row / m_tileHeight;
    const int32_t d = stage()->dim();
    if (tx >= d || ty >= d) // the stage changed since the tile size was taken
        return false;
    site.samples = tileSamples(ty * d + tx);
    site.column = column - tx * m_tileWidth;
    site.row = row - ty * m_tileHeight;
    return site.samples != nullptr;
}

// --- elevation ---------------------------------------------------------------

gdrHeightLayer::~gdrHeightLayer() = default;

int64_t gdrHeightLayer::tileDataSize() const {
    return gridBytes(int64_t(tileHeight()) + 3, int64_t(tileWidth()) + 3, 2);
}

bool gdrHeightLayer::valueAt(double x, double y, int16_t& out) const {
    SampleSite site;
    if (!locate(x, y, site))
        return false;
    const int64_t index = int64_t(site.row + 1) * (int64_t(tileWidth()) + 3) + (site.column + 1);
    const uint8_t* sample = site.samples + 2 * index;
    out = int16_t(uint16_t(sample[0] | sample[1] << 8));
    return true;
}

// --- palette -----------------------------------------------------------------

gdrPaletteLayer::~gdrPaletteLayer() = default;

int64_t gdrPaletteLayer::tileDataSize() const {
    return gridBytes(tileHeight(), tileWidth(), 1);
}

bool gdrPaletteLayer::readDescription(gdrDescFile& desc) {
    if (!gdrRasterLayer::readDescription(desc))
        return false;
    gdrString name = gdrDescKeys::fileName(m_colorTable.file().text());
    gdrDescKeys::readText(desc, u"palette"_s, name);
    gdrString path = gdrDescKeys::absoluteDirectory(desc.fileName());
    path += "/";
    path += name;
    m_tableFromFile = m_colorTable.load(gdrFilePath(path));
    return true;
}

bool gdrPaletteLayer::writeDescription(gdrDescFile& desc) {
    const gdrFilePath& file = m_colorTable.file();
    const gdrString name = gdrDescKeys::fileName(file.text());
    // A file that exists but could not be read is not replaced by the table.
    const bool keepFile = name.isEmpty() || (!m_tableFromFile && file.exists());
    const bool saved = keepFile || m_colorTable.save(file);
    if (!gdrRasterLayer::writeDescription(desc))
        return false;
    gdrDescKeys::writeText(desc, u"palette"_s, name);
    return saved;
}

bool gdrPaletteLayer::valueAt(double x, double y, uint32_t& out) const {
    SampleSite site;
    if (!locate(x, y, site))
        return false;
    const int64_t index = int64_t(site.row) * tileWidth() + site.column;
    out = m_colorTable.entry(site.samples[index])->value();
    return true;
}

bool gdrPaletteLayer::blendedColorAt(double x, double y, uint32_t& out) const {
    constexpr uint32_t kWhite = 0xFFFFFFFFu;
    const double x0 = std::trunc(x);
    const double y0 = std::trunc(y);
    uint32_t c00 = kWhite;
    valueAt(x0, y0, c00);
    if (!(x0 + 1 < width() && y0 + 1 < height())) {
        out = c00;
        return false;
    }
    uint32_t c10 = kWhite;
    uint32_t c01 = kWhite;
    uint32_t c11 = kWhite;
    valueAt(x0 + 1, y0, c10);
    valueAt(x0, y0 + 1, c01);
    valueAt(x0 + 1, y0 + 1, c11);
    const double fx = x - x0;
    const double fy = y - y0;
    const Channels a = channelsOf(c00);
    const Channels b = channelsOf(c10);
    const Channels c = channelsOf(c01);
    const Channels d = channelsOf(c11);
    const auto mix = [fx, fy](double p00, double p10, double p01, double p11) {
        // Positions in (-1, 0) extrapolate; keep the channel a byte.
        return uint8_t(std::clamp(blend(blend(p00, p10, fx), blend(p01, p11, fx), fy), 0.0, 255.0));
    };
    gdrBgra result{mix(a.blue, b.blue, c.blue, d.blue), mix(a.green, b.green, c.green, d.green),
                   mix(a.red, b.red, c.red, d.red), 255};
    out = result.value();
    return true;
}
