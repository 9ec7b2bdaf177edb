#pragma once

#include "core/gdrFileDescriptor.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// Writes a file through a temporary one beside it that replaces the target
// only when every byte reached the disk: every write, the data sync and the
// close are checked before the rename, and the directory is synced after
// it. A name that is a symbolic link is replaced, not followed. An existing
// target's permissions carry over.
class gdrSaveFile {
public:
    explicit gdrSaveFile(const QString& localPath);
    gdrSaveFile(const gdrSaveFile&) = delete;
    gdrSaveFile& operator=(const gdrSaveFile&) = delete;
    // An uncommitted temporary file is removed.
    ~gdrSaveFile();

    bool open();
    bool write(const void* data, int64_t n);
    // Puts the file in place; false, with the target untouched and the
    // temporary file gone, when any write, the sync, the close or the rename
    // failed. False also when the directory's sync failed after the rename
    // (the new file is in place, but may not stay after a power cut).
    bool commit();

    // Writes bytes to the local path in one piece.
    static bool save(const QString& localPath, const QByteArray& bytes);
    // Syncs the entries of the directory that holds the local path.
    static bool syncDirectoryOf(const QByteArray& localPath);

private:
    void discard();

    QByteArray m_target;
    QByteArray m_temporary;
    gdrFileDescriptor m_fd;
    bool m_failed = false;
};
