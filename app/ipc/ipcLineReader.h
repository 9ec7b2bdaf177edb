#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Cuts the byte stream of one host-link connection into lines. A line ends
// with a line feed; the line feed and one carriage return before it are
// removed. Bytes after the last line feed wait for the next chunk. A line
// longer than the limit (kMaxLineBytes unless told) is dropped up to its line
// feed, so memory stays bounded and the lines behind it still count.
class ipcLineReader {
public:
    static constexpr qsizetype kMaxLineBytes = 64 * 1024;

    explicit ipcLineReader(qsizetype maxLineBytes = kMaxLineBytes) : m_maxLineBytes(maxLineBytes) {}

    // Appends the complete lines found in `bytes` to `lines`, in order;
    // returns how many over-long lines ended in `bytes` and were dropped.
    qsizetype feed(QByteArrayView bytes, QList<QByteArray>& lines);

    // An over-long line is being skipped until its line feed.
    bool isDiscarding() const { return m_discarding; }
    // Bytes of the incomplete line waiting for its line feed.
    qsizetype pendingBytes() const { return m_partial.size(); }

private:
    // The line made of the waiting bytes and `tail`; false when too long.
    bool takeLine(QByteArrayView tail, QList<QByteArray>& lines);

    qsizetype m_maxLineBytes;
    QByteArray m_partial;
    bool m_discarding = false;
};
