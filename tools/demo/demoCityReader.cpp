/*
 * Decodes length-prefixed protobuf messages into demoCity records one at a time: next() slices
 * each message and readMessage() keeps the fields it knows. Longitude and latitude are running
 * sums in m_lon and m_lat, so records must be read in order from the start. Any malformed byte
 * latches the reader at the end.
 */
#include "tools/demo/demoCityReader.h"

namespace {

enum WireType : uint64_t { Varint = 0, Fixed64 = 1, LengthDelimited = 2, Fixed32 = 5 };

// Positions must stay within a turn of the globe in 1e-5 degrees.
constexpr int64_t kMaxCoordinate = 360 * 100000;

} // namespace

// Seven bits per byte, lowest first, and a set top bit means more bytes follow: 0xAC 0x02 gives
// 0x2C | 2 << 7 = 300. A tenth byte whose top bit is still set fails.
bool demoCityReader::readVarint(QByteArrayView data, qsizetype& pos, uint64_t& value) {
    value = 0;
    for (int shift = 0; shift < 70; shift += 7) {
        if (pos >= data.size())
            return false;
        const uint8_t byte = uint8_t(data[pos++]);
        value |= uint64_t(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

bool demoCityReader::fail() {
    m_failed = true;
    // This makes every later next() stop at its first check.
    m_pos = m_data.size();
    return false;
}

bool demoCityReader::next(demoCity& city) {
    if (m_failed || m_pos >= m_data.size())
        return false;
    uint64_t length = 0;
    // The length is compared in unsigned 64 bits, so a huge length cannot wrap into a short slice.
    if (!readVarint(m_data, m_pos, length) || length > uint64_t(m_data.size() - m_pos))
        return fail();
    const QByteArrayView message = m_data.sliced(m_pos, qsizetype(length));
    m_pos += qsizetype(length);
    // The record is cleared so that no field carries over from the previous record.
    city = demoCity();
    return readMessage(message, city) || fail();
}

bool demoCityReader::readMessage(QByteArrayView message, demoCity& city) {
    qsizetype pos = 0;
    bool hasLon = false;
    bool hasLat = false;
    while (pos < message.size()) {
        uint64_t key = 0;
        if (!readVarint(message, pos, key))
            return false;
        const uint64_t field = key >> 3;
        switch (key & 7) {
        case Varint: {
            uint64_t value = 0;
            if (!readVarint(message, pos, value))
                return false;
            if (field == 1) {
                city.id = zigzag(value);
            } else if (field == 9) {
                city.population = int64_t(value & 0x7FFFFFFFFFFFFFFF);
            } else if (field == 10 || field == 11) {
                // Checked before adding, so that the sum cannot overflow.
                const int64_t delta = zigzag(value);
                // Each delta applies to the previous record's position. With kMaxCoordinate at
                // 36,000,000, a delta of up to 72,000,000 added to a sum within 36,000,000 cannot
                // overflow, and a sum that passes the check fits int32.
                int64_t& running = field == 10 ? m_lon : m_lat;
                if (delta < -2 * kMaxCoordinate || delta > 2 * kMaxCoordinate)
                    return false;
                running += delta;
                if (running < -kMaxCoordinate || running > kMaxCoordinate)
                    return false;
                (field == 10 ? city.lon1e5 : city.lat1e5) = int32_t(running);
                (field == 10 ? hasLon : hasLat) = true;
            }
            break;
        }
        case LengthDelimited: {
            uint64_t length = 0;
            if (!readVarint(message, pos, length) || length > uint64_t(message.size() - pos))
                return false;
            const QByteArrayView bytes = message.sliced(pos, qsizetype(length));
            pos += qsizetype(length);
            if (field == 2)
                city.name = QString::fromUtf8(bytes);
            else if (field == 3)
                city.country = bytes.toByteArray();
            else if (field == 7)
                city.featureCode = bytes.toByteArray();
            else if (field == 8)
                city.adminCode = bytes.toByteArray();
            break;
        }
        case Fixed64:
        case Fixed32: {
            const qsizetype size = (key & 7) == Fixed64 ? 8 : 4;
            if (message.size() - pos < size)
                return false;
            pos += size;
            break;
        }
        // Wire types 3, 4, 6 and 7 fail the decode.
        default:
            return false;
        }
    }
    // Both coordinates must come in this message; a lone one still moved its running sum.
    city.hasPosition = hasLon && hasLat;
    return true;
}
