// Frames of the renderer on one core, on a view of the demo atlas when
// ATLAS_DEMO_TREE names a compiled demo tree ("<tree>/atlas/<view>.rns" with
// the view ATLAS_DEMO_VIEW names, ozvtopo when unset; its names read in the
// code page of "<tree>/appdef.txt", as the atlas does), else on a generated
// 4096 x 2048 elevation database of three stages (benchReliefDatabase.h).
// The frames carry the draw flags the atlas gives the view: sphere
// brightness, and relief shading where appdef.txt calls the view shadeable
// (the generated database is); the report's context names the description
// drawn ("description"):
// - fast frames (relief, no shading), the camera still, so that every frame
//   reads the tiles the previous one read: the globe as a disc at zoom 1,
//   filling the view at zoom 2.5, and at zoom 4, where the demo atlas
//   interpolates its heights (bilinear fillers);
// - full frames, likewise, with shaded relief where the view is lit;
// - on the demo atlas, full frames with its vectors and labels beside the
//   same frames with the vector groups switched off, alternating, and their
//   ratio (vectors_ratio): what the vector layers add to a frame, the
//   machine's noise shared by both;
// - full frames right after a jump to a place whose tiles no frame has read
//   (the tile cache is emptied before each jump), and their ratio to the warm
//   full frame of the same view in the same run;
// - the relief rasterizer alone on the tiles of a full frame, the part of a
//   frame that does not depend on reading tiles;
// - a session of 2,000 full frames after jumps to random places and zooms,
//   for the memory it holds (jumpSession).
// The generated database is written with packed tile records (packed = 1, as
// compiled) and with raw ones (packed = 0); warm frames take their tiles'
// records from the pyramid's tile cache, so the two differ only where tiles
// are read cold. Each reports ms per frame and ns per pixel of the view, and
// the processor time of the frames and the process's peak memory so far.

#include "benchPeakMemory.h"
#include "benchReliefDatabase.h"
#include "benchRenderMain.h"

#include "core/gdrCodePageSetting.h"
#include "core/gdrDescFile.h"
#include "core/gdrStringPool.h"
#include "map/gdrDatabase.h"
#include "map/gdrLayer.h"
#include "map/gdrLayerGroup.h"
#include "map/gdrTileCache.h"
#include "render/gdrRenderer.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <numbers>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

std::unique_ptr<BenchReliefDatabase> writeDatabase(bool packed) {
    auto written = std::make_unique<BenchReliefDatabase>();
    if (!written->write(packed)) {
        std::fprintf(stderr, "bench_render: cannot write the relief database\n");
        std::exit(1);
    }
    return written;
}

const BenchReliefDatabase& benchDatabase(bool packed) {
    static const auto packedDatabase = writeDatabase(true);
    static const auto rawDatabase = writeDatabase(false);
    return packed ? *packedDatabase : *rawDatabase;
}

// The demo tree named by ATLAS_DEMO_TREE, empty without one.
const QByteArray& demoTree() {
    static const QByteArray tree = qgetenv("ATLAS_DEMO_TREE");
    return tree;
}

// The demo view the frames draw (its description's base name).
const QByteArray& demoView() {
    static const QByteArray view = qEnvironmentVariableIsSet("ATLAS_DEMO_VIEW")
                                       ? qgetenv("ATLAS_DEMO_VIEW")
                                       : QByteArray("ozvtopo");
    return view;
}

// The description the frames load: the demo atlas's view, or the generated
// database with packed or raw records.
QByteArray descriptionPath(bool packed) {
    if (!demoTree().isEmpty())
        return demoTree() + "/atlas/" + demoView() + ".rns";
    return benchDatabase(packed).descriptionPath();
}

// The entry of appdef.txt's views (menus nest them) whose file is the
// description; none when there is none.
const gdrDescNode* viewEntry(const gdrDescNode& block, const QString& file) {
    for (int32_t i = 0; i < block.childCount(); ++i) {
        const gdrDescNode& child = *block.childAt(i);
        const gdrDescEntry* entry = child.findEntry(QStringLiteral("file"));
        if (entry && entry->value() == file)
            return &child;
        if (const gdrDescNode* nested = viewEntry(child, file))
            return nested;
    }
    return nullptr;
}

