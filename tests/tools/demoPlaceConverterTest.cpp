/*
 * Exercises demoPlaceConverter from length-prefixed place records to dBase and shapefile output,
 * which shapelib then reads back. The fixture loads country codes and German country names before
 * the converter reads kCities. read() drops districts and names that cannot be written, orders the
 * remaining places largest first, and fills places() and counts(). Later tests add a German
 * message catalog, which makes German names lead while the original name stays searchable, or
 * subdivision names, which tell apart equal names in one country. Countries added through
 * addCountries() lead the search table but get no label layer.
 */
#include "tools/demo/demoPlaceConverter.h"
#include "tools/demo/demoCountryNames.h"
#include "tools/demo/demoMessageCatalog.h"
#include "tools/demo/demoSubdivisionNames.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QtEndian>

#include <utility>
#include <vector>

#include <shapefil.h>

namespace {

// Four length-prefixed records: München (PPLA, 1260391 people), the city
// district Schwabing (PPLX), Москва (PPLC, Cyrillic only) and Gdańsk (PPLA,
// 461865 people); positions as running differences in 1e-5 degrees.
const char kCities[] =
    "\x27\x08\x84\x88\xDE\x02\x12\x08\x4D\xC3\xBC\x6E\x63\x68\x65\x6E\x1A\x02\x44\x45\x3A\x04"
    "\x50\x50\x4C\x41\x48\xE7\xF6\x4C\x50\xDA\xA6\x8D\x01\x58\xDE\xCE\xCB\x04"
    "\x24\x08\xBC\xFE\x9E\x06\x12\x09\x53\x63\x68\x77\x61\x62\x69\x6E\x67\x1A\x02\x44\x45\x3A"
    "\x04\x50\x50\x4C\x58\x48\xA0\x8D\x06\x50\xD0\x0F\x58\xD0\x0F"
    "\x2A\x08\xCA\x89\x40\x12\x0C\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0\x1A\x02\x52"
    "\x55\x3A\x04\x50\x50\x4C\x43\x48\xA6\xCF\xF9\x04\x50\xFE\xDF\xBD\x02\x58\xBE\xEA\x5C"
    "\x25\x08\xD4\xAC\xFA\x02\x12\x07\x47\x64\x61\xC5\x84\x73\x6B\x1A\x02\x50\x4C\x3A\x04\x50"
    "\x50\x4C\x41\x48\xA9\x98\x1C\x50\xF7\xC6\xE7\x01\x58\xB5\x8B\x11";

// RU has a list of two German names rather than one string; its only city is dropped for its name
// anyway.
const char kCodes[] = R"([["DE", "DEU", "276"], ["PL", "POL", "616"], ["RU", "RUS", "643"]])";
const char kGerman[] =
    R"({"countries": {"DE": "Deutschland", "PL": "Polen", "RU": ["Russische Föderation", "Russland"]}})";

class DemoPlaceConverterTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(names.load(QByteArray(kCodes), QByteArray(kGerman)));
        // kCities is a string literal, so sizeof minus one keeps its terminating NUL out of the
        // input.
        ASSERT_TRUE(converter.read(QByteArrayView(kCities, qsizetype(sizeof(kCities) - 1))));
    }
    demoCountryNames names;
    demoPlaceConverter converter{names};
};

} // namespace

