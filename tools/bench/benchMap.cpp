// Opening a map database whose pyramid has 9 stages (87,381 tile blocks),
// loading one packed 1 MB elevation tile against zlib's own uncompress of the
// same bytes, and reading a height-colour card whose range counts and indices
// are hostile (the ranges read are the blocks there are, not the count).

#include "core/gdrCodec.h"
#include "core/gdrDescFile.h"
#include "core/gdrFile.h"
#include "core/gdrMemBlock.h"
#include "map/gdrDatabase.h"
#include "map/gdrHeightColorCard.h"
#include "map/gdrPyramid.h"
#include "map/gdrTile.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int32_t kStages = 9;

QByteArray enginePath(const QTemporaryDir& dir, const QString& name) {
    return gdrCodec::fromUnicode(dir.filePath(name));
}

// A data file holding only its header.
bool writeHeaderOnly(const QByteArray& path) {
    gdrFile file;
    gdrDataFileHeader header;
    header.firstTileBlock = header.dataEnd = header.dataEndCopy = gdrDataFileHeader::kSize;
    uint8_t bytes[gdrDataFileHeader::kSize];
    header.encode(bytes);
    // Stops at the first step that fails and returns false.
    return file.openWrite(path.constData()) && file.write(bytes, sizeof bytes) && file.closeFile();
}

// The description: one point layer per stage, every tile block present.
bool writeNineStages(const QByteArray& path) {
    gdrDescFile desc;
    desc.createBlock(u"header"_s);
    desc.writeString(u"Name"_s, u"Benchmark"_s);
    desc.writeString(u"DATAFilename"_s, u"bench.rti"_s);
    desc.leaveBlock();
    desc.createBlock(u"ScaleZones"_s);
    desc.createBlock(u"0"_s);
    desc.createBlock(u"DrawObjects"_s);
    for (int32_t stage = 0; stage < kStages; ++stage) {
        desc.createBlock(u"points"_s + QString::number(stage));
        desc.writeInt(u"DataType"_s, 5);
        desc.writeInt(u"ConnectedStageIndex"_s, stage);
        desc.writeInt(u"IsCompiled"_s, 1);
        desc.writeInt(u"BlockID"_s, 0);
        desc.leaveBlock();
    }
    desc.leaveBlock();
    desc.leaveBlock();
    desc.leaveBlock();
    desc.createBlock(u"PYRAMID"_s);
    desc.writeInt(u"NumStages"_s, kStages);
    double minScale = 1e8;
    for (int32_t stage = 0; stage < kStages; ++stage) {
        desc.createBlock(QString::number(stage));
        const double maxScale = minScale;
        minScale = stage + 1 == kStages ? 0 : minScale / 2;
        desc.writeDouble(u"MinScale"_s, minScale);
        // MaxScale is stored as text in both cases: "max" for stage 0, and doubleToText of the
        // previous MinScale for later stages.
        desc.writeString(u"MaxScale"_s,
                         stage == 0 ? u"max"_s : gdrDescFile::doubleToText(maxScale));
        for (int32_t tile = 0; tile < (1 << (2 * stage)); ++tile) {
            desc.createBlock(QString::number(tile));
            desc.writeByte(u"Flags"_s, 0);
            // Positions restart in each stage at 48 plus 1000 per tile; for example, tile 3 of any
            // stage gets 3048.
            desc.writeInt64(u"DataFPOS"_s, 48 + int64_t(tile) * 1000);
            desc.leaveBlock();
        }
        desc.leaveBlock();
    }
    desc.leaveBlock();
    return desc.save(path.constData());
}

void BM_OpenNineStagePyramid(benchmark::State& state) {
    QTemporaryDir dir;
    const QByteArray path = enginePath(dir, u"bench.rns"_s);
    if (!writeHeaderOnly(enginePath(dir, u"bench.rti"_s)) || !writeNineStages(path)) {
        state.SkipWithError("cannot write the database");
        return;
    }
    for (auto _ : state) {
        // A fresh database per iteration, so each one times a full load of all 87,381 tile blocks.
        gdrDatabase database;
        if (!database.load(path.constData(), nullptr) ||
            database.pyramid().stageCount() != kStages) {
            state.SkipWithError("the database did not load");
            return;
        }
        // Tile 65535 is the last of stage 8's 65,536 tiles.
        benchmark::DoNotOptimize(database.pyramid().stageAt(kStages - 1)->tileAt(65535));
    }
}
BENCHMARK(BM_OpenNineStagePyramid)->Unit(benchmark::kMillisecond);

// --- one packed elevation tile ----------------------------------------------

// 1 MB of samples: a smooth relief with some noise, as real terrain packs.
QByteArray elevationRegion() {
    // 723 * 723 * 2 = 1,045,458 bytes of samples; the buffer adds 4 zero bytes after them.
    constexpr int32_t side = 723; // 723 x 723 x 2 bytes, about 1 MB
    QByteArray region(side * side * 2 + 4, '\0');
    uint32_t noise = 12345;
    for (int32_t y = 0; y < side; ++y) {
        for (int32_t x = 0; x < side; ++x) {
            // A linear congruential step; noise >> 28 adds 0 to 15 to each height.
            noise = noise * 1103515245u + 12345u;
            const double h = 1500 * std::sin(x * 0.02) * std::cos(y * 0.015) + (noise >> 28);
            qToLittleEndian<int16_t>(int16_t(h), region.data() + 2 * (y * side + x));
        }
    }
    return region; // the offset table's single entry 0 is already in place
}

