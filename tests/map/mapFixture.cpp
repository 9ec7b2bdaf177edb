/*
 * Writes map data for tests to a temporary directory. Tile contents are collected per stage and
 * tile, turned by tilePayloads into an index payload of 16-byte entries and a data payload, and
 * written by writeDataFile after a header, with each tile's file position remembered. pyramidBlock
 * and writeDatabase then put those positions into the description text as DataFPOS, so the data
 * file must be written before the description is built. Positions in m_fposOverride take
 * precedence over the written ones.
 */
#include "mapFixture.h"

#include "core/gdrCodec.h"
#include "core/gdrFile.h"
#include "core/gdrMemBlock.h"
#include "map/gdrPyramid.h"

#include <QFile>
#include <QtEndian>

namespace {

// Every index entry, object offset and header-free integer the fixture writes goes through here,
// little-endian whatever the host.
void appendInt32(QByteArray& out, int32_t value) {
    char bytes[4];
    qToLittleEndian<int32_t>(value, bytes);
    out.append(bytes, 4);
}

} // namespace

MapFixture::MapFixture() = default;

QByteArray MapFixture::path(const QString& name) const {
    return gdrCodec::fromUnicode(m_dir.filePath(name));
}

bool MapFixture::writeFile(const QString& name, const QByteArray& bytes) const {
    QFile file(m_dir.filePath(name));
    // Succeeds only when every byte was written, so a short write counts as failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray MapFixture::readFile(const QString& name) const {
    QFile file(m_dir.filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void MapFixture::setStageRange(int stage, double minScale, const QByteArray& maxScale) {
    m_ranges[stage] = StageRange{minScale, maxScale};
}

void MapFixture::putObjects(int stage, int tile, int blockId,
                            const std::vector<QByteArray>& objects) {
    // Once a tile is marked raw by putRawTile, the flag is never cleared, so objects put later for
    // it are ignored by tilePayloads.
    m_tiles[{stage, tile}].layers[blockId] = objects;
}

void MapFixture::putRawTile(int stage, int tile, const QByteArray& index, const QByteArray& data) {
    TileContent& content = m_tiles[{stage, tile}];
    content.raw = true;
    content.rawIndex = index;
    content.rawData = data;
}

std::pair<QByteArray, QByteArray> MapFixture::tilePayloads(int stage, int tile) const {
    const auto found = m_tiles.find({stage, tile});
    if (found == m_tiles.end())
        return {};
    const TileContent& content = found->second;
    if (content.raw)
        return {content.rawIndex, content.rawData};
    QByteArray index;
    QByteArray data;
    // One entry per block id up to the highest one present: layers at ids 0 and 2 give three
    // entries, and the entry for id 1 is sixteen zero bytes.
    const int entries = content.layers.empty() ? 0 : content.layers.rbegin()->first + 1;
    for (int blockId = 0; blockId < entries; ++blockId) {
        const auto layer = content.layers.find(blockId);
        if (layer == content.layers.end()) {
            index.append(16, '\0'); // a layer that wrote nothing here
            continue;
        }
        // Each block's objects are stored one after another, followed by their offset table.
        // Offsets count from the block's start, and the entry's size covers only the objects. For
        // "ab" and "cde" at data offset 0 the table holds 0 and 2, the entry is 0, 0, 5, 2, and
        // the data is "abcde" followed by eight table bytes.
        const int32_t regionOffset = int32_t(data.size());
        QByteArray table;
        for (const QByteArray& object : layer->second) {
            appendInt32(table, int32_t(data.size()) - regionOffset);
            data += object;
        }
        appendInt32(index, 0);
        appendInt32(index, regionOffset);
        appendInt32(index, int32_t(data.size()) - regionOffset);
        appendInt32(index, int32_t(layer->second.size()));
        data += table;
    }
    return {index, data};
}

bool MapFixture::writeDataFile(const QString& fileName) {
    // Cleared so positions from an earlier write never reach pyramidBlock for tiles no longer
    // written.
    m_written.clear();
    gdrFile file;
    if (!file.openWrite(path(fileName).constData()))
        return false;
    gdrDataFileHeader header;
    uint8_t bytes[gdrDataFileHeader::kSize];
    header.encode(bytes);
    // The first header only reserves its bytes. It is encoded again at the end, once the data end
    // is known, and written over the start.
    bool ok = file.write(bytes, gdrDataFileHeader::kSize);
    header.firstTileBlock = file.tell();
    for (const auto& [key, content] : m_tiles) {
        const auto [index, data] = tilePayloads(key.first, key.second);
        // The tile's DataFPOS is where its index record starts; its data record follows directly.
        m_written[key] = file.tell();
        for (const QByteArray* payload : {&index, &data}) {
            // The && stops further writes after the first failure while still closing the file.
            ok = ok &&
                 (m_packed ? gdrByteBlock::writePackedRecord(file, payload->constData(),
                                                             int32_t(payload->size()), 3, false)
                           : gdrByteBlock::writeRecord(file, payload->constData(),
                                                       int32_t(payload->size()), false));
        }
    }
    header.dataEnd = header.dataEndCopy = file.tell();
    header.encode(bytes);
    ok = ok && file.seek(0) && file.write(bytes, gdrDataFileHeader::kSize);
    return file.closeFile() && ok;
}

qint64 MapFixture::dataFpos(int stage, int tile) const {
    const auto over = m_fposOverride.find({stage, tile});
    if (over != m_fposOverride.end())
        return over->second;
    const auto written = m_written.find({stage, tile});
    // Tiles never written report -1.
    return written != m_written.end() ? written->second : -1;
}

QByteArray MapFixture::pyramidBlock() const {
    QByteArray out = "PYRAMID\n{\nFile=\nNumStages=" + QByteArray::number(m_stageCount) + "\n";
    int tiles = 1;
    // Tiles quadruple per stage, so stage 0 lists one tile and stage 1 lists four, each with its
    // DataFPOS or -1.
    for (int stage = 0; stage < m_stageCount; ++stage, tiles *= 4) {
        const auto range = m_ranges.find(stage);
        const StageRange r = range != m_ranges.end() ? range->second : StageRange{};
        out += QByteArray::number(stage) + "\n{\nMinScale=" + QByteArray::number(r.minScale) +
               "\nMaxScale=" + r.maxScale + "\n";
        for (int tile = 0; tile < tiles; ++tile) {
            out += QByteArray::number(tile) +
                   "\n{\nFlags=0\nDataFPOS=" + QByteArray::number(dataFpos(stage, tile)) + "\n}\n";
        }
        out += "}\n";
    }
    return out + "}\n";
}

QByteArray MapFixture::writeDatabase(const QString& name, const QByteArray& body,
                                     bool withDataFile) {
    // Without a new data file, the positions from the last writeDataFile call are the ones listed.
    if (withDataFile)
        writeDataFile(name + QStringLiteral(".rti"));
    const QString description = name + QStringLiteral(".rns");
    writeFile(description, body + pyramidBlock());
    return path(description);
}

QByteArray MapFixture::int32s(std::initializer_list<int32_t> values) {
    QByteArray out;
    for (const int32_t v : values)
        appendInt32(out, v);
    return out;
}

QByteArray MapFixture::headerBlock(const QByteArray& dataFile, const QByteArray& moreKeys) {
    return "header\n{\nName=Testmap\nVersion=19631975\nDATAFilename=" + dataFile + "\n" + moreKeys +
           "}\n";
}

QByteArray MapFixture::geometryFields(int dataType) {
    return "Fields\n{\nGEOM\n{\nName=GEOM\nDBType=3\nType=" + QByteArray::number(dataType) +
           "\nRowOffset=0\n}\n}\n";
}

QByteArray MapFixture::layerBlock(const QByteArray& name, int dataType, int stageIndex, int blockId,
                                  const QByteArray& moreKeys) {
    return name + "\n{\nDataType=" + QByteArray::number(dataType) +
           "\nConnectedStageIndex=" + QByteArray::number(stageIndex) + "\nImportFname=" + name +
           ".shp\nVisible=1\nIsCompiled=1\nBlockID=" + QByteArray::number(blockId) +
           "\nMinScale=0\nMaxScale=max\n" + moreKeys + "}\n";
}