// Whether the atlas lights the view's relief: appdef.txt says so with
// "shadeable" (absent: not); the generated database is lit.
bool viewIsShadeable() {
    if (demoTree().isEmpty())
        return true;
    gdrDescFile appDef;
    const QString path =
        QString::fromLocal8Bit(demoTree()) + u'/' + gdrCodePageSetting::kAppDefName;
    gdrDescNode* views =
        appDef.load(path) ? appDef.root().findChild(QStringLiteral("views")) : nullptr;
    const gdrDescNode* entry =
        views ? viewEntry(*views, QString::fromLocal8Bit(demoView() + ".rns")) : nullptr;
    if (!entry) {
        std::fprintf(stderr, "bench_render: %s names no view %s.rns\n", qPrintable(path),
                     demoView().constData());
        std::exit(1);
    }
    const gdrDescEntry* shadeable = entry->findEntry(QStringLiteral("shadeable"));
    return shadeable && gdrDescFile::textToInt(shadeable->value()) != 0;
}

// The flags asked for as the atlas draws the view: a view that is not
// shadeable is drawn without relief shading.
int32_t viewFlags(int32_t flags) {
    static const bool shadeable = viewIsShadeable();
    return shadeable ? flags : flags & ~gdrDrawFlag::ReliefShading;
}

// The atlas's flags for its views: sphere brightness, relief shading where
// the view is lit.
int32_t atlasFlags() {
    return viewFlags(gdrDrawFlag::SphereShading | gdrDrawFlag::ReliefShading);
}

// A view of the benchmark database: database, renderer and the image the
// frames are painted into. The flags are those asked for, as the atlas
// draws the view (viewFlags).
class View {
public:
    View(int32_t width, int32_t height, double zoom, int32_t flags, bool packed = true)
        : m_width(width), m_height(height), m_image(width, height, QImage::Format_RGB32) {
        // The demo's names (labels, and the classes that pick its symbols)
        // are in its string pool.
        const QByteArray pool =
            demoTree().isEmpty() ? QByteArray() : demoTree() + "/search/atlas.pool";
        if (!pool.isEmpty() && !m_pool.load(pool.constData())) {
            std::fprintf(stderr, "bench_render: cannot load %s\n", pool.constData());
            std::exit(1);
        }
        if (!m_database.load(descriptionPath(packed).constData(),
                             pool.isEmpty() ? nullptr : &m_pool)) {
            std::fprintf(stderr, "bench_render: cannot load %s\n",
                         descriptionPath(packed).constData());
            std::exit(1);
        }
        m_renderer.setGeometry(screenGeometry(width, height));
        m_renderer.setDatabase(&m_database);
        const int32_t drawn = viewFlags(flags);
        m_renderer.setDrawFlags(drawn, ~drawn & 0xFF);
        m_renderer.setCentre(20 * kDegree, (10 + 180) * kDegree);
        m_renderer.setZoom(zoom);
    }

    // Each frame on a painter of its own, as the map view paints: a painter
    // keeps its state (such as the background mode) from frame to frame.
    bool fullFrame() {
        m_renderer.invalidate();
        QPainter painter(&m_image);
        return m_renderer.render(painter, QRect(0, 0, m_width, m_height)) == 0;
    }
    bool fastFrame() {
        QPainter painter(&m_image);
        return m_renderer.renderRelief(painter) == 0;
    }
    gdrRenderer& renderer() { return m_renderer; }
    gdrDatabase& database() { return m_database; }
    // Switches every group that holds a vector layer on or off.
    void showVectors(bool shown) {
        for (int32_t g = 0; g < m_database.groupCount(); ++g) {
            gdrLayerGroup& group = *m_database.groupAt(g);
            for (int32_t i = 0; i < group.layerCount(); ++i)
                if (group.layerAt(i)->isVector())
                    group.setVisible(shown);
        }
    }
    // Whether the relief is drawn with bilinear interpolation at this scale.
    bool interpolated() const { return m_renderer.scale() <= m_database.interpolScale(); }
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    int64_t pixels() const { return int64_t(m_width) * m_height; }

private:
    int32_t m_width;
    int32_t m_height;
    QImage m_image;
    gdrStringPoolFile m_pool;
    gdrDatabase m_database;
    gdrRenderer m_renderer;
};

// The processor time this thread has used, in seconds.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The speed targets (target_ms): a frame's ms at most; 0 where none is set.
double targetMs(int64_t width, bool full) {
    if (width == 1920)
        return full ? 8.0 : 4.0;
    return full ? 0.0 : 1.5;
}

// Marks the frames that interpolate (slower fillers) in the report.
void labelFillers(benchmark::State& state, const View& view) {
    state.SetLabel(view.interpolated() ? "bilinear" : "nearest");
}

