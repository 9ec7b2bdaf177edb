#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Cuts the byte stream of one host-link connection into lines. A line ends
// with a line feed; the line feed and one carriage return before it are
// removed. Bytes after the last line feed wait for the next chunk. A line
// longer than the limit (kMaxLineBytes unless told) fails the reader for good: the connection that
// sent it is closed, so nothing after it counts.
class ipcLineReader {
public:
    static constexpr qsizetype kMaxLineBytes = 64 * 1024;

    explicit ipcLineReader(qsizetype maxLineBytes = kMaxLineBytes) : m_maxLineBytes(maxLineBytes) {}

    // Appends the complete lines found in `bytes` to `lines`, in order.
    // Returns false once a line is too long; the lines in front of it are
    // still appended, nothing behind it is.
    bool feed(QByteArrayView bytes, QList<QByteArray>& lines);

    bool failed() const { return m_failed; }
    // Bytes of the incomplete line waiting for its line feed.
    qsizetype pendingBytes() const { return m_partial.size(); }

private:
    bool takeLine(QByteArrayView tail, QList<QByteArray>& lines);

    qsizetype m_maxLineBytes;
    QByteArray m_partial;
    bool m_failed = false;
};
