// The host link's line reader on outside bytes: the input (after two bytes
// choosing a small line limit and a packet size) is fed whole and in
// packets, and both results must equal a plain split of the stream that
// drops the over-long lines.
#include "app/ipc/ipcLineReader.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <cstdlib>

namespace {

struct Framed {
    QList<QByteArray> lines;
    qsizetype dropped = 0;
    qsizetype pending = 0;
    bool operator==(const Framed&) const = default;
};

Framed feed(QByteArrayView stream, qsizetype limit, qsizetype packet) {
    ipcLineReader reader(limit);
    Framed result;
    for (qsizetype at = 0; at < stream.size(); at += packet)
        result.dropped +=
            reader.feed(stream.sliced(at, std::min(packet, stream.size() - at)), result.lines);
    result.pending = reader.pendingBytes();
    return result;
}

// What the reader must make of the stream.
Framed split(QByteArrayView stream, qsizetype limit) {
    Framed result;
    qsizetype start = 0;
    for (qsizetype lineFeed; (lineFeed = stream.indexOf('\n', start)) >= 0; start = lineFeed + 1) {
        QByteArrayView line = stream.sliced(start, lineFeed - start);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.size() > limit)
            ++result.dropped;
        else
            result.lines.append(line.toByteArray());
    }
    result.pending = stream.size() - start;
    if (result.pending > limit + 1)
        result.pending = 0;
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const qsizetype limit = 1 + data[0] % 64;
    const qsizetype packet = 1 + data[1] % 16;
    const QByteArrayView stream(reinterpret_cast<const char*>(data + 2),
                                static_cast<qsizetype>(size - 2));

    const Framed expected = split(stream, limit);
    if (!(feed(stream, limit, stream.size() + 1) == expected) ||
        !(feed(stream, limit, packet) == expected))
        std::abort();
    return 0;
}
