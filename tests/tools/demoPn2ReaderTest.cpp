// KDE Marble's packed polygon files: a small file built here byte by byte,
// read back in degrees, and every cut or hostile variant refused.
#include "tools/demo/demoPn2Reader.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <functional>

namespace {

using Kind = demoPn2Reader::Kind;

// Writes the format big-endian; angles in half arc-minutes.
class Pn2Bytes {
public:
    Pn2Bytes& u8(uint8_t v) {
        m_bytes.append(char(v));
        return *this;
    }
    Pn2Bytes& u16(uint16_t v) { return number(v); }
    Pn2Bytes& i16(int16_t v) { return number(v); }
    Pn2Bytes& u32(uint32_t v) { return number(v); }
    // The header is a version byte, the number of simple geometries as u32 and a colour byte. The
    // reader takes only version 2 with a colour byte of zero.
    Pn2Bytes& header(uint32_t simpleGeometries, uint8_t version = 2, uint8_t colours = 0) {
        return u8(version).u32(simpleGeometries).u8(colours);
    }
    // Each geometry starts with a kind byte and a u32 id. These tests use 0 for a line, 2 and 3
    // for outer and inner boundaries, and 4 for a group whose member count follows as one byte.
    Pn2Bytes& geometry(uint8_t kind, uint32_t id) { return u8(kind).u32(id); }
    // An absolute node holds latitude and longitude in half arc-minutes, 120 per degree, and then
    // the number of two-byte offset records that follow it.
    Pn2Bytes& node(int16_t lat, int16_t lon, uint16_t relative) {
        return i16(lat).i16(lon).u16(relative);
    }
    // Offsets are signed bytes added to the last absolute node, not to the point before. In the
    // island, (0, 5) and then (5, 0) give longitude 1105, then latitude 5715 back at longitude
    // 1100.
    Pn2Bytes& offset(int8_t lat, int8_t lon) { return u8(uint8_t(lat)).u8(uint8_t(lon)); }
    const QByteArray& bytes() const { return m_bytes; }

private:
    template <typename T> Pn2Bytes& number(T v) {
        char out[sizeof(T)];
        qToBigEndian(v, out);
        m_bytes.append(out, sizeof(T));
        return *this;
    }
    QByteArray m_bytes;
};

// A lake with an island (a group of an outer and an inner boundary) and a
// river (a line): three simple geometries.
Pn2Bytes lakeAndRiver() {
    Pn2Bytes b;
    b.header(3);
    // The header's count of three covers the outer boundary, the inner boundary and the river; the
    // group itself is not counted.
    b.geometry(4, 7).u8(2);
    // Shore: 47.5 N 9.0 E, then 0.5 and 1 degree east, back north-east.
    b.geometry(2, 7).u32(2).node(5700, 1080, 1).offset(0, 60).node(5700, 1200, 1).offset(60, 0);
    b.geometry(3, 7).u32(1).node(5710, 1100, 2).offset(0, 5).offset(5, 0);
    // River: two absolute nodes, the second with a negative offset.
    b.geometry(0, 9).u32(2).node(-120, -2160, 0).node(-60, -2100, 1).offset(-1, -2);
    return b;
}

} // namespace

TEST(DemoPn2Reader, ReadsGroupsLinesAndRelativeNodesInDegrees) {
    std::vector<demoPn2Reader::Feature> features;
    QString error;
    ASSERT_TRUE(demoPn2Reader::read(lakeAndRiver().bytes(), features, &error))
        << error.toStdString();
    // The group becomes one feature with two parts, so three simple geometries give two features.
    ASSERT_EQ(features.size(), 2u);

    const demoPn2Reader::Feature& lake = features[0];
    EXPECT_EQ(lake.id, 7u);
    ASSERT_EQ(lake.parts.size(), 2u);
    EXPECT_EQ(lake.parts[0].kind, Kind::Outer);
    EXPECT_EQ(lake.parts[0].path, (demoPath{{9.0, 47.5}, {9.5, 47.5}, {10.0, 47.5}, {10.0, 48.0}}));
    EXPECT_EQ(lake.parts[1].kind, Kind::Inner);
    const double lon = 1100 / 120.0;
    const double lat = 5710 / 120.0;
    EXPECT_EQ(lake.parts[1].path,
              (demoPath{{lon, lat}, {(1100 + 5) / 120.0, lat}, {lon, (5710 + 5) / 120.0}}));

    const demoPn2Reader::Feature& river = features[1];
    EXPECT_EQ(river.id, 9u);
    ASSERT_EQ(river.parts.size(), 1u);
    EXPECT_EQ(river.parts[0].kind, Kind::Line);
    EXPECT_EQ(river.parts[0].path,
              (demoPath{{-18.0, -1.0}, {-17.5, -0.5}, {-2102 / 120.0, -61 / 120.0}}));
}

TEST(DemoPn2Reader, RefusesEveryCutOfAFile) {
    const QByteArray whole = lakeAndRiver().bytes();
    // Every shorter prefix, the empty one included, must fail.
    for (qsizetype size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        // The vector starts non-empty, so the check below shows that a failed read clears it.
        std::vector<demoPn2Reader::Feature> features{demoPn2Reader::Feature{}};
        QString error;
        EXPECT_FALSE(demoPn2Reader::read(whole.left(size), features, &error));
        EXPECT_TRUE(features.empty());
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(DemoPn2Reader, RefusesHostileHeadersAndCounts) {
    // A latitude of 10801 is one step past 90 degrees, which is 10800. The node at longitude 21600
    // sits exactly on 180 degrees, and only its +1 offset passes it. The empty group comes with a
    // header count of zero.
    const struct {
        const char* what;
        std::function<void(Pn2Bytes&)> build;
    } cases[] = {
        {"another version", [](Pn2Bytes& b) { b.header(1, 3).geometry(0, 1).u32(0); }},
        {"colour indices", [](Pn2Bytes& b) { b.header(1, 2, 1).geometry(0, 1).u32(0); }},
        {"a count the file does not hold",
         [](Pn2Bytes& b) { b.header(2).geometry(0, 1).u32(1).node(0, 0, 0); }},
        {"an unknown kind", [](Pn2Bytes& b) { b.header(1).geometry(5, 1).u32(0); }},
        {"a group in a group",
         [](Pn2Bytes& b) { b.header(1).geometry(4, 1).u8(1).geometry(4, 1).u8(1); }},
        {"an empty group", [](Pn2Bytes& b) { b.header(0).geometry(4, 1).u8(0); }},
        {"four billion nodes", [](Pn2Bytes& b) { b.header(1).geometry(0, 1).u32(0xFFFFFFFF); }},
        {"more relative nodes than bytes",
         [](Pn2Bytes& b) { b.header(1).geometry(0, 1).u32(1).node(0, 0, 0xFFFF).offset(1, 1); }},
        {"a latitude beyond the pole",
         [](Pn2Bytes& b) { b.header(1).geometry(0, 1).u32(1).node(10801, 0, 0); }},
        {"an offset beyond the antimeridian",
         [](Pn2Bytes& b) { b.header(1).geometry(0, 1).u32(1).node(0, 21600, 1).offset(0, 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pn2Bytes bytes;
        c.build(bytes);
        std::vector<demoPn2Reader::Feature> features;
        QString error;
        EXPECT_FALSE(demoPn2Reader::read(bytes.bytes(), features, &error));
        EXPECT_TRUE(features.empty());
        EXPECT_FALSE(error.isEmpty());
    }
}
