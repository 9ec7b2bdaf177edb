#include "app/ipc/ipcLineReader.h"

bool ipcLineReader::feed(QByteArrayView bytes, QList<QByteArray>& lines) {
    if (m_failed)
        return false;
    while (!bytes.isEmpty()) {
        const qsizetype lineFeed = bytes.indexOf('\n');
        if (lineFeed < 0) {
            // One byte more than the limit may still be the carriage return.
            if (m_partial.size() + bytes.size() > m_maxLineBytes + 1) {
                m_failed = true;
                m_partial.clear();
                return false;
            }
            m_partial.append(bytes);
            return true;
        }
        if (!takeLine(bytes.first(lineFeed), lines))
            return false;
        bytes = bytes.sliced(lineFeed + 1);
    }
    return true;
}

bool ipcLineReader::takeLine(QByteArrayView tail, QList<QByteArray>& lines) {
    qsizetype length = m_partial.size() + tail.size();
    const bool endsWithReturn = tail.isEmpty() ? m_partial.endsWith('\r') : tail.back() == '\r';
    if (endsWithReturn)
        --length;
    if (length > m_maxLineBytes) {
        m_failed = true;
        m_partial.clear();
        return false;
    }
    QByteArray line;
    line.reserve(length);
    line.append(m_partial).append(tail);
    line.truncate(length);
    lines.append(line);
    m_partial.clear();
    return true;
}
