// The place-name search over a table of 130,000 generated names: building
// the name index (a read of every record, the sort and the file write),
// opening it, prefix searches with the first rows read as the result list
// shows them, and a pattern search with its sort by score.
//
// BM_DemoPrefixCountAndRows types 1,000 random prefixes of one to three
// letters into the demo atlas's place search (ATLAS_DEMO_TREE; the generated
// table without it) and reads the first 50 rows of each result. Target: a
// median (median_us) of at most 20 microseconds per prefix.

#include "core/gdrCodec.h"
#include "core/gdrFile.h"
#include "core/gdrStringPool.h"
#include "map/gdrDatabase.h"
#include "map/gdrDbfFile.h"
#include "map/gdrLayerGroup.h"
#include "map/gdrSearchIndex.h"
#include "map/gdrTableLayer.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Record count of the generated table, also reported as the build benchmark's "records" counter.
constexpr int32_t kPlaces = 130000;

// German-looking names with accents, 'ß' and apostrophes (Windows-1252).
std::string placeName(uint32_t& state) {
    // Fifty entries, so (state >> 16) % 50 can reach each of them; some entries are a lone space
    // or hyphen, so names can carry separators in the middle.
    static const char* const syllables[] = {
        "Ber",   "lin",  "Ham",     "burg", "M\xFCn",  "chen", "K\xF6l", "n",    "Frank", "furt",
        "Stutt", "gart", "D\xFCs",  "sel",  "dorf",    "Leip", "zig",    "Dres", "den",   "Han",
        "no",    "ver",  "N\xFCrn", "berg", "Gro\xDF", "en",   "hain",   "Alt",  "stadt", "Neu",
        "heim",  "bach", "feld",    "au",   "'s",      "See",  "tal",    "\xC9", "vry",   "Br\xFC",
        "cke",   "Ober", "Unter",   "Bad",  "Sankt",   " ",    "-",      "wald", "stein", "hof"};
    std::string name;
    // The state lives with the caller and advances before every draw, so successive calls continue
    // one sequence and the same start state always gives the same names.
    state = state * 1103515245u + 12345u;
    // Two to four syllables: a remainder of 0, 1 or 2 is added to 2, e.g. a remainder of 1 makes a
    // three-syllable name.
    const uint32_t parts = 2 + (state >> 16) % 3;
    for (uint32_t p = 0; p < parts; ++p) {
        state = state * 1103515245u + 12345u;
        name += syllables[(state >> 16) % std::size(syllables)];
    }
    return name;
}

// A search data set of kPlaces records compiled into a data file, with its
// string pool and a built name index.
class PlaceTable {
public:
    // Each step needs the one before; the first failure returns with m_ok false and m_layer null,
    // so isValid covers the whole chain and the benchmarks skip rather than use a half-built
    // table.
    PlaceTable() {
        if (!m_dir.isValid() || !writeSources() ||
            !m_db.loadForCompile(path(u"orte.rns"_s).constData(), &m_pool))
            return;
        // Only a gdrTableLayer offers createSearchIndex, so an import that yields any other layer
        // type leaves the table invalid.
        auto* layer = dynamic_cast<gdrTableLayer*>(
            m_db.newGroup()->importDataSet(path(u"orte.dbf"_s).constData()));
        if (!layer)
            return;
        gdrBinFile stream;
        // Forty-eight zero bytes go ahead of the compiled layer, so its data starts after them in
        // orte.rti.
        const uint8_t header[48] = {};
        if (!stream.openWrite(path(u"orte.rti"_s).constData()) ||
            !stream.write(header, sizeof header) || !layer->beginCompile(stream))
            return;
        // The compile result is kept aside so endCompile is called whether or not compile
        // succeeded.
        const bool compiled = layer->compile(stream);
        if (!layer->endCompile(stream) || !compiled || !stream.closeFile() ||
            !m_db.pyramid().openDataFile(path(u"orte.rti"_s).constData()))
            return;
        // Set only once the data file is open in the pyramid, so build and open never run against
        // a layer without its data.
        m_layer = layer;
        m_ok = build();
    }

