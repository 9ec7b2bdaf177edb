/*
 * Tests gdrSearchIndex over a table layer. Each test compiles a small dBase table into a data file
 * through the fixture's database, builds an index file over chosen fields and opens that file in a
 * second index object. It then checks prefix search, pattern search with edit-distance scores,
 * sorting, the byte layout of the saved file and the refusal of damaged files. compileTable must
 * run before buildAndOpen, because the layer and its data file come from it. Building also puts
 * plain texts into the fixture's string pool, and later opens read their text ids from that pool.
 */
#include "pooledDatabaseTest.h"

#include "core/gdrFile.h"
#include "core/gdrStringPool.h"
#include "map/gdrDatabase.h"
#include "map/gdrDbfFile.h"
#include "map/gdrField.h"
#include "map/gdrLayerGroup.h"
#include "map/gdrSearchIndex.h"
#include "map/gdrTableLayer.h"
#include "tests/fifoStandIn.h"

#include <QDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// One row of the search table (Windows-1252 texts).
struct Place {
    // Empty texts are written as they are: the last kPlaces row has an empty name and so gets no
    // bucket entry.
    const char* name;
    const char* admin;
    const char* layer;
    // Written to the ten-digit integer column ID; NumbersAreSearchedByTheirDecimalText turns that
    // column into kInt32 before compiling.
    int64_t id;
};

// Place names that exercise the collation: case, accents, 'ß', apostrophes.
const std::vector<Place> kPlaces = {
    {"Berlin", "Deutschland", "stadt1", 100},
    {"Bern", "Schweiz", "stadt1", 120},
    {"Bernau", "Deutschland", "stadt4", 125},
    {"Aachen", "Deutschland", "stadt3", 300},
    {"\xC4hrenfeld", "Deutschland", "stadt5", 310},
    {"Gro\xDF"
     "heide",
     "Deutschland", "stadt5", 400},
    {"Grossbeeren", "Deutschland", "stadt5", 401},
    {"O'Neil", "USA", "stadt5", 500},
    {"Oneida", "USA", "stadt4", 501},
    {"'s-Hertogenbosch", "Niederlande", "stadt3", 600},
    {"Z\xFCrich", "Schweiz", "stadt2", 700},
    {"Zug", "Schweiz", "stadt4", 701},
    {"\xC9vry", "Frankreich", "stadt4", 800},
    {"Ulm", "Deutschland", "stadt3", 900},
    {"Ulmen", "Deutschland", "stadt5", 901},
    {"Bulme", "Belgien", "stadt5", 902},
    {"", "", "", 999}, // no name: not in the name index
};

using Names = std::vector<std::string>;

// A database with a string pool and one record table compiled from a dBase
// table (SUCHNAME, SUCHADMIN, ME_LAYER, ID) into its data file.
class SearchIndexTest : public PooledDatabaseTest {
protected:
    // The table of the places, changed before compiling (field types).
    gdrTableLayer* compileTable(const std::vector<Place>& places,
                                const std::function<void(gdrTableLayer&)>& change = {}) {
        gdrDbfFile table;
        EXPECT_TRUE(table.create(path(u"orte.dbf"_s).constData()));
        // The column order matches the members of Place, and putRecord takes the values in that
        // same order.
        EXPECT_TRUE(table.addTextColumn("SUCHNAME", 30) && table.addTextColumn("SUCHADMIN", 20) &&
                    table.addTextColumn("ME_LAYER", 6) && table.addInt64Column("ID", 10));
        for (const Place& p : places) {
            EXPECT_TRUE(table.putRecord({gdrDbfValue::text(p.name), gdrDbfValue::text(p.admin),
                                         gdrDbfValue::text(p.layer), gdrDbfValue::integer(p.id)}));
        }
        EXPECT_TRUE(table.closeFile());
        // importDataSet returns a general data set; a failed import or a layer that is not a table
        // gives nullptr, which the tests stop on.
        auto* layer =
            dynamic_cast<gdrTableLayer*>(group->importDataSet(path(u"orte.dbf"_s).constData()));
        if (!layer)
            return nullptr;
        // The change runs after import but before compile, so a changed field type such as kInt32
        // or kPoolText decides how that field is compiled.
        if (change)
            change(*layer);
        gdrBinFile stream;
        EXPECT_TRUE(stream.openWrite(path(u"orte.rti"_s).constData()));
        // A zeroed 48-byte header is written to the stream ahead of the layer's compiled data.
        const uint8_t header[48] = {};
        EXPECT_TRUE(stream.write(header, sizeof header));
        // beginCompile, compile and endCompile run in this order on the same open stream.
        EXPECT_TRUE(layer->beginCompile(stream));
        EXPECT_TRUE(layer->compile(stream));
        EXPECT_TRUE(layer->endCompile(stream));
        EXPECT_TRUE(stream.closeFile());
        // The data file is opened in the pyramid only after the stream is closed, so the index
        // reads finished records.
        EXPECT_TRUE(database.pyramid().openDataFile(path(u"orte.rti"_s).constData()));
        return layer;
    }

    // Builds the index of the fields into the file and opens it in a new index.
    std::unique_ptr<gdrSearchIndex> buildAndOpen(gdrTableLayer& layer,
                                                 const std::vector<const char*>& fields,
                                                 const QString& file = u"orte.idx"_s) {
        // Two index objects are used: the builder collects fields and writes the file, and a fresh
        // one opens it, so each search test reads the saved file rather than the builder's memory.
        std::unique_ptr<gdrSearchIndex> builder = layer.createSearchIndex();
        for (const char* field : fields)
            EXPECT_TRUE(builder->addSearchField(field)) << field;
        // false asks for the little-endian file; true writes the big-endian form, which open
        // refuses (see TheIndexFileHasItsFixedLayout).
        EXPECT_TRUE(builder->build(path(file).constData(), false));
        std::unique_ptr<gdrSearchIndex> index = layer.createSearchIndex();
        EXPECT_TRUE(index->open(path(file).constData()));
        return index;
    }

    std::string textOf(const gdrSearchIndex& index, const uint8_t* record,
                       const char* field = "SUCHNAME") const {
        return record ? index.layer()->fieldString(index.layer()->findField(field), record).text()
                      : "<none>";
    }