TEST_F(DemoPlaceConverterTest, DropsDistrictsAndUnwritableNames) {
    // Of the four records, Schwabing is a district and Москва has only a Cyrillic name, which
    // leaves München and Gdańsk.
    EXPECT_EQ(converter.counts().read, 4);
    EXPECT_EQ(converter.counts().districts, 1);
    EXPECT_EQ(converter.counts().unwritableNames, 1);
    ASSERT_EQ(converter.places().size(), 2u);
    // Larger places first.
    const demoPlaceConverter::Place& munich = converter.places()[0];
    // Names come out in Latin-1, so ü becomes the single byte 0xFC. Gdańsk, whose ń has no Latin-1
    // form, becomes Gdansk.
    EXPECT_EQ(munich.name, QByteArray("M\xFCnchen"));
    EXPECT_EQ(munich.country, QByteArray("Deutschland"));
    // Both cities are PPLA, yet they land in different stadt layers, one per place class.
    EXPECT_EQ(munich.layer, QByteArray("stadt2"));
    // Positions are stored in 1e-7 degrees, which is 100 times the records' 1e-5 steps: 11.57549
    // degrees becomes 115754900.
    EXPECT_EQ(munich.lon1e7, 115754900);
    EXPECT_EQ(munich.lat1e7, 481374300);
    const demoPlaceConverter::Place& gdansk = converter.places()[1];
    EXPECT_EQ(gdansk.name, QByteArray("Gdansk"));
    EXPECT_EQ(gdansk.layer, QByteArray("stadt3"));
    EXPECT_EQ(gdansk.lon1e7, 186466400);
    EXPECT_EQ(gdansk.lat1e7, 543522700);
}

TEST_F(DemoPlaceConverterTest, SearchTableHasTheFieldsTheAtlasReads) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = dir.filePath(QStringLiteral("orte"));
    ASSERT_TRUE(converter.writeSearchTable(base));
    DBFHandle dbf = DBFOpen(QFile::encodeName(base).constData(), "rb");
    ASSERT_NE(dbf, nullptr);
    const char* expected[] = {"SUCHNAME", "SUCHADMIN", "ME_LAYER", "LON",
                              "LAT",      "ZOOM",      "ID",       "DISP_NAME"};
    ASSERT_EQ(DBFGetFieldCount(dbf), 8);
    for (int i = 0; i < 8; ++i) {
        // dBase field names have at most eleven characters, so twelve zeroed bytes always leave
        // room for the terminator.
        char name[12] = {};
        DBFGetFieldInfo(dbf, i, name, nullptr, nullptr);
        EXPECT_STREQ(name, expected[i]);
    }
    ASSERT_EQ(DBFGetRecordCount(dbf), 2);
    EXPECT_STREQ(DBFReadStringAttribute(dbf, 0, 0), "M\xFCnchen");
    EXPECT_STREQ(DBFReadStringAttribute(dbf, 0, 1), "Deutschland");
    EXPECT_STREQ(DBFReadStringAttribute(dbf, 0, 2), "stadt2");
    EXPECT_EQ(DBFReadIntegerAttribute(dbf, 0, 3), 115754900);
    EXPECT_EQ(DBFReadIntegerAttribute(dbf, 0, 4), 481374300);
    // ZOOM is compared with what zoomFor gives for the population, so this test does not fix the
    // scale itself.
    EXPECT_EQ(DBFReadIntegerAttribute(dbf, 0, 5), demoPlaceConverter::zoomFor(1260391));
    EXPECT_EQ(DBFReadIntegerAttribute(dbf, 0, 6), 2867714);
    // Field 7 of the second record is DISP_NAME, which is also Latin-1.
    EXPECT_STREQ(DBFReadStringAttribute(dbf, 1, 7), "Gdansk");
    DBFClose(dbf);
}

