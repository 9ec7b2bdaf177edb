/*
 * Runs every file act of a set relative to held directory descriptors. open pins the set
 * directory. Tile directories are opened with openat and O_NOFOLLOW on first use and cached by
 * name in m_tileDirectories. Each operation splits a name into a directory part and a leaf through
 * gdrCommitJournal, resolves the directory with directoryOf, and then works on the leaf with the
 * *at calls. A missing tile directory is not cached, so it is looked up again later. One that
 * fails to open for any other reason is cached as an invalid descriptor and not retried.
 */
#include "core/gdrSetDirectory.h"

#include "core/gdrCommitJournal.h"
#include "core/gdrDiskSync.h"
#include "core/gdrRegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

namespace {

// One mebibyte per read. readChunks allocates this buffer once per call and reuses it for every
// chunk.
constexpr size_t kChunk = size_t(1) << 20;

// Reads the whole file in chunks, each handed to take; false on a read error.
template <typename Take> bool readChunks(const gdrFileDescriptor& file, Take take) {
    std::vector<char> chunk(kChunk);
    for (;;) {
        const ssize_t got = file.readSome(chunk.data(), chunk.size());
        if (got < 0)
            return false;
        // A zero-byte read ends the file. If take returns false, the loop stops and the whole read
        // counts as failed.
        if (got == 0)
            return true;
        if (!take(chunk.data(), size_t(got)))
            return false;
    }
}

} // namespace