    bool isValid() const { return m_ok; }
    gdrTableLayer* layer() const { return m_layer; }
    QByteArray path(const QString& name) const {
        return gdrCodec::fromUnicode(m_dir.filePath(name));
    }
    // Runs from the constructor and again on every BM_BuildNameIndex iteration; each call makes a
    // fresh index over both fields and rewrites the same orte_name.idx. The false is the flag
    // compileTool passes as its big-endian option.
    bool build() {
        std::unique_ptr<gdrSearchIndex> index = m_layer->createSearchIndex();
        return index->addSearchField("SUCHNAME") && index->addSearchField("SUCHADMIN") &&
               index->build(path(u"orte_name.idx"_s).constData(), false);
    }
    // A new index object per call, owned by the caller; null when the file does not open.
    std::unique_ptr<gdrSearchIndex> open() const {
        std::unique_ptr<gdrSearchIndex> index = m_layer->createSearchIndex();
        return index->open(path(u"orte_name.idx"_s).constData()) ? std::move(index) : nullptr;
    }

private:
    // The description names orte.rti as its data file, which the constructor then fills; the dBASE
    // source has two text columns of widths 40 and 12.
    bool writeSources() {
        QFile description(m_dir.filePath(u"orte.rns"_s));
        if (!description.open(QIODevice::WriteOnly) ||
            description.write("header\n{\nName=orte\nDATAFilename=orte.rti\n}\n") < 0)
            return false;
        description.close();
        gdrDbfFile table;
        if (!table.create(path(u"orte.dbf"_s).constData()) ||
            !table.addTextColumn("SUCHNAME", 40) || !table.addTextColumn("SUCHADMIN", 12))
            return false;
        static const char* const admins[] = {"Bayern", "Hessen", "Sachsen", "Tirol", "Bern"};
        // A fixed start state makes every run produce the same names; the admin text cycles by
        // record number, e.g. record 7 gets entry 7 % 5 = 2.
        uint32_t state = 4711;
        for (int32_t i = 0; i < kPlaces; ++i) {
            const std::string name = placeName(state);
            if (!table.putRecord(
                    {gdrDbfValue::text(name.c_str()), gdrDbfValue::text(admins[uint32_t(i) % 5])}))
                return false;
        }
        return table.closeFile();
    }

    // Members are built in this order and destroyed in reverse: m_pool exists before m_db takes
    // its address, m_db goes before m_pool, and the directory with every file is removed last.
    QTemporaryDir m_dir;
    gdrStringPoolFile m_pool;
    gdrDatabase m_db;
    gdrTableLayer* m_layer = nullptr;
    bool m_ok = false;
};

// A function-local static, so the table is written, compiled and indexed once, by the first
// benchmark that asks; any benchmark run alone still finds a built index.
PlaceTable& places() {
    static PlaceTable table;
    return table;
}

void BM_BuildNameIndex(benchmark::State& state) {
    PlaceTable& table = places();
    if (!table.isValid()) {
        state.SkipWithError("cannot make the place table");
        return;
    }
    for (auto _ : state) {
        if (!table.build()) {
            state.SkipWithError("build failed");
            return;
        }
    }
    state.counters["records"] = kPlaces;
}

void BM_OpenNameIndex(benchmark::State& state) {
    PlaceTable& table = places();
    for (auto _ : state) {
        // The index returned by open is a temporary, so each iteration times opening and releasing
        // it.
        if (!table.isValid() || !table.open()) {
            state.SkipWithError("cannot open the index");
            return;
        }
    }
}

// Twelve prefixes cycled in order, mixing upper and lower case and short and long texts.
const char* const kPrefixes[] = {"b",   "BER",   "m\xFC", "gro\xDF", "alts",        "neuh",
                                 "'s-", "\xE9v", "stu",   "sanktb",  "hamburgberl", "x"};

// A prefix search as the search field runs it on every key stroke, and
// the first 20 rows that the result list reads.
void BM_FindPrefixAndFirstRows(benchmark::State& state) {
    const std::unique_ptr<gdrSearchIndex> index = places().isValid() ? places().open() : nullptr;
    if (!index) {
        state.SkipWithError("cannot open the index");
        return;
    }
    size_t q = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        // q advances once per iteration, so the thirteenth iteration uses the first prefix again.
        const int32_t count = index->findPrefix(kPrefixes[q++ % std::size(kPrefixes)]);
        hits += count;
        // Argument 0 times the search alone, and argument 1 also fetches up to 20 rows; the gap
        // between the two runs is the cost of the row reads.
        if (state.range(0)) {
            for (int32_t i = 0; i < std::min(count, 20); ++i)
                benchmark::DoNotOptimize(index->resultRecord(i));
        }
    }
    // kAvgIterations divides the summed hits by the iteration count, e.g. 60,000 hits over 1,200
    // searches reports 50.
    state.counters["hits_per_search"] =
        benchmark::Counter(double(hits), benchmark::Counter::kAvgIterations);
}