// The elapsed and processor time of one frame, in seconds.
struct FrameTime {
    double elapsed = 0;
    double processor = 0;
};

template <class Frame> bool timeFrame(Frame frame, FrameTime& time) {
    const double processorStart = threadSeconds();
    const auto start = std::chrono::steady_clock::now();
    const bool ok = frame();
    time.elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    time.processor = threadSeconds() - processorStart;
    return ok;
}

// Reports ms per frame and ns per pixel of the frames timed: beside the
// elapsed time, their processor time (cpu_ms_per_frame): on a shared machine
// the elapsed time also counts the time other processes hold the core.
void reportFrames(benchmark::State& state, int64_t pixels, const FrameTime& total) {
    const double perFrame = total.elapsed / double(state.iterations());
    state.counters["ms_per_frame"] = perFrame * 1e3;
    state.counters["ns_per_px"] = perFrame * 1e9 / double(pixels);
    state.counters["cpu_ms_per_frame"] = total.processor / double(state.iterations()) * 1e3;
    state.counters["peak_MB"] = peakMegabytes();
}

// Times frame() per iteration (prepare() runs untimed before each).
template <class Prepare, class Frame>
void timeFrames(benchmark::State& state, int64_t pixels, Prepare prepare, Frame frame) {
    FrameTime total;
    for (auto _ : state) {
        prepare();
        FrameTime time;
        if (!timeFrame(frame, time)) {
            state.SkipWithError("the frame failed");
            return;
        }
        state.SetIterationTime(time.elapsed);
        total.elapsed += time.elapsed;
        total.processor += time.processor;
    }
    reportFrames(state, pixels, total);
}

// Arguments: width, height, zoom x 10, packed.
void fastFrame(benchmark::State& state) {
    View view(int32_t(state.range(0)), int32_t(state.range(1)), state.range(2) / 10.0, atlasFlags(),
              state.range(3) != 0);
    if (!view.fullFrame() || !view.fastFrame()) {
        state.SkipWithError("the first frames failed");
        return;
    }
    labelFillers(state, view);
    state.counters["target_ms"] = targetMs(state.range(0), false);
    timeFrames(
        state, view.pixels(), [] {}, [&] { return view.fastFrame(); });
}

// Arguments: width, height, zoom x 10, draw flags, packed.
void fullFrameShaded(benchmark::State& state) {
    View view(int32_t(state.range(0)), int32_t(state.range(1)), state.range(2) / 10.0,
              int32_t(state.range(3)), state.range(4) != 0);
    if (!view.fullFrame()) {
        state.SkipWithError("the first frame failed");
        return;
    }
    labelFillers(state, view);
    state.counters["target_ms"] = targetMs(state.range(0), true);
    timeFrames(
        state, view.pixels(), [] {}, [&] { return view.fullFrame(); });
}

// Arguments: width, height, zoom x 10. Each iteration times one full frame
// with the vector groups on and one with them off (shaded relief only).
void vectorFrameRatio(benchmark::State& state) {
    View view(int32_t(state.range(0)), int32_t(state.range(1)), state.range(2) / 10.0,
              atlasFlags());
    if (!view.fullFrame()) {
        state.SkipWithError("the first frame failed");
        return;
    }
    labelFillers(state, view);
    struct Times {
        double elapsed = 0;
        double processor = 0;
    };
    // Adds one full frame's seconds to total; false when the frame fails.
    const auto timed = [&](bool vectors, Times& total) {
        view.showVectors(vectors);
        const double processorStart = threadSeconds();
        const auto start = std::chrono::steady_clock::now();
        const bool ok = view.fullFrame();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        total.elapsed += seconds;
        total.processor += threadSeconds() - processorStart;
        return ok;
    };
    Times withVectors;
    Times reliefOnly;
    for (auto _ : state) {
        const double before = withVectors.elapsed + reliefOnly.elapsed;
        if (!timed(true, withVectors) || !timed(false, reliefOnly)) {
            state.SkipWithError("a frame failed");
            return;
        }
        state.SetIterationTime(withVectors.elapsed + reliefOnly.elapsed - before);
    }
    const auto n = double(state.iterations());
    state.counters["full_ms"] = withVectors.elapsed / n * 1e3;
    state.counters["relief_ms"] = reliefOnly.elapsed / n * 1e3;
    state.counters["vectors_ratio"] = withVectors.elapsed / reliefOnly.elapsed;
    // On a shared machine the processor time leaves out what other
    // processes take from the core.
    state.counters["vectors_cpu_ratio"] = withVectors.processor / reliefOnly.processor;
    state.counters["target_ratio"] = 1.5;
}

