/*
 * Builds, stores and queries plate carree elevation grids. loadTiles decodes one level's JPEG
 * tiles in parallel into an 8-bit mosaic, lowers sea samples using the land mask, blends seams and
 * block edges, deblocks, and maps the greys to heights through the table. saveRaw and loadRaw move
 * a finished grid to and from a little-endian file with an "inf" size companion. Every loader
 * clears the grid first and fills it only on success; the position queries wrap longitude and
 * clamp latitude.
 */
#include "tools/demo/demoReliefGrid.h"

#include "tools/demo/demoDeblockFilter.h"
#include "tools/demo/demoDepressionLand.h"
#include "tools/demo/demoHeightTable.h"
#include "tools/demo/demoSeamBlender.h"

#include "core/gdrRegularFile.h"
#include "core/gdrSaveFile.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

namespace {

// Plausibility limits for grids read from disk: 64k samples per side and at
// most 2^28 samples (512 MB) in all.
constexpr int64_t kMaxSide = 65536;
constexpr int64_t kMaxSamples = int64_t(1) << 28;

void setError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

QString tilePath(const QString& root, int level, int row, int column) {
    // Zero-padded to six digits: root "r", level 3, row 2 and column 15 give
    // "r/3/000002/000002_000015.jpg"; the two-argument arg puts the row in both %3 and the column
    // in %4.
    const QString r = QStringLiteral("%1").arg(row, 6, 10, QLatin1Char('0'));
    const QString c = QStringLiteral("%1").arg(column, 6, 10, QLatin1Char('0'));
    return QStringLiteral("%1/%2/%3/%3_%4.jpg").arg(root).arg(level).arg(r, c);
}

// Reads "W=" and "H=" lines; other lines are ignored.
bool readInf(const QString& path, int64_t& width, int64_t& height) {
    QFile file;
    if (!gdrRegularFile::openRead(file, path))
        return false;
    width = height = 0;
    // Only the first 4096 bytes are read; a missing or unparsable line leaves its size at 0, which
    // loadRaw refuses as implausible.
    const QByteArray text = file.read(4096);
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        bool ok = false;
        if (line.startsWith("W="))
            width = line.mid(2).toLongLong(&ok);
        else if (line.startsWith("H="))
            height = line.mid(2).toLongLong(&ok);
    }
    // True whenever the file opens; whether the sizes make sense is left to the caller.
    return true;
}

} // namespace

demoReliefGrid::demoReliefGrid(int width, int height, int16_t fill)
    : m_width(width), m_height(height), m_samples(size_t(width) * size_t(height), fill) {}

QString demoReliefGrid::infPath(const QString& rawPath) {
    const QFileInfo info(rawPath);
    // completeBaseName drops only the last suffix: "out/world.l3.raw" becomes "out/world.l3.inf".
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".inf");
}

QSize demoReliefGrid::levelSize(int level) {
    // Level 0 is 1350 x 675 samples, level 5 (kMaxLevel) 43200 x 21600.
    return {(2 << level) * kTileSize, (1 << level) * kTileSize};
}

