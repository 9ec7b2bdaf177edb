// Full frames of a map of vector layers compiled from generated shapefiles
// (written with shapelib, compiled through the engine): 400 areas of 40
// vertices with labels, 600 lines of 30 vertices with labels and 2000
// labelled points with symbols, on a stage of 2 x 2 tiles. Each frame builds
// the draw lists, places every label, queues and paints the four passes
// (the relief is empty). Reports ms per frame and the number of items the
// frame painted per pass.

#include "benchPeakMemory.h"
#include "benchRenderMain.h"
#include "tests/map/shapeFixture.h"

#include "map/gdrDatabase.h"
#include "render/gdrRenderer.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <random>

namespace {

// Radians per degree; setCentre takes radians.
constexpr double kDegree = std::numbers::pi / 180.0;

// A keyed colour block with R, G and B lines and A always 255, used by set and by the pen and
// brush blocks.
QByteArray colourBlock(const char* key, int r, int g, int b) {
    return QByteArray(key) + "\n{\nR=" + QByteArray::number(r) + "\nG=" + QByteArray::number(g) +
           "\nB=" + QByteArray::number(b) + "\nA=255\n}\n";
}

// Wraps a layer's drawing keys in DrawParas block 0 with the shared label font and embossed label
// colours; the NAME label field is the one attribute every shapefile below writes.
QByteArray set(const QByteArray& keys) {
    return "LabelFieldName=NAME\nDrawParas\n{\n0\n{\n" + keys +
           "LabelFont\n{\nFaceName=Liberation Sans\nPointSize=9\nWeight=50\n}\n" +
           colourBlock("LabelColor", 20, 20, 20) + "Embossed=1\n" +
           colourBlock("EmbossColor", 255, 255, 255) + "}\n}\n";
}

// The generated map, written and compiled once.
class VectorMap {
public:
    VectorMap() {
        // A fixed seed, so every run compiles the same map.
        std::mt19937 random(1963);
        std::uniform_real_distribution<double> lon(-170, 170);
        std::uniform_real_distribution<double> lat(-70, 70);
        std::uniform_real_distribution<double> unit(0, 1);
        std::vector<ShapeSource> areas;
        for (int i = 0; i < 400; ++i) {
            const double cx = lon(random);
            const double cy = lat(random);
            const double radius = 1 + 6 * unit(random);
            ShapeSource::Ring ring;
            for (int v = 0; v < 40; ++v) {
                // The angle falls from 0, so each ring runs clockwise, the order shapefiles use
                // for outer rings; vertices lie at 60 to 100 percent of the radius, e.g. radius 5
                // gives distances from 3 to 5.
                const double angle = -v * 2 * std::numbers::pi / 40;
                const double r = radius * (0.6 + 0.4 * unit(random));
                ring.emplace_back(cx + r * std::cos(angle), cy + r * std::sin(angle));
            }
            areas.push_back({{ring}, {"Land " + QByteArray::number(i)}});
        }
        std::vector<ShapeSource> lines;
        for (int i = 0; i < 600; ++i) {
            ShapeSource::Ring line{{lon(random), lat(random)}};
            // A random walk: each step moves by −0.3 to 0.7 in x and −0.5 to 0.5 in y, so a line
            // drifts about 0.2 per step, some 5.8 over 29 steps, toward +x.
            for (int v = 1; v < 30; ++v)
                line.emplace_back(line.back().first + unit(random) - 0.3,
                                  line.back().second + unit(random) - 0.5);
            lines.push_back({{line}, {"Fluss " + QByteArray::number(i)}});
        }
        std::vector<ShapeSource> points;
        // Each point is a ring of a single vertex.
        for (int i = 0; i < 2000; ++i)
            points.push_back({{{{lon(random), lat(random)}}}, {"Ort " + QByteArray::number(i)}});
        // Saved as icons/ort.png, the file named by the points' Icon block.
        QImage icon(8, 8, QImage::Format_RGB32);
        icon.fill(0xFF802020u);
        const bool written =
            writeShapefile(m_fixture, QStringLiteral("laender"), SHPT_POLYGON, {"NAME"}, areas) &&
            writeShapefile(m_fixture, QStringLiteral("fluesse"), SHPT_ARC, {"NAME"}, lines) &&
            writeShapefile(m_fixture, QStringLiteral("orte"), SHPT_POINT, {"NAME"}, points) &&
            QDir(m_fixture.dir()).mkpath(QStringLiteral("icons")) &&
            icon.save(m_fixture.dir() + QStringLiteral("/icons/ort.png"));
        const QByteArray layers =
            shapeLayerBlock("orte", 5, 1,
                            set("IsIconActive=1\nIcon\n{\nW=8\nH=8\nFile=ort.png\n}\n")) +
            shapeLayerBlock(
                "fluesse", 6, 1,
                set("DrawPen\n{\nStyle=1\nWidth=2\n" + colourBlock("Color", 40, 80, 220) + "}\n")) +
            shapeLayerBlock("laender", 7, 1,
                            set("DrawPen\n{\nStyle=1\nWidth=1\n" +
                                colourBlock("Color", 90, 90, 90) + "}\nFillBrush\n{\nStyle=0\n" +
                                colourBlock("Color", 230, 210, 160) + "}\n"));
        QString error;
        // No benchmark can run without the map, so any write or compile failure ends the process
        // with the compiler's message.
        if (!written || !m_map.compile(shapeGroupBlock(0, "welt", layers), &error)) {
            std::fprintf(stderr, "bench_vectors: cannot build the map: %s\n",
                         error.toUtf8().constData());
            std::exit(1);
        }
    }
    bool load(gdrDatabase& database) { return m_map.load(database); }

private:
    MapFixture m_fixture;
    // Initialised after m_fixture, which it takes, because members start in declaration order.
    ShapeMap m_map{m_fixture, 2};
};

// Built on first call; main calls it before registering, so writing and compiling stay out of the
// timings.
VectorMap& vectorMap() {
    static VectorMap map;
    return map;
}

// Arguments: width, height, zoom x 10.
void fullFrameWithVectors(benchmark::State& state) {
    const auto width = int32_t(state.range(0));
    const auto height = int32_t(state.range(1));
    gdrDatabase database;
    if (!vectorMap().load(database)) {
        state.SkipWithError("the map does not load");
        return;
    }
    gdrRenderer renderer;
    renderer.setGeometry(screenGeometry(width, height));
    renderer.setDatabase(&database);
    renderer.setCentre(30 * kDegree, (10 + 180) * kDegree);
    // zoom10 of 30 gives zoom 3.0.
    renderer.setZoom(state.range(2) / 10.0);
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    double total = 0;
    for (auto _ : state) {
        // Called before the clock starts, so every timed render begins from an invalidated
        // renderer and the reset itself is not timed.
        renderer.invalidate();
        const auto start = std::chrono::steady_clock::now();
        const bool ok = renderer.render(painter, image.rect()) == 0;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok) {
            state.SkipWithError("the frame failed");
            return;
        }
        // Registered with manual time, so only this render span counts as the iteration's time.
        state.SetIterationTime(seconds);
        total += seconds;
    }
    // The pass lists and the unplaced count read here belong to the last frame rendered.
    const gdrVectorPasses& passes = renderer.passLists();
    // The mean over all frames, e.g. 0.5 s over 20 frames gives 25 ms.
    state.counters["ms_per_frame"] = total / double(state.iterations()) * 1e3;
    state.counters["areas"] = double(passes.items(gdrPass::Areas).size());
    state.counters["lines"] = double(passes.items(gdrPass::Lines).size());
    state.counters["symbols"] = double(passes.items(gdrPass::Symbols).size());
    state.counters["labels"] = double(passes.items(gdrPass::Labels).size());
    state.counters["unplaced"] = renderer.unplacedLabelCount();
    state.counters["peak_MB"] = peakMegabytes();
}

} // namespace

int main(int argc, char** argv) {
    return runRenderBenchmarks(argc, argv, [] {
        vectorMap();
        withMinimum(benchmark::RegisterBenchmark("fullFrameWithVectors", fullFrameWithVectors))
            ->ArgNames({"w", "h", "zoom10"})
            ->Args({1920, 1080, 10})
            ->Args({1920, 1080, 30})
            ->Args({1024, 768, 10})
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    });
}