// A full frame at zoom 4 right after the camera jumped to a place whose tiles
// no frame has read since the tile cache was emptied (untimed, before each
// jump): those tiles are read and inflated during the frame. The jumps go to
// the centres of the generated database's finest tiles (90 x 45 degrees; the
// view lies inside one) between 45 degrees north and south, 90 degrees
// apart; on the full demo atlas the same places are corners of four finest
// tiles. After each jump the same view is drawn warm (untimed for the
// benchmark; the second of two frames, like the warm full frames'
// steady state), and the cold frame is reported as a multiple of that warm
// frame (cold_to_warm, elapsed and processor time), so that the machine's
// load cancels out of the target. An atlas in use has drawn frames before it
// jumps, and its heap has grown to hold them (until frees raise glibc's
// threshold, large blocks come from fresh mappings): the timed jumps follow
// untimed ones to the eight places 45 degrees east of theirs.
void fullFrameCold(benchmark::State& state) {
    View view(1920, 1080, 4.0, atlasFlags());
    state.counters["target_ratio"] = 2;
    const auto frame = [&] { return view.fullFrame(); };
    const auto jumpTo = [&](int32_t jump, double eastward) {
        const double latitude = jump / 4 == 0 ? 22.5 : -22.5;
        const double longitude = -135 + 90 * (jump % 4) + eastward;
        view.renderer().setCentre(latitude * kDegree, (longitude + 180) * kDegree);
        view.database().pyramid().tileCache().clear();
    };
    for (int32_t jump = 0; jump < 8; ++jump) {
        jumpTo(jump, 45);
        if (!frame() || !frame()) {
            state.SkipWithError("the frame failed");
            return;
        }
    }
    int32_t jump = 0;
    FrameTime cold;
    FrameTime warm;
    for (auto _ : state) {
        jumpTo(jump++ % 8, 0);
        FrameTime time;
        FrameTime warmTime;
        if (!timeFrame(frame, time) || !frame() || !timeFrame(frame, warmTime)) {
            state.SkipWithError("the frame failed");
            return;
        }
        state.SetIterationTime(time.elapsed);
        cold.elapsed += time.elapsed;
        cold.processor += time.processor;
        warm.elapsed += warmTime.elapsed;
        warm.processor += warmTime.processor;
    }
    reportFrames(state, view.pixels(), cold);
    state.counters["warm_ms_per_frame"] = warm.elapsed / double(state.iterations()) * 1e3;
    state.counters["cold_to_warm"] = cold.elapsed / warm.elapsed;
    state.counters["cpu_cold_to_warm"] = cold.processor / warm.processor;
    labelFillers(state, view);
}

// A session of jumps as a user makes them: 2,000 full frames, each at a
// random place (uniform over the sphere) and zoom (uniform in its logarithm
// between 1 and 64), drawn from a fixed seed so that every run draws the
// same frames, with the tile cache as the atlas keeps it. What it measures is
// memory: the process's peak resident memory (peak_MB; from outside, the
// peak resident size of a run of this benchmark alone), with the bytes the
// tile cache counts at the end (cache_MB) beside it.
void jumpSession(benchmark::State& state) {
    constexpr int32_t kJumps = 2000;
    View view(1920, 1080, 1.0, atlasFlags());
    std::mt19937_64 random(20240611);
    // A double in [0, 1) from the generator's bits, the same on every library.
    const auto uniform = [&] { return double(random() >> 11) * 0x1p-53; };
    FrameTime total;
    for (auto _ : state) {
        for (int32_t jump = 0; jump < kJumps; ++jump) {
            const double latitude = std::asin(2 * uniform() - 1);
            const double longitude = 2 * std::numbers::pi * uniform();
            view.renderer().setCentre(latitude, longitude);
            view.renderer().setZoom(std::exp2(6 * uniform()));
            FrameTime time;
            if (!timeFrame([&] { return view.fullFrame(); }, time)) {
                state.SkipWithError("a frame failed");
                return;
            }
            total.elapsed += time.elapsed;
            total.processor += time.processor;
        }
        state.SetIterationTime(total.elapsed);
    }
    const double frames = double(state.iterations()) * kJumps;
    state.counters["ms_per_frame"] = total.elapsed / frames * 1e3;
    state.counters["cpu_ms_per_frame"] = total.processor / frames * 1e3;
    state.counters["peak_MB"] = peakMegabytes();
    state.counters["cache_MB"] =
        double(view.database().pyramid().tileCache().cachedBytes()) / double(1 << 20);
}