bool demoReliefGrid::loadTiles(const QString& root, int level, const demoHeightTable& table,
                               QString* error, const std::vector<uint8_t>& land) {
    // Emptied first so that every failure below leaves an empty grid.
    m_samples.clear();
    m_width = m_height = 0;
    if (level < 0 || level > kMaxLevel) {
        setError(error, QStringLiteral("relief level %1 out of range").arg(level));
        return false;
    }
    const int rows = 1 << level;
    const int columns = 2 << level;
    const int width = levelSize(level).width();
    const int height = levelSize(level).height();
    // An empty mask means no mask; a non-empty one must hold exactly one byte per sample.
    if (!land.empty() && land.size() != size_t(width) * size_t(height)) {
        setError(error, QStringLiteral("the land mask does not fit relief level %1").arg(level));
        return false;
    }
    std::vector<uint8_t> mosaic(size_t(width) * size_t(height));

    // Tiles decode independently; workers take them from a shared counter.
    std::atomic<int> next{0};
    std::mutex failureLock;
    QString failure;
    auto work = [&] {
        // next++ is an atomic fetch-and-increment, so each tile index goes to exactly one worker;
        // a worker stops once it draws an index past the last tile.
        for (int index = next++; index < rows * columns; index = next++) {
            const int row = index / columns;
            const int column = index % columns;
            const QString path = tilePath(root, level, row, column);
            QFile file;
            QImageReader reader(&file);
            QImage image;
            QString problem;
            if (!gdrRegularFile::openRead(file, path))
                problem = QStringLiteral("cannot read %1: no readable file").arg(path);
            else if ((image = reader.read()).isNull())
                problem = QStringLiteral("cannot read %1: %2").arg(path, reader.errorString());
            else if (image.width() != kTileSize || image.height() != kTileSize)
                problem = QStringLiteral("%1 is not %2 x %2 pixels").arg(path).arg(kTileSize);
            if (!problem.isEmpty()) {
                const std::lock_guard<std::mutex> lock(failureLock);
                // Only the first problem recorded is kept; the other workers go on decoding, and
                // the load fails after the join.
                if (failure.isEmpty())
                    failure = problem;
                continue;
            }
            if (image.format() != QImage::Format_Grayscale8)
                image = image.convertToFormat(QImage::Format_Grayscale8);
            // Tile row y lands in mosaic row row * kTileSize + y from column column * kTileSize
            // on; tiles cover disjoint regions, so workers write without a lock.
            for (int y = 0; y < kTileSize; ++y)
                std::copy_n(image.constScanLine(y), kTileSize,
                            mosaic.data() + size_t(row * kTileSize + y) * size_t(width) +
                                size_t(column) * kTileSize);
        }
    };
    // hardware_concurrency may report 0; the clamp keeps at least one worker and at most 16.
    const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < workers; ++i)
        threads.emplace_back(work);
    for (std::thread& thread : threads)
        thread.join();

    if (!failure.isEmpty()) {
        setError(error, failure);
        return false;
    }
    // The tile seams and block edges are blended while they are sharp, then
    // the filter smooths what is left; the heights come from the deblocked
    // greys, so that they take values between the grey levels too.
    std::vector<uint16_t> greys(mosaic.size());
    std::transform(mosaic.begin(), mosaic.end(), greys.begin(),
                   [](uint8_t grey) { return uint16_t(grey * demoDeblockFilter::kScale); });
    // Released early to lower peak memory while the later buffers are alive.
    mosaic = {};
    const uint16_t seaLevel = demoHeightTable::kSeaLevelGrey * demoDeblockFilter::kScale;
    // A sea sample that the tiles show at or above sea level is set one step below it, so the
    // filters blend it in as sea floor.
    for (size_t i = 0; i < land.size(); ++i)
        if (!land[i] && greys[i] >= seaLevel)
            greys[i] = seaLevel - 1;
    // Tile edges are blended first, then the 8-sample block edges inside tiles.
    for (const demoSeamBlender::Edges& edges : {demoSeamBlender::kTiles, demoSeamBlender::kBlocks})
        demoSeamBlender::apply(greys, width, height, kTileSize, edges, demoDeblockFilter::kScale,
                               demoHeightTable::kSeaLevelGrey);
    const std::vector<uint16_t> filtered =
        demoDeblockFilter::apply(greys, width, height, demoHeightTable::kSeaLevelGrey);
    // Released before m_samples is filled, for the same reason.
    greys = {};
    m_samples.resize(filtered.size());
    std::transform(filtered.begin(), filtered.end(), m_samples.begin(),
                   [&table](uint16_t grey) { return table.metresOfFiltered(grey); });
    // The sizes are set only once the samples are filled, so a grid never has sizes without data.
    m_width = width;
    m_height = height;
    return true;
}

bool demoReliefGrid::saveRaw(const QString& rawPath, QString* error) const {
    gdrSaveFile raw(rawPath);
    if (!raw.open()) {
        setError(error, QStringLiteral("cannot write %1").arg(rawPath));
        return false;
    }
    // Two bytes per sample, written a row at a time in little-endian order.
    QByteArray row(qsizetype(m_width) * 2, Qt::Uninitialized);
    for (int y = 0; y < m_height; ++y) {
        const int16_t* in = m_samples.data() + size_t(y) * size_t(m_width);
        for (int x = 0; x < m_width; ++x)
            qToLittleEndian<int16_t>(in[x], row.data() + 2 * x);
        if (!raw.write(row.constData(), row.size())) {
            setError(error, QStringLiteral("cannot write %1").arg(rawPath));
            return false;
        }
    }
    const QByteArray text = QByteArrayLiteral("W=") + QByteArray::number(m_width) +
                            QByteArrayLiteral("\r\nH=") + QByteArray::number(m_height) +
                            QByteArrayLiteral("\r\n");
    // The raw file is committed only after its inf companion is saved; a failure in either step
    // fails the call.
    if (!gdrSaveFile::save(infPath(rawPath), text) || !raw.commit()) {
        setError(error, QStringLiteral("cannot write %1").arg(rawPath));
        return false;
    }
    return true;
}