    // The field's texts of the current result, in result order.
    Names results(gdrSearchIndex& index, const char* field = "SUCHNAME") const {
        Names names;
        // Walks resultRecord by position, so it reports whatever order the last find or sort left
        // behind.
        for (int32_t i = 0; i < index.resultCount(); ++i)
            names.push_back(textOf(index, index.resultRecord(i), field));
        return names;
    }
};

// --- prefix search -------------------------------------------------------------------------

TEST_F(SearchIndexTest, PrefixSearchComparesInCollationForm) {
    gdrTableLayer* layer = compileTable(kPlaces);
    ASSERT_NE(layer, nullptr);
    std::unique_ptr<gdrSearchIndex> index = buildAndOpen(*layer, {"SUCHNAME", "SUCHADMIN"});
    ASSERT_NE(index->primaryField(), nullptr);
    EXPECT_STREQ(index->primaryField()->name.text(), "SUCHNAME");

    struct Case {
        const char* query;
        Names expected;
    };
    // Case and accents fold and apostrophes are skipped in the collation form. So "BER" and "ber"
    // both match the three names starting BER, "s-her" finds the name with a leading apostrophe,
    // and "one" lists ONEIDA before O'NEIL because D sorts before L.
    const Case cases[] = {
        {"ber", {"Berlin", "Bern", "Bernau"}},
        {"BER", {"Berlin", "Bern", "Bernau"}},
        {"bern", {"Bern", "Bernau"}},
        {"BERNA", {"Bernau"}},
        {"\xE4", {"Aachen", "\xC4hrenfeld"}},
        {"ahr", {"\xC4hrenfeld"}},
        {"gro\xDF",
         {"Grossbeeren", "Gro\xDF"
                         "heide"}},
        {"GROSS",
         {"Grossbeeren", "Gro\xDF"
                         "heide"}},
        {"grossh",
         {"Gro\xDF"
          "heide"}},
        {"one", {"Oneida", "O'Neil"}},
        {"o'neil", {"O'Neil"}},
        {"'s-her", {"'s-Hertogenbosch"}},
        {"s-her", {"'s-Hertogenbosch"}},
        {"z\xFC", {"Zug", "Z\xFCrich"}},
        {"\xE9vr", {"\xC9vry"}},
        {"x", {}},
        {"bx", {}},
        {"bernauer", {}},
    };
    for (const Case& c : cases) {
        // findPrefix returns the count and also makes the matches the current result.
        const int32_t count = index->findPrefix(c.query);
        EXPECT_EQ(count, int32_t(c.expected.size())) << c.query;
        EXPECT_EQ(index->resultCount(), count) << c.query;
        EXPECT_EQ(results(*index), c.expected) << c.query;
        EXPECT_EQ(index->resultRecord(count), nullptr) << c.query;
        EXPECT_EQ(index->resultScore(0), 0.0) << c.query;
    }
}

TEST_F(SearchIndexTest, APrefixRangeIsARunOfOneBucket) {
    gdrTableLayer* layer = compileTable(kPlaces);
    ASSERT_NE(layer, nullptr);
    std::unique_ptr<gdrSearchIndex> index = buildAndOpen(*layer, {"SUCHNAME"});
    // The B bucket holds its texts in collation order: BERLIN, BERN, BERNAU, BULME; "bern" covers
    // positions 1 and 2, a single run inside it.
    const gdrSearchBucket& b = index->bucket('B');
    ASSERT_EQ(b.count(), 4) << "Berlin, Bern, Bernau, Bulme";
    EXPECT_EQ(index->findPrefix("bern"), 2);
    // hitStart is the run's first bucket position, and hitRecord counts from that start; the
    // records given, 1 and 2, are the kPlaces rows of Bern and Bernau.
    EXPECT_EQ(b.hitStart(), 1);
    EXPECT_EQ(b.hitCount(), 2);
    EXPECT_EQ(b.hitRecord(0), 1);
    EXPECT_EQ(b.hitRecord(1), 2);
    // Positions outside the run or the bucket give -1 rather than failing.
    EXPECT_EQ(b.hitRecord(2), -1) << "past the range";
    EXPECT_EQ(b.hitRecord(-1), -1);
    EXPECT_EQ(b.recordAt(4), -1);
    EXPECT_EQ(b.textIdAt(-1), -1);

    // A prefix with no match sets hitStart to -1 and leaves an empty result, unlike findText,
    // which falls back to all records.
    EXPECT_EQ(index->findPrefix("bx"), 0);
    EXPECT_EQ(b.hitStart(), -1);
    EXPECT_EQ(index->resultCount(), 0);
    EXPECT_EQ(index->resultRecord(0), nullptr);
}

