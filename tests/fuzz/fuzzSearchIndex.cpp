// Opens hostile bytes as a search index over a small compiled place table.
// An index that opens holds only pairs of the table's records: every prefix
// range and every pattern hit reads its record, scores lie in 0 .. 1, the
// walk over all pairs ends, and sorting keeps the hits.
#include "fuzzTileWalk.h"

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

#include <cstdlib>

using fuzzTileWalk::check;

namespace {

// The table the seeds were built for: the names go to the pool in record
// order when the setup builds its own index.
const char* const kNames[] = {"Berlin", "Bern",  "Bernau", "Aachen", "Ulm",
                              "Ulmen",  "Bulme", "O'Neil", "Zug",    "Graz"};

class PlaceTable {
public:
    PlaceTable() {
        if (!m_dir.isValid())
            std::abort();
        QFile description(m_dir.filePath(QStringLiteral("orte.rns")));
        check(description.open(QIODevice::WriteOnly) &&
              description.write("header\n{\nName=orte\nDATAFilename=orte.rti\n}\n") > 0);
        description.close();
        check(m_db.loadForCompile(path("orte.rns").constData(), &m_pool));
        gdrDbfFile table;
        check(table.create(path("orte.dbf").constData()) && table.addTextColumn("SUCHNAME", 12) &&
              table.addTextColumn("ID", 8));
        for (const char* name : kNames)
            check(table.putRecord({gdrDbfValue::text(name), gdrDbfValue::text(name + 1)}));
        check(table.closeFile());
        m_layer = dynamic_cast<gdrTableLayer*>(
            m_db.newGroup()->importDataSet(path("orte.dbf").constData()));
        check(m_layer != nullptr);
        gdrBinFile stream;
        check(stream.openWrite(path("orte.rti").constData()) && m_layer->beginCompile(stream) &&
              m_layer->compile(stream) && m_layer->endCompile(stream) && stream.closeFile());
        check(m_db.pyramid().openDataFile(path("orte.rti").constData()));
        std::unique_ptr<gdrSearchIndex> index = m_layer->createSearchIndex();
        check(index->addSearchField("SUCHNAME") &&
              index->build(path("orte.idx").constData(), false));
    }

    gdrTableLayer& layer() const { return *m_layer; }

private:
    QByteArray path(const char* name) const {
        return gdrCodec::fromUnicode(m_dir.filePath(QString::fromLatin1(name)));
    }

    QTemporaryDir m_dir;
    gdrStringPoolFile m_pool;
    gdrDatabase m_db;
    gdrTableLayer* m_layer = nullptr;
};

// At most this many rows of a result are read.
constexpr int32_t kRows = 64;

void readRows(gdrSearchIndex& index, int32_t count, bool scored) {
    check(index.resultCount() == count);
    for (int32_t i = 0; i < std::min(count, kRows); ++i) {
        check(index.resultRecord(i) != nullptr);
        const double score = index.resultScore(i);
        check(scored ? score >= 0.0 && score <= 1.0 : score == 0.0);
    }
    check(index.resultRecord(count) == nullptr && index.resultRecord(-1) == nullptr);
}

void search(gdrSearchIndex& index) {
    for (const char* query : {"b", "BER", "ulm", "o'n", "\xE4", "zz"}) {
        const int32_t prefixed = index.findPrefix(query);
        if (prefixed == gdrSearchIndex::kNotOpen) {
            check(index.primaryField() == nullptr);
            return;
        }
        check(prefixed >= 0);
        readRows(index, prefixed, false);
        const int32_t hits = index.findText(query);
        check(hits >= 0);
        if (hits > 0) {
            readRows(index, hits, true);
            check(index.sortByScore("SUCHNAME", "ID") && index.hits().count() == hits);
            check(index.sortByFields("ID", nullptr) && index.hits().count() == hits);
        }
    }
    // The walk over all pairs ends after each pair once.
    gdrSearchIterator it(index);
    int64_t walked = 0;
    for (bool more = it.seek(0); more; more = it.next()) {
        check(it.record() >= 0 && it.record() < it.count());
        ++walked;
    }
    int64_t pairs = 0;
    for (int32_t b = 0; b < gdrSearchIndex::kBucketCount; ++b)
        pairs += index.bucket(b).count();
    check(walked == pairs);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const PlaceTable table;
    static const fuzzMemoryFile input("index-input");
    input.replace(data, size);
    std::unique_ptr<gdrSearchIndex> index = table.layer().createSearchIndex();
    if (!index->open(input.path)) {
        check(!index->isOpen() && index->resultCount() == 0 && index->searchFieldCount() == 0);
        for (int32_t b = 0; b < gdrSearchIndex::kBucketCount; ++b)
            check(index->bucket(b).count() == 0 && index->byteSet(b).count() == 0);
        return 0;
    }
    search(*index);
    return 0;
}