bool demoReliefGrid::loadRaw(const QString& rawPath, QString* error) {
    m_samples.clear();
    m_width = m_height = 0;
    int64_t width = 0;
    int64_t height = 0;
    if (!readInf(infPath(rawPath), width, height)) {
        setError(error, QStringLiteral("cannot read %1").arg(infPath(rawPath)));
        return false;
    }
    // Each side is at most 65536, so width * height cannot overflow int64; zero sizes from a
    // missing W or H line are refused here.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        width * height > kMaxSamples) {
        setError(error, QStringLiteral("implausible grid size in %1").arg(infPath(rawPath)));
        return false;
    }
    QFile raw;
    // The length must be exactly two bytes per sample; any extra or missing byte refuses the file.
    if (!gdrRegularFile::openRead(raw, rawPath) || raw.size() != width * height * 2) {
        setError(
            error,
            QStringLiteral("%1 does not hold %2 x %3 samples").arg(rawPath).arg(width).arg(height));
        return false;
    }
    std::vector<int16_t> samples(size_t(width * height));
    QByteArray row(qsizetype(width) * 2, Qt::Uninitialized);
    for (int64_t y = 0; y < height; ++y) {
        if (raw.read(row.data(), row.size()) != row.size()) {
            setError(error, QStringLiteral("cannot read %1").arg(rawPath));
            return false;
        }
        int16_t* out = samples.data() + size_t(y * width);
        for (int64_t x = 0; x < width; ++x)
            out[x] = qFromLittleEndian<int16_t>(row.constData() + 2 * x);
    }
    m_width = int(width);
    m_height = int(height);
    // The samples are moved in only after every row is read, so a short read leaves the grid
    // empty.
    m_samples = std::move(samples);
    return true;
}

int demoReliefGrid::metresAt(int x, int y) const {
    return demoDepressionLand::metres(at(x, y));
}

int16_t demoReliefGrid::sampleAt(double longitude, double latitude) const {
    double u = (longitude + 180.0) / 360.0;
    // Wraps longitude: 190 gives u = 370 / 360, reduced to about 0.028, the column of -170.
    u -= std::floor(u);
    const double v = std::clamp((90.0 - latitude) / 180.0, 0.0, 1.0);
    // The min catches u or v times the size reaching the size itself; latitude -90 gives v = 1 and
    // so the last row.
    const int x = std::min(int(u * m_width), m_width - 1);
    const int y = std::min(int(v * m_height), m_height - 1);
    return at(x, y);
}

double demoReliefGrid::heightAt(double longitude, double latitude) const {
    // Sample centres lie at half-sample offsets.
    const double fx = (longitude + 180.0) / 360.0 * m_width - 0.5;
    const double fy =
        std::clamp((90.0 - latitude) / 180.0 * m_height - 0.5, 0.0, double(m_height - 1));
    const double x0 = std::floor(fx);
    const double y0 = std::floor(fy);
    const double tx = fx - x0;
    const double ty = fy - y0;
    auto wrapX = [this](double x) {
        // int() of a negative x truncates towards zero and % keeps the sign, so a negative result
        // is moved up by m_width; x0 is whole, so nothing is lost.
        const int ix = int(x) % m_width;
        return ix < 0 ? ix + m_width : ix;
    };
    const int xa = wrapX(x0);
    const int xb = wrapX(x0 + 1);
    const int ya = int(y0);
    // yb stays inside the grid; on the last row ty is 0, so the repeated row carries no weight.
    const int yb = std::min(ya + 1, m_height - 1);
    // Interpolates along x in the top and bottom rows, then between the two along y.
    const double top = metresAt(xa, ya) + (metresAt(xb, ya) - metresAt(xa, ya)) * tx;
    const double bottom = metresAt(xa, yb) + (metresAt(xb, yb) - metresAt(xa, yb)) * tx;
    return top + (bottom - top) * ty;
}
