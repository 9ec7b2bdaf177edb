#pragma once

#include "map/gdrNotifier.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

// A map database written into a temporary directory for the reader tests: a
// data file with its 48-byte header and tile records (raw or packed, written
// by the engine's own record writers) beside a description given inline, to
// which the fixture adds the block "PYRAMID" telling where each tile's
// records start.
class MapFixture {
public:
    MapFixture();

    bool isValid() const { return m_dir.isValid(); }
    QString dir() const { return m_dir.path(); }
    // A file of the directory as engine path text.
    QByteArray path(const QString& name) const;
    bool writeFile(const QString& name, const QByteArray& bytes) const;
    QByteArray readFile(const QString& name) const;

    // --- pyramid ---
    // Stages 0 .. count - 1 (stage k has 4^k tiles); 1 by default.
    void setStageCount(int count) { m_stageCount = count; }
    int stageCount() const { return m_stageCount; }
    // "MaxScale" is written as given ("max" by default).
    void setStageRange(int stage, double minScale, const QByteArray& maxScale);

    // --- tile contents ---
    // The objects of the layer with that BlockID in one tile. The tile's
    // index holds one entry per BlockID up to the largest one put.
    void putObjects(int stage, int tile, int blockId, const std::vector<QByteArray>& objects);
    // One object of the given bytes: the region of a raster layer.
    void putRegion(int stage, int tile, int blockId, const QByteArray& bytes) {
        putObjects(stage, tile, blockId, {bytes});
    }
    // The payloads of the tile's two records as given (for damaged tiles).
    void putRawTile(int stage, int tile, const QByteArray& index, const QByteArray& data);
    // Records packed with zlib (level 3) instead of raw.
    void setPacked(bool packed) { m_packed = packed; }
    // The DataFPOS the description gives a tile, in place of where its
    // records were written (tiles without contents have -1).
    void setDataFpos(int stage, int tile, qint64 position) {
        m_fposOverride[{stage, tile}] = position;
    }
    qint64 dataFpos(int stage, int tile) const;

    // The payloads of a tile's index and data records as they are written.
    std::pair<QByteArray, QByteArray> tilePayloads(int stage, int tile) const;

    // Writes "<name>.rti" (unless told not to) and "<name>.rns", which is
    // body followed by the block "PYRAMID"; returns the description's path.
    QByteArray writeDatabase(const QString& name, const QByteArray& body, bool withDataFile = true);
    bool writeDataFile(const QString& fileName);
    QByteArray pyramidBlock() const;

    // A "header" block naming the data file, with further key lines.
    static QByteArray headerBlock(const QByteArray& dataFile, const QByteArray& moreKeys = {});
    // The values as little-endian 32-bit words (hand-made records).
    static QByteArray int32s(std::initializer_list<int32_t> values);
    // A layer block for "DrawObjects".
    static QByteArray layerBlock(const QByteArray& name, int dataType, int stageIndex, int blockId,
                                 const QByteArray& moreKeys = {});
    // The block "Fields" of a shape layer of that DataType (5, 6 or 7) with
    // nothing but its geometry field "GEOM", without which no object of the
    // layer can be read.
    static QByteArray geometryFields(int dataType);

private:
    using TileKey = std::pair<int, int>;
    struct TileContent {
        std::map<int, std::vector<QByteArray>> layers;
        bool raw = false;
        QByteArray rawIndex;
        QByteArray rawData;
    };
    struct StageRange {
        double minScale = 0;
        QByteArray maxScale = "max";
    };

    QTemporaryDir m_dir;
    int m_stageCount = 1;
    bool m_packed = false;
    std::map<int, StageRange> m_ranges;
    std::map<TileKey, TileContent> m_tiles;
    std::map<TileKey, qint64> m_written;
    std::map<TileKey, qint64> m_fposOverride;
};

// Records what the engine tells the user, while it lives.
class NotifierRecorder : public gdrNotifier {
public:
    NotifierRecorder() { gdrNotifier::install(this); }
    ~NotifierRecorder() override { gdrNotifier::install(nullptr); }
    void critical(const QString& caption, const QString& text) override {
        captions.append(caption);
        texts.append(text);
    }
    QStringList captions;
    QStringList texts;
};
