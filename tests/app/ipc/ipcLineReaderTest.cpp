#include "app/ipc/ipcLineReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

constexpr qsizetype kMax = ipcLineReader::kMaxLineBytes;

QByteArray filled(qsizetype size, char byte = 'x') {
    return QByteArray(size, byte);
}

struct FramingCase {
    const char* name;
    std::vector<QByteArray> chunks;
    QList<QByteArray> lines;
    bool fits;
    qsizetype pending;
};

std::vector<FramingCase> framingCases() {
    return {
        {"one line", {"abc\n"}, {"abc"}, true, 0},
        {"line across packets, CR and LF apart",
         {"vi", "ew(?)", "\r", "\nid(4", "711)\n12"},
         {"view(?)", "id(4711)"},
         true,
         2},
        {"only the CR before the LF goes", {"a\rb\r\r\n"}, {"a\rb\r"}, true, 0},
        {"empty lines", {"\n\r\n"}, {"", ""}, true, 0},
        {"incomplete line waits", {"abc"}, {}, true, 3},
        {"longest line", {filled(kMax) + "\r\n"}, {filled(kMax)}, true, 0},
        {"longest line with its CR in the next packet",
         {filled(kMax), "\r", "\n"},
         {filled(kMax)},
         true,
         0},
        {"one byte too long", {filled(kMax + 1) + "\n"}, {}, false, 0},
        {"too long before its LF arrives", {filled(kMax), "yy"}, {}, false, 0},
        {"lines in front of a long one still count, none behind it",
         {"a\n" + filled(kMax + 10) + "\nb\n"},
         {"a"},
         false,
         0},
        {"a 1 MB line", {"ok\n" + filled(1 << 20) + "\nafter\n"}, {"ok"}, false, 0},
    };
}

struct FeedResult {
    QList<QByteArray> lines;
    bool fits = true;
    qsizetype pending = 0;
};

FeedResult feedAll(const std::vector<QByteArrayView>& chunks) {
    ipcLineReader reader;
    FeedResult result;
    for (QByteArrayView chunk : chunks)
        result.fits = reader.feed(chunk, result.lines) && result.fits;
    result.pending = reader.pendingBytes();
    return result;
}

std::vector<QByteArrayView> pieces(QByteArrayView stream, qsizetype size) {
    std::vector<QByteArrayView> chunks;
    for (qsizetype at = 0; at < stream.size(); at += size)
        chunks.push_back(stream.sliced(at, std::min(size, stream.size() - at)));
    return chunks;
}

TEST(IpcLineReader, FramesLinesWhateverThePacketBoundaries) {
    for (const FramingCase& c : framingCases()) {
        SCOPED_TRACE(c.name);
        QByteArray stream;
        for (const QByteArray& chunk : c.chunks)
            stream += chunk;
        const std::vector<QByteArrayView> given(c.chunks.begin(), c.chunks.end());

        for (const auto& chunks :
             {given, pieces(stream, stream.size()), pieces(stream, 1), pieces(stream, 7)}) {
            const FeedResult result = feedAll(chunks);
            EXPECT_EQ(result.lines, c.lines);
            EXPECT_EQ(result.fits, c.fits);
            // A failed reader keeps nothing of the long line.
            EXPECT_EQ(result.pending, c.pending);
        }
    }
}

TEST(IpcLineReader, StaysFailedAfterALongLine) {
    ipcLineReader reader;
    QList<QByteArray> lines;
    EXPECT_FALSE(reader.feed(filled(kMax + 2), lines));
    EXPECT_TRUE(reader.failed());
    EXPECT_FALSE(reader.feed("next\n", lines));
    EXPECT_TRUE(lines.isEmpty());
}

} // namespace
