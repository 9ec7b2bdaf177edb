// Compiling a 10800 x 5400 elevation grid into a pyramid of five stages:
// once into stage 3 (8 x 8 tiles), and once into every stage whose grid it
// divides (stages 0 to 3; stage 4's 16 rows of tiles do not divide 5400).
// Reports the seconds of the data-file write and the process's peak
// resident memory (targets: under 15 s and 1.5 GB).

#include "benchPeakMemory.h"

#include "core/gdrCodec.h"
#include "map/gdrDatabase.h"
#include "map/gdrLayerGroup.h"
#include "map/gdrPyramid.h"
#include "map/gdrRasterLayer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int32_t kWidth = 10800;
constexpr int32_t kHeight = 5400;
constexpr int32_t kStages = 5;

// A grid of ridges and basins, written row by row (the grid is never held
// in memory as a whole).
class GridSource {
public:
    GridSource() {
        if (!m_dir.isValid())
            return;
        QFile raw(m_dir.filePath(u"relief.raw"_s));
        if (!raw.open(QIODevice::WriteOnly))
            return;
        std::vector<char> row(size_t(kWidth) * 2);
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                const double h = 3000 * std::sin(x * 0.0021) * std::cos(y * 0.0033) +
                                 400 * std::sin(x * 0.031 + y * 0.017);
                qToLittleEndian<int16_t>(int16_t(h), row.data() + 2 * x);
            }
            if (raw.write(row.data(), qint64(row.size())) != qint64(row.size()))
                return;
        }
        raw.close();
        m_ok =
            gdrHeightLayer::writeInfo(path(u"relief.inf"_s).constData(), {kWidth, kHeight, false});
    }

    bool isValid() const { return m_ok; }
    QByteArray path(const QString& name) const {
        return gdrCodec::fromUnicode(m_dir.filePath(name));
    }

private:
    QTemporaryDir m_dir;
    bool m_ok = false;
};

const GridSource& source() {
    static const GridSource grid;
    return grid;
}

void compileIntoStages(benchmark::State& state, std::vector<int32_t> stages) {
    const GridSource& grid = source();
    if (!grid.isValid()) {
        state.SkipWithError("cannot write the source grid");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        gdrDatabase db;
        while (db.pyramid().stageCount() < kStages)
            db.pyramid().addStage();
        gdrLayerGroup* group = db.newGroup();
        for (int32_t stage : stages) {
            gdrLayer* layer = group->createLayer(gdrLayer::kElevation);
            layer->connectStage(db.pyramid().stageAt(stage));
            layer->import(grid.path(u"relief.raw"_s).constData());
        }
        state.ResumeTiming();
        if (!db.pyramid().writeDataFile(grid.path(u"relief.rti"_s).constData(), false)) {
            state.SkipWithError(db.pyramid().writeError().toUtf8().constData());
            return;
        }
    }
    state.counters["peak_MB"] = peakMegabytes();
    state.counters["samples"] = double(kWidth) * kHeight * double(stages.size());
}

void BM_CompileGridIntoStage3(benchmark::State& state) {
    compileIntoStages(state, {3});
}

void BM_CompileGridIntoStages0To3(benchmark::State& state) {
    compileIntoStages(state, {0, 1, 2, 3});
}

} // namespace

BENCHMARK(BM_CompileGridIntoStage3)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_CompileGridIntoStages0To3)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
