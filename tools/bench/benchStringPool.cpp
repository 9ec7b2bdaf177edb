#include "core/gdrStringPool.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kTexts = 1000000;

// Distinct place-name-like texts in random order: syllables behind an
// initial, and a serial number that keeps them distinct. With one initial
// every text lands in the same bucket.
std::vector<std::string> placeNames(bool oneInitial) {
    static const char* const syllables[] = {"ber",  "lin",  "ham",   "burg", "mun",  "chen", "kol",
                                            "dorf", "furt", "stadt", "au",   "bach", "wald", "heim",
                                            "feld", "ing",  "en",    "ro",   "sa",   "ti"};
    std::mt19937 rng(1963);
    std::vector<std::string> texts;
    texts.reserve(kTexts);
    for (int i = 0; i < kTexts; ++i) {
        std::string text(1, oneInitial ? 'S' : char('A' + rng() % 26));
        const int n = 2 + int(rng() % 3);
        for (int k = 0; k < n; ++k)
            text += syllables[rng() % std::size(syllables)];
        text += ' ';
        text += std::to_string(i);
        texts.push_back(std::move(text));
    }
    return texts;
}

// Interning a million distinct texts and writing the pool file, raw or packed.
void internAndSave(benchmark::State& state) {
    const bool oneInitial = state.range(0) != 0;
    const bool packed = state.range(1) != 0;
    const std::vector<std::string> texts = placeNames(oneInitial);
    QTemporaryDir dir;
    const QByteArray path = dir.filePath(QStringLiteral("pool.str")).toLatin1();
    for (auto _ : state) {
        gdrStringPool pool;
        for (const std::string& text : texts)
            benchmark::DoNotOptimize(pool.intern(text.c_str()));
        if (!pool.save(path.constData(), packed))
            state.SkipWithError("save failed");
        state.counters["bytes"] = double(pool.byteSize());
    }
    state.SetItemsProcessed(state.iterations() * kTexts);
}

BENCHMARK(internAndSave)
    ->ArgNames({"oneBucket", "packed"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Looking every text up again in a loaded pool (binary search only).
void findLoaded(benchmark::State& state) {
    const std::vector<std::string> texts = placeNames(false);
    QTemporaryDir dir;
    const QByteArray path = dir.filePath(QStringLiteral("pool.str")).toLatin1();
    {
        gdrStringPool pool;
        for (const std::string& text : texts)
            pool.intern(text.c_str());
        pool.save(path.constData(), false);
    }
    gdrStringPool pool;
    if (!pool.load(path.constData()))
        state.SkipWithError("load failed");
    for (auto _ : state) {
        for (const std::string& text : texts)
            benchmark::DoNotOptimize(pool.find(text.c_str()));
    }
    state.SetItemsProcessed(state.iterations() * kTexts);
}

BENCHMARK(findLoaded)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
