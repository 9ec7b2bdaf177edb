/*
 * Implements the gridded layers: the base derives each tile's sample span from W, H and the
 * connected stage, and maps a net position to a tile and a sample inside it. The elevation layer
 * reads a raw 16-bit grid sized by its "inf" file, and compile cuts it into one record per
 * bordered row and tile. BorderedRows supplies the bordered rows for both compile and
 * makeBorderedCopy, framing a net grid on the fly. The palette layer looks up 8-bit indices in its
 * colour table and can blend four neighbours. The tile size goes stale when the stage changes, so
 * setGridSize or updateTileSize must run before locate or tileSamples.
 */
#include "map/gdrRasterLayer.h"

#include "core/gdrByteSink.h"

#include "core/gdrDescFile.h"
#include "core/gdrFilePath.h"
#include "core/gdrPathResolver.h"
#include "map/gdrDescKeys.h"
#include "map/gdrStage.h"
#include "map/gdrTile.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// ceil(size / d); 0 for an empty grid or a stage without tiles.
int32_t tileSpan(int32_t size, int32_t d) {
    // A non-positive divisor also covers a layer without a stage, whose dim is taken as 0.
    if (size <= 0 || d <= 0)
        return 0;
    // Rounds up in 64 bits so size + d - 1 cannot overflow; for example size 1000 and d 3 give
    // 1002 / 3 = 334.
    return int32_t((int64_t(size) + d - 1) / d);
}

// rows x columns samples of the given width in bytes, saturating (a tile of
// that size can never be at hand).
int64_t gridBytes(int64_t rows, int64_t columns, int64_t sampleBytes) {
    const int64_t samples = rows * columns; // both below 2^31 + 3: no overflow
    // Compares against max / sampleBytes so the overflow is caught before the product is formed.
    if (samples > std::numeric_limits<int64_t>::max() / sampleBytes)
        return std::numeric_limits<int64_t>::max();
    return samples * sampleBytes;
}

struct Channels {
    double blue, green, red;
};

// Blue is the low byte, then green, then red; alpha is dropped because the blended result always
// gets alpha 255.
Channels channelsOf(uint32_t argb) {
    return {double(argb & 0xFF), double((argb >> 8) & 0xFF), double((argb >> 16) & 0xFF)};
}

// Linear interpolation: f = 0 gives a, f = 1 gives b, and f = 0.25 between 100 and 200 gives 125.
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
    // The tile size depends on W, H and the stage, so it is recomputed here; a layer read before
    // it has a stage gets 0 x 0.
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

void gdrRasterLayer::setGridSize(int32_t width, int32_t height) {
    m_width = width;
    m_height = height;
    updateTileSize();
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
    // A shorter region is refused, so callers can index any sample up to tileDataSize without
    // further checks.
    return samples && size >= tileDataSize() ? samples : nullptr;
}

bool gdrRasterLayer::holdsTileSamples(int32_t cell) const {
    if (!stage() || m_tileWidth <= 0 || m_tileHeight <= 0)
        return false;
    const gdrTileIndexEntry* entry = stage()->layerEntryAt(cell, this);
    // Measures the index entry rather than loaded bytes, so it can answer before the raster data
    // is read; length 0 means the tile holds nothing of the layer.
    return entry && entry->objectsLength != 0 && entry->objectsLength >= tileDataSize();
}

bool gdrRasterLayer::fitsTile(const gdrTileRecords& records) const {
    if (!gdrLayer::fitsTile(records))
        return false;
    // Only a compiled layer has a block whose index entry can be measured.
    if (!isCompiled())
        return true;
    const int32_t length = records.entries()[blockId()].objectsLength;
    // Either the tile holds nothing of the layer or exactly one tile's worth; any other length
    // does not fit.
    return length == 0 || length == tileDataSize();
}

bool gdrRasterLayer::locate(double x, double y, SampleSite& site) const {
    // Written so that NaN positions fail too.
    if (!(x >= 0 && y >= 0 && x <= m_width - 1.0 && y <= m_height - 1.0))
        return false;
    if (!stage() || m_tileWidth <= 0 || m_tileHeight <= 0)
        return false;
    // x and y are non-negative here, so truncation is floor; with W 1000 and d 4 the tile width is
    // 250, and x 612.7 gives column 612, tile 2 and site column 112.
    const auto column = int32_t(x);
    const auto row = int32_t(y);
    const int32_t tx = column / m_tileWidth;
    const int32_t ty = row / m_tileHeight;
    const int32_t d = stage()->dim();
    if (tx >= d || ty >= d) // the stage changed since the tile size was taken
        return false;
    // Cells are numbered row by row across the stage.
    site.samples = tileSamples(ty * d + tx);
    site.column = column - tx * m_tileWidth;
    site.row = row - ty * m_tileHeight;
    return site.samples != nullptr;
}

