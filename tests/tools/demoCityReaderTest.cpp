#include "tools/demo/demoCityReader.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <iterator>

namespace {

// Two length-prefixed records, written out by hand:
//   id 5 (zigzag 0x0A), name "Ab", country "DE", feature code "PPLC",
//   population 1500, longitude +1234567, latitude -500;
//   id 7, name "Zürich" (UTF-8), country "CH", feature code "PPLA",
//   longitude -2000000, latitude -100 (differences to the first record).
const unsigned char kTwoRecords[] = {
    0x1B, 0x08, 0x0A, 0x12, 0x02, 0x41, 0x62, 0x1A, 0x02, 0x44, 0x45, 0x3A, 0x04, 0x50, 0x50,
    0x4C, 0x43, 0x48, 0xDC, 0x0B, 0x50, 0x8E, 0xDA, 0x96, 0x01, 0x58, 0xE7, 0x07, 0x1D, 0x08,
    0x0E, 0x12, 0x07, 0x5A, 0xC3, 0xBC, 0x72, 0x69, 0x63, 0x68, 0x1A, 0x02, 0x43, 0x48, 0x3A,
    0x04, 0x50, 0x50, 0x4C, 0x41, 0x50, 0xFF, 0x91, 0xF4, 0x01, 0x58, 0xC7, 0x01,
};

QByteArray twoRecords() {
    return QByteArray(reinterpret_cast<const char*>(kTwoRecords),
                      qsizetype(std::size(kTwoRecords)));
}

} // namespace

TEST(DemoCityReader, ReadsRecordsWithRunningNegativeDeltas) {
    const QByteArray data = twoRecords();
    demoCityReader reader(data);
    demoCity city;

    ASSERT_TRUE(reader.next(city));
    EXPECT_EQ(city.id, 5);
    EXPECT_EQ(city.name, QStringLiteral("Ab"));
    EXPECT_EQ(city.country, QByteArray("DE"));
    EXPECT_EQ(city.featureCode, QByteArray("PPLC"));
    EXPECT_EQ(city.population, 1500);
    EXPECT_TRUE(city.hasPosition);
    EXPECT_EQ(city.lon1e5, 1234567);
    EXPECT_EQ(city.lat1e5, -500);

    ASSERT_TRUE(reader.next(city));
    EXPECT_EQ(city.id, 7);
    EXPECT_EQ(city.name, QStringLiteral("Zürich"));
    EXPECT_EQ(city.featureCode, QByteArray("PPLA"));
    EXPECT_EQ(city.population, 0);
    EXPECT_EQ(city.lon1e5, 1234567 - 2000000);
    EXPECT_EQ(city.lat1e5, -600);

    EXPECT_FALSE(reader.next(city));
    EXPECT_FALSE(reader.failed());
}

TEST(DemoCityReader, MalformedStreamsFailWithoutReadingPastTheEnd) {
    const QByteArray good = twoRecords();
    QByteArray overlong(11, char(0x80)); // a varint that never ends
    QByteArray badWireType = good.left(28);
    badWireType[1] = char(0x0B); // field 1 with wire type 3
    const QByteArray cases[] = {
        good.left(good.size() - 1), // last record cut short
        QByteArray("\x05\x08", 2),  // length beyond the data
        overlong,
        badWireType,
        QByteArray("\x03\x12\x09\x41", 4), // string longer than its message
        // longitude differences -1 and then -2^63: the running sum would overflow
        QByteArray("\x0D\x50\x01\x50\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01", 14),
    };
    for (const QByteArray& data : cases) {
        demoCityReader reader(data);
        demoCity city;
        while (reader.next(city)) {
        }
        EXPECT_TRUE(reader.failed()) << data.toHex().constData();
        EXPECT_FALSE(reader.next(city));
    }
}

TEST(DemoCityReader, ZigzagDecoding) {
    const struct {
        uint64_t raw;
        int64_t value;
    } cases[] = {{0, 0},
                 {1, -1},
                 {2, 1},
                 {3, -2},
                 {4294967294u, 2147483647},
                 {4294967295u, -2147483648LL},
                 {UINT64_MAX, INT64_MIN}};
    for (const auto& c : cases)
        EXPECT_EQ(demoCityReader::zigzag(c.raw), c.value) << c.raw;
}