// Arguments: width, height, zoom x 10, draw flags. The target is cleared
// untimed before each fill, as every frame does before rasterizing.
void rasterizeOnly(benchmark::State& state) {
    View view(int32_t(state.range(0)), int32_t(state.range(1)), state.range(2) / 10.0,
              int32_t(state.range(3)));
    gdrRenderTarget target;
    if (!view.fullFrame() || !target.create(view.width(), view.height())) {
        state.SkipWithError("the first frame failed");
        return;
    }
    gdrDrawContext context{nullptr, uint8_t(viewFlags(int32_t(state.range(3)))), &target,
                           &view.renderer()};
    labelFillers(state, view);
    timeFrames(
        state, view.pixels(), [&] { view.renderer().clearToBackground(target); },
        [&] { return view.renderer().rasterizeAtScale(context); });
}

// Raw records exist only in the generated database.
void registerBenchmarks(bool generated) {
    const std::vector<int64_t> packing =
        generated ? std::vector<int64_t>{1, 0} : std::vector<int64_t>{1};
    auto* fast = withMinimum(benchmark::RegisterBenchmark("fastFrame", fastFrame))
                     ->ArgNames({"w", "h", "zoom10", "packed"})
                     ->UseManualTime()
                     ->Unit(benchmark::kMillisecond);
    auto* full = withMinimum(benchmark::RegisterBenchmark("fullFrameShaded", fullFrameShaded))
                     ->ArgNames({"w", "h", "zoom10", "flags", "packed"})
                     ->UseManualTime()
                     ->Unit(benchmark::kMillisecond);
    for (const int64_t packed : packing) {
        for (const auto& [w, h] : {std::pair<int64_t, int64_t>{1920, 1080}, {1024, 768}}) {
            fast->Args({w, h, 10, packed});
            fast->Args({w, h, 25, packed});
            fast->Args({w, h, 40, packed});
        }
        full->Args({1920, 1080, 10, gdrDrawFlag::ReliefShading, packed});
        full->Args({1920, 1080, 25, gdrDrawFlag::ReliefShading, packed});
        full->Args({1920, 1080, 40, gdrDrawFlag::ReliefShading, packed});
    }
    full->Args({1920, 1080, 10, gdrDrawFlag::ReliefShading | gdrDrawFlag::SphereShading, 1});
    withMinimum(benchmark::RegisterBenchmark("rasterizeOnly", rasterizeOnly))
        ->ArgNames({"w", "h", "zoom10", "flags"})
        ->Args({1920, 1080, 10, 0})
        ->Args({1920, 1080, 25, 0})
        ->Args({1920, 1080, 10, gdrDrawFlag::ReliefShading})
        ->Args({1920, 1080, 25, gdrDrawFlag::ReliefShading})
        ->Args({1920, 1080, 40, gdrDrawFlag::ReliefShading})
        ->Args({1920, 1080, 10, gdrDrawFlag::ReliefShading | gdrDrawFlag::SphereShading})
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    if (!generated) {
        withMinimum(benchmark::RegisterBenchmark("vectorFrameRatio", vectorFrameRatio))
            ->ArgNames({"w", "h", "zoom10"})
            ->Args({1920, 1080, 10})
            ->Args({1920, 1080, 25})
            ->Args({1920, 1080, 40})
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    withMinimum(benchmark::RegisterBenchmark("fullFrameCold", fullFrameCold))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(8);
    benchmark::RegisterBenchmark("jumpSession", jumpSession)
        ->UseManualTime()
        ->Unit(benchmark::kSecond)
        ->Iterations(1);
}

} // namespace

int main(int argc, char** argv) {
    return runRenderBenchmarks(argc, argv, [] {
        const bool generated = demoTree().isEmpty();
        // The demo's names in the code page the atlas reads them in.
        const QString appDef =
            QString::fromLocal8Bit(demoTree()) + u'/' + gdrCodePageSetting::kAppDefName;
        if (!generated && !gdrCodePageSetting::applyFromFile(appDef)) {
            std::fprintf(stderr, "bench_render: cannot read %s\n", qPrintable(appDef));
            std::exit(1);
        }
        if (generated) {
            benchDatabase(true);
            benchDatabase(false);
            // Records of a freshly written file are cached once it has settled.
            std::this_thread::sleep_for(std::chrono::nanoseconds(gdrTileCache::kDefaultSettleNs));
        }
        benchmark::AddCustomContext("description", descriptionPath(true).toStdString());
        registerBenchmarks(generated);
    });
}