TEST_F(DemoPlaceConverterTest, LabelLayersSplitPlacesByClass) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(converter.writeLabelLayers(dir.path(), QStringLiteral("orte")));
    // Index i holds the expected number of points in class i + 1.
    const int expected[] = {0, 1, 1, 0, 0}; // München in class 2, Gdańsk in class 3
    for (int placeClass = 1; placeClass <= demoPlaceConverter::kClasses; ++placeClass) {
        const QByteArray base =
            QFile::encodeName(dir.filePath(QStringLiteral("orte_stadt%1").arg(placeClass)));
        SHPHandle shp = SHPOpen(base.constData(), "rb");
        ASSERT_NE(shp, nullptr) << placeClass;
        int count = -1;
        int type = 0;
        SHPGetInfo(shp, &count, &type, nullptr, nullptr);
        EXPECT_EQ(count, expected[placeClass - 1]) << placeClass;
        EXPECT_EQ(type, SHPT_POINT);
        if (placeClass == 2) {
            SHPObject* point = SHPReadObject(shp, 0);
            ASSERT_NE(point, nullptr);
            // Shapefile coordinates are plain degrees, the 1e-7 integer 115754900 divided back
            // down.
            EXPECT_DOUBLE_EQ(point->padfX[0], 11.575490);
            EXPECT_DOUBLE_EQ(point->padfY[0], 48.137430);
            SHPDestroyObject(point);
            // The class number is the drawing parameter condition.
            DBFHandle dbf = DBFOpen(base.constData(), "rb");
            ASSERT_NE(dbf, nullptr);
            EXPECT_EQ(DBFReadIntegerAttribute(dbf, 0, DBFGetFieldIndex(dbf, "KLASSE")), 2);
            EXPECT_EQ(DBFReadIntegerAttribute(dbf, 0, DBFGetFieldIndex(dbf, "ID")), 2867714);
            EXPECT_STREQ(DBFReadStringAttribute(dbf, 0, DBFGetFieldIndex(dbf, "DISP_NAME")),
                         "M\xfcnchen");
            EXPECT_EQ(DBFGetFieldCount(dbf), 3) << "only what the map layer needs";
            DBFClose(dbf);
        }
        SHPClose(shp);
    }
}

TEST_F(DemoPlaceConverterTest, CountriesLeadTheSearchTableButHaveNoLabelLayer) {
    demoPlaceConverter::Place poland;
    poland.id = 616;
    poland.name = "Polen";
    poland.country = "Staat";
    // Class 0 lies outside the 1 to kClasses range of label layers, which is what keeps a country
    // out of them.
    poland.placeClass = 0;
    poland.layer = "staaten";
    poland.population = 300;
    demoPlaceConverter::Place germany = poland;
    germany.id = 276;
    germany.name = "Deutschland";
    germany.population = 400;
    converter.addCountries({poland, germany});
    ASSERT_EQ(converter.places().size(), 4u);
    // The countries' populations of 300 and 400 are far below München's 1260391, yet both come
    // first. Countries go ahead of cities regardless of size, and among themselves the larger
    // leads.
    EXPECT_EQ(converter.places()[0].name, QByteArray("Deutschland")) << "the larger first";
    EXPECT_EQ(converter.places()[1].name, QByteArray("Polen"));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(converter.writeSearchTable(dir.filePath(QStringLiteral("orte"))));
    DBFHandle dbf =
        DBFOpen(QFile::encodeName(dir.filePath(QStringLiteral("orte"))).constData(), "rb");
    ASSERT_NE(dbf, nullptr);
    EXPECT_EQ(DBFGetRecordCount(dbf), 4);
    // The first search record is Deutschland, with the staaten layer and its id 276.
    EXPECT_STREQ(DBFReadStringAttribute(dbf, 0, DBFGetFieldIndex(dbf, "ME_LAYER")), "staaten");
    EXPECT_EQ(DBFReadIntegerAttribute(dbf, 0, DBFGetFieldIndex(dbf, "ID")), 276);
    DBFClose(dbf);

    ASSERT_TRUE(converter.writeLabelLayers(dir.path(), QStringLiteral("orte")));
    int labelled = 0;
    for (int placeClass = 1; placeClass <= demoPlaceConverter::kClasses; ++placeClass) {
        DBFHandle layer =
            DBFOpen(QFile::encodeName(dir.filePath(QStringLiteral("orte_stadt%1").arg(placeClass)))
                        .constData(),
                    "rb");
        ASSERT_NE(layer, nullptr);
        labelled += DBFGetRecordCount(layer);
        DBFClose(layer);
    }
    // Only the cities count here, because the country rows exist in the search table alone.
    EXPECT_EQ(labelled, 2) << "the two places, not the countries";
}

