#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>

// The bytes this process has read so far (rchar of /proc/self/io), or -1
// where the system does not count them. A test that a file is not read
// compares the count before and after: a count, not a time.
inline qint64 bytesReadSoFar() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar: "))
            return line.mid(7).toLongLong();
    return -1;
}
