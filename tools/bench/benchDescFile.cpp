// Loading and querying a map description whose "PYRAMID" block holds the
// tile blocks of 9 stages (87,381 tiles), read the way the pyramid reads it:
// each stage block and each tile block looked up by its number.

#include "core/gdrDescFile.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

constexpr int32_t kStages = 9;

// Stage n has 4^n tiles: 1 for stage 0, 4 for stage 1, and 65,536 for stage 8.
int32_t tilesOfStage(int32_t stage) {
    return 1 << (2 * stage);
}

// Writes the description; returns the checksum that readPyramid must give.
int64_t writeDescription(const QString& path) {
    int64_t sum = 0;
    gdrDescFile desc;
    desc.createBlock(u"header"_s);
    desc.writeString(u"Name"_s, u"Benchmark"_s);
    desc.writeInt(u"Version"_s, 19631975);
    desc.writeDouble(u"PlanetRadius"_s, 6375000);
    desc.leaveBlock();

    desc.createBlock(u"PYRAMID"_s);
    desc.writeString(u"File"_s, u"/data/atlas/bench.rti"_s);
    desc.writeInt(u"NumStages"_s, kStages);
    // Tile positions start at 48 and grow by 4096 plus tile % 1000 for each tile, carrying on
    // across stages, so no two tiles share a DataFPOS.
    int64_t position = 48;
    double minScale = 1e8;
    for (int32_t stage = 0; stage < kStages; ++stage) {
        desc.createBlock(QString::number(stage));
        const double maxScale = minScale;
        // Each stage halves the previous MinScale, and the last stage gets 0; MaxScale is the
        // previous MinScale, except stage 0, which stores the text "max".
        minScale = stage + 1 == kStages ? 0 : minScale / 2;
        desc.writeDouble(u"MinScale"_s, minScale);
        if (stage == 0)
            desc.writeString(u"MaxScale"_s, u"max"_s);
        else
            desc.writeDouble(u"MaxScale"_s, maxScale);
        for (int32_t tile = 0; tile < tilesOfStage(stage); ++tile) {
            desc.createBlock(QString::number(tile));
            desc.writeByte(u"Flags"_s, uint8_t(tile & 3));
            desc.writeInt64(u"DataFPOS"_s, position);
            // The expected sum adds each tile's flags (tile & 3, so 0 to 3) to its position; for
            // example, tile 5 adds 1 plus its DataFPOS.
            sum += (tile & 3) + position;
            position += 4096 + tile % 1000;
            desc.leaveBlock();
        }
        desc.leaveBlock();
    }
    desc.leaveBlock();
    // Aborting, rather than returning a checksum, keeps every benchmark from running against a
    // description that was never written.
    if (!desc.save(path))
        std::abort();
    return sum;
}

struct Description {
    QString path;
    int64_t checksum;
};

// The directory and the description inside it are made on the first call and shared by both
// benchmarks, so writing is never timed.
const Description& description() {
    static QTemporaryDir dir;
    static const Description made = [] {
        const QString file = dir.filePath(u"bench.rns"_s);
        return Description{file, writeDescription(file)};
    }();
    return made;
}

// The sum of every tile's Flags and DataFPOS.
int64_t readPyramid(gdrDescFile& desc) {
    int64_t sum = 0;
    if (!desc.enterBlock(u"PYRAMID"_s))
        return -1;
    int32_t stages = 0;
    // If NumStages is missing, stages stays 0 and the sum stays 0, which cannot equal the checksum
    // because every position is at least 48.
    desc.readInt(u"NumStages"_s, stages);
    // The two keys are built once, which keeps QString construction out of the loop over 87,381
    // tiles.
    const QString flagsKey = u"Flags"_s;
    const QString positionKey = u"DataFPOS"_s;
    for (int32_t stage = 0; stage < stages; ++stage) {
        if (!desc.enterBlock(QString::number(stage)))
            continue;
        double minScale = 0;
        QString maxScale;
        // Both scales are looked up only for their cost; their values never enter the sum.
        desc.readDouble(u"MinScale"_s, minScale);
        desc.readString(u"MaxScale"_s, maxScale);
        for (int32_t tile = 0; tile < tilesOfStage(stage); ++tile) {
            if (!desc.enterBlock(QString::number(tile)))
                continue;
            uint8_t flags = 0;
            // A tile without DataFPOS adds -1 plus its flags rather than its real position, so the
            // checksum comparison fails.
            int64_t position = -1;
            desc.readByte(flagsKey, flags);
            desc.readInt64(positionKey, position);
            sum += flags + position;
            desc.leaveBlock();
        }
        desc.leaveBlock();
    }
    // Leaving PYRAMID returns the reader to the level it started at, so the same loaded
    // description can be read again.
    desc.leaveBlock();
    return sum;
}

void BM_DescFileLoadAndReadPyramid(benchmark::State& state) {
    const Description& made = description();
    for (auto _ : state) {
        gdrDescFile desc;
        if (!desc.load(made.path) || readPyramid(desc) != made.checksum)
            state.SkipWithError("the description did not read back");
    }
    // Sums 4^0 through 4^8 as (4^9 - 1) / 3, which is 262,143 / 3 = 87,381 tiles.
    state.counters["tiles"] = double((tilesOfStage(kStages) - 1) / 3);
}
BENCHMARK(BM_DescFileLoadAndReadPyramid)->Unit(benchmark::kMillisecond);

void BM_DescFileReadPyramid(benchmark::State& state) {
    const Description& made = description();
    // Loads once, outside the timed loop, so this benchmark times the lookups alone; the other one
    // also times parsing.
    gdrDescFile desc;
    if (!desc.load(made.path))
        state.SkipWithError("load failed");
    for (auto _ : state) {
        if (readPyramid(desc) != made.checksum)
            state.SkipWithError("the description did not read back");
    }
}
BENCHMARK(BM_DescFileReadPyramid)->Unit(benchmark::kMillisecond);

} // namespace