namespace {

// A message catalog (see the catalog's own tests) of originals and
// translations, little-endian.
QByteArray catalogOf(const std::vector<std::pair<QByteArray, QByteArray>>& texts) {
    // Builds the same layout as the catalog tests do, but collects the two tables apart and joins
    // them at the end. With two texts, the originals start at 28, the translations at 44, and the
    // first string at first = 28 + 16 * 2 = 60.
    QByteArray head;
    QByteArray strings;
    auto word = [](QByteArray& to, uint32_t value) {
        char buffer[4];
        qToLittleEndian(value, buffer);
        to.append(buffer, 4);
    };
    const uint32_t count = uint32_t(texts.size());
    for (const uint32_t value : {0x950412deu, 0u, count, 28u, 28 + 8 * count, 0u, 0u})
        word(head, value);
    const uint32_t first = 28 + 16 * count;
    QByteArray originals, translations;
    for (const auto& [from, to] : texts) {
        word(originals, uint32_t(from.size()));
        word(originals, first + uint32_t(strings.size()));
        strings += from + '\0';
    }
    for (const auto& [from, to] : texts) {
        word(translations, uint32_t(to.size()));
        word(translations, first + uint32_t(strings.size()));
        strings += to + '\0';
    }
    return head + originals + translations + strings;
}

// Writes a base-128 varint as protocol buffers do: seven bits per byte, low group first, with the
// high bit set on every byte but the last. For example, 300 gives 0xAC 0x02.
QByteArray varint(uint64_t value) {
    QByteArray bytes;
    for (; value >= 0x80; value >>= 7)
        bytes += char(0x80 | (value & 0x7F));
    return bytes + char(value);
}

// One length-prefixed place record; positions as differences to the
// previous record's, in 1e-5 degrees.
QByteArray cityRecord(int64_t id, const QByteArray& name, const QByteArray& country,
                      const QByteArray& admin, int64_t population, int64_t dLon, int64_t dLat) {
    // ZigZag maps small values of either sign to small unsigned ones: 0 to 0, -1 to 1, 1 to 2 and
    // -2 to 3. v >> 63 is all ones for a negative v.
    auto zigzag = [](int64_t v) { return uint64_t(v << 1) ^ uint64_t(v >> 63); };
    // A length-delimited field is the key field << 3 | 2, then the byte length as a varint, then
    // the bytes.
    auto text = [](int field, const QByteArray& bytes) {
        return varint(uint64_t(field) << 3 | 2) + varint(uint64_t(bytes.size())) + bytes;
    };
    // Field numbers are 1 for id, 2 name, 3 country, 7 feature code, 8 admin code and 9
    // population, with 10 and 11 for the position differences. Varint fields have wire type 0, so
    // their key is just field << 3. The feature code is plain PPL, so no record is treated as a
    // district.
    const QByteArray message = varint(1 << 3) + varint(zigzag(id)) + text(2, name) +
                               text(3, country) + text(7, "PPL") + text(8, admin) + varint(9 << 3) +
                               varint(uint64_t(population)) + varint(10 << 3) +
                               varint(zigzag(dLon)) + varint(11 << 3) + varint(zigzag(dLat));
    // Each record is preceded by its own length as a varint, as the records in kCities are.
    return varint(uint64_t(message.size())) + message;
}

} // namespace