// --- raw grids ---------------------------------------------------------------

namespace {

// The whole decimal number of a text with blanks around it; 0 for any
// other text.
int32_t wholeNumber(const QByteArray& text) {
    bool ok = false;
    // Trimming lets " 4320 " parse, while text such as "12abc" fails and gives 0.
    const int32_t value = text.trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

// The number after "key=" in a line; 0 when the line holds no "key=".
int32_t keyedNumber(const QByteArray& line, const char* key) {
    const qsizetype at = line.indexOf(key);
    // Reads after the first occurrence of the key: in "W=4320" the number starts right after "W=".
    return at < 0 ? 0 : wholeNumber(line.mid(at + qsizetype(std::strlen(key))));
}

// Bytes of a grid of samples, 0 when the sizes are not positive.
int64_t gridFileBytes(int64_t width, int64_t height) {
    // Two bytes per sample.
    return width > 0 && height > 0 ? width * height * 2 : 0;
}

// The rows of the bordered form of a grid: read as they stand from a grid
// that carries its border, framed (and turned) from the net rows of one
// that does not. Samples stay in their file byte order.
class BorderedRows {
public:
    // The scratch row is only needed to turn net rows, so a grid that carries its border allocates
    // none.
    BorderedRows(gdrBinFile& source, int32_t netWidth, int32_t netHeight, bool bordered)
        : m_source(source), m_width(netWidth), m_height(netHeight), m_bordered(bordered),
          m_net(bordered ? 0 : size_t(netWidth)) {}

    // One border sample before the row and two after it.
    int32_t samplesPerRow() const { return m_width + 3; }
    // Bordered row r (0 .. H + 2) into out (W + 3 samples).
    bool read(int32_t row, uint16_t* out) {
        // A bordered grid is read directly; for a net grid, row 0 is net row 0 turned, rows 1 .. H
        // are net rows 0 .. H - 1, row H + 1 is net row H - 1 turned and row H + 2 is net row H -
        // 2 turned.
        if (m_bordered)
            return readRow(row, samplesPerRow(), out);
        if (row == 0)
            return readNet(0, true, out);
        if (row <= m_height)
            return readNet(row - 1, false, out);
        // Across the south pole, as across the north one: the last rows
        // of the other side of the globe.
        return readNet(row == m_height + 1 ? m_height - 1 : m_height - 2, true, out);
    }

private:
    bool readRow(int64_t row, int32_t samples, uint16_t* out) {
        // The row number is 64-bit, so the byte offset cannot overflow on large grids.
        const int64_t offset = row * samples * 2;
        return m_source.seek(offset) && m_source.read(out, samples * 2);
    }
    // Turning rotates the row by half a row: with W 8 the samples come out as 4 .. 7 then 0 .. 3,
    // the longitudes across the pole.
    bool readNet(int32_t row, bool turned, uint16_t* out) {
        uint16_t* inner = out + 1;
        if (turned) {
            if (!readRow(row, m_width, m_net.data()))
                return false;
            const auto middle = m_net.begin() + m_width / 2;
            std::rotate_copy(m_net.begin(), middle, m_net.end(), inner);
        } else if (!readRow(row, m_width, inner)) {
            return false;
        }
        // The frame is taken after turning, so it wraps the row as it is stored: the last sample
        // before it, the first two after it, across the 180-degree meridian.
        out[0] = inner[m_width - 1];
        out[m_width + 1] = inner[0];
        out[m_width + 2] = inner[1];
        return true;
    }

    gdrBinFile& m_source;
    int32_t m_width;
    int32_t m_height;
    bool m_bordered;
    std::vector<uint16_t> m_net;
};

// Three rows and columns are needed at the least, so that the framing's inner[1] and net row H - 2
// always lie inside the grid.
bool isLargeEnough(int64_t netWidth, int64_t netHeight) {
    return netWidth >= gdrHeightLayer::kMinNetWidth && netHeight >= gdrHeightLayer::kMinNetHeight;
}

// A row of W + 3 samples must fit one read.
bool fitsRows(int64_t netWidth) {
    // The byte count of one read is a 32-bit value, so a bordered row of (W + 3) * 2 bytes must
    // not exceed it.
    return (netWidth + 3) * 2 <= std::numeric_limits<int32_t>::max();
}

} // namespace

gdrFilePath gdrHeightLayer::infPathOf(const char* gridPath) {
    const QString absolute =
        QFileInfo(gdrPathResolver::resolve(gridPath ? gridPath : "")).absoluteFilePath();
    const qsizetype slash = absolute.lastIndexOf(u'/');
    const qsizetype dot = absolute.lastIndexOf(u'.');
    // The dot must come after the last slash so a dot in a directory name is not taken for an
    // extension: "/maps/v1.2/grid" gives "/maps/v1.2/grid.inf" and "/maps/grid.raw" gives
    // "/maps/grid.inf".
    const QString stem = dot > slash ? absolute.left(dot) : absolute;
    gdrFilePath out;
    out.assignQString(stem + u".inf"_s);
    return out;
}

bool gdrHeightLayer::readInfo(const char* path, GridSize& size) {
    // An "inf" file is a few short lines; anything beyond this is not one.
    constexpr int64_t kLargestInfo = 65536;
    gdrBinFile file;
    if (!file.openRead(path))
        return false;
    const int64_t length = file.size();
    // Refuses oversized files before allocating the text buffer.
    if (length > kLargestInfo)
        return false;
    QByteArray text(qsizetype(length), '\0');
    if (!file.read(text.data(), int32_t(length)))
        return false;
    size = GridSize();
    // A line holding a "W" anywhere is taken as the width line even if it also holds an "H"; a
    // line without "W=" or "H=" sets that size to 0.
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.contains('W'))
            size.width = keyedNumber(line, "W=");
        else if (line.contains('H'))
            size.height = keyedNumber(line, "H=");
        else if (line.trimmed() == "X")
            size.bordered = true;
    }
    return true;
}