// The GO button: a pattern search, then the hits sorted by score.
void BM_FindTextAndSortByScore(benchmark::State& state) {
    const std::unique_ptr<gdrSearchIndex> index = places().isValid() ? places().open() : nullptr;
    if (!index) {
        state.SkipWithError("cannot open the index");
        return;
    }
    int32_t hits = 0;
    for (auto _ : state) {
        // The same pattern each iteration, so hits keeps the last search's count; the sort works
        // on the result just found.
        hits = index->findText("burg");
        index->sortByScore("SUCHNAME", "SUCHADMIN");
    }
    state.counters["hits"] = hits;
}

// The demo tree's place search: its string pool, data set and name index.
class DemoPlaces {
public:
    // A missing variable or file, an empty database or a first layer that is not a gdrTableLayer
    // leaves m_index null, and the demo benchmark then uses the generated table.
    DemoPlaces() {
        const QString base = qEnvironmentVariable("ATLAS_DEMO_TREE");
        if (base.isEmpty())
            return;
        // With ATLAS_DEMO_TREE=/x, the pool is read from /x/search/atlas.pool.
        const auto file = [&](const QString& name) {
            return gdrCodec::fromUnicode(base + u"/search/"_s + name);
        };
        if (!m_pool.load(file(u"atlas.pool"_s).constData()) ||
            !m_db.load(file(u"orte.rns"_s).constData(), &m_pool) || m_db.groupCount() < 1 ||
            m_db.groupAt(0)->layerCount() < 1)
            return;
        auto* table = dynamic_cast<gdrTableLayer*>(m_db.groupAt(0)->layerAt(0));
        if (!table)
            return;
        m_index = table->createSearchIndex();
        // An index that does not open is dropped, so index() returns null rather than an unopened
        // object.
        if (!m_index->open(file(u"orte_name.idx"_s).constData()))
            m_index.reset();
    }
    gdrSearchIndex* index() const { return m_index.get(); }

private:
    // Declared before m_db, so the pool whose address m_db.load receives outlives the database.
    gdrStringPoolFile m_pool;
    gdrDatabase m_db;
    std::unique_ptr<gdrSearchIndex> m_index;
};

constexpr int32_t kResultRows = 50;

void BM_DemoPrefixCountAndRows(benchmark::State& state) {
    // Static, so the demo tree is loaded once per process rather than once per run.
    static DemoPlaces demo;
    // Owns the generated index when it is used; index only borrows either this one or the demo's.
    std::unique_ptr<gdrSearchIndex> generated;
    gdrSearchIndex* index = demo.index();
    if (!index) {
        generated = places().isValid() ? places().open() : nullptr;
        index = generated.get();
    }
    if (!index) {
        state.SkipWithError("cannot open a place index");
        return;
    }
    // A fixed seed gives the same 1,000 prefixes every run, each one to three letters from a to z.
    std::mt19937 random(2006);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::uniform_int_distribution<int> length(1, 3);
    std::vector<std::string> prefixes(1000);
    for (std::string& prefix : prefixes) {
        for (int i = length(random); i > 0; --i)
            prefix += char(letter(random));
    }
    std::vector<double> micros;
    int64_t rows = 0;
    for (auto _ : state) {
        // Cleared per iteration, so the median comes from the last iteration's 1,000 timings.
        micros.clear();
        for (const std::string& prefix : prefixes) {
            // Each prefix is timed on its own, search plus row reads, as one key stroke.
            const auto start = std::chrono::steady_clock::now();
            const int32_t count = index->findPrefix(prefix.c_str());
            for (int32_t i = 0; i < std::min(count, kResultRows); ++i)
                benchmark::DoNotOptimize(index->resultRecord(i));
            micros.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                    .count());
            rows += std::min(count, kResultRows);
        }
    }
    // Only the middle value is moved into place; with 1,000 timings that is index 500, the upper
    // of the two middle values.
    std::nth_element(micros.begin(), micros.begin() + long(micros.size() / 2), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    // Rows read per prefix, at most 50 each; e.g. 2 iterations reading 80,000 rows over 2,000
    // prefixes gives 40.
    state.counters["rows_per_prefix"] =
        double(rows) / double(state.iterations() * int64_t(prefixes.size()));
    state.counters["demo_tree"] = demo.index() ? 1 : 0;
    state.counters["records"] = index->recordCount();
}

} // namespace

BENCHMARK(BM_BuildNameIndex)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenNameIndex)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindPrefixAndFirstRows)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DemoPrefixCountAndRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindTextAndSortByScore)->Unit(benchmark::kMillisecond)->UseRealTime();