bool gdrSetDirectory::open(const QByteArray& localPath) {
    // Cached tile descriptors belong to the previous directory, since tile names are relative to
    // it, so they are dropped before the reopen.
    m_tileDirectories.clear();
    m_directory.reset(::open(localPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return m_directory.isValid();
}

int gdrSetDirectory::directoryOf(const QByteArray& name, bool* missing) {
    if (missing)
        *missing = false;
    const QByteArray tiles = gdrCommitJournal::directoryOf(name);
    // A name without a tile part lives directly in the set directory.
    return tiles.isEmpty() ? m_directory.get() : tileDirectory(tiles, missing);
}

int gdrSetDirectory::tileDirectory(const QByteArray& tiles, bool* missing) {
    if (missing)
        *missing = false;
    auto found = m_tileDirectories.find(tiles);
    if (found == m_tileDirectories.end()) {
        // O_NOFOLLOW makes a tile directory that is a symbolic link fail to open, and O_DIRECTORY
        // rejects anything that is not a directory.
        gdrFileDescriptor opened(::openat(m_directory.get(), tiles.constData(),
                                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // A missing directory is looked up again: it may appear.
        if (!opened.isValid() && errno == ENOENT) {
            if (missing)
                *missing = true;
            return -1;
        }
        // Any failure other than ENOENT is stored as an invalid descriptor, so later lookups of
        // that tile name fail without opening it again.
        found = m_tileDirectories.emplace(tiles, std::move(opened)).first;
    }
    return found->second.get();
}

gdrSetDirectory::Entry gdrSetDirectory::entry(const QByteArray& name) {
    bool missing = false;
    const int directory = directoryOf(name, &missing);
    // A missing tile directory makes the name Missing; a tile path that is a link or no directory
    // makes it NoFile.
    if (directory < 0)
        return missing ? Entry::Missing : Entry::NoFile;
    struct stat info;
    // With AT_SYMLINK_NOFOLLOW a link reports itself rather than its target, so it ends up as
    // NoFile.
    if (::fstatat(directory, gdrCommitJournal::leafOf(name).constData(), &info,
                  AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Entry::Missing : Entry::Unreadable;
    if (S_ISREG(info.st_mode))
        return Entry::File;
    return S_ISDIR(info.st_mode) ? Entry::Directory : Entry::NoFile;
}

gdrFileDescriptor gdrSetDirectory::openFile(const QByteArray& name, int access) {
    const int directory = directoryOf(name);
    if (directory < 0)
        return gdrFileDescriptor();
    // Only the access-mode bits of access are kept, so creation or truncation flags cannot be
    // passed through this call.
    return gdrRegularFile::openAt(directory, gdrCommitJournal::leafOf(name).constData(),
                                  (access & O_ACCMODE) | O_NOFOLLOW | O_CLOEXEC);
}

gdrFileDescriptor gdrSetDirectory::createFile(const QByteArray& name) {
    bool missing = false;
    int directory = directoryOf(name, &missing);
    // A missing tile directory is created under the set directory. EEXIST covers another creator
    // getting there first, and the lookup is repeated because a missing result was not cached.
    if (missing &&
        ::mkdirat(m_directory.get(), gdrCommitJournal::directoryOf(name).constData(), 0777) != 0 &&
        errno != EEXIST)
        return gdrFileDescriptor();
    if (missing)
        directory = directoryOf(name);
    if (directory < 0)
        return gdrFileDescriptor();
    const QByteArray leaf = gdrCommitJournal::leafOf(name);
    // Unlinking first gives the new file its own inode, so a hard link's other name keeps the old
    // bytes. ENOENT means nothing was there.
    if (::unlinkat(directory, leaf.constData(), 0) != 0 && errno != ENOENT)
        return gdrFileDescriptor();
    // O_EXCL with O_NOFOLLOW fails if any entry, a link included, appears under the leaf after the
    // unlink, instead of writing through it.
    return gdrFileDescriptor(::openat(directory, leaf.constData(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
}

bool gdrSetDirectory::canHoldFiles(const QByteArray& tiles) {
    bool missing = false;
    // A missing tile directory still counts, because createFile makes it; a link or non-directory
    // does not.
    return tileDirectory(tiles, &missing) >= 0 || missing;
}

namespace {

// The CRC-32 and the count of the bytes from the position to the end.
bool crcOf(const gdrFileDescriptor& file, int64_t& size, uint32_t& crc) {
    size = 0;
    // crc32_z with a null buffer returns zlib's initial CRC value, which each chunk then extends.
    uLong sum = crc32_z(0, nullptr, 0);
    const bool read = readChunks(file, [&](const char* bytes, size_t n) {
        sum = crc32_z(sum, reinterpret_cast<const Bytef*>(bytes), n);
        size += int64_t(n);
        return true;
    });
    crc = uint32_t(sum);
    return read;
}

} // namespace

bool gdrSetDirectory::measure(const QByteArray& name, int64_t& size, uint32_t& crc, bool syncData) {
    const gdrFileDescriptor file = openFile(name);
    struct stat info;
    if (!file.isValid() || ::fstat(file.get(), &info) != 0)
        return false;
    // An oversized file yields success with its real size and a zero CRC, so callers can reject it
    // by size without reading it.
    if (int64_t(info.st_size) > gdrCommitJournal::kMaxFileBytes) {
        size = int64_t(info.st_size);
        crc = 0;
        return true;
    }
    // The data sync runs only when the whole file has been read without error.
    return crcOf(file, size, crc) && (!syncData || gdrDiskSync::data(file.get()));
}

bool gdrSetDirectory::holds(const QByteArray& name, int64_t size, uint32_t crc) {
    const gdrFileDescriptor file = openFile(name);
    struct stat info;
    // A size that differs per fstat returns false before any read. The read count is checked again
    // because the file may change between fstat and the read.
    if (!file.isValid() || ::fstat(file.get(), &info) != 0 || int64_t(info.st_size) != size)
        return false;
    int64_t read = 0;
    uint32_t sum = 0;
    return crcOf(file, read, sum) && read == size && sum == crc;
}

bool gdrSetDirectory::rename(const QByteArray& from, const QByteArray& to) {
    const int fromDirectory = directoryOf(from);
    const int toDirectory = directoryOf(to);
    return fromDirectory >= 0 && toDirectory >= 0 &&
           ::renameat(fromDirectory, gdrCommitJournal::leafOf(from).constData(), toDirectory,
                      gdrCommitJournal::leafOf(to).constData()) == 0;
}

bool gdrSetDirectory::remove(const QByteArray& name) {
    bool missing = false;
    const int directory = directoryOf(name, &missing);
    // A missing tile directory means the name is gone too, which counts as removed; a link or
    // non-directory counts as failure.
    if (directory < 0)
        return missing;
    return ::unlinkat(directory, gdrCommitJournal::leafOf(name).constData(), 0) == 0 ||
           errno == ENOENT;
}

bool gdrSetDirectory::copy(const QByteArray& from, const QByteArray& to) {
    const gdrFileDescriptor source = openFile(from);
    if (!source.isValid())
        return false;
    gdrFileDescriptor target = createFile(to);
    if (!target.isValid())
        return false;
    const bool copied = readChunks(source, [&](const char* bytes,
                                               size_t n) { return target.writeAll(bytes, n); }) &&
                        gdrDiskSync::data(target.get()) && target.close();
    if (!copied)
        remove(to);
    return copied;
}

bool gdrSetDirectory::linkBackup(const QByteArray& file, const QByteArray& backup,
                                 bool replaceOld) {
    const int fileDirectory = directoryOf(file);
    const int backupDirectory = directoryOf(backup);
    if (fileDirectory < 0 || backupDirectory < 0)
        return false;
    // A missing file needs no backup and counts as success. Without replaceOld, any existing
    // backup entry is kept as it is.
    if (entry(file) == Entry::Missing)
        return true;
    if (!replaceOld && entry(backup) != Entry::Missing)
        return true;
    const QByteArray fresh = freshBackupName(backup);
    const QByteArray freshLeaf = gdrCommitJournal::leafOf(fresh);
    // A fresh name left over from an earlier attempt would make linkat fail with EEXIST, so it is
    // removed first.
    remove(fresh);
    // A hard link shares the file's data. When linking fails, a full copy is made under the fresh
    // name instead.
    const bool made = ::linkat(fileDirectory, gdrCommitJournal::leafOf(file).constData(),
                               backupDirectory, freshLeaf.constData(), 0) == 0 ||
                      copy(file, fresh);
    if (!made)
        return false;
    // With replaceOld the fresh name is renamed over the backup. Otherwise a second link creates
    // the backup only if it is absent, and EEXIST means an existing backup was kept, which counts
    // as success.
    const bool placed = replaceOld
                            ? rename(fresh, backup)
                            : ::linkat(backupDirectory, freshLeaf.constData(), backupDirectory,
                                       gdrCommitJournal::leafOf(backup).constData(), 0) == 0 ||
                                  errno == EEXIST;
    // A rename onto a link of the same file leaves both names.
    remove(fresh);
    return placed;
}

QByteArray gdrSetDirectory::freshBackupName(const QByteArray& backup) {
    // Linked or copied under a name of its own first, the backup appears
    // whole or not at all.
    return backup + ".lnk";
}

bool gdrSetDirectory::sync() {
    // Each cached tile directory is synced even after an earlier failure, because the sync call
    // comes before the && with synced. Invalid entries are skipped.
    bool synced = m_directory.isValid() && gdrDiskSync::directory(m_directory.get());
    for (const auto& [name, directory] : m_tileDirectories)
        synced = (!directory.isValid() || gdrDiskSync::directory(directory.get())) && synced;
    return synced;
}
