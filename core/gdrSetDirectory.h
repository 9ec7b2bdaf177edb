#pragma once

#include "core/gdrFileDescriptor.h"

#include <QByteArray>

#include <fcntl.h>

#include <cstdint>
#include <map>

// The directory of a set of files and its tile directories, held open so
// that every act on a named file happens inside them and never through a
// symbolic link: names are looked up without following links, and a tile
// directory that is a link counts as no directory. Names are those of a
// commit journal (a plain name or "<name>_tiles/<name>").
class gdrSetDirectory {
public:
    enum class Entry { Missing, File, Directory, NoFile, Unreadable };

    // Opens the directory at a local path; false when it does not open.
    bool open(const QByteArray& localPath);
    bool isOpen() const { return m_directory.isValid(); }
    // What a name is: a regular file, missing (also in a missing tile
    // directory), a directory that is no link, something else (a link, a
    // FIFO, or inside a tile directory that is a link) or not to be looked
    // at.
    Entry entry(const QByteArray& name);
    // Opens a regular file (for reading unless access says O_RDWR),
    // without following a link or waiting on a FIFO; invalid when it is no
    // regular file.
    gdrFileDescriptor openFile(const QByteArray& name, int access = O_RDONLY);
    // Makes a file anew for writing: whatever has the name goes first (a
    // link as a link, a hard link leaves the other name its bytes), then the
    // file is created exclusively and never through a link. A missing tile
    // directory is made; invalid when the tile directory is a link or no
    // directory.
    gdrFileDescriptor createFile(const QByteArray& name);
    // Whether a tile directory can hold files: missing (it is made with its
    // first file) or a directory that is no link.
    bool canHoldFiles(const QByteArray& tiles);
    // The size and CRC-32 of a regular file; with syncData, its data is
    // synced too (false when that failed). A file larger than any file of a
    // set (gdrCommitJournal::kMaxFileBytes) is neither read nor synced: its
    // size alone rules it out, and its CRC is given as 0.
    bool measure(const QByteArray& name, int64_t& size, uint32_t& crc, bool syncData);
    // Whether a regular file has this size and CRC-32. The size is compared
    // first: a file of another size is not read.
    bool holds(const QByteArray& name, int64_t size, uint32_t crc);
    bool rename(const QByteArray& from, const QByteArray& to);
    // True when the name is gone.
    bool remove(const QByteArray& name);
    // Makes backup a hard link to file (a copy where links are not to be
    // had); an existing backup is replaced only with replaceOld. A missing
    // file keeps no backup.
    bool linkBackup(const QByteArray& file, const QByteArray& backup, bool replaceOld);
    // The name a backup is made under first, so that it appears whole.
    static QByteArray freshBackupName(const QByteArray& backup);
    // Syncs the directory and the tile directories looked at.
    bool sync();

private:
    // The open directory that holds a name; -1 when its tile directory is
    // missing (missing set) or no directory.
    int directoryOf(const QByteArray& name, bool* missing = nullptr);
    // The open tile directory of that name, as directoryOf.
    int tileDirectory(const QByteArray& tiles, bool* missing);
    bool copy(const QByteArray& from, const QByteArray& to);

    gdrFileDescriptor m_directory;
    // Invalid where the tile directory is missing or no directory.
    std::map<QByteArray, gdrFileDescriptor> m_tileDirectories;
};
