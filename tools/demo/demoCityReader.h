#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

// One place of the GeoNames extract: positions in hundred-thousandths of a
// degree.
struct demoCity {
    int64_t id = 0;
    QString name;
    QByteArray country;     // ISO 3166-1 alpha-2
    QByteArray featureCode; // GeoNames feature code, e.g. "PPLC"
    QByteArray adminCode;
    int64_t population = 0;
    int32_t lon1e5 = 0;
    int32_t lat1e5 = 0;
    bool hasPosition = false;
};

// Reads "cities.pbf": a sequence of length-prefixed protobuf messages with
// the fields 1 id (zigzag varint), 2 name, 3 country, 4 second country,
// 5 municipality, 6 municipality subdivision, 7 feature code, 8 admin code
// (strings), 9 population (varint), 10 longitude and 11 latitude (zigzag
// varints: differences to the previous record's position in 1e-5 degrees).
class demoCityReader {
public:
    explicit demoCityReader(QByteArrayView data) : m_data(data) {}

    // The next record; false at the end or on malformed bytes (failed() then
    // tells which), after which nothing more is read.
    bool next(demoCity& city);
    bool failed() const { return m_failed; }

    // Wire primitives, exposed for tests: false past the end or for a varint
    // longer than ten bytes.
    static bool readVarint(QByteArrayView data, qsizetype& pos, uint64_t& value);
    static int64_t zigzag(uint64_t value) { return int64_t(value >> 1) ^ -int64_t(value & 1); }

private:
    bool readMessage(QByteArrayView message, demoCity& city);
    bool fail();

    QByteArrayView m_data;
    qsizetype m_pos = 0;
    int64_t m_lon = 0;
    int64_t m_lat = 0;
    bool m_failed = false;
};