bool gdrHeightLayer::writeInfo(const char* path, const GridSize& size) {
    QByteArray text =
        "W=" + QByteArray::number(size.width) + "\r\nH=" + QByteArray::number(size.height) + "\r\n";
    if (size.bordered)
        text += "X\r\n";
    return gdrByteSink::saveBytes(path, text);
}

bool gdrHeightLayer::makeBorderedCopy(gdrBinFile& source, gdrBinFile& destination) {
    GridSize size;
    // Only a net grid is copied; a bordered source would get a second border.
    if (!readInfo(infPathOf(source.path()).text(), size) || size.bordered ||
        !isLargeEnough(size.width, size.height) || !fitsRows(size.width) ||
        source.size() != gridFileBytes(size.width, size.height))
        return false;
    BorderedRows rows(source, size.width, size.height, false);
    std::vector<uint16_t> row(size_t(rows.samplesPerRow()));
    // H + 3 bordered rows, each W + 3 samples, in the source's byte order.
    for (int32_t r = 0; r < size.height + 3; ++r) {
        if (!rows.read(r, row.data()) || !destination.write(row.data(), int32_t(row.size() * 2)))
            return false;
    }
    // The copy's "inf" file gives the bordered size, from which compile subtracts 3 again.
    return writeInfo(infPathOf(destination.path()).text(), {size.width + 3, size.height + 3, true});
}

// --- elevation ---------------------------------------------------------------

gdrHeightLayer::gdrHeightLayer() = default;

gdrHeightLayer::~gdrHeightLayer() = default;

bool gdrHeightLayer::import(const char* path) {
    if (!gdrLayer::import(path))
        return false;
    // The old source and size are dropped first, so a failed import leaves no grid and W = H = 0.
    m_source.reset();
    m_sourceBordered = false;
    setGridSize(0, 0);
    const gdrFilePath inf = infPathOf(importFileName().text());
    GridSize size;
    if (!readInfo(inf.text(), size))
        return failWith(u"cannot read %1"_s.arg(inf.toQString()));
    if (size.width <= 0 || size.height <= 0)
        return failWith(u"%1 gives no grid size"_s.arg(inf.toQString()));
    setGridSize(size.width, size.height);
    m_sourceBordered = size.bordered;
    auto source = std::make_unique<gdrBinFile>();
    if (!source->openRead(importFileName().text()))
        return failWith(u"cannot open %1"_s.arg(importFileName().toQString()));
    m_source = std::move(source);
    return true;
}