// Writes a data file of two packed records, a 16-byte entry and then the region. It also
// zlib-compresses the same region at level 3 for the plain zlib comparison.
struct PackedTile {
    QTemporaryDir dir;
    QByteArray path;
    QByteArray packedData; // the data record's zlib stream
    int32_t dataSize = 0;
    bool ok = false;

    PackedTile() {
        path = enginePath(dir, u"tile.rti"_s);
        const QByteArray region = elevationRegion();
        uint8_t entry[16];
        qToLittleEndian<int32_t>(0, entry);
        qToLittleEndian<int32_t>(0, entry + 4);
        // The third field is the sample byte count without the 4 trailing bytes: 1,045,458.
        qToLittleEndian<int32_t>(int32_t(region.size()) - 4, entry + 8);
        qToLittleEndian<int32_t>(1, entry + 12);
        gdrFile file;
        ok = file.openWrite(path.constData()) &&
             gdrByteBlock::writePackedRecord(file, entry, 16, 3, false) &&
             gdrByteBlock::writePackedRecord(file, region.constData(), int32_t(region.size()), 3,
                                             false) &&
             file.closeFile();
        // The buffer starts at zlib's worst-case bound and is shrunk to the bytes produced, so
        // uncompress gets exactly one stream.
        uLongf packedSize = compressBound(uLong(region.size()));
        packedData.resize(qsizetype(packedSize));
        ok = ok && compress2(reinterpret_cast<Bytef*>(packedData.data()), &packedSize,
                             reinterpret_cast<const Bytef*>(region.constData()),
                             uLong(region.size()), 3) == Z_OK;
        packedData.resize(qsizetype(packedSize));
        // Counts the 4 trailing bytes too, so it is 1,045,462, the size uncompress must produce.
        dataSize = int32_t(region.size());
    }
};

void BM_LoadPackedElevationTile(benchmark::State& state) {
    // Built once, on the first run of this benchmark; the zlib benchmark builds its own identical
    // static copy.
    static PackedTile tile;
    gdrPyramid pyramid;
    if (!tile.ok || !pyramid.openDataFile(tile.path.constData())) {
        state.SkipWithError("cannot write the tile");
        return;
    }
    gdrStage& stage = pyramid.rootStage();
    gdrTile* root = stage.tileAt(0);
    // Position 0 is where the first record, the entry, begins.
    root->setDataFpos(0);
    for (auto _ : state) {
        if (!stage.loadTile(root)) {
            state.SkipWithError("the tile did not load");
            return;
        }
        benchmark::DoNotOptimize(root->firstObject(0));
        // Unloading after each load makes every iteration load the tile from the file again.
        stage.unload();
    }
    // Both tile benchmarks count the unpacked region size per iteration, so their bytes_per_second
    // compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * tile.dataSize);
}
BENCHMARK(BM_LoadPackedElevationTile)->Unit(benchmark::kMicrosecond);

void BM_ZlibUncompressSameBytes(benchmark::State& state) {
    static PackedTile tile;
    // The output buffer is exactly the region size; uncompress fails if the stream would produce
    // more.
    std::vector<Bytef> out(size_t(tile.dataSize));
    for (auto _ : state) {
        uLongf produced = uLongf(out.size());
        if (uncompress(out.data(), &produced,
                       reinterpret_cast<const Bytef*>(tile.packedData.constData()),
                       uLong(tile.packedData.size())) != Z_OK) {
            state.SkipWithError("uncompress failed");
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * tile.dataSize);
}
BENCHMARK(BM_ZlibUncompressSameBytes)->Unit(benchmark::kMicrosecond);

void BM_ReadHostileCardRanges(benchmark::State& state) {
    gdrDescFile desc;
    // The card text holds extreme values. ColorMapper claims 2147483647 ranges but holds one
    // block, numbered 2147483646, whose StartIndex and EndIndex are the int32 maximum and minimum.
    // HeightMapper claims -5 ranges and holds block 0.
    desc.root().parse(
        QByteArrayView("ColorMapper\n{\n NumRanges=2147483647\n"
                       " 2147483646\n {\n  StartIndex=2147483647\n  EndIndex=-2147483648\n"
                       "  StartColor\n  {\n   R=9\n  }\n  EndColor\n  {\n   R=9\n  }\n }\n"
                       "}\n"
                       "HeightMapper\n{\n NumRanges=-5\n 0\n {\n  StartHeight=100\n }\n}\n"));
    for (auto _ : state) {
        // A new card each iteration, so every read starts from an empty card.
        gdrHeightColorCard card;
        card.readDescription(desc);
        benchmark::DoNotOptimize(card.entries());
    }
}
BENCHMARK(BM_ReadHostileCardRanges)->Unit(benchmark::kMicrosecond);

} // namespace
