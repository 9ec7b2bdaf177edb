#pragma once

#include <QSaveFile>
#include <QString>

#include <cstdint>

// Writes a file through a temporary one that replaces the target only when
// every byte reached the disk. QSaveFile alone is not enough: small payloads
// stay in its buffer, and a flush that fails inside commit() (a full disk)
// still renames the cut temporary file into place.
class gdrSaveFile {
public:
    explicit gdrSaveFile(const QString& localPath) : m_file(localPath) {}
    gdrSaveFile(const gdrSaveFile&) = delete;
    gdrSaveFile& operator=(const gdrSaveFile&) = delete;

    bool open() { return m_file.open(QIODevice::WriteOnly); }
    bool write(const void* data, int64_t n);
    // Puts the file in place; false, with the target untouched and the
    // temporary file gone, when any write, the flush or the rename failed.
    bool commit();

    // Writes bytes to the local path in one piece.
    static bool save(const QString& localPath, const QByteArray& bytes);

private:
    QSaveFile m_file;
    bool m_failed = false;
};