bool gdrHeightLayer::compile(gdrBinFile& /*stream*/) {
    if (!m_source)
        return failWith(u"no grid imported"_s);
    // The "inf" size of a bordered grid includes its three border rows and columns.
    const int32_t border = m_sourceBordered ? 3 : 0;
    const int64_t netWidth = int64_t(width()) - border;
    const int64_t netHeight = int64_t(height()) - border;
    if (!isLargeEnough(netWidth, netHeight))
        return failWith(
            u"the grid of %1 x %2 samples is smaller than 3 x 3"_s.arg(netWidth).arg(netHeight));
    if (!fitsRows(netWidth))
        return failWith(u"the grid of %1 samples per row is too wide"_s.arg(netWidth));
    const int32_t d = stage() ? stage()->dim() : 0;
    // The net grid must split evenly, for example 4320 columns into a stage of 4 x 4 tiles gives a
    // tile width of 1080.
    if (d <= 0 || netWidth % d != 0 || netHeight % d != 0)
        return failWith(
            u"the grid of %1 x %2 samples does not divide into %3 x %3 tiles"_s.arg(netWidth)
                .arg(netHeight)
                .arg(d));
    // Checked against the size as imported, bordered or not, at two bytes per sample.
    if (m_source->size() != gridFileBytes(width(), height()))
        return failWith(u"%1 holds %2 bytes, not the %3 of a grid of %4 x %5 samples"_s
                            .arg(importFileName().toQString())
                            .arg(m_source->size())
                            .arg(gridFileBytes(width(), height()))
                            .arg(width())
                            .arg(height()));

    const auto tileWidth = int32_t(netWidth / d);
    const auto tileHeight = int32_t(netHeight / d);
    // Each record is one bordered tile row: with tile width 1080 that is 1083 samples, 2166 bytes.
    const int32_t objectBytes = (tileWidth + 3) * 2;
    BorderedRows rows(*m_source, int32_t(netWidth), int32_t(netHeight), m_sourceBordered);
    std::vector<uint16_t> row(size_t(rows.samplesPerRow()));
    for (int32_t ty = 0; ty < d; ++ty) {
        // Tile row ty takes bordered rows ty * tileHeight up to ty * tileHeight + tileHeight + 2,
        // so its last three rows are also the first three of the next tile row and are read again.
        for (int32_t j = 0; j < tileHeight + 3; ++j) {
            if (!rows.read(ty * tileHeight + j, row.data()))
                return failWith(u"cannot read %1"_s.arg(importFileName().toQString()));
            for (int32_t tx = 0; tx < d; ++tx) {
                gdrTile* tile = stage()->cellTile(ty * d + tx);
                if (!tile || !tile->beginRecord() ||
                    !tile->writeRecordBytes(row.data() + size_t(tx) * size_t(tileWidth),
                                            objectBytes) ||
                    !tile->endRecord())
                    return failWith(
                        u"cannot write the tile files of stage %1"_s.arg(stage()->index()));
            }
        }
        // The row of tiles is complete: its files need not wait for the end.
        for (int32_t tx = 0; tx < d; ++tx) {
            if (!stage()->cellTile(ty * d + tx)->closeLayerFile(this))
                return failWith(u"cannot write the tile files of stage %1"_s.arg(stage()->index()));
        }
    }
    // W and H become the net size, so the tile size recomputed here equals the size just written.
    setGridSize(int32_t(netWidth), int32_t(netHeight));
    return true;
}

bool gdrHeightLayer::dumpTiles(const QString& directory) {
    constexpr int32_t kDim = 2;
    if (!stage() || stage()->dim() != kDim)
        return failWith(u"tiles are dumped from a stage of 2 x 2 tiles only"_s);
    const QImage::Format format = QImage::Format_RGB16;
    // After compile W is the net width, so on a 2 x 2 stage this is exactly the tile width.
    const int32_t width = this->width() / kDim;
    const int32_t height = this->height() / kDim;
    if (width <= 0 || height <= 0)
        return failWith(u"a grid of %1 x %2 samples gives no tile image"_s.arg(this->width())
                            .arg(this->height()));
    if (!QDir().mkpath(directory))
        return failWith(u"cannot make the directory %1"_s.arg(directory));
    const int64_t rowSamples = int64_t(tileWidth()) + 3;
    for (int32_t cell = 0; cell < kDim * kDim; ++cell) {
        const gdrTile* tile = stage()->cellTile(cell);
        const uint8_t* samples = tileSamples(cell);
        if (!tile || !samples)
            return failWith(u"tile %1 holds no elevation data"_s.arg(cell));
        QImage image(width, height, format);
        for (int32_t y = 0; y < height; ++y) {
            auto* pixels = reinterpret_cast<uint16_t*>(image.scanLine(y));
            // Row and column 0 of the stored tile are its border.
            const uint8_t* row = samples + ((y + 1) * rowSamples + 1) * 2;
            for (int32_t x = 0; x < width; ++x)
                pixels[x] = uint16_t(row[2 * x] | row[2 * x + 1] << 8);
        }
        const QString file =
            QDir(directory).filePath(u"%1.bmp"_s.arg(tile->number(), 4, 10, QLatin1Char('0')));
        if (!image.save(file, "BMP"))
            return failWith(u"cannot write %1"_s.arg(file));
    }
    return true;
}