TEST_F(SearchIndexTest, AnEmptyQueryListsEveryRecordInBucketOrder) {
    gdrTableLayer* layer = compileTable(kPlaces);
    ASSERT_NE(layer, nullptr);
    std::unique_ptr<gdrSearchIndex> index = buildAndOpen(*layer, {"SUCHNAME"});
    // 17 rows, including the nameless one.
    const int32_t records = int32_t(kPlaces.size());
    // Before any search the result is all records too.
    EXPECT_EQ(index->resultCount(), records);
    // An empty string, a lone apostrophe (skipped, so its form is empty) and a null pointer all
    // mean no query.
    for (const char* query : {"", "'", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(index->findPrefix(query), records) << (query ? query : "null");
        EXPECT_EQ(index->resultCount(), records);
        EXPECT_EQ(textOf(*index, index->resultRecord(0)), "Aachen")
            << "the first pair of the lowest bucket";
    }
    // The nameless record has no pair: the walk ends one short.
    const Names all = results(*index);
    ASSERT_EQ(int32_t(all.size()), records);
    EXPECT_EQ(all.back(), "<none>");
    // Buckets ascend by the first collation byte and each bucket is in collation order, so the
    // names run through the A, B, E, G, O, S, U and Z buckets, with the nameless row last.
    const Names expected = {"Aachen",
                            "\xC4hrenfeld",
                            "Berlin",
                            "Bern",
                            "Bernau",
                            "Bulme",
                            "\xC9vry",
                            "Grossbeeren",
                            "Gro\xDF"
                            "heide",
                            "Oneida",
                            "O'Neil",
                            "'s-Hertogenbosch",
                            "Ulm",
                            "Ulmen",
                            "Zug",
                            "Z\xFCrich",
                            "<none>"};
    EXPECT_EQ(all, expected);
    // Random access walks the same order.
    EXPECT_EQ(textOf(*index, index->resultRecord(9)), "Oneida");
    EXPECT_EQ(textOf(*index, index->resultRecord(2)), "Berlin");
    EXPECT_EQ(index->resultRecord(-1), nullptr);
}

TEST_F(SearchIndexTest, NumbersAreSearchedByTheirDecimalText) {
    // With ID made kInt32 before compiling, the index turns each value into its decimal text.
    gdrTableLayer* layer =
        compileTable(kPlaces, [](gdrTableLayer& l) { l.findField("ID")->type = gdrField::kInt32; });
    ASSERT_NE(layer, nullptr);
    std::unique_ptr<gdrSearchIndex> index = buildAndOpen(*layer, {"ID"});
    // "12" matches 120 and 125, the IDs of Bern and Bernau; "1" also matches 100, which makes
    // three.
    EXPECT_EQ(index->findPrefix("12"), 2);
    EXPECT_EQ(results(*index), (Names{"Bern", "Bernau"}));
    EXPECT_EQ(results(*index, "ID"), (Names{"120", "125"}));
    EXPECT_EQ(index->findPrefix("999"), 1) << "the nameless record has a number";
    EXPECT_EQ(index->findPrefix("1"), 3);
}

// --- pattern search, scores and sorting ----------------------------------------------------------

TEST_F(SearchIndexTest, PatternSearchFindsAndScoresSubstrings) {
    gdrTableLayer* layer = compileTable(kPlaces);
    ASSERT_NE(layer, nullptr);
    std::unique_ptr<gdrSearchIndex> index = buildAndOpen(*layer, {"SUCHNAME"});
    struct Hit {
        std::string name;
        double score;
    };
    struct Case {
        const char* query;
        std::vector<Hit> expected; // in scan order: buckets ascending
    };
    // Each score is the similarity of the query form and the name form. "lin" against BERLIN gives
    // 1 - 3/6 = 0.5, "ERN" against BERN gives 1 - 1/4 = 0.75, and "ulm" against BULME or ULMEN
    // gives 1 - 2/5 = 0.6. Hits follow the bucket scan, so Bulme (B) comes before Ulm (U).
    const Case cases[] = {
        {"lin", {{"Berlin", 0.5}}},
        {"ERN", {{"Bern", 0.75}, {"Bernau", 0.5}}},
        {"Bern", {{"Bern", 1.0}, {"Bernau", 4.0 / 6}}},
        {"ulm", {{"Bulme", 0.6}, {"Ulm", 1.0}, {"Ulmen", 0.6}}},
        // Z occurs in no other text: only its own bucket holds the match.
        {"zug", {{"Zug", 1.0}}},
        {"oneil", {{"O'Neil", 1.0}}},
        {"\xFC"
         "r",
         {{"Z\xFCrich", 2.0 / 6}}},
        {"\xDF",
         {{"Grossbeeren", 2.0 / 11},
          {"Gro\xDF"
           "heide",
           2.0 / 10}}},
    };
    for (const Case& c : cases) {
        // findText fills the hits list, with a score for each hit, as well as the current result.
        const int32_t count = index->findText(c.query);
        ASSERT_EQ(count, int32_t(c.expected.size())) << c.query;
        EXPECT_EQ(index->resultCount(), count) << c.query;
        for (int32_t i = 0; i < count; ++i) {
            EXPECT_EQ(textOf(*index, index->resultRecord(i)), c.expected[size_t(i)].name)
                << c.query;
            EXPECT_DOUBLE_EQ(index->resultScore(i), c.expected[size_t(i)].score) << c.query;
        }
        EXPECT_EQ(index->resultRecord(count), nullptr) << c.query;
        EXPECT_EQ(index->resultScore(count), 0.0) << c.query;
    }
    EXPECT_EQ(index->byteSet('S').hitCount(), 2) << "the last query's first byte keeps its count";

    // No hits: the result falls back to all records.
    EXPECT_EQ(index->findText("qq"), 0);
    // After zero hits the current result is all 17 rows, even though findText itself returned 0.
    EXPECT_EQ(index->resultCount(), int32_t(kPlaces.size()));
    EXPECT_EQ(index->findText(""), int32_t(kPlaces.size()));
    EXPECT_EQ(index->findText(nullptr), int32_t(kPlaces.size()));
    EXPECT_EQ(index->findText("''"), int32_t(kPlaces.size())) << "only skipped characters";
    // A prefix search forgets the hits.
    index->findText("ulm");
    // findPrefix empties the hits list, so resultScore reads 0 again.
    EXPECT_EQ(index->findPrefix("ber"), 3);
    EXPECT_EQ(index->hits().count(), 0);
    EXPECT_EQ(index->resultScore(0), 0.0);
}

TEST_F(SearchIndexTest, HitsSortByFieldsAndByScore) {
    gdrTableLayer* layer = compileTable(kPlaces);
    ASSERT_NE(layer, nullptr);
    std::unique_ptr<gdrSearchIndex> index = buildAndOpen(*layer, {"SUCHNAME"});
    // The hits are Bulme 0.6, Ulm 1.0 and Ulmen 0.6, in scan order.
    ASSERT_EQ(index->findText("ulm"), 3);

    // Higher scores come first; Bulme and Ulmen tie at 0.6, and the named fields break the tie,
    // BULME before ULMEN.
    EXPECT_TRUE(index->sortByScore("SUCHNAME", "SUCHADMIN"));
    EXPECT_EQ(results(*index), (Names{"Ulm", "Bulme", "Ulmen"}));
    EXPECT_EQ(index->resultScore(0), 1.0);
    EXPECT_DOUBLE_EQ(index->resultScore(1), 0.6);

    // sortByFields ignores scores, but each hit keeps its own score, so Ulm at position 1 still
    // reports 1.0.
    EXPECT_TRUE(index->sortByFields("SUCHNAME", "SUCHADMIN"));
    EXPECT_EQ(results(*index), (Names{"Bulme", "Ulm", "Ulmen"}));
    EXPECT_DOUBLE_EQ(index->resultScore(1), 1.0) << "scores move with their hits";

    // Ulm's stadt3 sorts before the stadt5 of Bulme and Ulmen; the tie between those two falls to
    // SUCHNAME.
    EXPECT_TRUE(index->sortByFields("ME_LAYER", "SUCHNAME"));
    EXPECT_EQ(results(*index), (Names{"Ulm", "Bulme", "Ulmen"}));
    // An unknown field name still returns true; the order then comes from SUCHADMIN alone, with
    // Belgien before Deutschland.
    EXPECT_TRUE(index->sortByFields("NOSUCH", "SUCHADMIN"));
    EXPECT_EQ(results(*index, "SUCHADMIN"), (Names{"Belgien", "Deutschland", "Deutschland"}));
    // With no fields, only the score orders the hits, and Ulm at 1.0 stays first.
    EXPECT_TRUE(index->sortByScore(nullptr, nullptr));
    EXPECT_EQ(textOf(*index, index->resultRecord(0)), "Ulm");
    // The searchable fields stay those of the index.
    ASSERT_EQ(index->searchFieldCount(), 1);
    EXPECT_STREQ(index->primaryField()->name.text(), "SUCHNAME");

    // Rescoring gives the scores of the search again.
    for (int32_t i = 0; i < index->hits().count(); ++i)
        const_cast<gdrSearchHit*>(index->hits().at(i))->score = 0;
    // The scores were zeroed through the hits list, so rescore must compute them again from the
    // last query, "ulm", while the order left by sortByScore stays.
    index->rescore();
    EXPECT_EQ(index->resultScore(0), 1.0);
    EXPECT_DOUBLE_EQ(index->resultScore(1), 0.6);
}

TEST(SearchIndexSimilarity, IsOneMinusTheEditDistanceOverTheLongerLength) {
    struct Case {
        const char* a;
        const char* b;
        double score;
    };
    // The score is 1 - distance / longer length. BOOK to BACK is two substitutions over four
    // letters, so 0.5; XYZ to ABC is 1 - 3/3 = 0. Two empty texts count as equal (1.0), an empty
    // text against ABC gives 0, and argument order does not matter, as LIN and BERLIN show.
    const Case cases[] = {{"BERLIN", "LIN", 0.5}, {"LIN", "BERLIN", 0.5}, {"BERLIN", "BERLIN", 1.0},
                          {"BOOK", "BACK", 0.5},  {"ABC", "", 0.0},       {"", "", 1.0},
                          {"XYZ", "ABC", 0.0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(gdrSearchIndex::similarity(c.a, c.b), c.score) << c.a << " " << c.b;
}

// --- building and the index file -----------------------------------------------------------------

QByteArray le32(int32_t value) {
    // The value as four little-endian bytes, the form of every integer in the file that open
    // reads.
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// A raw record is its payload length, a -1 word and then the payload, so an empty record takes 8
// bytes.
QByteArray rawRecord(const QByteArray& payload) {
    return le32(int32_t(payload.size())) + le32(-1) + payload;
}

// The payload is consecutive 4-byte integers, so n values make a record of 8 + 4n bytes.
QByteArray int32Record(const std::vector<int32_t>& values) {
    QByteArray payload;
    for (int32_t v : values)
        payload += le32(v);
    return rawRecord(payload);
}

// The index file of the names Bo, Ab, Ba (records 0, 1, 2) in a fresh pool:
// buckets A = {Ab} and B = {Ba, Bo}; byte sets A = {B}, B = {A}, O = {B}.
QByteArray expectedSmallIndex() {
    // Header: the 8-byte offset of the first bucket, the record count 3, the name count 1, then
    // the name length 8 and the name's bytes. That is 8 + 4 + 4 + 4 + 8 = 28, where the first
    // bucket starts.
    QByteArray bytes = QByteArray::fromHex("1C00000000000000" // first bucket at 28
                                           "03000000"         // records
                                           "01000000"         // one field name
                                           "08000000") +
                       "SUCHNAME";
    const QByteArray empty = rawRecord({});
    // 255 buckets, each made of a record of table rows and a record of pool text ids. An empty
    // bucket takes 16 bytes; A takes 24 (row 1, id 3), and B takes 32 with Ba (row 2, id 6) before
    // Bo (row 0, id 0).
    for (int b = 0; b < 255; ++b) {
        if (b == 'A')
            bytes += int32Record({1}) + int32Record({3});
        else if (b == 'B')
            bytes += int32Record({2, 0}) + int32Record({6, 0});
        else
            bytes += empty + empty;
    }
    // 255 byte sets follow, one raw record each. Each lists, as bytes, the buckets whose texts
    // hold that byte after their first byte: A appears in Ba, B in Ab, and O in Bo.
    for (int c = 0; c < 255; ++c) {
        if (c == 'A' || c == 'O')
            bytes += rawRecord("B");
        else if (c == 'B')
            bytes += rawRecord("A");
        else
            bytes += empty;
    }
    return bytes;
}

// Three two-letter names keep the file small enough for expectedSmallIndex to spell out every
// byte.
const std::vector<Place> kSmallPlaces = {
    {"Bo", "X", "a", 1}, {"Ab", "X", "a", 2}, {"Ba", "X", "a", 3}};

TEST_F(SearchIndexTest, TheIndexFileHasItsFixedLayout) {
    // The pool starts empty, so the text ids the build hands out can be predicted.
    ASSERT_EQ(pool.pool().count(), 0);
    gdrTableLayer* layer = compileTable(kSmallPlaces);
    ASSERT_NE(layer, nullptr);
    std::unique_ptr<gdrSearchIndex> index = layer->createSearchIndex();
    ASSERT_TRUE(index->addSearchField("SUCHNAME"));
    ASSERT_TRUE(index->build(path(u"small.idx"_s).constData(), false));
    EXPECT_EQ(fixture.readFile(u"small.idx"_s), expectedSmallIndex());
    // The indexed field's searchMode becomes 3, and the other fields stay at 0.
    EXPECT_EQ(layer->findField("SUCHNAME")->searchMode, 3);
    EXPECT_EQ(layer->findField("SUCHADMIN")->searchMode, 0);
    // The texts went to the pool in record order.
    EXPECT_EQ(pool.find("Bo"), 0);
    EXPECT_EQ(pool.find("Ab"), 3);
    EXPECT_EQ(pool.find("Ba"), 6);

    // Big-endian: every integer swapped; the byte sets' payloads stay bytes.
    ASSERT_TRUE(index->build(path(u"big.idx"_s).constData(), true));
    const QByteArray big = fixture.readFile(u"big.idx"_s);
    // Only the byte order changes, so the length is the same.
    ASSERT_EQ(big.size(), expectedSmallIndex().size());
    // The header in big-endian form, with the offset 28 now written as 000000000000001C.
    EXPECT_EQ(big.left(28), QByteArray::fromHex("000000000000001C"
                                                "00000003"
                                                "00000001"
                                                "00000008") +
                                "SUCHNAME");
    // 65 empty 16-byte buckets come before bucket A, then A's 24 bytes: 28 + 1040 + 24 = 1092.
    const qsizetype bucketB = 28 + 'A' * 16 + 24;
    // The first record of bucket B, swapped: length 8, the -1 word, then rows 2 and 0.
    EXPECT_EQ(big.mid(bucketB, 16), QByteArray::fromHex("00000008FFFFFFFF0000000200000000"));
    // The atlas reads the little-endian form only.
    std::unique_ptr<gdrSearchIndex> reader = layer->createSearchIndex();
    EXPECT_FALSE(reader->open(path(u"big.idx"_s).constData()));
    EXPECT_TRUE(reader->open(path(u"small.idx"_s).constData()));
    // The little-endian file still opens, and "b" finds Bo and Ba.
    EXPECT_EQ(reader->findPrefix("b"), 2);
}

TEST_F(SearchIndexTest, BuildKeepsPooledTextsAndAddsPlainOnes) {
    // As kPoolText, the names are pooled during compile: 17 entries, the empty name included.
    gdrTableLayer* layer = compileTable(
        kPlaces, [](gdrTableLayer& l) { l.findField("SUCHNAME")->type = gdrField::kPoolText; });
    ASSERT_NE(layer, nullptr);
    const int32_t pooled = pool.pool().count();
    EXPECT_EQ(pooled, int32_t(kPlaces.size())) << "compiling pooled every name";
    std::unique_ptr<gdrSearchIndex> index = buildAndOpen(*layer, {"SUCHNAME"});
    // Building over texts that are already pooled adds nothing; the bucket ids are the ones
    // compile gave.
    EXPECT_EQ(pool.pool().count(), pooled);
    EXPECT_EQ(index->findPrefix("z\xFC"), 2);
    EXPECT_EQ(index->bucket('Z').textIdAt(0), pool.find("Zug"));

    // A plain text field's texts are added to the pool.
    std::unique_ptr<gdrSearchIndex> admin = buildAndOpen(*layer, {"SUCHADMIN"}, u"admin.idx"_s);
    // The admin column repeats its countries, but each distinct one is added only once.
    EXPECT_EQ(pool.pool().count(), pooled + 6) << "six countries";
    // Bern, Zug and the third Schweiz row.
    EXPECT_EQ(admin->findPrefix("schw"), 3);
}

TEST_F(SearchIndexTest, BuildRefusesWhatItCannotIndex) {
    gdrTableLayer* layer = compileTable(kSmallPlaces);
    ASSERT_NE(layer, nullptr);
    std::unique_ptr<gdrSearchIndex> index = layer->createSearchIndex();
    // No field has been added yet, so there is no primary field to build.
    EXPECT_FALSE(index->build(path(u"a.idx"_s).constData(), false)) << "no primary field";
    EXPECT_FALSE(index->addSearchField("NOSUCH"));
    EXPECT_FALSE(index->addSearchField(nullptr));
    ASSERT_TRUE(index->addSearchField("SUCHNAME"));
    // Adding a field twice succeeds but keeps a single entry.
    EXPECT_TRUE(index->addSearchField("SUCHNAME")) << "already there";
    EXPECT_EQ(index->searchFieldCount(), 1);
    // A path in a missing directory and a null path both fail.
    EXPECT_FALSE(index->build(path(u"missing/dir/a.idx"_s).constData(), false));
    EXPECT_FALSE(index->build(nullptr, false));

    // An index with no layer refuses everything, and findPrefix reports kNotOpen instead of a
    // count.
    gdrSearchIndex orphan(nullptr);
    EXPECT_FALSE(orphan.build(path(u"a.idx"_s).constData(), false));
    EXPECT_FALSE(orphan.open(path(u"a.idx"_s).constData()));
    EXPECT_FALSE(orphan.reset());
    EXPECT_EQ(orphan.findPrefix("a"), gdrSearchIndex::kNotOpen);
    EXPECT_EQ(orphan.resultRecord(0), nullptr);

    // Without a string pool the texts have no ids.
    gdrDatabase noPool;
    // The database loads with a null pool, and this table is compiled without the 48-byte header.
    ASSERT_TRUE(noPool.load(path(u"map.rns"_s).constData(), nullptr));
    auto* table = dynamic_cast<gdrTableLayer*>(
        noPool.newGroup()->importDataSet(path(u"orte.dbf"_s).constData()));
    ASSERT_NE(table, nullptr);
    gdrBinFile stream;
    ASSERT_TRUE(stream.openWrite(path(u"nopool.rti"_s).constData()));
    ASSERT_TRUE(table->beginCompile(stream) && table->compile(stream) && table->endCompile(stream));
    ASSERT_TRUE(stream.closeFile());
    ASSERT_TRUE(noPool.pyramid().openDataFile(path(u"nopool.rti"_s).constData()));
    std::unique_ptr<gdrSearchIndex> unpooled = table->createSearchIndex();
    ASSERT_TRUE(unpooled->addSearchField("SUCHNAME"));
    // Without a pool the build fails and leaves no file behind.
    EXPECT_FALSE(unpooled->build(path(u"nopool.idx"_s).constData(), false));
    EXPECT_FALSE(QFile::exists(fixture.dir() + u"/nopool.idx"_s));
}

// Pseudo-random names from syllables with accents, 'ß' and apostrophes.
std::vector<std::string> generatedNames(int32_t count) {
    // The syllables include a blank, an apostrophe and a hyphen, so some names have no letters at
    // all.
    static const char* const syllables[] = {
        "ber", "lin", "a", "\xE4", "\xDF", "ss", "'", "o", "\xF6", "n", "\xE9",
        "e",   "Z",   "u", "\xFC", "ch",   "K",  "-", " ", "St",   "x", "ae"};
    std::vector<std::string> names;
    // The fixed seed and linear congruential step make the 400 names the same on every run.
    uint32_t state = 12345;
    for (int32_t i = 0; i < count; ++i) {
        std::string name;
        state = state * 1103515245u + 12345u;
        // The upper 16 bits choose 1 to 5 syllables; for example, state >> 16 = 7 gives 1 + 7 % 5
        // = 3.
        const int32_t parts = 1 + int32_t(state >> 16) % 5;
        for (int32_t p = 0; p < parts; ++p) {
            state = state * 1103515245u + 12345u;
            name += syllables[(state >> 16) % std::size(syllables)];
        }
        // The table keeps its texts without surrounding blanks.
        const size_t first = name.find_first_not_of(' ');
        const size_t last = name.find_last_not_of(' ');
        // A name made only of blanks becomes "x", so no row is blank.
        names.push_back(first == std::string::npos ? "x" : name.substr(first, last - first + 1));
    }
    return names;
}

TEST_F(SearchIndexTest, ASavedIndexAnswersAsTheTableDoes) {
    // The index is compared with a brute-force scan of the same names in collation form.
    const std::vector<std::string> names = generatedNames(400);
    // Each Place points into names, which stays alive for the whole test, including the compile.
    std::vector<Place> places;
    for (size_t i = 0; i < names.size(); ++i)
        places.push_back({names[i].c_str(),
                          i % 2 ? "Nord"
                                : "S\xFC"
                                  "d",
                          "stadt5", int64_t(i)});
    gdrTableLayer* layer = compileTable(places);
    ASSERT_NE(layer, nullptr);
    std::unique_ptr<gdrSearchIndex> index = buildAndOpen(*layer, {"SUCHNAME", "SUCHADMIN"});
    EXPECT_TRUE(layer->holdsRecords()) << "result rows are copies from memory";
    gdrCharMapper& mapper = layer->charMapper();
    // form gives the collation form the index compares, built with the layer's char mapper.
    const auto form = [&](const std::string& text) {
        return std::string(gdrCollationText(mapper, text.c_str()).text());
    };
    // Collation order: signed bytes, a text before its continuations.
    const auto before = [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) { return int8_t(x) < int8_t(y); });
    };
    // Each name adds its first 1 + size % 4 bytes, capped at its size, as a query; for example, a
    // 6-byte name adds its first 3.
    std::set<std::string> queries = {"A", "SS", "\xE4", "'", "ST", "Z\xFC", "BERLIN", "-"};
    for (const std::string& name : names)
        queries.insert(name.substr(0, std::min<size_t>(name.size(), 1 + name.size() % 4)));

    for (const std::string& query : queries) {
        const std::string q = form(query);
        std::multiset<std::string> prefixed;
        std::multiset<std::string> containing;
        for (const std::string& name : names) {
            const std::string f = form(name);
            // A name whose form is empty has no pair, so the index never finds it.
            if (f.empty())
                continue;
            if (f.compare(0, q.size(), q) == 0)
                prefixed.insert(name);
            if (!q.empty() && f.find(q) != std::string::npos)
                containing.insert(name);
        }
        if (q.empty())
            continue; // all records, as checked elsewhere
        const int32_t count = index->findPrefix(query.c_str());
        ASSERT_EQ(count, int32_t(prefixed.size())) << query;
        std::multiset<std::string> found;
        std::string previous;
        for (int32_t i = 0; i < count; ++i) {
            const std::string name = textOf(*index, index->resultRecord(i));
            found.insert(name);
            // No result may sort before the one before it under signed-byte order; the empty
            // starting string sorts before everything.
            EXPECT_FALSE(before(form(name), previous)) << query << ": " << name << " out of order";
            previous = form(name);
        }
        EXPECT_EQ(found, prefixed) << query;

        // findText must find every name whose form contains the query form, whatever bucket it is
        // in.
        ASSERT_EQ(index->findText(query.c_str()), int32_t(containing.size())) << query;
        found.clear();
        for (int32_t i = 0; i < index->resultCount(); ++i)
            found.insert(textOf(*index, index->resultRecord(i)));
        EXPECT_EQ(found, containing) << query;
    }
}

// --- hostile index files ---------------------------------------------------------------------

QByteArray withInt32(QByteArray bytes, qsizetype at, int32_t value) {
    // Writes four little-endian bytes at the offset of a copy and returns that copy.
    qToLittleEndian(value, bytes.data() + at);
    return bytes;
}

TEST_F(SearchIndexTest, HostileIndexFilesFailCleanly) {
    gdrTableLayer* layer = compileTable(kSmallPlaces);
    ASSERT_NE(layer, nullptr);
    // The returned index is discarded.
    buildAndOpen(*layer, {"SUCHNAME"}); // the texts go to the pool
    const QByteArray good = expectedSmallIndex();
    // The same offsets as in expectedSmallIndex: A after 65 empty buckets, B 24 bytes later.
    const qsizetype bucketA = 28 + 'A' * 16;
    const qsizetype bucketB = bucketA + 24;
    // The byte sets start after 253 empty buckets, A (24 bytes) and B (32 bytes); set A lies 65
    // empty 8-byte sets further on.
    const qsizetype byteSetA = 28 + 253 * 16 + 24 + 32 + 'A' * 8;
    ASSERT_EQ(good.mid(bucketA, 24), int32Record({1}) + int32Record({3}));
    ASSERT_EQ(good.mid(byteSetA, 9), rawRecord("B"));

    struct Case {
        const char* what;
        QByteArray bytes;
        bool opens;
    };
    // Offset 12 is the name count and 16 the first name length. bucketA + 8 is the row in A's
    // first record and bucketA + 4 its -1 word. bucketB + 16 is the length of B's id record, where
    // 4 means one id for two rows. bucketA + 20 is A's text id. The last three cases still open.
    const Case cases[] = {
        {"empty file", {}, false},
        {"cut in the header", good.left(10), false},
        {"cut in a name", good.left(24), false},
        {"cut in a bucket", good.left(bucketA + 20), false},
        {"cut in the byte sets", good.left(good.size() - 300), false},
        {"negative name count", withInt32(good, 12, -1), false},
        {"huge name count", withInt32(good, 12, 0x7FFFFFFF), false},
        {"name longer than 239 bytes", withInt32(good, 16, 240), false},
        {"negative name length", withInt32(good, 16, -8), false},
        {"record index past the table", withInt32(good, bucketA + 8, 3), false},
        {"negative record index", withInt32(good, bucketA + 8, -1), false},
        {"fewer text ids than records", withInt32(good, bucketB + 16, 4), false},
        {"huge bucket length", withInt32(good, bucketA, 0x7FFFFFF0), false},
        {"negative bucket length", withInt32(good, bucketA, -4), false},
        {"huge packed length", withInt32(good, bucketA + 4, 0x7FFFFFF0), false},
        {"byte set not ascending", good.left(byteSetA) + rawRecord("BA") + good.mid(byteSetA + 9),
         false},
        {"trailing bytes", good + "junk", true},
        {"unused header words", withInt32(withInt32(good, 0, -7), 8, 99), true},
        {"text id outside the pool", withInt32(good, bucketA + 20, 1 << 30), true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(fixture.writeFile(u"hostile.idx"_s, c.bytes));
        std::unique_ptr<gdrSearchIndex> index = layer->createSearchIndex();
        // Each case gets a fresh index.
        ASSERT_EQ(index->open(path(u"hostile.idx"_s).constData()), c.opens) << c.what;
        // A failed open must leave no primary field, no buckets, no byte sets and kNotOpen from
        // both searches.
        if (!c.opens) {
            EXPECT_FALSE(index->isOpen()) << c.what;
            EXPECT_EQ(index->primaryField(), nullptr) << c.what;
            EXPECT_EQ(index->findPrefix("b"), gdrSearchIndex::kNotOpen) << c.what;
            EXPECT_EQ(index->findText("b"), gdrSearchIndex::kNotOpen) << c.what;
            EXPECT_EQ(index->resultCount(), 0) << c.what;
            for (int32_t b = 0; b < gdrSearchIndex::kBucketCount; ++b)
                ASSERT_EQ(index->bucket(b).count() + index->byteSet(b).count(), 0) << c.what;
        }
        // Whatever opened answers without reading outside the table.
        index->findPrefix("");
        for (int32_t i = -1; i <= index->resultCount(); ++i)
            index->resultRecord(i);
        index->findText("a");
        index->sortByScore("SUCHNAME", nullptr);
    }
    std::unique_ptr<gdrSearchIndex> index = layer->createSearchIndex();
    ASSERT_TRUE(fixture.writeFile(u"good.idx"_s, good));
    // Opening the good file now succeeds, and "ab" finds the single A text.
    ASSERT_TRUE(index->open(path(u"good.idx"_s).constData()));
    EXPECT_EQ(index->findPrefix("ab"), 1);
    // The last case's file opens, but Ab's text id lies outside the pool, so its text reads as
    // empty and "ab" finds nothing.
    ASSERT_TRUE(fixture.writeFile(u"pooltext.idx"_s, cases[std::size(cases) - 1].bytes));
    ASSERT_TRUE(index->open(path(u"pooltext.idx"_s).constData()));
    EXPECT_EQ(index->findPrefix("ab"), 0) << "a text outside the pool is empty";
    EXPECT_FALSE(index->open(path(u"nonexistent.idx"_s).constData()));
    FifoStandIn fifo(fixture.dir() + u"/fifo.idx"_s);
    ASSERT_TRUE(fifo.isValid());
    EXPECT_FALSE(index->open(path(u"fifo.idx"_s).constData()));
    EXPECT_EQ(fifo.released(), 0) << "the open waited on the FIFO";
}

TEST_F(SearchIndexTest, StoredNamesChooseTheSearchableFields) {
    gdrTableLayer* layer = compileTable(kSmallPlaces);
    ASSERT_NE(layer, nullptr);
    // Building puts the texts into the pool where the pairs find them.
    buildAndOpen(*layer, {"SUCHNAME"});
    const auto header = [](const std::vector<QByteArray>& names) {
        // The 8 zero bytes stand where the first-bucket offset goes, followed by the record count
        // 3, the name count and each name as its length and bytes; the bucket part is reused from
        // the small index.
        QByteArray bytes = QByteArray(8, '\0') + le32(3) + le32(int32_t(names.size()));
        for (const QByteArray& name : names)
            bytes += le32(int32_t(name.size())) + name;
        return bytes;
    };
    const QByteArray buckets = expectedSmallIndex().mid(28);
    struct Case {
        const char* what;
        QByteArray bytes;
        std::vector<const char*> fields;
        int32_t prefixCount;
    };
    // Stored names are matched to the layer's fields in order, and the first unknown name ends the
    // search fields while the file still opens. With an unknown first name or no names at all, the
    // open succeeds but searches report kNotOpen.
    const Case cases[] = {
        {"two known names", header({"SUCHNAME", "ID"}) + buckets, {"SUCHNAME", "ID"}, 2},
        {"an unknown name ends the list",
         header({"SUCHNAME", "NOSUCH", "ID"}) + buckets,
         {"SUCHNAME"},
         2},
        {"an unknown first name leaves no primary field",
         header({"NOSUCH", "SUCHNAME"}) + buckets,
         {},
         gdrSearchIndex::kNotOpen},
        {"no names: nothing more is read", header({}), {}, gdrSearchIndex::kNotOpen},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(fixture.writeFile(u"names.idx"_s, c.bytes));
        std::unique_ptr<gdrSearchIndex> index = layer->createSearchIndex();
        ASSERT_TRUE(index->open(path(u"names.idx"_s).constData())) << c.what;
        ASSERT_EQ(index->searchFieldCount(), int32_t(c.fields.size())) << c.what;
        for (size_t i = 0; i < c.fields.size(); ++i)
            EXPECT_STREQ(index->searchFieldAt(int32_t(i))->name.text(), c.fields[i]) << c.what;
        EXPECT_EQ(index->findPrefix("b"), c.prefixCount) << c.what;
    }
}

TEST_F(SearchIndexTest, AnIndexOverAnEmptyTableDoesNotOpen) {
    gdrTableLayer* layer = compileTable(kSmallPlaces);
    ASSERT_NE(layer, nullptr);
    std::unique_ptr<gdrSearchIndex> builder = layer->createSearchIndex();
    ASSERT_TRUE(builder->addSearchField("SUCHNAME"));
    ASSERT_TRUE(builder->build(path(u"small.idx"_s).constData(), false));
    // Once the record count is set to zero after building, the saved file no longer fits the
    // table, and open fails.
    layer->setRecordCount(0);
    std::unique_ptr<gdrSearchIndex> index = layer->createSearchIndex();
    EXPECT_FALSE(index->open(path(u"small.idx"_s).constData()));
    EXPECT_EQ(index->resultRecord(0), nullptr);
    // With no records, the all-records fallback has zero rows.
    EXPECT_EQ(index->findText(""), 0);
}

// --- the rest of the interface -------------------------------------------------------------------

TEST_F(SearchIndexTest, ClearResetAndDelete) {
    gdrTableLayer* layer = compileTable(kPlaces);
    ASSERT_NE(layer, nullptr);
    std::unique_ptr<gdrSearchIndex> index = buildAndOpen(*layer, {"SUCHNAME", "SUCHADMIN"});
    // "ber" finds the three names starting BER.
    ASSERT_EQ(index->findPrefix("ber"), 3);
    // clear drops the primary field and the buckets but keeps both search fields.
    EXPECT_TRUE(index->clear());
    EXPECT_EQ(index->primaryField(), nullptr);
    EXPECT_EQ(index->searchFieldCount(), 2);
    EXPECT_EQ(index->bucket('B').count(), 0);
    EXPECT_EQ(index->findPrefix("ber"), gdrSearchIndex::kNotOpen);
    // The first searchable field is primary again.
    EXPECT_TRUE(index->addSearchField("SUCHADMIN"));
    EXPECT_STREQ(index->primaryField()->name.text(), "SUCHNAME");
    // reset also drops the search fields.
    EXPECT_TRUE(index->reset());
    EXPECT_EQ(index->searchFieldCount(), 0);

    // deleteSearchIndex sets the pointer to null; called again with the null pointer, it still
    // returns true.
    EXPECT_TRUE(layer->deleteSearchIndex(index));
    EXPECT_EQ(index, nullptr);
    EXPECT_TRUE(layer->deleteSearchIndex(index)) << "no index";
}

TEST_F(SearchIndexTest, TheIteratorWalksAllPairs) {
    gdrTableLayer* layer = compileTable(kPlaces);
    ASSERT_NE(layer, nullptr);
    std::unique_ptr<gdrSearchIndex> index = buildAndOpen(*layer, {"SUCHNAME"});
    // The iterator steps through the bucket pairs in the same order as the empty-query result.
    gdrSearchIterator it(*index);
    EXPECT_EQ(it.count(), int32_t(kPlaces.size()));
    EXPECT_EQ(it.record(), -1);
    // Valid positions run from 0 to count - 2, because the nameless last row has no pair.
    EXPECT_FALSE(it.seek(-1));
    EXPECT_FALSE(it.seek(it.count()));
    EXPECT_FALSE(it.seek(it.count() - 1)) << "the nameless record has no pair";
    ASSERT_TRUE(it.seek(0));
    // Aachen is row 3 of kPlaces and the first pair of the lowest bucket.
    EXPECT_EQ(it.record(), 3) << "Aachen";
    std::vector<int32_t> walked = {it.record()};
    while (it.next())
        walked.push_back(it.record());
    // next stops after 16 pairs and leaves record() at -1.
    EXPECT_EQ(walked.size(), kPlaces.size() - 1);
    EXPECT_EQ(it.record(), -1);
    // seek also jumps back to earlier positions and agrees with the walk.
    ASSERT_TRUE(it.seek(15));
    EXPECT_EQ(it.record(), walked[15]);
    ASSERT_TRUE(it.seek(6));
    EXPECT_EQ(it.record(), walked[6]);
}

TEST_F(SearchIndexTest, TextAccessorsAndTheLutListing) {
    gdrTableLayer* layer = compileTable(kSmallPlaces);
    ASSERT_NE(layer, nullptr);
    std::unique_ptr<gdrSearchIndex> index = buildAndOpen(*layer, {"SUCHNAME"});
    gdrString text;
    // The return value is the text's length: 2 for "Ab", which is row 1.
    EXPECT_EQ(index->primaryTextOf(1, text), 2);
    EXPECT_STREQ(text.text(), "Ab");
    // Row 2's ID is 3, one character long.
    EXPECT_EQ(index->fieldTextOf(layer->findField("ID"), 2, text), 1);
    EXPECT_STREQ(text.text(), "3");
    // Row 3 lies past the three rows, so the result is 0 and an empty text.
    EXPECT_EQ(index->primaryTextOf(3, text), 0);
    EXPECT_TRUE(text.isEmpty());
    uint8_t record[gdrTableLayer::kMaxRecordLength];
    // readRecord copies a whole record and returns its length; a 4-byte buffer is too small, so it
    // returns 0.
    EXPECT_EQ(index->readRecord(0, record, sizeof record), layer->recordLength());
    EXPECT_EQ(index->readRecord(0, record, 4), 0);
    EXPECT_EQ(index->recordCount(), 3);
    EXPECT_EQ(index->layer(), layer);

    // dumpLut writes LUT.txt to the current directory, so the directory is switched to the
    // fixture's and restored before the assert, which would otherwise leave the process in the
    // wrong directory.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(fixture.dir()));
    const bool dumped = index->dumpLut();
    QDir::setCurrent(previous);
    ASSERT_TRUE(dumped);
    // One CRLF-ended line per row, in record order rather than bucket order.
    EXPECT_EQ(fixture.readFile(u"LUT.txt"_s), QByteArray("Bo\r\nAb\r\nBa\r\n"));
}

} // namespace
