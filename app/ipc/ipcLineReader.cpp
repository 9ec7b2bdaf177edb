/*
 * Splits a chunked byte stream into lines, keeping an unfinished tail in m_partial between calls.
 * While m_discarding is set, bytes are thrown away until the next line feed.
 */
#include "app/ipc/ipcLineReader.h"

qsizetype ipcLineReader::feed(QByteArrayView bytes, QList<QByteArray>& lines) {
    qsizetype dropped = 0;
    while (!bytes.isEmpty()) {
        const qsizetype lineFeed = bytes.indexOf('\n');
        if (lineFeed < 0) {
            // One byte more than the limit may still be the carriage return.
            if (m_discarding || m_partial.size() + bytes.size() > m_maxLineBytes + 1) {
                m_discarding = true;
                m_partial.clear();
            } else {
                m_partial.append(bytes);
            }
            return dropped;
        }
        // A line whose head was already thrown away is counted as dropped, however short its tail.
        if (m_discarding || !takeLine(bytes.first(lineFeed), lines))
            ++dropped;
        m_discarding = false;
        m_partial.clear();
        bytes = bytes.sliced(lineFeed + 1);
    }
    return dropped;
}

bool ipcLineReader::takeLine(QByteArrayView tail, QList<QByteArray>& lines) {
    qsizetype length = m_partial.size() + tail.size();
    // With an empty tail the carriage return, if any, is the last waiting byte: limit 4, waiting
    // "abcd\r", then "\n" gives length 4 and keeps "abcd".
    const bool endsWithReturn = tail.isEmpty() ? m_partial.endsWith('\r') : tail.back() == '\r';
    if (endsWithReturn)
        --length;
    if (length > m_maxLineBytes)
        return false;
    QByteArray line;
    line.reserve(length);
    line.append(m_partial).append(tail);
    line.truncate(length);
    lines.append(line);
    return true;
}