TEST_F(DemoPlaceConverterTest, GermanNamesLeadAndTheGeoNamesNameStaysSearchable) {
    demoMessageCatalog german;
    // Keys are place ids written as decimal text and values are UTF-8. The output turns them into
    // Latin-1, as München shows.
    ASSERT_TRUE(german.load(catalogOf({{"3099434", "Danzig"}, {"2867714", "M\xC3\xBCnchen"}})));
    // This converter gets the German catalog by pointer; the fixture's converter has none.
    demoPlaceConverter withGerman(names, &german);
    ASSERT_TRUE(withGerman.read(QByteArrayView(kCities, qsizetype(sizeof(kCities) - 1))));
    ASSERT_EQ(withGerman.places().size(), 2u);
    EXPECT_EQ(withGerman.places()[1].name, QByteArray("Danzig"));
    EXPECT_EQ(withGerman.places()[1].alias, QByteArray("Gdansk"));
    // No alias is kept when the translated name equals the original.
    EXPECT_TRUE(withGerman.places()[0].alias.isEmpty()) << "München is München in both";
    EXPECT_EQ(withGerman.counts().germanNames, 1);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = dir.filePath(QStringLiteral("orte"));
    ASSERT_TRUE(withGerman.writeSearchTable(base));
    DBFHandle dbf = DBFOpen(QFile::encodeName(base).constData(), "rb");
    ASSERT_NE(dbf, nullptr);
    // Two places give three records: Gdańsk gets a second row under its original name, with the
    // same ID and Danzig as the name shown.
    ASSERT_EQ(DBFGetRecordCount(dbf), 3);
    // SUCHNAME, DISP_NAME, ID, SUCHADMIN of each record.
    const char* expected[][4] = {{"M\xFCnchen", "M\xFCnchen", "2867714", "Deutschland"},
                                 {"Danzig", "Danzig", "3099434", "Polen"},
                                 {"Gdansk", "Danzig", "3099434", "Polen"}};
    for (int record = 0; record < 3; ++record) {
        SCOPED_TRACE(record);
        EXPECT_STREQ(DBFReadStringAttribute(dbf, record, 0), expected[record][0]);
        EXPECT_STREQ(DBFReadStringAttribute(dbf, record, 7), expected[record][1]);
        EXPECT_STREQ(DBFReadStringAttribute(dbf, record, 6), expected[record][2]);
        EXPECT_STREQ(DBFReadStringAttribute(dbf, record, 1), expected[record][3]);
    }
    DBFClose(dbf);
}

TEST(DemoPlaceConverterRegions, PlacesSharingANameInOneCountryNameTheirRegion) {
    const char codes[] = R"([["US", "USA", "840"], ["DE", "DEU", "276"]])";
    const char german[] = R"({"countries": {"US": "Vereinigte Staaten", "DE": "Deutschland"}})";
    demoCountryNames countries;
    ASSERT_TRUE(countries.load(QByteArray(codes), QByteArray(german)));
    demoMessageCatalog noTranslations;
    ASSERT_TRUE(noTranslations.load(catalogOf({})));
    demoSubdivisionNames regions;
    ASSERT_TRUE(regions.load(R"({"3166-2": [{"code": "US-NH", "name": "New Hampshire"},
                                            {"code": "US-WI", "name": "Wisconsin"}]})",
                             noTranslations));
    // The differences add up from record to record. The first Berlin lies at -71.18, 44.46
    // degrees, and the second at -88.88, 44.40.
    const QByteArray pbf = cityRecord(5083221, "Berlin", "US", "NH", 10000, -7118000, 4446000) +
                           cityRecord(5244080, "Berlin", "US", "WI", 5500, -1770000, -54000) +
                           cityRecord(4930956, "Boston", "US", "MA", 600000, 1780000, -2400) +
                           cityRecord(2950159, "Berlin", "DE", "16", 3400000, 8480000, 10000);
    // This converter has no German place catalog, but it has subdivision names as the third
    // argument to tell regions apart.
    demoPlaceConverter converter(countries, nullptr, &regions);
    ASSERT_TRUE(converter.read(pbf));
    ASSERT_EQ(converter.places().size(), 4u);
    QHash<int32_t, QByteArray> admin;
    for (const demoPlaceConverter::Place& place : converter.places())
        admin.insert(place.id, place.country);
    EXPECT_EQ(admin.value(5083221), QByteArray("New Hampshire (Vereinigte Staaten)"));
    EXPECT_EQ(admin.value(5244080), QByteArray("Wisconsin (Vereinigte Staaten)"));
    // Boston is the only place of its name in the US, so its admin field is the country alone; MA
    // is not in the region list either.
    EXPECT_EQ(admin.value(4930956), QByteArray("Vereinigte Staaten")) << "its name is its own";
    EXPECT_EQ(admin.value(2950159), QByteArray("Deutschland")) << "alone in its country";
    // regions counts the places whose admin field got a region name in front.
    EXPECT_EQ(converter.counts().regions, 2);
}
