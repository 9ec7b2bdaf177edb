/*
 * Parses a whole ".pn2" byte array into features. Cursor does bounded big-endian reads, and Parser
 * reads the header, then one geometry after another until no bytes are left, recursing once into
 * groups and turning node runs into paths in degrees. Every check fails through Parser::fail,
 * which records a message with the byte offset; read hands that message out and leaves the feature
 * list empty.
 */
#include "tools/demo/demoPn2Reader.h"

#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

constexpr uint8_t kVersion = 2;
constexpr uint8_t kGroup = 4;
// Node values are divided by this, so a latitude of 10800 is 90 degrees; an int16 reaches about
// 273 degrees, which is why append checks the globe's bounds.
constexpr double kUnitsPerDegree = 120;
// Latitude, longitude and relative-node count take two bytes each; readNodes uses this size to
// reject node counts that cannot fit in the bytes left.
constexpr size_t kAbsoluteNodeSize = 6;
constexpr size_t kRelativeNodeSize = 2;

// Big-endian reads that never pass the end; a failed read leaves the
// cursor failed and every later read failing too.
class Cursor {
public:
    explicit Cursor(const QByteArray& bytes)
        : m_data(reinterpret_cast<const uint8_t*>(bytes.constData())),
          m_size(size_t(bytes.size())) {}

    // take never lets m_at pass m_size, so this cannot wrap below zero.
    size_t left() const { return m_size - m_at; }
    size_t offset() const { return m_at; }

    bool u8(uint8_t& value) { return take(&value, 1); }
    bool i8(int8_t& value) { return take(&value, 1); }
    bool u16(uint16_t& value) { return number(value); }
    bool i16(int16_t& value) { return number(value); }
    bool u32(uint32_t& value) { return number(value); }

private:
    // Reads sizeof(T) bytes through take and converts them from big-endian; on a short read value
    // stays as it was.
    template <typename T> bool number(T& value) {
        uint8_t bytes[sizeof(T)];
        if (!take(bytes, sizeof(T)))
            return false;
        value = qFromBigEndian<T>(bytes);
        return true;
    }
    bool take(void* out, size_t n) {
        if (n > left())
            return false;
        std::memcpy(out, m_data + m_at, n);
        m_at += n;
        return true;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

class Parser {
public:
    explicit Parser(const QByteArray& bytes) : m_in(bytes) {}

    bool run(std::vector<demoPn2Reader::Feature>& features) {
        uint8_t version = 0;
        uint32_t count = 0;
        uint8_t colours = 0;
        if (!m_in.u8(version) || !m_in.u32(count) || !m_in.u8(colours))
            return fail(QStringLiteral("the header is cut off"));
        if (version != kVersion)
            return fail(QStringLiteral("version %1 is not %2").arg(version).arg(kVersion));
        if (colours != 0)
            return fail(QStringLiteral("geometries with colour indices are not supported"));
        // Every top-level geometry, a group included, becomes one feature; the loop ends only at
        // the exact end of the bytes, so trailing bytes fail as a cut-off or malformed geometry.
        while (m_in.left() > 0) {
            demoPn2Reader::Feature feature;
            if (!readGeometry(feature, true))
                return false;
            features.push_back(std::move(feature));
        }
        // The header counts simple geometries, not features: a group of three parts and one lone
        // ring add four to m_simple.
        if (m_simple != count)
            return fail(QStringLiteral("the header counts %1 geometries, the file holds %2")
                            .arg(count)
                            .arg(m_simple));
        return true;
    }

    const QString& error() const { return m_error; }

private:
    bool fail(const QString& message) {
        // The offset is where the cursor stands, just after the last bytes that were read
        // successfully.
        m_error = QStringLiteral("%1 (at byte %2)").arg(message).arg(m_in.offset());
        return false;
    }

    bool readGeometry(demoPn2Reader::Feature& feature, bool topLevel) {
        uint8_t kind = 0;
        uint32_t id = 0;
        if (!m_in.u8(kind) || !m_in.u32(id))
            return fail(QStringLiteral("a geometry header is cut off"));
        // The ids of group parts are read, but only the top-level id is kept.
        if (topLevel)
            feature.id = id;
        // Nesting is refused, so the recursion below goes at most one level deep; parts is one
        // byte, so a group has 1 to 255 parts.
        if (kind == kGroup && !topLevel)
            return fail(QStringLiteral("a group inside a group"));
        if (kind == kGroup) {
            uint8_t parts = 0;
            if (!m_in.u8(parts))
                return fail(QStringLiteral("a group is cut off"));
            if (parts == 0)
                return fail(QStringLiteral("a group without parts"));
            for (int i = 0; i < parts; ++i)
                if (!readGeometry(feature, false))
                    return false;
            return true;
        }
        // Kind 4 is handled above, so anything past Inner (3) is unknown.
        if (kind > uint8_t(demoPn2Reader::Kind::Inner))
            return fail(QStringLiteral("unknown geometry kind %1").arg(kind));
        ++m_simple;
        demoPn2Reader::Part part{demoPn2Reader::Kind(kind), {}};
        if (!readNodes(part.path))
            return false;
        feature.parts.push_back(std::move(part));
        return true;
    }

    bool readNodes(demoPath& path) {
        uint32_t absolute = 0;
        if (!m_in.u32(absolute))
            return fail(QStringLiteral("a node count is cut off"));
        // Each absolute node needs at least six bytes, so a larger count is refused before reserve
        // can allocate for it; 20 bytes left allow at most 3 nodes.
        if (absolute > m_in.left() / kAbsoluteNodeSize)
            return fail(QStringLiteral("%1 nodes do not fit in the file").arg(absolute));
        path.reserve(absolute);
        for (uint32_t i = 0; i < absolute; ++i) {
            int16_t lat = 0;
            int16_t lon = 0;
            uint16_t relative = 0;
            if (!m_in.i16(lat) || !m_in.i16(lon) || !m_in.u16(relative))
                return fail(QStringLiteral("a node is cut off"));
            // The same bound for the relative run, at two bytes per relative node.
            if (relative > m_in.left() / kRelativeNodeSize)
                return fail(
                    QStringLiteral("%1 relative nodes do not fit in the file").arg(relative));
            if (!append(path, lat, lon))
                return false;
            for (uint16_t r = 0; r < relative; ++r) {
                int8_t dLat = 0;
                int8_t dLon = 0;
                if (!m_in.i8(dLat) || !m_in.i8(dLon))
                    return fail(QStringLiteral("a relative node is cut off"));
                // Offsets are taken from the absolute node, not from the previous relative node;
                // the sum is an int, so it cannot wrap an int16.
                if (!append(path, lat + dLat, lon + dLon))
                    return false;
            }
        }
        return true;
    }

    bool append(demoPath& path, int lat, int lon) {
        // Longitude comes first: lat -1200 and lon 2400 give (20, -10).
        const demoLonLat point{lon / kUnitsPerDegree, lat / kUnitsPerDegree};
        if (std::abs(point.lat) > 90 || std::abs(point.lon) > 180)
            return fail(QStringLiteral("a node lies off the globe"));
        path.push_back(point);
        return true;
    }

    Cursor m_in;
    uint32_t m_simple = 0;
    QString m_error;
};

} // namespace

bool demoPn2Reader::read(const QByteArray& bytes, std::vector<Feature>& features, QString* error) {
    features.clear();
    Parser parser(bytes);
    if (parser.run(features))
        return true;
    // Cleared again so that a failure part-way leaves no partial features behind.
    features.clear();
    if (error)
        *error = parser.error();
    return false;
}