int64_t gdrHeightLayer::tileDataSize() const {
    // Both axes carry the three border samples, at two bytes each.
    return gridBytes(int64_t(tileHeight()) + 3, int64_t(tileWidth()) + 3, 2);
}

const gdrSampleBlocks* gdrHeightLayer::tileSampleBlocks(int32_t cell) const {
    if (!tileSamples(cell))
        return nullptr;
    // The sizes passed are the bordered dimensions as stored in the tile.
    return stage()->cellTile(cell)->sampleBlocks(stage()->layerEntryAt(cell, this), tileWidth() + 3,
                                                 tileHeight() + 3);
}

bool gdrHeightLayer::valueAt(double x, double y, int16_t& out) const {
    SampleSite site;
    if (!locate(x, y, site))
        return false;
    // The + 1 on both axes skips the leading border row and column: with tile width 250 a row
    // holds 253 samples, and site (0, 0) is sample 254.
    const int64_t index = int64_t(site.row + 1) * (int64_t(tileWidth()) + 3) + (site.column + 1);
    const uint8_t* sample = site.samples + 2 * index;
    // The low byte comes first, and the result is read as signed, so 0xFFFF gives -1.
    out = int16_t(uint16_t(sample[0] | sample[1] << 8));
    return true;
}

// --- palette -----------------------------------------------------------------

gdrPaletteLayer::~gdrPaletteLayer() = default;

bool gdrPaletteLayer::import(const char* /*path*/) {
    // Always fails, whatever the path.
    return failWith(u"palette rasters cannot be imported"_s);
}

int64_t gdrPaletteLayer::tileDataSize() const {
    // One byte per sample and no border.
    return gridBytes(tileHeight(), tileWidth(), 1);
}

bool gdrPaletteLayer::readDescription(gdrDescFile& desc) {
    if (!gdrRasterLayer::readDescription(desc))
        return false;
    // The current table's file name is the starting value of the "palette" key.
    gdrString name = gdrDescKeys::fileName(m_colorTable.file().text());
    gdrDescKeys::readText(desc, u"palette"_s, name);
    gdrString path = gdrDescKeys::absoluteDirectory(desc.fileName());
    path += "/";
    path += name;
    // The table is looked for in the description's own directory; the result decides whether
    // writeDescription may overwrite that file.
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
    // The description keys are written even when saving the table failed; only the result reports
    // it.
    return saved;
}

bool gdrPaletteLayer::valueAt(double x, double y, uint32_t& out) const {
    SampleSite site;
    if (!locate(x, y, site))
        return false;
    // Palette tiles have no border, so the index is simply row * tileWidth + column.
    const int64_t index = int64_t(site.row) * tileWidth() + site.column;
    out = m_colorTable.entry(site.samples[index])->value();
    return true;
}

bool gdrPaletteLayer::blendedColorAt(double x, double y, uint32_t& out) const {
    constexpr uint32_t kWhite = 0xFFFFFFFFu;
    const double x0 = std::trunc(x);
    const double y0 = std::trunc(y);
    uint32_t c00 = kWhite;
    // If the sample cannot be read, c00 stays white.
    valueAt(x0, y0, c00);
    // With no column to the right or row below there is nothing to blend, so the colour at (x, y)
    // is returned unblended.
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
    // The fractions weight the neighbours: fx 0.25 takes a quarter of the right-hand colour in
    // each row, and fy then mixes the two rows.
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
    // The channels go in blue, green, red order, matching channelsOf, with alpha set to 255.
    gdrBgra result{mix(a.blue, b.blue, c.blue, d.blue), mix(a.green, b.green, c.green, d.green),
                   mix(a.red, b.red, c.red, d.red), 255};
    out = result.value();
    return true;
}
