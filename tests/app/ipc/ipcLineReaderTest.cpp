/*
 * Checks that ipcLineReader cuts a byte stream into lines wherever the packet boundaries fall.
 * Each framing case is fed as given, as one piece, byte by byte and in 7-byte pieces, and every
 * split must give the same lines, the same count of dropped overlong lines and the same number of
 * bytes left pending. A second test follows the reader through one long line: it discards without
 * keeping anything until the line feed, counts the drop there, and then reads on normally.
 */
#include "app/ipc/ipcLineReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The longest line accepted, counted without its line ending; one byte more and the line is
// dropped, with nothing of it kept.
constexpr qsizetype kMax = ipcLineReader::kMaxLineBytes;

QByteArray filled(qsizetype size, char byte = 'x') {
    return QByteArray(size, byte);
}

// Chunks are the packets as they arrive; dropped counts overlong lines; pending is the bytes still
// waiting for a line feed, so "z" after the last line feed leaves 1.
struct FramingCase {
    const char* name;
    std::vector<QByteArray> chunks;
    QList<QByteArray> lines;
    qsizetype dropped;
    qsizetype pending;
};

std::vector<FramingCase> framingCases() {
    return {
        {"one line", {"abc\n"}, {"abc"}, 0, 0},
        {"line across packets, CR and LF apart",
         {"vi", "ew(?)", "\r", "\nid(4", "711)\n12"},
         {"view(?)", "id(4711)"},
         0,
         2},
        {"only the CR before the LF goes", {"a\rb\r\r\n"}, {"a\rb\r"}, 0, 0},
        {"empty lines", {"\n\r\n"}, {"", ""}, 0, 0},
        {"incomplete line waits", {"abc"}, {}, 0, 3},
        {"longest line", {filled(kMax) + "\r\n"}, {filled(kMax)}, 0, 0},
        {"longest line with its CR in the next packet",
         {filled(kMax), "\r", "\n"},
         {filled(kMax)},
         0,
         0},
        {"one byte too long", {filled(kMax + 1) + "\n"}, {}, 1, 0},
        {"too long before its LF arrives: nothing kept", {filled(kMax), "yy"}, {}, 0, 0},
        {"lines on both sides of a long one count",
         {"a\n" + filled(kMax + 10) + "\nb\n"},
         {"a", "b"},
         1,
         0},
        {"a 1 MB line", {"ok\n" + filled(1 << 20) + "\nafter\n"}, {"ok", "after"}, 1, 0},
        {"two long lines in a row", {filled(kMax + 1) + "\n" + filled(2 * kMax) + "\nz"}, {}, 2, 1},
    };
}

struct FeedResult {
    QList<QByteArray> lines;
    qsizetype dropped = 0;
    qsizetype pending = 0;
};

// Sums what feed returns per chunk, the lines dropped in it, while complete lines are appended to
// the result.
FeedResult feedAll(const std::vector<QByteArrayView>& chunks) {
    ipcLineReader reader;
    FeedResult result;
    for (QByteArrayView chunk : chunks)
        result.dropped += reader.feed(chunk, result.lines);
    result.pending = reader.pendingBytes();
    return result;
}

// Cuts the stream into pieces of the given size, the last one shorter: 10 bytes in pieces of 7
// give 7 and 3.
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

        // Feeding byte by byte separates every CR from its LF, and the 7-byte pieces split lines
        // at other points.
        for (const auto& chunks :
             {given, pieces(stream, stream.size()), pieces(stream, 1), pieces(stream, 7)}) {
            const FeedResult result = feedAll(chunks);
            EXPECT_EQ(result.lines, c.lines);
            EXPECT_EQ(result.dropped, c.dropped);
            // Nothing of a long line is kept.
            EXPECT_EQ(result.pending, c.pending);
        }
    }
}

TEST(IpcLineReader, ALongLineIsSkippedUpToItsLineFeedAndReadingGoesOn) {
    ipcLineReader reader;
    QList<QByteArray> lines;
    // kMax+2 bytes without a line feed switch the reader to discarding; the drop is counted only
    // when the line feed comes, and "tail" belongs to the long line, so "next" alone comes out.
    EXPECT_EQ(reader.feed(filled(kMax + 2), lines), 0);
    EXPECT_TRUE(reader.isDiscarding());
    EXPECT_EQ(reader.feed(filled(4 * kMax), lines), 0);
    EXPECT_EQ(reader.pendingBytes(), 0) << "memory stays bounded";
    EXPECT_EQ(reader.feed("tail\nnext\n", lines), 1);
    EXPECT_FALSE(reader.isDiscarding());
    EXPECT_EQ(lines, QList<QByteArray>{"next"});
}

} // namespace
